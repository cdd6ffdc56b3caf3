// The alert messages through the service's endpoint on the bus: the test
// driver's commands from the host and the notification centre's responses,
// each accepted only from its own peer.
#include "AlertTestSupport.h"
#include "alerts/AlertDbDelegate.h"
#include "alerts/AlertsMgr.h"
#include "brindle/HttpUtil.h"
#include "messaging/IPCHandler.h"
#include "plugin/IpcRoutes.h"

#include <string>
#include <vector>

namespace Lumera::Test {
namespace {

namespace Ids = MessageIds;
using Quaylink::Test::FakePeer;
using Quaylink::Test::Message;

class AlertRoutesTest : public AlertsFixture {
protected:
    AlertRoutesTest()
    {
        // The brief query's holiday look-up must not leave the machine.
        HttpUtil::SetTransport([](const HttpUtil::Request&, std::string&, std::string& error) {
            error = "offline";
            return HttpUtil::kTransportFailed;
        });
        IpcRoutes::GetInstance().Init();
        EXPECT_TRUE(Quaylink::Test::WaitIdle());
        ui_.Clear();
    }
    ~AlertRoutesTest() override
    {
        IpcRoutes::GetInstance().UnInit();
        HttpUtil::SetTransport(nullptr);
    }

    void Command(const std::string& word) { EXPECT_TRUE(host_.Post(Ids::kModuleService, Ids::kMsgAlertsTest, word + '\0')); }

    static std::vector<std::string> Field(const nlohmann::json& notifications, const char* key)
    {
        std::vector<std::string> values;
        for (const auto& notification : notifications) {
            values.push_back(notification[key].is_string() ? notification[key].get<std::string>()
                                                           : notification[key].dump());
        }
        return values;
    }

    GlintboardPeer glintboard_;
    FakePeer host_{Ids::kModuleHostDefault};
    FakePeer ui_{Ids::kModuleCalendarUi};
};

TEST_F(AlertRoutesTest, TestDriverShowsUpdatesAndRemovesSampleAlerts)
{
    for (const char* word : {"sendOneAlert", "sendTwoAlerts", "sendThreeAlerts", "removeOne", "removeAll", "update",
                             "sendMany", "SendOneAlert", "sendOneAlert ", "nothing"}) {
        Command(word);
    }

    const auto messages = glintboard_.Messages();
    ASSERT_EQ(messages.size(), 6u);  // removeAll has no listed alert; the last three are no words
    EXPECT_EQ(Field(messages[0]["notifications"], "sbnKey"), std::vector<std::string>{"1"});
    EXPECT_EQ(Field(messages[1]["notifications"], "messageId"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(messages[1]["notifications"][1]["contentTitle"].get<std::string>().size(), 81u);
    EXPECT_EQ(Field(messages[2]["notifications"], "messageId"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Field(messages[2]["notifications"], "contentText")[2].size(), 42u);
    EXPECT_EQ(messages[2]["notifications"][2]["actions"].size(), 1u);  // no link: remind again only
    EXPECT_EQ(messages[3], nlohmann::json::parse(R"({"bzType":"remove","messageId":"2"})"));
    EXPECT_EQ(messages[4]["bzType"], "update");
    EXPECT_EQ(messages[4]["headerAppname"], "Corvel Calendar");
    EXPECT_EQ(messages[4]["notification"]["contentText"], "19:00 - 20:00 update");
    EXPECT_EQ(Field(messages[5]["notifications"], "sbnKey"),
              (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(Field(messages[5]["notifications"], "importance"),
              (std::vector<std::string>{"0", "1", "2", "0", "1", "2", "0", "1", "2", "0"}));
    EXPECT_EQ(Field(messages[5]["notifications"], "conflictTag"),
              (std::vector<std::string>{"true", "false", "true", "false", "true", "false", "true", "false", "true",
                                        "false"}));
    EXPECT_TRUE(AlertsMgr::GetInstance().ShownAlerts().empty());
}

TEST_F(AlertRoutesTest, TestDriverQueriesComeBackThroughTheServiceToTheUi)
{
    Command("getBriefInfo");
    Command("getDetailInfo");

    Message brief;
    ASSERT_TRUE(ui_.WaitFor(Ids::kMsgBriefReply, &brief));
    EXPECT_TRUE(nlohmann::json::parse(brief.payload).is_array());
    Message detail;
    ASSERT_TRUE(ui_.WaitFor(Ids::kMsgDetailReply, &detail));
    const auto days = nlohmann::json::parse(detail.payload);
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0]["date"], 1658678400000);
    EXPECT_EQ(days[1]["date"], 1658937600000);
    EXPECT_EQ(days[2]["date"], 1651334400000);
}

TEST_F(AlertRoutesTest, CommandsAndResponsesFromOtherPeersChangeNothing)
{
    AddEvent(EventRow::WithId(1));
    const __int64 id = AddAlert(1, clock_.Now(), clock_.Now(), clock_.Now() + 3600000);
    std::vector<Alert> alerts(1);
    AlertDbDelegate::GetInstance().GetAlertInfoFromAlertTable(id, alerts[0]);
    alerts[0].InitValues();
    AlertsMgr::GetInstance().AddAlerts(alerts);
    glintboard_.Clear();

    EXPECT_TRUE(ui_.Post(Ids::kModuleService, Ids::kMsgAlertsTest, std::string("sendOneAlert") + '\0'));
    const std::string click = R"({"bzType":"click","messageId":"1","clickId":0})";
    EXPECT_TRUE(host_.Post(Ids::kModuleService, Ids::kMsgNotificationResponse, click + '\0'));
    EXPECT_TRUE(ui_.Post(Ids::kModuleService, Ids::kMsgNotificationResponse, R"({"bzType":"removeAll"})"));

    EXPECT_TRUE(glintboard_.Messages().empty());
    EXPECT_EQ(AlertsMgr::GetInstance().ShownAlerts().size(), 1u);
    EXPECT_EQ(StateOf(id), FIRED);

    EXPECT_TRUE(glintboard_.Peer().Post(Ids::kModuleService, Ids::kMsgNotificationResponse, click + '\0'));
    EXPECT_TRUE(Quaylink::Test::WaitIdle());
    EXPECT_EQ(StateOf(id), HANDLED);
    EXPECT_TRUE(AlertsMgr::GetInstance().ShownAlerts().empty());
}

TEST_F(AlertRoutesTest, EmptyMessagesAreRefusedByTheirHandlers)
{
    EXPECT_TRUE(host_.Post(Ids::kModuleService, Ids::kMsgAlertsTest));
    EXPECT_TRUE(glintboard_.Peer().Post(Ids::kModuleService, Ids::kMsgNotificationResponse));
    EXPECT_TRUE(Quaylink::Test::WaitIdle());
    EXPECT_TRUE(log_->Contains("[CalendarService] OnAlertsTest, invalid message."));
    EXPECT_TRUE(log_->Contains("[CalendarService] OnNotificationResponse, invalid message."));
}

}  // namespace
}  // namespace Lumera::Test
