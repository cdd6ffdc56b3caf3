// A service process killed between the sync's commit and the folder
// cloud's state write, then a new process over the same database and cloud
// folder: the next syncs converge (nothing offered again fails, changes and
// removals still go through), also after the cloud's state or the
// calendar's data is lost.
#include "CloudSyncTestSupport.h"
#include "nimbrel/FolderCloud.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using namespace Lumera::Test;
namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string Read(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void StartService(FakePeer& ui, FakePeer& account, const fs::path& cloud)
{
    account.Answer(kMsgAccessTokenRequest, kMsgAccessTokenReply, TokenReply("tok-1"));
    account.Answer(kMsgDeviceIdRequest, kMsgDeviceIdReply, DeviceIdReply("dev-1"));
    Nimbrel::InstallBackend(std::make_shared<Nimbrel::FolderCloud>(cloud));
    Lumera::IPCHandler::GetInstance()->Init();
    CLoudSyncManager::GetInstance().Init();
    ASSERT_TRUE(ui.WaitFor(kMsgCloudSyncSwitch));
}

// The service's own answer, then the process dies before the cloud can
// record it.
const char* AnswerThenDie(const char* dataType, Inf_SyncData* added, int addedCount, Inf_SyncData* modified,
                          int modifiedCount, char*, char*)
{
    const char* answer =
        CLoudSyncManager::GetInstance().UpdateStructData(dataType, added, addedCount, modified, modifiedCount);
    if (std::strcmp(dataType, CalendarDbCommon::kEventType) == 0) {
        raise(SIGKILL);
    }
    return answer;
}

// The first process: one sync, killed inside it. Never returns.
[[noreturn]] void RunKilledSync(const fs::path& cloud)
{
    FakePeer ui(kModuleCalendarUi);
    FakePeer account(kModuleAccount);
    StartService(ui, account, cloud);
    RegisterUpdateStructData(AnswerThenDie);
    StartCloudSync(CLOUD_SYNC_NORMAL);
    _exit(3);  // not killed: the parent reports it
}

// Set in the child process: the cloud folder it syncs.
constexpr const char* kChildVariable = "LUMERA_TEST_KILLED_SYNC_CLOUD";

TEST(SyncCrash, AKillBetweenTheCommitAndTheCloudsStateWriteConvergesOnTheNextSyncs)
{
    if (const char* childCloud = std::getenv(kChildVariable)) {
        RunKilledSync(childCloud);
    }
    TestEnvironment env;
    const fs::path cloud = env.Root() / "cloud";
    Write(cloud / "accounts" / "work.json", AccountRecord(1, "work"));
    Write(cloud / "events" / "a.json", EventText(10, "Standup"));
    Write(cloud / "events" / "b.json", EventText(11, "Review"));
    Write(cloud / "events" / "c.json", EventText(12, "Retro"));

    // This test program again, in the child role, over the same folders
    // (it inherits the environment that points to them).
    env.SetEnv(kChildVariable, cloud.string());
    std::string program = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=SyncCrash.*";
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);
    env.SetEnv(kChildVariable, std::nullopt);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    DbReader db(env);
    ASSERT_EQ(db.Ints("select id from Events order by id"), (std::vector<__int64>{10, 11, 12}));
    ASSERT_FALSE(fs::exists(cloud / "state" / "calendar_event.json"));

    auto log = Lumera::Logging::CapturingAppender::Install();
    FakePeer ui(kModuleCalendarUi);
    FakePeer account(kModuleAccount);
    StartService(ui, account, cloud);
    const auto sync = [&] {
        ui.Clear();
        StartCloudSync(CLOUD_SYNC_NORMAL);
        EXPECT_TRUE(ui.WaitFor(kMsgSyncEventEnd));
        EXPECT_TRUE(Quaylink::Test::WaitIdle());
        const auto ends = PayloadsOf(ui, kMsgSyncEventEnd);
        return ends.empty() ? std::string("none") : ends.back();
    };
    const std::string succeeded("0", 2);

    // The cloud offers the three events as added again: each is answered.
    EXPECT_EQ(sync(), succeeded);
    EXPECT_FALSE(log->Contains("Insert event data fail."));
    EXPECT_EQ(db.Ints("select id from Events order by id"), (std::vector<__int64>{10, 11, 12}));
    const nlohmann::json state = nlohmann::json::parse(Read(cloud / "state" / "calendar_event.json"));
    EXPECT_EQ(state["records"]["b"]["localId"], "11");

    // From then on its changes and removals go through.
    Write(cloud / "events" / "b.json", EventText(11, "Review moved"));
    fs::remove(cloud / "events" / "c.json");
    EXPECT_EQ(sync(), succeeded);
    EXPECT_EQ(db.Select("select id, title from Events order by id"),
              (std::vector<std::vector<std::string>>{{"10", "Standup"}, {"11", "Review moved"}}));

    // The cloud's state lost: everything is offered again and converges.
    fs::remove(cloud / "state" / "calendar_event.json");
    EXPECT_EQ(sync(), succeeded);
    EXPECT_EQ(db.Ints("select id from Events order by id"), (std::vector<__int64>{10, 11}));
    EXPECT_EQ(nlohmann::json::parse(Read(cloud / "state" / "calendar_event.json"))["records"].size(), 2u);

    // The calendar's data lost, and a record changed meanwhile: the cloud
    // offers what is no longer listed as added, changed or not.
    CalendarDbCommon::GetInstance().ClearAllData();
    Write(cloud / "events" / "a.json", EventText(10, "Standup moved"));
    EXPECT_EQ(sync(), succeeded);
    EXPECT_EQ(db.Select("select id, title from Events order by id"),
              (std::vector<std::vector<std::string>>{{"10", "Standup moved"}, {"11", "Review moved"}}));
    EXPECT_EQ(sync(), succeeded);
    EXPECT_TRUE(log->Contains("[Nimbrel] calendar_event: 0 added, 0 modified, 0 deleted"));

    CLoudSyncManager::GetInstance().Stop();
    Quaylink::Test::WaitIdle();
}

}  // namespace
