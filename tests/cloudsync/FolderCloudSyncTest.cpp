// The service against the host's folder cloud: what a first sync imports,
// that a second imports nothing new, and that edited and removed files
// follow.
#include "CloudSyncTestSupport.h"
#include "nimbrel/FolderCloud.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace Lumera::Test;
namespace fs = std::filesystem;

class FolderCloudSyncTest : public CloudSyncFixture {
protected:
    void SetUp() override
    {
        // The fixture's members have already installed the fake cloud, so the folder cloud goes in
        // after them, and before Start() brings the manager up.
        Nimbrel::InstallBackend(std::make_shared<Nimbrel::FolderCloud>(root_));
        Write("accounts/work.json", AccountRecord(1, "work"));
        Write("events/standup.json", EventRecord(10, kStart, kStart + kHour, "Standup")
                                         .Recurring("FREQ=DAILY;COUNT=5", "P3600S")
                                         .Reminders({{15, 1}})
                                         .Text());
        Write("events/review.json", EventText(11, "Review"));
        Start();
    }
    void Write(const std::string& name, const std::string& text)
    {
        // An ofstream does not create folders, so the parent is made first. The stream is a
        // temporary: it closes at the end of its statement, and the file is complete before a sync
        // reads it.
        fs::create_directories((root_ / name).parent_path());
        std::ofstream(root_ / name) << text;
    }
    void Sync()
    {
        // An end message left from an earlier sync would satisfy WaitFor at once, and PayloadsOf
        // would return it along with the new one.
        ui_.Clear();
        StartCloudSync(CLOUD_SYNC_NORMAL);
        ASSERT_TRUE(ui_.WaitFor(kMsgSyncEventEnd));
    }

    fs::path root_ = env_.Root() / "cloud";
};

TEST_F(FolderCloudSyncTest, AFirstSyncImportsEveryRecordAndASecondNothingNew)
{
    Sync();
    DbReader db(env_);
    EXPECT_EQ(db.Ints("select id from Events order by id"), (std::vector<__int64>{10, 11}));
    EXPECT_EQ(db.Rows("CalendarsAccounts"), 1);
    EXPECT_GT(db.Count("select count(*) from EventInstances where event_id = 10"), 0);
    // The payload is two bytes, the digit and its NUL: the length 2 takes in the literal's
    // terminator, which std::string("0") would drop.
    EXPECT_EQ(PayloadsOf(ui_, kMsgSyncEventEnd), (std::vector<std::string>{std::string("0", 2)}));

    Sync();
    EXPECT_EQ(db.Rows("Events"), 2);
    // The log is not cleared between the syncs, so this covers both.
    EXPECT_FALSE(log_->Contains("Insert event data fail."));
    EXPECT_TRUE(log_->Contains("[Nimbrel] calendar_event: 0 added, 0 modified, 0 deleted"));
}

TEST_F(FolderCloudSyncTest, EditedFilesUpdateTheirEventsAndRemovedFilesDeleteThem)
{
    Sync();
    Write("events/review.json", EventText(11, "Review moved"));
    fs::remove(root_ / "events" / "standup.json");
    Sync();
    DbReader db(env_);
    EXPECT_EQ(db.Select("select id, title from Events"),
              (std::vector<std::vector<std::string>>{{"11", "Review moved"}}));
    EXPECT_EQ(db.Count("select count(*) from EventInstances where event_id = 10"), 0);
}

TEST_F(FolderCloudSyncTest, AClearedCalendarIsImportedAgainByAFullSync)
{
    Sync();
    // The malformed file lies beside two good ones and must not keep them from being imported.
    Write("events/broken.json", "{not json");
    ui_.Clear();
    StartCloudSync(CLOUD_SYNC_FULL);
    ASSERT_TRUE(ui_.WaitFor(kMsgSyncEventEnd));
    // The first end message satisfies WaitFor; once the bus is idle, the check for exactly one
    // payload also catches a second.
    ASSERT_TRUE(Quaylink::Test::WaitIdle());
    DbReader db(env_);
    EXPECT_EQ(db.Ints("select id from Events order by id"), (std::vector<__int64>{10, 11}));
    // The record the service refused makes the event sync end with 1.
    EXPECT_EQ(PayloadsOf(ui_, kMsgSyncEventEnd), (std::vector<std::string>{std::string("1", 2)}));
}

}  // namespace
