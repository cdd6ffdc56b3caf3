// The sync manager with the fake cloud and the real facade on a temporary
// database: start-up, sessions inline and on the cloud's threads, answers
// and their buffers, the busy flag, full syncs and the account values.
#include "CloudSyncTestSupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace Lumera::Test;

constexpr const char* kAccountType = CalendarDbCommon::kAccountType;
constexpr const char* kEventType = CalendarDbCommon::kEventType;

const std::vector<std::string> kRegistrations = {
    "GetAccessToken",   "GetDeviceId",       "OnDownloadSyncStart", "UpdateStructData", "DeleteData",
    "QueryLocalIds",    "DataQueryByID",     "OnUploadSyncStart",   "OnDataSyncEnd",    "UpdateSyncResult"};

const std::vector<std::string> kOneSync = {"Init calendar 10 ", "StartSyncData calendar_account 1 100 7",
                                           "StartSyncData calendar_event 2 100 7"};
// One sync, then a full sync: the library again, the tag cleared, both starts.
const std::vector<std::string> kSyncThenFullSync = {kOneSync[0], kOneSync[1], kOneSync[2], kOneSync[0],
                                                    "ClearSyncTag calendar", kOneSync[1], kOneSync[2]};

// The calls of the fake with the download path left out of Init's line.
std::vector<std::string> CallsWithoutPath(const FakeCloud& cloud)
{
    std::vector<std::string> calls = cloud.Calls();
    for (auto& call : calls) {
        if (call.rfind("Init ", 0) == 0) {
            call = call.substr(0, std::string("Init calendar 10 ").size());
        }
    }
    return calls;
}

class CLoudSyncManagerTest : public CloudSyncFixture {};

TEST_F(CLoudSyncManagerTest, StartUpWithAnEmptyRegistryStoresAndAnnouncesOffAndDoesNotSync)
{
    Start();
    EXPECT_EQ(StoredSwitch(), 0);
    EXPECT_EQ(PayloadsOf(ui_, kMsgCloudSyncSwitch), (std::vector<std::string>{std::string("0", 2)}));
    EXPECT_EQ(Nimbrel::Registrations(), kRegistrations);
    EXPECT_FALSE(Manager().GetCloudSyncSwitch());
    EXPECT_TRUE(cloud_->Calls().empty());

    // The download folder is the user's alone.
    struct stat info {};
    ASSERT_EQ(stat(Manager().DownloadPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The stored switch value at start, and whether it means on.
class StoredSwitchTest : public CloudSyncFixture, public ::testing::WithParamInterface<std::pair<int, bool>> {};

TEST_P(StoredSwitchTest, OnlyOneMeansOnAndOnStartsTheFirstPassAtOnce)
{
    StoreSwitch(GetParam().first);
    Start(std::chrono::milliseconds(60000));
    EXPECT_EQ(Manager().GetCloudSyncSwitch(), GetParam().second);
    EXPECT_EQ(PayloadsOf(ui_, kMsgCloudSyncSwitch),
              (std::vector<std::string>{std::string(GetParam().second ? "1" : "0", 2)}));
    if (GetParam().second) {
        EXPECT_TRUE(cloud_->WaitSessions(2));
    }
    EXPECT_EQ(StoredSwitch(), GetParam().first);
}

INSTANTIATE_TEST_SUITE_P(Values, StoredSwitchTest,
                         ::testing::Values(std::pair{0, false}, std::pair{1, true}, std::pair{2, false}));

class DownloadTest : public CloudSyncFixture, public ::testing::WithParamInterface<FakeCloud::Mode> {};

TEST_P(DownloadTest, AccountsAndEventsLandWithTheirAnswersAndTheEventEndIsAnnounced)
{
    Start();
    cloud_->SetMode(GetParam());
    cloud_->Script(kAccountType, {{{"", "acc-1", AccountRecord(3)}}, {}, {}, 0});
    cloud_->Script(kEventType, {{{"", "evt-7", EventText(7)}}, {}, {}, -3});
    SyncAndWait();
    cloud_->JoinAll();

    const auto sessions = cloud_->Sessions();
    ASSERT_EQ(sessions.size(), 2u);
    for (const auto& session : sessions) {
        if (session.dataType == kAccountType) {
            EXPECT_EQ(session.updateAnswer, "[" + AddItem("acc-1", "3") + "]");
        } else {
            EXPECT_EQ(session.updateAnswer, "[" + AddItem("evt-7", "7") + "]");
        }
        EXPECT_EQ(session.localIdsAnswer, "null");
    }
    EXPECT_TRUE(cloud_->Faults().empty());
    EXPECT_EQ(Manager().KeptAnswers(kAccountType) + Manager().KeptAnswers(kEventType), 0u);

    DbReader db(env_);
    EXPECT_EQ(db.Ints("select id from Events"), (std::vector<__int64>{7}));
    EXPECT_EQ(db.Ints("select id from CalendarsAccounts"), (std::vector<__int64>{3}));
    // Only the event type's end is announced, with its code.
    ASSERT_TRUE(ui_.WaitFor(kMsgSyncEventEnd));
    EXPECT_EQ(PayloadsOf(ui_, kMsgSyncEventEnd), (std::vector<std::string>{std::string("-3", 3)}));

    // The next sync's sessions see the new local ids.
    SyncAndWait();
    cloud_->JoinAll();
    const auto later = cloud_->Sessions();
    ASSERT_EQ(later.size(), 4u);
    for (std::size_t i = 2; i < later.size(); ++i) {
        EXPECT_EQ(later[i].localIdsAnswer, later[i].dataType == kEventType
                                               ? R"([{"dirty":0,"haveFile":0,"id":"7","recycleStatus":0}])"
                                               : R"([{"dirty":0,"haveFile":0,"id":"3","recycleStatus":0}])");
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, DownloadTest, ::testing::Values(FakeCloud::Mode::Inline, FakeCloud::Mode::Threaded),
                         [](const auto& info) { return info.param == FakeCloud::Mode::Inline ? "Inline" : "Threaded"; });

TEST_F(CLoudSyncManagerTest, ModifiedAndDeletedEventsFollowTheCloud)
{
    Start();
    cloud_->Script(kEventType, {{{"", "a", EventText(1)}, {"", "b", EventText(2)}}, {}, {}, 0});
    SyncAndWait();
    cloud_->Script(kEventType, {{}, {{"1", "a", EventText(1, "Moved")}}, {"2"}, 0});
    SyncAndWait();

    const Nimbrel::Test::SessionLog last = cloud_->Sessions().back();
    EXPECT_EQ(last.deleteAnswer, R"([{"localId":"2"}])");
    EXPECT_EQ(last.updateAnswer,
              R"([{"deleteFileVec":null,"downFileVec":null,"guid":"a","localId":"1","localRecycleTime":0}])");
    DbReader db(env_);
    EXPECT_EQ(db.Select("select id, title from Events"), (std::vector<std::vector<std::string>>{{"1", "Moved"}}));
    std::vector<std::string> ids;
    Bridge().GetLocalIds(kEventType, ids);
    EXPECT_EQ(ids, (std::vector<std::string>{"1"}));
}

TEST_F(CLoudSyncManagerTest, OverlappingSessionsKeepTheirOwnAnswersUntilTheirOwnEnd)
{
    Start();
    cloud_->SetMode(FakeCloud::Mode::Threaded);
    // Two sessions of each type, all four running at once.
    for (int sync = 0; sync < 2; ++sync) {
        std::vector<SyncRecord> events;
        for (int i = 0; i < 10; ++i) {
            const __int64 id = 100 * (sync + 1) + i;
            events.push_back({"", std::string("e").append(std::to_string(id)), EventText(id)});
        }
        cloud_->Script(kEventType, {events, {}, {}, 0});
        cloud_->Script(kAccountType, {{{"", std::string("a").append(std::to_string(sync)), AccountRecord(sync + 1)}}, {}, {}, 0});
    }
    cloud_->HoldNext(4);
    // The service starts no second sync while one runs; the sessions are
    // started as the library may start them itself.
    for (int sync = 0; sync < 2; ++sync) {
        Manager().StartSyncData(kAccountType, 1);
        Manager().StartSyncData(kEventType, 2);
    }
    ASSERT_TRUE(cloud_->WaitHeld(4));
    cloud_->Release();
    ASSERT_TRUE(cloud_->WaitSessions(4));
    cloud_->JoinAll();

    EXPECT_TRUE(cloud_->Faults().empty());
    for (const auto& session : cloud_->Sessions()) {
        const nlohmann::json answer = nlohmann::json::parse(session.updateAnswer);
        EXPECT_EQ(answer.size(), session.dataType == kEventType ? 10u : 1u) << session.updateAnswer;
    }
    EXPECT_EQ(Manager().KeptAnswers(kAccountType) + Manager().KeptAnswers(kEventType), 0u);
    DbReader db(env_);
    EXPECT_EQ(db.Rows("Events"), 20);
    EXPECT_EQ(db.Rows("CalendarsAccounts"), 2);
}

TEST_F(CLoudSyncManagerTest, ASyncStartWhileOneIsUnderWayOnlyLogsSyncing)
{
    Start();
    cloud_->HoldNext(1);
    std::thread first([] { StartCloudSync(CLOUD_SYNC_NORMAL); });
    ASSERT_TRUE(cloud_->WaitHeld(1));
    StartCloudSync(CLOUD_SYNC_NORMAL);
    EXPECT_TRUE(log_->Contains("[CalendarService] Syncing."));
    EXPECT_EQ(CallsWithoutPath(*cloud_), (std::vector<std::string>{kOneSync[0], kOneSync[1]}));
    cloud_->Release();
    first.join();
    EXPECT_EQ(CallsWithoutPath(*cloud_), kOneSync);
    StartCloudSync(CLOUD_SYNC_NORMAL);  // free again
    EXPECT_EQ(cloud_->Calls().size(), 6u);
}

TEST_F(CLoudSyncManagerTest, AFullSyncAskedForDuringASyncRunsWhenThatSyncEnds)
{
    Start();
    __int64 id = 0;
    ASSERT_TRUE(Lumera::DataBaseProxy4Cal::GetInstance().InsertCalendarEventData(EventText(5), id));
    cloud_->HoldNext(1);
    std::thread first([] { StartCloudSync(CLOUD_SYNC_NORMAL); });
    ASSERT_TRUE(cloud_->WaitHeld(1));

    StartCloudSync(CLOUD_SYNC_FULL);
    // Nothing cleared while the running sync goes on.
    EXPECT_EQ(DbReader(env_).Rows("Events"), 1);

    cloud_->Release();
    first.join();
    EXPECT_EQ(CallsWithoutPath(*cloud_), kSyncThenFullSync);
    EXPECT_EQ(DbReader(env_).Rows("Events"), 0);
}

TEST_F(CLoudSyncManagerTest, AFullSyncWaitsForTheSessionsStillRunningOnTheLibrarysThreads)
{
    Start();
    __int64 id = 0;
    ASSERT_TRUE(Lumera::DataBaseProxy4Cal::GetInstance().InsertCalendarEventData(EventText(5), id));
    cloud_->SetMode(FakeCloud::Mode::Threaded);
    cloud_->Script(kEventType, {{{"", "e7", EventText(7)}}, {}, {}, 0});
    cloud_->HoldNext(2);
    // The starts return at once; both sessions are held on their threads.
    StartCloudSync(CLOUD_SYNC_NORMAL);
    ASSERT_TRUE(cloud_->WaitHeld(2));

    StartCloudSync(CLOUD_SYNC_FULL);
    EXPECT_TRUE(log_->Contains("[CalendarService] Syncing."));
    EXPECT_EQ(DbReader(env_).Rows("Events"), 1);
    EXPECT_EQ(CallsWithoutPath(*cloud_), kOneSync);

    // The last end starts the full sync: it clears what the first sync
    // stored, and its own sessions run.
    cloud_->Release();
    ASSERT_TRUE(cloud_->WaitSessions(4));
    cloud_->JoinAll();
    EXPECT_EQ(CallsWithoutPath(*cloud_), kSyncThenFullSync);
    const auto sessions = cloud_->Sessions();
    ASSERT_EQ(sessions.size(), 4u);
    // e7 was stored by the first sync (a session's log is kept after its
    // end, so the order of the four may vary).
    EXPECT_EQ(std::count_if(sessions.begin(), sessions.end(),
                            [](const auto& session) { return session.updateAnswer.find("e7") != std::string::npos; }),
              1);
    EXPECT_EQ(DbReader(env_).Rows("Events"), 0);
    EXPECT_TRUE(cloud_->Faults().empty());

    // Free again once the full sync's sessions have ended.
    log_->Clear();
    StartCloudSync(CLOUD_SYNC_NORMAL);
    ASSERT_TRUE(cloud_->WaitSessions(6));
    EXPECT_FALSE(log_->Contains("[CalendarService] Syncing."));
}

TEST_F(CLoudSyncManagerTest, AFullSyncClearsNothingUntilTheLibraryIsReady)
{
    Start();
    __int64 id = 0;
    ASSERT_TRUE(Lumera::DataBaseProxy4Cal::GetInstance().InsertCalendarEventData(EventText(5), id));
    cloud_->SetInitResult(3);
    StartCloudSync(CLOUD_SYNC_FULL);
    EXPECT_TRUE(log_->Contains("[CalendarService] retCode = 3"));
    EXPECT_EQ(DbReader(env_).Rows("Events"), 1);
    EXPECT_EQ(cloud_->Calls().size(), 1u);

    // The next start, whatever its type, carries the full sync out.
    cloud_->SetInitResult(0);
    StartCloudSync(CLOUD_SYNC_NORMAL);
    EXPECT_EQ(cloud_->Calls()[2], "ClearSyncTag calendar");
    EXPECT_EQ(DbReader(env_).Rows("Events"), 0);
}

TEST_F(CLoudSyncManagerTest, SessionsGetTheAccountModulesTokenAndDeviceIdAndEmptyTextsWithoutThem)
{
    Start();
    SyncAndWait(2);
    EXPECT_EQ(cloud_->Sessions()[0].accessToken, "tok-1");
    EXPECT_EQ(cloud_->Sessions()[0].deviceId, "dev-1");
    EXPECT_FALSE(log_->Contains("tok-1"));

    // No answer: the request times out and the session gets "".
    account_.StopAnswering(kMsgAccessTokenRequest);
    cloud_->Script(kAccountType, {});
    StartCloudSync(CLOUD_SYNC_NORMAL);
    ASSERT_TRUE(cloud_->WaitSessions(4, std::chrono::seconds(20)));
    EXPECT_EQ(cloud_->Sessions()[2].accessToken, "");
}

TEST_F(CLoudSyncManagerTest, TheLoopSyncsOnceTheSwitchIsOnAndStopInterruptsItsPause)
{
    Start(std::chrono::milliseconds(20));
    Manager().SetCloudSyncSwitch(true);
    EXPECT_EQ(StoredSwitch(), 1);
    ASSERT_TRUE(cloud_->WaitSessions(2));
    Manager().SetCloudSyncSwitch(false);
    cloud_->JoinAll();

    // With the full pause the loop sleeps; Stop must not wait it out.
    Manager().SetLoopPause(CLoudSyncManager::kLoopPause);
    const auto before = std::chrono::steady_clock::now();
    Manager().Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
    EXPECT_TRUE(log_->Contains("[CalendarService] Sync loop thread End."));
}

TEST(CLoudSyncManagerStart, WithoutItsDownloadFolderCloudSyncStaysOff)
{
    TestEnvironment env;
    // The program-data folder is a file: no folder can be made under it.
    std::filesystem::remove_all(env.ProgramDataDir());
    std::ofstream(env.ProgramDataDir()) << "not a folder";
    auto cloud = FakeCloud::Install();
    FakePeer ui(kModuleCalendarUi);
    CLoudSyncManager::GetInstance().Init();
    StartCloudSync(CLOUD_SYNC_FULL);
    EXPECT_FALSE(CLoudSyncManager::GetInstance().IsReady());
    EXPECT_TRUE(Nimbrel::Registrations().empty());
    EXPECT_EQ(StoredSwitch(), std::nullopt);
    EXPECT_TRUE(cloud->Calls().empty());
    ASSERT_TRUE(Quaylink::Test::WaitIdle());
    EXPECT_TRUE(ui.Received().empty());
}

}  // namespace
