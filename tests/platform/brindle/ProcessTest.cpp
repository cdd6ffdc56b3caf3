#include "brindle/BrProcess.h"
#include "brindle/DEText.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Polls until done() or the deadline; a started program runs on its own.
template <typename Done>
bool WaitFor(Done done, std::chrono::milliseconds deadline = 10s)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The NUL-separated record the helper wrote: pid, folder, then its words.
std::vector<std::string> ReadRecord(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> fields;
    std::string field;
    while (std::getline(in, field, '\0')) {
        fields.push_back(field);
    }
    return fields;
}

bool NoChildLeft()
{
    errno = 0;
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

}  // namespace

TEST(BrProcess, SidIsTheOverrideElseBuiltFromTheUserId)
{
    Lumera::Test::TestEnvironment env;
    env.SetEnv("LUMERA_USER_SID", std::nullopt);
    EXPECT_EQ(BRPROCESS::GetCurrentUserSidstr(), L"S-1-22-1-" + std::to_wstring(::getuid()));
    env.SetEnv("LUMERA_USER_SID", "S-1-5-21-1-2-3-1001");
    EXPECT_EQ(BRPROCESS::GetCurrentUserSidstr(), L"S-1-5-21-1-2-3-1001");
}

TEST(BrProcess, CommandLineSplitsByTheWindowsQuotingRules)
{
    const struct {
        std::wstring line;
        std::vector<std::wstring> words;
    } cases[] = {
        {L"accountstatus 1", {L"accountstatus", L"1"}},
        {L"  a\t b  ", {L"a", L"b"}},
        {L"", {}},
        {L"\"two words\" x", {L"two words", L"x"}},
        {L"\"\"", {L""}},
        {L"a\"b c\"d", {L"ab cd"}},
        {L"a\\\\b c\\d", {L"a\\\\b", L"c\\d"}},          // backslashes not before a quote stay
        {L"\\\"x", {L"\"x"}},                            // \" is a literal quote
        {L"a\\\\\"b c\"", {L"a\\b c"}},                  // \\" is a backslash, then a quote that groups
        {L"a\\\\\\\"b", {L"a\\\"b"}},                    // \\\" is a backslash and a literal quote
        {L"\"a\"\"b\" c", {L"a\"b", L"c"}},              // "" inside quotes is a literal quote
        {L"\"open ended", {L"open ended"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DE::UnicodeToUTF8(c.line));
        EXPECT_EQ(BRPROCESS::HELPER::SplitCommandLine(c.line), c.words);
    }
}

TEST(BrProcess, StartedProgramGetsExactlyTheQuotedWordsAndIsReaped)
{
    Lumera::Test::TestEnvironment env;
    const std::filesystem::path out = env.Root() / "argv.bin";
    const std::wstring program = DE::UTF8ToUnicode(LUMERA_ARGV_RECORDER);
    std::wstring line = L"\"" + DE::UTF8ToUnicode(out.string()) +
                        L"\" syncswitch 1 \"two words\" a\\\"b \"$(touch x)\" \u4E2D;|*";
    std::wstring folder = DE::UTF8ToUnicode(env.ProgramDataDir().string());

    ASSERT_NE(BRPROCESS::CreateProcessNormal(program.c_str(), line.data(), folder.data(), 0), 0);
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(out); }));

    const std::vector<std::string> record = ReadRecord(out);
    ASSERT_EQ(record.size(), 8u);
    EXPECT_EQ(record[1], env.ProgramDataDir().string());
    const std::vector<std::string> words(record.begin() + 2, record.end());
    EXPECT_EQ(words, (std::vector<std::string>{"syncswitch", "1", "two words", "a\"b", "$(touch x)",
                                               "\xE4\xB8\xAD;|*"}));
    EXPECT_FALSE(std::filesystem::exists(env.ProgramDataDir() / "x"));  // no shell ran

    // Nobody here waits for it, yet it does not stay a zombie.
    const std::filesystem::path proc = "/proc/" + record[0];
    EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(proc); }));
}

TEST(BrProcess, MissingOrUnrunnableProgramGivesZeroAndLeavesNoChild)
{
    Lumera::Test::TestEnvironment env;
    const std::filesystem::path notExecutable = env.Root() / "plain.txt";
    std::ofstream(notExecutable) << "not a program";
    const std::wstring programs[] = {
        DE::UTF8ToUnicode((env.Root() / "no-such-program").string()),
        DE::UTF8ToUnicode(notExecutable.string()),
        DE::UTF8ToUnicode(env.Root().string()),
    };
    for (const std::wstring& program : programs) {
        SCOPED_TRACE(DE::UnicodeToUTF8(program));
        std::wstring line = L"accountstatus 1";
        EXPECT_EQ(BRPROCESS::CreateProcessNormal(program.c_str(), line.data(), nullptr, 0), 0);
        EXPECT_TRUE(NoChildLeft());
    }
    std::wstring empty;
    EXPECT_EQ(BRPROCESS::CreateProcessNormal(nullptr, empty.data(), nullptr, 0), 0);
    EXPECT_EQ(BRPROCESS::CreateProcessNormal(L"", nullptr, nullptr, 0), 0);
}

TEST(BrProcess, WithoutApplicationTheFirstWordIsTheProgram)
{
    Lumera::Test::TestEnvironment env;
    const std::filesystem::path out = env.Root() / "argv.bin";
    std::wstring line = L"\"" + DE::UTF8ToUnicode(LUMERA_ARGV_RECORDER) + L"\" \"" +
                        DE::UTF8ToUnicode(out.string()) + L"\" datareserve 0";
    ASSERT_NE(BRPROCESS::CreateProcessNormal(nullptr, line.data(), nullptr, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(out); }));
    const std::vector<std::string> record = ReadRecord(out);
    ASSERT_EQ(record.size(), 4u);
    EXPECT_EQ(record[2], "datareserve");
    EXPECT_EQ(record[3], "0");
}

// The file that was checked is the one that runs, even when its name leads
// elsewhere by the time it starts; a script runs through its interpreter.
TEST(BrProcess, TheOpenedProgramRunsWhateverItsPathNamesByThen)
{
    namespace fs = std::filesystem;
    Lumera::Test::TestEnvironment env;
    const fs::path program = env.Root() / "notes";
    fs::copy_file(LUMERA_ARGV_RECORDER, program);
    fs::permissions(program, fs::perms::owner_all);
    std::string reason;
    const int fd = BRPROCESS::OpenTrustedProgram(program.string(), reason);
    ASSERT_GE(fd, 0) << reason;

    const fs::path impostor = env.Root() / "impostor";
    std::ofstream(impostor) << "#!/bin/sh\necho impostor > \"$1\"\n";
    fs::permissions(impostor, fs::perms::owner_all);
    fs::rename(impostor, program);

    const fs::path out = env.Root() / "argv.bin";
    std::wstring line = L"\"" + DE::UTF8ToUnicode(out.string()) + L"\" accountstatus 1";
    ASSERT_NE(BRPROCESS::CreateProcessFromFile(fd, program.string(), line.data()), 0);
    ::close(fd);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(out); }));
    const std::vector<std::string> record = ReadRecord(out);
    ASSERT_EQ(record.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(record.begin() + 2, record.end()),
              (std::vector<std::string>{"accountstatus", "1"}));

    // Now the script itself, opened and started the same way.
    const int script = BRPROCESS::OpenTrustedProgram(program.string(), reason);
    ASSERT_GE(script, 0) << reason;
    const fs::path scriptOut = env.Root() / "script.out";
    line = DE::UTF8ToUnicode(scriptOut.string());
    ASSERT_NE(BRPROCESS::CreateProcessFromFile(script, program.string(), line.data()), 0);
    ::close(script);
    ASSERT_TRUE(WaitFor([&] {
        std::ifstream in(scriptOut);
        std::string text;
        return std::getline(in, text) && text == "impostor";
    }));
}

TEST(BrProcess, OnlyAProgramNoOtherAccountCanChangeIsOpenedForStarting)
{
    namespace fs = std::filesystem;
    Lumera::Test::TestEnvironment env;
    const fs::path root = env.Root();
    const auto make = [](const fs::path& path, fs::perms perms) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\n";
        fs::permissions(path, perms);
    };
    const auto rwx = fs::perms::owner_all;
    make(root / "ok", rwx | fs::perms::group_read | fs::perms::group_exec);
    make(root / "plain", fs::perms::owner_read | fs::perms::owner_write);
    make(root / "group-writable", rwx | fs::perms::group_write);
    make(root / "shared" / "p", rwx);
    fs::permissions(root / "shared", rwx | fs::perms::others_write | fs::perms::others_exec);
    fs::create_symlink(root / "ok", root / "link-to-ok");
    fs::create_directories(root / "fifo-folder");
    ASSERT_EQ(::mkfifo((root / "fifo-folder" / "fifo").c_str(), 0700), 0);

    const struct {
        fs::path path;
        bool opened;
    } cases[] = {
        {root / "ok", true},
        {root / "link-to-ok", true},  // the link's target is what is checked
        {"ok", false},
        {root / "missing", false},
        {root, false},
        {root / "plain", false},
        {root / "group-writable", false},
        {root / "shared" / "p", false},
        {root / "fifo-folder" / "fifo", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        std::string reason;
        const int fd = BRPROCESS::OpenTrustedProgram(c.path.string(), reason);
        EXPECT_EQ(fd >= 0, c.opened) << reason;
        EXPECT_EQ(reason.empty(), c.opened);
        if (fd >= 0) {
            ::close(fd);
        }
    }
}
