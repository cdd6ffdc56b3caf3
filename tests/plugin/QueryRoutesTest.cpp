// The UI queries through the bus: a fake calendar UI posts requests to the
// service's endpoint and receives the replies and the events-changed notice.
#include "UiQueryTestSupport.h"

#include "messaging/IPCHandler.h"
#include "plugin/IpcRoutes.h"
#include "messaging/MessageIds.h"

#include <quaylink/QuaylinkTestKit.h>

using namespace Lumera;
using namespace Lumera::Test;
namespace Ids = Lumera::MessageIds;
using Quaylink::Test::FakePeer;
using Quaylink::Test::Message;
using Quaylink::Test::WaitIdle;

namespace {

class QueryRoutesTest : public UiQueryTest {
protected:
    QueryRoutesTest()
    {
        IpcRoutes::GetInstance().Init();
        helper_.Init();
        EXPECT_TRUE(WaitIdle());
        ui_.Clear();
    }
    ~QueryRoutesTest() override
    {
        IpcRoutes::GetInstance().UnInit();
    }

    // Posts the request from the UI and returns the reply's payload.
    std::string Ask(int queryId, int replyId, const std::string& request)
    {
        const std::size_t before = ui_.ReceivedOf(replyId).size();
        EXPECT_TRUE(ui_.Post(Ids::kModuleService, queryId, request));
        Message reply;
        EXPECT_TRUE(ui_.WaitFor(replyId, &reply, before + 1)) << request;
        EXPECT_EQ(reply.sender, Ids::kModuleService);
        EXPECT_EQ(reply.item.param, 0);
        return reply.payload;
    }

    FakePeer ui_{Ids::kModuleCalendarUi};
    const __int64 day_ = LocalMillis(2030, 3, 10);
};

TEST_F(QueryRoutesTest, EachQueryIsAnsweredWithItsReplyAndNoTrailingNul)
{
    Account(1, 1);
    Insert(EventRecord(1, day_ + 9 * 3600000, day_ + 10 * 3600000, "standup"));

    EXPECT_EQ(Ask(Ids::kMsgBriefQuery, Ids::kMsgBriefReply,
                  nlohmann::json{{"startDate", day_ - kDay}, {"endDate", day_ + kDay}}.dump()),
              nlohmann::json{day_}.dump());

    const nlohmann::json detail =
        nlohmann::json::parse(Ask(Ids::kMsgDetailQuery, Ids::kMsgDetailReply, nlohmann::json{day_}.dump()));
    ASSERT_EQ(detail.size(), 1u);
    EXPECT_EQ(detail[0]["events"][0]["title"], "standup");
    EXPECT_EQ(detail[0]["events"][0]["width"], 438);

    const std::string keyword = Ask(Ids::kMsgKeywordQuery, Ids::kMsgKeywordReply,
                                    nlohmann::json{{"keyWorld", "stand"}, {"startDate", day_}, {"endDate", day_ + kDay}}.dump());
    EXPECT_EQ(nlohmann::json::parse(keyword)["events"][0]["title"], "standup");
    EXPECT_NE(keyword.back(), '\0');

    // A request sent with its NUL, as the service's own test driver sends it,
    // reads the same; the reply still goes to the UI.
    const std::string brief = nlohmann::json{{"startDate", day_}, {"endDate", day_}}.dump();
    ASSERT_TRUE(IPCHandler::GetInstance()->SendIPCMsg(Ids::kModuleService, Ids::kMsgBriefQuery, 0,
                                                      static_cast<int>(brief.size() + 1),
                                                      const_cast<char*>(brief.c_str())));
    Message reply;
    ASSERT_TRUE(ui_.WaitFor(Ids::kMsgBriefReply, &reply, 2));
    EXPECT_EQ(reply.payload, nlohmann::json{day_}.dump());
}

TEST_F(QueryRoutesTest, RequestsThatCannotBeAnsweredGetOnlyALogLine)
{
    FakePeer stranger(0x777000);
    struct Case {
        const char* name;
        std::function<bool()> post;
        const char* logged;
    };
    const Case cases[] = {
        {"no payload", [&] { return ui_.Post(Ids::kModuleService, Ids::kMsgBriefQuery); },
         "[CalendarService] OnGetBriefCalendarInfo, invalid message."},
        {"keyword without payload", [&] { return ui_.Post(Ids::kModuleService, Ids::kMsgKeywordQuery); },
         "[CalendarService] OnCearchEventByKeyWord, invalid message."},
        {"not JSON", [&] { return ui_.Post(Ids::kModuleService, Ids::kMsgDetailQuery, "[1,"); },
         "[CalendarService] failed to parse msg"},
        {"wrong type", [&] { return ui_.Post(Ids::kModuleService, Ids::kMsgKeywordQuery, R"({"keyWorld":1})"); },
         "[CalendarService] failed to get value from json"},
        {"range too long",
         [&] {
             return ui_.Post(Ids::kModuleService, Ids::kMsgBriefQuery,
                             nlohmann::json{{"startDate", 0}, {"endDate", 1000 * kDay}}.dump());
         },
         "query range refused"},
        {"another sender",
         [&] {
             return stranger.Post(Ids::kModuleService, Ids::kMsgBriefQuery,
                                  nlohmann::json{{"startDate", day_}, {"endDate", day_}}.dump());
         },
         "[CalendarService] refused message"},
        {"the service's own keyword query",
         [&] {
             const std::string request = R"({"keyWorld":"a","startDate":1,"endDate":2})";
             return IPCHandler::GetInstance()->SendIPCMsg(Ids::kModuleService, Ids::kMsgKeywordQuery, 0,
                                                          static_cast<int>(request.size()),
                                                          const_cast<char*>(request.data()));
         },
         "[CalendarService] refused message"},
    };
    for (const Case& c : cases) {
        log_->Clear();
        ASSERT_TRUE(c.post()) << c.name;
        ASSERT_TRUE(WaitIdle()) << c.name;
        EXPECT_TRUE(log_->Contains(c.logged)) << c.name;
    }
    EXPECT_TRUE(ui_.Received().empty());
}

TEST_F(QueryRoutesTest, EveryChangeOfTheEventsTableSendsOneEmptyNotice)
{
    const auto notices = [&] {
        EXPECT_TRUE(WaitIdle());
        return ui_.ReceivedOf(Ids::kMsgEventsChanged);
    };
    Insert(EventRecord(1, day_, day_ + 3600000).Reminders({{5, 1}}).Attendees({"ann"}));
    EXPECT_EQ(notices().size(), 1u);
    ASSERT_TRUE(facade_.UpdateCalendarEventData(EventRecord(1, day_, day_ + 7200000, "moved").Text()));
    EXPECT_EQ(notices().size(), 2u);
    ASSERT_TRUE(facade_.DeleteCalendarEventData(std::vector<__int64>{1}));
    EXPECT_EQ(notices().size(), 3u);
    Insert(EventRecord(2, day_, day_ + 3600000));
    ASSERT_TRUE(facade_.DeleteAllCalendarData());
    const std::vector<Message> all = notices();
    ASSERT_EQ(all.size(), 5u);
    for (const Message& notice : all) {
        EXPECT_EQ(notice.item.dataLen, 0);
        EXPECT_FALSE(notice.hasData);
        EXPECT_EQ(notice.item.destId, Ids::kModuleCalendarUi);
    }
    // Changes of other tables send none.
    __int64 id = 0;
    ASSERT_TRUE(facade_.InsertCalendarAccountData(AccountRecord(3), id));
    EXPECT_EQ(notices().size(), 5u);
}

}  // namespace
