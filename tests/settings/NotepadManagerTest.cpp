/*
 * Checks how NotepadManager turns a status notice into the start of an external notes program, and
 * when it starts nothing. A fake program is registered in a temporary environment and records the
 * words it was started with; where no start is expected, the captured log is searched for the
 * reason and for the absence of the process-started line. The registered path, the process list
 * and the log are shared state, so the fixture sets them up anew for each test. A real notes
 * application on the machine would spoil the results, and SetUp stops on it.
 */
#include "settings/NotepadManager.h"

#include "brindle/BrProcess.h"
#include "brindle/DERegistry.h"
#include "brindle/DEText.h"
#include "logging/CapturingAppender.h"
#include "tandrakit/TandraUtilClass.h"
#include "testsupport/FakeNotesProgram.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kStartedLog = "[Brindle:Process] started";

// A fatal assertion leaves only the function it stands in. After a failed registration the test is
// marked as failed, but its body goes on.
void RegisterProgram(const std::string& path)
{
    ASSERT_TRUE(Lumera::Test::RegisterNotesProgram(path));
}

void WriteFile(const fs::path& path, const std::string& text, fs::perms perms)
{
    fs::create_directories(path.parent_path());
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // mode is set. The mode is set explicitly because the one given at creation depends on the
    // umask.
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, perms);
}

// A process named like the notes application, stopped and reaped on destruction.
class RunningNotesApplication {
public:
    explicit RunningNotesApplication(const fs::path& folder)
    {
        const fs::path program = folder / "Velmontnote.exe";
        // The copy gives a harmless program the file name that the process search looks for. Its
        // argument of 60 seconds makes it end by itself if the test program dies before the
        // destructor runs.
        fs::copy_file("/bin/sleep", program);
        fs::permissions(program, fs::perms::owner_all);
        std::string path = program.string();
        std::string seconds = "60";
        char* argv[] = {path.data(), seconds.data(), nullptr};
        // posix_spawn returns 0 on success and an error number otherwise. Only a started child has
        // a pid that the destructor may signal.
        started_ = posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) == 0;
    }
    ~RunningNotesApplication()
    {
        if (started_) {
            kill(pid_, SIGKILL);
            // Without the wait the killed child would stay in the process table as a zombie until
            // the test program ends.
            waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would kill and reap the same pid a second time.
    RunningNotesApplication(const RunningNotesApplication&) = delete;
    RunningNotesApplication& operator=(const RunningNotesApplication&) = delete;

    // Polls, because the new process may take a moment to be found by name. After a failed spawn
    // it returns false at once, without waiting.
    bool Visible() const
    {
        return started_ &&
               Lumera::Test::WaitUntil([] { return TandraUtilClass::FindProcessHandleByName(NotepadManager::kProcessName, false); });
    }

private:
    pid_t pid_ = 0;
    bool started_ = false;
};

class NotepadManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With such a process present, notices would be held back as in
        // LeavesARunningNotesApplicationAlone, and the start tests would fail for a reason outside
        // the code.
        ASSERT_EQ(TandraUtilClass::FindProcessHandleByName(NotepadManager::kProcessName, false), nullptr)
            << "a notes application runs on this machine";
        ASSERT_TRUE(notes_.Registered());
    }

    // Must stay the first member: notes_ is built from its root folder, and members are destroyed
    // in reverse order, so the folder outlives its users.
    Lumera::Test::TestEnvironment env_;
    log4cplus::helpers::SharedObjectPtr<Lumera::Logging::CapturingAppender> log_ =
        Lumera::Logging::CapturingAppender::Install();
    Lumera::Test::FakeNotesProgram notes_{env_.Root()};
};

TEST_F(NotepadManagerTest, StartsTheProgramWithTheCommandWordAndTheFlag)
{
    NotepadManager::GetInstance().NotifyAccountStatus(true);
    // The fake records one word per line: the command, then the flag as 1 or 0.
    EXPECT_EQ(notes_.TakeWords(), "accountstatus\n1\n");
}

TEST_F(NotepadManagerTest, EachNoticeSendsItsCommand)
{
    const struct {
        void (NotepadManager::*notify)(bool);
        bool on;
        const char* words;
    } cases[] = {
        {&NotepadManager::NotifyAccountStatus, false, "accountstatus\n0\n"},
        {&NotepadManager::NotifyCloudSyncSwitch, true, "syncswitch\n1\n"},
        {&NotepadManager::NotifyDataReserve, false, "datareserve\n0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        (NotepadManager::GetInstance().*c.notify)(c.on);
        // Each case expects only its own two words, so nothing recorded by the case before may be
        // left.
        EXPECT_EQ(notes_.TakeWords(), c.words);
    }
}

TEST_F(NotepadManagerTest, LeavesARunningNotesApplicationAlone)
{
    // The fixture has already registered a program that can be started, so the running process is
    // the only reason left for not starting one.
    RunningNotesApplication running(env_.Root());
    ASSERT_TRUE(running.Visible());
    NotepadManager::GetInstance().NotifyCloudSyncSwitch(true);
    EXPECT_TRUE(log_->Contains("[Lumera] Have notepad process is running."));
    EXPECT_FALSE(log_->Contains(kStartedLog));
}

// Uses no fixture, because the fixture would register a program. The first notice finds no value,
// the second finds the number 1 where a path text belongs; both end in the same log line, so its
// count goes from 1 to 2.
TEST(NotepadManagerUnregistered, StartsNothingWhenThePathIsMissingOrNotText)
{
    Lumera::Test::TestEnvironment env;
    auto log = Lumera::Logging::CapturingAppender::Install();
    NotepadManager::GetInstance().NotifyDataReserve(true);
    EXPECT_EQ(log->Count("[Lumera] No notepad exe."), 1);

    ASSERT_TRUE(DE::Registry::SetValue(HKEY_USERS, BRPROCESS::GetCurrentUserSidstr() + NotepadManager::kRunKeyPath,
                                       NotepadManager::kRunValueName, 1, KEY_ALL_ACCESS));
    NotepadManager::GetInstance().NotifyDataReserve(true);
    EXPECT_EQ(log->Count("[Lumera] No notepad exe."), 2);
    EXPECT_FALSE(log->Contains(kStartedLog));
}

TEST_F(NotepadManagerTest, StartsNoProgramThatIsNotSafeToRun)
{
    const fs::path root = env_.Root();
    const auto rwx = fs::perms::owner_all;
    WriteFile(root / "plain", "#!/bin/sh\n", fs::perms::owner_read | fs::perms::owner_write);
    // Mode 0770: the owner's bits are fine, and only the group's write bit speaks against the
    // file.
    WriteFile(root / "group-writable", "#!/bin/sh\n", rwx | fs::perms::group_all);
    WriteFile(root / "others-writable", "#!/bin/sh\n", rwx | fs::perms::others_write | fs::perms::others_exec);
    // The refusal has to come from the target's mode; the link only leads to it.
    fs::create_symlink(root / "group-writable", root / "link-to-group-writable");
    // A folder others may change can swap the program under us.
    WriteFile(root / "shared" / "notes", "#!/bin/sh\n", rwx);
    // Mode 0730 on the folder, while the file inside keeps 0700. A check of the file alone would
    // accept it.
    fs::permissions(root / "shared", rwx | fs::perms::group_write | fs::perms::group_exec);
    WriteFile(root / "open" / "notes", "#!/bin/sh\n", rwx);
    fs::permissions(root / "open", rwx | fs::perms::others_all);
    const std::string cases[] = {
        "velmont-notes",                         // relative: depends on the working folder
        "notes/../notes/velmont-notes",          // relative as well
        (root / "missing").string(),
        root.string(),                           // a folder
        (root / "plain").string(),               // not executable
        (root / "group-writable").string(),
        (root / "others-writable").string(),
        (root / "link-to-group-writable").string(),
        (root / "shared" / "notes").string(),
        (root / "open" / "notes").string(),
        (root / "open" / "." / "notes").string(),
        "",
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        // The refusal line of the case before would otherwise satisfy the check for this one.
        log_->Clear();
        // Replaces the path registered before. The empty text in the last case is a registered
        // value too, so the refusal line is expected and not the one for a missing path.
        RegisterProgram(path);
        NotepadManager::GetInstance().NotifyAccountStatus(true);
        EXPECT_TRUE(log_->Contains("not a safe program"));
        EXPECT_FALSE(log_->Contains(kStartedLog));
    }
}

}  // namespace

namespace {

// A program its owner, another account, may change at any time.
TEST_F(NotepadManagerTest, StartsNoProgramOwnedByAnotherAccount)
{
    const fs::path program = env_.Root() / "theirs" / "Velmontnote";
    // Mode 0755 lets only the owner write, which leaves the foreign owner as the one thing to
    // object to.
    WriteFile(program, "#!/bin/sh\n", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
    // Picks an account that is not the test's own: root hands the file to 4242, any other user
    // tries root. The group id of -1 in the call below leaves the group as it is.
    const uid_t other = ::geteuid() == 0 ? 4242 : 0;
    if (::chown(program.c_str(), other, static_cast<gid_t>(-1)) != 0) {
        // Giving a file away needs privileges, so an ordinary user normally ends here with a
        // skipped test, not a failed one.
        GTEST_SKIP() << "cannot hand a file to another account here";
    }
    RegisterProgram(program.string());
    NotepadManager::GetInstance().NotifyAccountStatus(true);
    EXPECT_TRUE(log_->Contains("not a safe program"));
    EXPECT_FALSE(log_->Contains(kStartedLog));
    EXPECT_FALSE(NotepadManager::IsSafeProgram(program.string()));
}

}  // namespace
