#include "brindle/DEText.h"
#include "tandrakit/TandraUtilClass.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <cstdint>
#include <fstream>

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::perms Mode(const fs::path& path)
{
    return fs::status(path).permissions() & fs::perms::all;
}

// A copy of the helper under name, waiting until killed; reaped on scope exit.
class WaitingProgram {
public:
    WaitingProgram(const fs::path& folder, const std::string& name) : path_(folder / name)
    {
        fs::copy_file(LUMERA_ARGV_RECORDER, path_);
        char arg0[] = "x";
        char arg1[] = "--wait";
        char* argv[] = {arg0, arg1, nullptr};
        started_ = ::posix_spawn(&pid_, path_.c_str(), nullptr, nullptr, argv, environ) == 0;
    }
    ~WaitingProgram() { Stop(); }
    WaitingProgram(const WaitingProgram&) = delete;
    WaitingProgram& operator=(const WaitingProgram&) = delete;

    bool Started() const { return started_; }
    pid_t Pid() const { return pid_; }
    void Stop()
    {
        if (started_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            started_ = false;
        }
    }

private:
    fs::path path_;
    pid_t pid_ = 0;
    bool started_ = false;
};

// The helper is running once its exe link names the copy.
bool WaitUntilExecuted(const WaitingProgram& program, const std::string& name)
{
    for (int i = 0; i < 1000; ++i) {
        std::error_code ec;
        if (fs::read_symlink("/proc/" + std::to_string(program.Pid()) + "/exe", ec).filename() == name) {
            return true;
        }
        ::usleep(5000);
    }
    return false;
}

}  // namespace

TEST(TandraUtilClass, ProgramDataFoldersAreCreatedOwnerOnly)
{
    Lumera::Test::TestEnvironment env;
    ::umask(022);
    const fs::path base = env.ProgramDataDir();
    ASSERT_NE(TandraUtilClass::CreateRecursiveDirectory(L"C:\\ProgramData\\Vazed\\Dravon\\DvCalendar"), 0);
    for (const fs::path& made : {base / "Vazed", base / "Vazed" / "Dravon", base / "Vazed" / "Dravon" / "DvCalendar"}) {
        SCOPED_TRACE(made.string());
        ASSERT_TRUE(fs::is_directory(made));
        EXPECT_EQ(Mode(made), fs::perms::owner_all);
    }
    // The root existed before: it keeps its mode.
    EXPECT_NE(Mode(base), fs::perms::owner_all);

    // Existing folders count as success and keep their mode.
    fs::permissions(base / "Vazed", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_NE(TandraUtilClass::CreateRecursiveDirectory(L"C:\\ProgramData\\Vazed\\Dravon\\DvCalendar"), 0);
    EXPECT_NE(TandraUtilClass::CreateRecursiveDirectory(L"c:/programdata/Vazed/Other/"), 0);
    EXPECT_TRUE(fs::is_directory(base / "Vazed" / "Other"));
    EXPECT_EQ(Mode(base / "Vazed"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

    const std::wstring plain = DE::UTF8ToUnicode((env.Root() / "a" / "b").string());
    EXPECT_NE(TandraUtilClass::CreateRecursiveDirectory(plain), 0);
    EXPECT_EQ(Mode(env.Root() / "a" / "b"), fs::perms::owner_all);
}

// A file in the way fails the call at once, and neither it nor anything
// below it changes.
TEST(TandraUtilClass, AFileInThePathFailsTheCreationAndKeepsItsMode)
{
    Lumera::Test::TestEnvironment env;
    ::umask(022);
    const fs::path file = env.ProgramDataDir() / "Vazed";
    std::ofstream(file) << "the user's";
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(file, mode);
    for (const wchar_t* path : {L"C:\\ProgramData\\Vazed", L"C:\\ProgramData\\Vazed\\Dravon\\DvCalendar"}) {
        SCOPED_TRACE(DE::UnicodeToUTF8(path));
        EXPECT_EQ(TandraUtilClass::CreateRecursiveDirectory(path), 0);
        EXPECT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(Mode(file), mode);
    }
}

TEST(TandraUtilClass, FolderCreationFailuresGiveZero)
{
    Lumera::Test::TestEnvironment env;
    std::ofstream(env.ProgramDataDir() / "file") << "in the way";
    const std::wstring cases[] = {
        L"",
        L"C:\\ProgramData\\file",         // a file, not a folder
        L"C:\\ProgramData\\file\\below",  // under a file
        L"D:\\Data\\x",                   // a drive that does not map
    };
    for (const std::wstring& path : cases) {
        SCOPED_TRACE(DE::UnicodeToUTF8(path));
        EXPECT_EQ(TandraUtilClass::CreateRecursiveDirectory(path), 0);
    }
    env.SetEnv("LUMERA_PROGRAMDATA_DIR", (env.Root() / "missing").string());
    EXPECT_EQ(TandraUtilClass::CreateRecursiveDirectory(L"C:\\ProgramData\\Vazed"), 0);
    EXPECT_FALSE(fs::exists(env.Root() / "missing"));
}

TEST(TandraUtilClass, RunningProcessIsFoundByItsFifteenByteImageName)
{
    Lumera::Test::TestEnvironment env;
    const std::string name = "Velmontnote.exe";
    ASSERT_EQ(name.size(), 15u);  // exactly what the kernel keeps of a command name
    EXPECT_EQ(TandraUtilClass::FindProcessHandleByName(L"Velmontnote.exe", false), nullptr);

    WaitingProgram program(env.Root(), name);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitUntilExecuted(program, name));
    void* handle = TandraUtilClass::FindProcessHandleByName(L"Velmontnote.exe", false);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(handle), static_cast<std::uintptr_t>(program.Pid()));
    EXPECT_NE(TandraUtilClass::FindProcessHandleByName(L"VELMONTNOTE.EXE", false), nullptr);
    for (const wchar_t* other : {L"Velmontnote", L"Velmontnote.ex", L"Velmontnote.exe2", L""}) {
        SCOPED_TRACE(DE::UnicodeToUTF8(other));
        EXPECT_EQ(TandraUtilClass::FindProcessHandleByName(other, false), nullptr);
    }

    program.Stop();
    EXPECT_EQ(TandraUtilClass::FindProcessHandleByName(L"Velmontnote.exe", false), nullptr);
}

// The kernel keeps 15 bytes of a command name: a longer program's cut name
// must not pass for the 15-byte image, while a script of that name run by an
// interpreter (whose executable is the interpreter) still counts.
TEST(TandraUtilClass, CutCommandNameCountsOnlyWhenTheCommandLineConfirmsIt)
{
    Lumera::Test::TestEnvironment env;
    {
        WaitingProgram longer(env.Root(), "Velmontnote.exeX");
        ASSERT_TRUE(longer.Started());
        ASSERT_TRUE(WaitUntilExecuted(longer, "Velmontnote.exeX"));
        EXPECT_EQ(TandraUtilClass::FindProcessHandleByName(L"Velmontnote.exe", false), nullptr);
        EXPECT_NE(TandraUtilClass::FindProcessHandleByName(L"Velmontnote.exeX", false), nullptr);
    }
    // Scripts whose interpreter is the waiting helper: argv is the helper,
    // "--wait", then the script's path.
    for (const char* name : {"Velmontnote.exe", "Velmontnote.exeY"}) {
        SCOPED_TRACE(name);
        const fs::path script = env.Root() / name;
        std::ofstream(script) << "#!" << LUMERA_ARGV_RECORDER << " --wait\n";
        fs::permissions(script, fs::perms::owner_all);
        pid_t pid = 0;
        std::string path = script.string();
        char* argv[] = {path.data(), nullptr};
        ASSERT_EQ(::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
        const std::string procComm = "/proc/" + std::to_string(pid) + "/comm";
        bool running = false;
        for (int i = 0; i < 1000 && !running; ++i) {
            std::ifstream in(procComm);
            std::string comm;
            std::getline(in, comm);
            running = comm == "Velmontnote.exe";
            if (!running) {
                ::usleep(5000);
            }
        }
        EXPECT_TRUE(running);
        void* found = TandraUtilClass::FindProcessHandleByName(L"Velmontnote.exe", false);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        if (std::string(name) == "Velmontnote.exe") {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(found), static_cast<std::uintptr_t>(pid));
        } else {
            EXPECT_EQ(found, nullptr);
        }
    }
}

TEST(TandraUtilClass, LongImageNameIsMatchedWholeThroughTheExecutable)
{
    Lumera::Test::TestEnvironment env;
    const std::string name = "VelmontnoteHelper.exe";
    WaitingProgram program(env.Root(), name);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitUntilExecuted(program, name));
    EXPECT_NE(TandraUtilClass::FindProcessHandleByName(L"velmontnotehelper.exe", false), nullptr);
    EXPECT_EQ(TandraUtilClass::FindProcessHandleByName(L"VelmontnoteHelper.dll", false), nullptr);
}

TEST(TandraUtilClass, ZombieDoesNotCountAsRunning)
{
    Lumera::Test::TestEnvironment env;
    const std::string name = "Velmontzombie";
    WaitingProgram program(env.Root(), name);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitUntilExecuted(program, name));
    ASSERT_EQ(::kill(program.Pid(), SIGKILL), 0);
    siginfo_t info{};
    // Wait for the end without reaping, so that the zombie stays.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(program.Pid()), &info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(TandraUtilClass::FindProcessHandleByName(L"Velmontzombie", false), nullptr);
}
