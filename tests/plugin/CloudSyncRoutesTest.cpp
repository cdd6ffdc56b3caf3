// The cloud-sync messages over the real bus: the switch, sync requests and
// the host's notices, each from its peers only.
#include "CloudSyncTestSupport.h"
#include "plugin/IpcRoutes.h"

namespace {

using namespace Lumera::Test;

class CloudSyncRoutesTest : public CloudSyncFixture {
protected:
    CloudSyncRoutesTest() { Lumera::IpcRoutes::GetInstance().Init(); }
    ~CloudSyncRoutesTest() override { Lumera::IpcRoutes::GetInstance().UnInit(); }

    void Post(FakePeer& from, int msgId, const std::string& payload)
    {
        ASSERT_TRUE(from.Post(kModuleService, msgId, payload));
        ASSERT_TRUE(Quaylink::Test::WaitIdle());
    }
    void SeedEvent(__int64 id)
    {
        __int64 stored = 0;
        ASSERT_TRUE(Lumera::DataBaseProxy4Cal::GetInstance().InsertCalendarEventData(EventText(id), stored));
    }

    FakePeer centre_{kModuleNotificationCentre};
};

TEST_F(CloudSyncRoutesTest, SwitchMessagesSetStoreAndReportTheSwitch)
{
    Start();
    struct Step {
        FakePeer* from;
        int msgId;
        std::string payload;
        bool on;                       // the switch afterwards
        std::vector<std::string> told; // switch notices the UI got for it
    };
    const std::string on = std::string("1", 2);
    const std::string off = std::string("0", 2);
    const std::vector<Step> steps = {
        {&host_, kMsgOpenCloudSyncSwitch, "calendar", true, {}},
        {&ui_, kMsgCloudSyncSwitchQuery, "", true, {on}},
        {&ui_, kMsgSetCloudSyncSwitch, "0", false, {}},
        {&ui_, kMsgSetCloudSyncSwitch, "7", false, {}},
        {&ui_, kMsgSetCloudSyncSwitch, " 1", true, {}},
        {&host_, kMsgSyncOperCode, R"({"calendar":"0"})", false, {off}},
        {&host_, kMsgSyncOperCode, R"({"calendar":"1"})", false, {on}},
        {&host_, kMsgSyncOperCode, R"({"calendar":1})", false, {}},
        {&host_, kMsgOpenCloudSyncSwitch, std::string("calendar", 9), false, {}},
        {&centre_, kMsgSetCloudSyncSwitch, "1", false, {}},
        {&ui_, kMsgOpenCloudSyncSwitch, "calendar", false, {}},
        {&host_, kMsgOpenCloudSyncSwitch, "calendar", true, {}},
        {&host_, kMsgCloseCloudSyncSwitch, "calendar", false, {}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        ui_.Clear();
        Post(*steps[i].from, steps[i].msgId, steps[i].payload);
        EXPECT_EQ(Manager().GetCloudSyncSwitch(), steps[i].on);
        EXPECT_EQ(StoredSwitch(), steps[i].on ? 1 : 0);
        EXPECT_EQ(PayloadsOf(ui_, kMsgCloudSyncSwitch), steps[i].told);
    }
    EXPECT_TRUE(log_->Contains("[Lumera] Not support"));
}

TEST_F(CloudSyncRoutesTest, ClearNoticesEmptyTheCalendarOnlyWhenTheyNameIt)
{
    Start();
    SeedEvent(1);
    Post(host_, kMsgDataOperCode, R"({"calendar":"1"})");
    Post(ui_, kMsgClearDataNotify, "calendar");  // not the host's
    Post(host_, kMsgClearDataNotify, "notepad");
    EXPECT_EQ(DbReader(env_).Rows("Events"), 1);
    Post(host_, kMsgDataOperCode, R"({"calendar":"0"})");
    EXPECT_EQ(DbReader(env_).Rows("Events"), 0);

    SeedEvent(2);
    Bridge().Init();
    Post(host_, kMsgClearDataNotify, "calendar");
    EXPECT_EQ(DbReader(env_).Rows("Events"), 0);
    std::vector<std::string> ids;
    Bridge().GetLocalIds(CalendarDbCommon::kEventType, ids);
    EXPECT_TRUE(ids.empty());
    EXPECT_TRUE(cloud_->Calls().empty());
}

TEST_F(CloudSyncRoutesTest, SyncRequestsStartPlainOrFullSyncs)
{
    Start();
    SeedEvent(1);
    Post(ui_, kMsgCloudSyncRequest, "abc");
    ASSERT_EQ(cloud_->Calls().size(), 3u);
    Post(host_, kMsgSyncOperCode, R"({"calendar":"2"})");
    ASSERT_EQ(cloud_->Calls().size(), 6u);
    Post(centre_, kMsgCloudSyncRequest, "1");
    EXPECT_EQ(cloud_->Calls().size(), 6u);
    EXPECT_EQ(DbReader(env_).Rows("Events"), 1);

    Post(host_, kMsgCloudSyncRequest, "1");
    const auto calls = cloud_->Calls();
    ASSERT_EQ(calls.size(), 10u);
    EXPECT_EQ(calls[7], "ClearSyncTag calendar");
    EXPECT_EQ(DbReader(env_).Rows("Events"), 0);
}

}  // namespace
