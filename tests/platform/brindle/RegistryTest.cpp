/*
 * Exercises a registry emulation that keeps its keys and values in one JSON file, here called the
 * hive. The static SetValue and GetValue name root, path and value name in each call, while a
 * DE::Registry object needs SetRootKey before it answers anything and OpenKey before ValueExists.
 * Both routes work on the same file, so a static write shows up in an object opened earlier. The
 * tests check results through the interface, through the file's bytes and from a second process,
 * and they put sentinels in output variables to see that failed reads leave them alone.
 */
#include "brindle/DERegistry.h"
#include "logging/CapturingAppender.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Five levels deep, so the first write or CreateKey in a test has to make four parents on the way.
const std::wstring kKey = L"S-1-22-1-1000\\SOFTWARE\\CORVEL\\Dravon\\Lumera";

// Reads the whole file in binary, so comparisons are byte for byte. A file that cannot be opened
// gives an empty string and no error.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool SetInt(const std::wstring& path, const std::wstring& name, int value)
{
    return DE::Registry::SetValue(HKEY_USERS, path, name, value, KEY_ALL_ACCESS);
}

// The type of value picks the GetValue overload: an int asks for a number, a std::wstring for
// text.
bool GetInt(const std::wstring& path, const std::wstring& name, int& value)
{
    return DE::Registry::GetValue(HKEY_USERS, path, name, value, KEY_ALL_ACCESS);
}

class RegistryTest : public ::testing::Test {
protected:
    // Where the hive lies by default. When LUMERA_REGISTRY_FILE is set the hive goes there
    // instead, and nothing appears at this path.
    std::filesystem::path Hive() const { return env_.AppDataDir() / "registry.json"; }

    Lumera::Test::TestEnvironment env_;
};

}  // namespace

TEST_F(RegistryTest, SettingsSequenceCreatesKeyAndValueInTheAppDataHive)
{
    DE::Registry registry;
    ASSERT_TRUE(registry.SetRootKey(HKEY_USERS));
    EXPECT_FALSE(registry.KeyExists(kKey));
    ASSERT_TRUE(registry.CreateKey(kKey));
    EXPECT_TRUE(registry.KeyExists(kKey));
    EXPECT_TRUE(registry.KeyExists(L"S-1-22-1-1000\\SOFTWARE"));  // parents made too
    // ValueExists looks in the key that OpenKey selected, so this has to come before the checks
    // below.
    ASSERT_TRUE(registry.OpenKey(kKey, true));
    EXPECT_FALSE(registry.ValueExists(L"ShowAllEvents"));
    ASSERT_TRUE(SetInt(kKey, L"ShowAllEvents", 0));
    EXPECT_TRUE(registry.ValueExists(L"ShowAllEvents"));

    // Starts at something other than the stored 0, so a read that reports success without filling
    // the output is noticed.
    int value = 7;
    ASSERT_TRUE(GetInt(kKey, L"ShowAllEvents", value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(Hive()));
    // Masking with perms::all keeps the nine permission bits for owner, group and others. They
    // must equal 0600, so only the owner may read or write the hive.
    EXPECT_EQ(std::filesystem::status(Hive()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Only HKEY_USERS exists; an object without a root answers nothing.
    DE::Registry other;
    // The refused root leaves the object without one, so the calls below fail although kKey and
    // its value do exist.
    EXPECT_FALSE(other.SetRootKey(0x80000001u));
    EXPECT_FALSE(other.KeyExists(kKey));
    EXPECT_FALSE(other.OpenKey(kKey, false));
    EXPECT_FALSE(other.ValueExists(L"ShowAllEvents"));
}

TEST_F(RegistryTest, SetValueCreatesMissingKeysAndStoresBothTypesAndExtremes)
{
    const std::wstring tandra = L"S-1-22-1-1000\\SOFTWARE\\CORVEL\\Dravon\\Tandra";
    ASSERT_TRUE(SetInt(tandra, L"DvCalendarSwitch", 1));
    // The two ends of the int range, -2147483648 and 2147483647, must come back with sign and size
    // intact.
    ASSERT_TRUE(SetInt(tandra, L"Min", INT32_MIN));
    ASSERT_TRUE(SetInt(tandra, L"Max", INT32_MAX));
    // Holds a space, a character that takes three bytes in UTF-8 (U+4E2D) and one beyond 16 bits
    // that takes four (U+1F600), so a conversion that drops or splits wide characters changes the
    // text.
    const std::wstring path = L"/opt/velmont/bin/velmontnote \u4E2D\U0001F600";
    ASSERT_TRUE(DE::Registry::SetValue(HKEY_USERS, L"S-1\\Run", L"velmontnote", path, KEY_ALL_ACCESS));

    int value = 0;
    ASSERT_TRUE(GetInt(tandra, L"DvCalendarSwitch", value));
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(GetInt(tandra, L"Min", value));
    EXPECT_EQ(value, INT32_MIN);
    ASSERT_TRUE(GetInt(tandra, L"Max", value));
    EXPECT_EQ(value, INT32_MAX);
    std::wstring text;
    ASSERT_TRUE(DE::Registry::GetValue(HKEY_USERS, L"S-1\\Run", L"velmontnote", text, KEY_ALL_ACCESS));
    EXPECT_EQ(text, path);

    // A write of the other type replaces the value.
    ASSERT_TRUE(SetInt(L"S-1\\Run", L"velmontnote", 5));
    ASSERT_TRUE(GetInt(L"S-1\\Run", L"velmontnote", value));
    EXPECT_EQ(value, 5);
}

TEST_F(RegistryTest, HiveWrittenHereIsReadInAnotherProcessAndTheOtherWay)
{
    // The variable names the hive file itself, not a folder, and wins over the app data location.
    // It is set before the first write, so the default file is never created.
    env_.SetEnv("LUMERA_REGISTRY_FILE", (env_.Root() / "elsewhere.json").string());
    ASSERT_TRUE(SetInt(kKey, L"ShowAllEvents", 42));
    EXPECT_TRUE(std::filesystem::exists(env_.Root() / "elsewhere.json"));
    EXPECT_FALSE(std::filesystem::exists(Hive()));

    // The block runs in a separate process that can answer only through its exit code: 0 if it
    // read 42 and stored its own value. _exit skips destructors and exit handlers, which would
    // otherwise act on the parent's environment. The child's memory is gone afterwards, so
    // FromChild can reach the parent only through the file.
    EXPECT_EXIT(
        {
            int value = 0;
            const bool read = GetInt(kKey, L"ShowAllEvents", value) && value == 42;
            const bool wrote = SetInt(kKey, L"FromChild", 9);
            _exit(read && wrote ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    int value = 0;
    ASSERT_TRUE(GetInt(kKey, L"FromChild", value));
    EXPECT_EQ(value, 9);
}

TEST_F(RegistryTest, KeysAndNamesIgnoreCaseAndKeepTheirFirstSpelling)
{
    ASSERT_TRUE(SetInt(L"S-1\\Software\\Corvel", L"ShowAllEvents", 3));
    // Differs from the first write in case alone, so it must land in the same key and value and
    // turn 3 into 4.
    ASSERT_TRUE(SetInt(L"s-1\\SOFTWARE\\corvel", L"SHOWALLEVENTS", 4));

    DE::Registry registry;
    ASSERT_TRUE(registry.SetRootKey(HKEY_USERS));
    EXPECT_TRUE(registry.KeyExists(L"S-1\\software\\CORVEL"));
    ASSERT_TRUE(registry.OpenKey(L"s-1\\softWARE\\Corvel", false));
    EXPECT_TRUE(registry.ValueExists(L"showallevents"));

    int value = 0;
    ASSERT_TRUE(GetInt(L"S-1\\Software\\Corvel", L"ShowAllEvents", value));
    EXPECT_EQ(value, 4);
    // Lookups ignore case and so cannot tell which spelling was stored; the raw text can.
    const std::string hive = ReadFile(Hive());
    EXPECT_NE(hive.find("\"Software\""), std::string::npos);
    EXPECT_NE(hive.find("\"ShowAllEvents\""), std::string::npos);
    EXPECT_EQ(hive.find("SHOWALLEVENTS"), std::string::npos);  // one value, not two
}

TEST_F(RegistryTest, ReadOfTheOtherTypeOrOfSomethingMissingLeavesTheOutputAlone)
{
    ASSERT_TRUE(SetInt(kKey, L"Number", 1));
    ASSERT_TRUE(DE::Registry::SetValue(HKEY_USERS, kKey, L"Text", std::wstring(L"abc"), KEY_ALL_ACCESS));

    const struct {
        std::wstring path;
        std::wstring name;
    } cases[] = {
        {kKey, L"Text"},                        // wrong type for the int read
        {kKey, L"Missing"},                     // no such value
        {kKey + L"\\Sub", L"Number"},           // no such key
        {L"S-1-22-1-9999\\Other", L"Number"},   // no such root branch
    };
    for (const auto& c : cases) {
        // Set afresh for each case, so an output changed in one round cannot hide in the next.
        int value = -77;
        EXPECT_FALSE(GetInt(c.path, c.name, value));
        EXPECT_EQ(value, -77);
    }
    // The opposite mismatch: a stored number is not turned into text for the caller.
    std::wstring text = L"untouched";
    EXPECT_FALSE(DE::Registry::GetValue(HKEY_USERS, kKey, L"Number", text, KEY_ALL_ACCESS));
    EXPECT_EQ(text, L"untouched");
    int value = -77;
    // Path and name exist under HKEY_USERS, so the root alone makes this read fail.
    EXPECT_FALSE(DE::Registry::GetValue(0x80000002u, kKey, L"Number", value, KEY_ALL_ACCESS));
    EXPECT_EQ(value, -77);
}

TEST_F(RegistryTest, PathsWithEmptyComponentsAreRefusedAndWriteNothing)
{
    // In turn: no component at all, a lone separator with nothing on either side, then an empty
    // component at the start, at the end and in the middle.
    for (const std::wstring path : {L"", L"\\", L"\\S-1", L"S-1\\", L"S-1\\\\SOFTWARE"}) {
        // The paths are plain ASCII, so narrowing them one character at a time loses nothing.
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        DE::Registry registry;
        ASSERT_TRUE(registry.SetRootKey(HKEY_USERS));
        EXPECT_FALSE(registry.CreateKey(path));
        EXPECT_FALSE(registry.KeyExists(path));
        EXPECT_FALSE(registry.OpenKey(path, true));
        // The failed OpenKey has selected no key, so there is nowhere to look.
        EXPECT_FALSE(registry.ValueExists(L"v"));
        EXPECT_FALSE(SetInt(path, L"v", 1));
        int value = 5;
        EXPECT_FALSE(GetInt(path, L"v", value));
        EXPECT_EQ(value, 5);
    }
    // Refusal comes before the file is touched: even the attempted writes have not created a hive.
    EXPECT_FALSE(std::filesystem::exists(Hive()));
}

TEST_F(RegistryTest, EachInjectedFailureStrikesOnceAndChangesNothing)
{
    ASSERT_TRUE(SetInt(kKey, L"ShowAllEvents", 1));
    using Op = DE::Registry::Operation;
    const std::wstring fresh = kKey + L"\\Fresh";

    DE::Registry registry;
    ASSERT_TRUE(registry.SetRootKey(HKEY_USERS));

    // The armed failure is used up by the next operation of its kind. The first CreateKey fails,
    // KeyExists still works and finds no half-made key, and the same CreateKey then succeeds.
    DE::Registry::FailNextForTesting(Op::Create);
    EXPECT_FALSE(registry.CreateKey(fresh));
    EXPECT_FALSE(registry.KeyExists(fresh));
    EXPECT_TRUE(registry.CreateKey(fresh));

    DE::Registry::FailNextForTesting(Op::Open);
    EXPECT_FALSE(registry.OpenKey(kKey, true));
    EXPECT_FALSE(registry.ValueExists(L"ShowAllEvents"));  // nothing selected
    EXPECT_TRUE(registry.OpenKey(kKey, true));

    int value = -1;
    DE::Registry::FailNextForTesting(Op::Read);
    EXPECT_FALSE(GetInt(kKey, L"ShowAllEvents", value));
    EXPECT_EQ(value, -1);
    EXPECT_TRUE(GetInt(kKey, L"ShowAllEvents", value));
    EXPECT_EQ(value, 1);

    // Arming one kind leaves the others working.
    DE::Registry::FailNextForTesting(Op::Write);
    EXPECT_TRUE(GetInt(kKey, L"ShowAllEvents", value));
    EXPECT_TRUE(registry.KeyExists(kKey));
    // The earlier read and KeyExists did not use up the armed write failure, so it strikes here.
    // The value goes from 1 to 3 and the refused 2 is not stored.
    EXPECT_FALSE(SetInt(kKey, L"ShowAllEvents", 2));
    EXPECT_TRUE(SetInt(kKey, L"ShowAllEvents", 3));
    EXPECT_TRUE(GetInt(kKey, L"ShowAllEvents", value));
    EXPECT_EQ(value, 3);
}

TEST_F(RegistryTest, CrashBetweenWriteAndRenameLeavesTheOldHive)
{
    ASSERT_TRUE(SetInt(kKey, L"ShowAllEvents", 1));
    const std::string before = ReadFile(Hive());

    // The armed failure strikes after the temporary file is written and before it is renamed over
    // the hive, which is the state a crash at that point would leave.
    DE::Registry::FailNextForTesting(DE::Registry::Operation::Write);
    EXPECT_FALSE(SetInt(kKey, L"ShowAllEvents", 2));
    // The new hive was written in full beside the old one, which is intact.
    const std::filesystem::path temp = Hive().string() + ".tmp";
    ASSERT_TRUE(std::filesystem::exists(temp));
    EXPECT_NE(ReadFile(temp).find("2"), std::string::npos);
    EXPECT_EQ(ReadFile(Hive()), before);

    // A second process sees only what is on disk. It must read the old value 1 from the hive and
    // pay no heed to the .tmp file beside it.
    EXPECT_EXIT(
        {
            int value = 0;
            _exit(GetInt(kKey, L"ShowAllEvents", value) && value == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    // The next write goes through, the leftover notwithstanding.
    ASSERT_TRUE(SetInt(kKey, L"ShowAllEvents", 4));
    int value = 0;
    ASSERT_TRUE(GetInt(kKey, L"ShowAllEvents", value));
    EXPECT_EQ(value, 4);
    // A completed write renames the temporary file onto the hive, so that name is free again.
    EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST_F(RegistryTest, UnreadableHiveIsKeptAsideAndReplacedByAnEmptyOne)
{
    // Installed once for all rounds, because the last check compares the total of logged lines
    // with the number of fixtures.
    auto appender = Lumera::Logging::CapturingAppender::Install();
    // Only the first text is broken JSON. The others parse but have the wrong shape or range: a
    // list at the top, a string or an oversized number as REG_DWORD data (4294967296 is 2^32), or
    // a number where a key object belongs. A successful parse is therefore not enough to accept a
    // hive.
    const char* fixtures[] = {
        "{\"HKEY_USERS\": {\"keys\": {",                                          // cut short
        "[1, 2]",                                                                 // not an object
        "{\"HKEY_USERS\": {\"keys\": {}, \"values\": {\"v\": {\"type\": \"REG_DWORD\", \"data\": \"x\"}}}}",
        "{\"HKEY_USERS\": {\"keys\": {}, \"values\": {\"v\": {\"type\": \"REG_DWORD\", \"data\": 4294967296}}}}",
        // Unsigned numbers that would wrap round to -2^31 and -1 as signed ones.
        "{\"HKEY_USERS\": {\"keys\": {}, \"values\": {\"v\": {\"type\": \"REG_DWORD\", \"data\": 18446744071562067968}}}}",
        "{\"HKEY_USERS\": {\"keys\": {}, \"values\": {\"v\": {\"type\": \"REG_DWORD\", \"data\": 18446744073709551615}}}}",
        "{\"HKEY_USERS\": {\"keys\": {\"k\": 3}, \"values\": {}}}",
    };
    int round = 0;
    for (const char* fixture : fixtures) {
        SCOPED_TRACE(fixture);
        // Starting from an empty folder keeps files set aside in earlier rounds out of the count.
        // The folder must be made again, since calls fail without it.
        std::filesystem::remove_all(env_.AppDataDir());
        std::filesystem::create_directories(env_.AppDataDir());
        // The unnamed stream closes at the end of the statement, so the fixture is fully on disk
        // before the read below.
        std::ofstream(Hive(), std::ios::binary) << fixture;

        int value = -3;
        EXPECT_FALSE(GetInt(L"S-1", L"v", value));
        EXPECT_EQ(value, -3);

        int asides = 0;
        for (const auto& entry : std::filesystem::directory_iterator(env_.AppDataDir())) {
            // rfind with position 0 can match only at the start, which makes this a prefix test;
            // what follows the dash is left open.
            if (entry.path().filename().string().rfind("registry.json.corrupt-", 0) == 0) {
                ++asides;
                EXPECT_EQ(ReadFile(entry.path()), fixture);
            }
        }
        EXPECT_EQ(asides, 1);
        EXPECT_TRUE(SetInt(L"S-1", L"v", 8));
        EXPECT_TRUE(GetInt(L"S-1", L"v", value));
        EXPECT_EQ(value, 8);
        ++round;
    }
    // With seven fixtures this is 7: the first read of each round logs once, and the write and
    // read after it add nothing.
    EXPECT_EQ(appender->Count("malformed or unreadable hive"), round);
}

// A hive that cannot be read may be a good one: the call fails and the file
// stays where it is, with nothing set aside and nothing written over it.
TEST_F(RegistryTest, HiveThatCannotBeReadFailsTheCallAndIsLeftAlone)
{
    ASSERT_TRUE(SetInt(kKey, L"ShowAllEvents", 1));
    ASSERT_TRUE(SetInt(kKey, L"Other", 2));
    // Kept for a byte comparison: a failed call must not even rewrite the hive with equal content.
    const std::string stored = ReadFile(Hive());
    const auto asides = [this] {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(env_.AppDataDir())) {
            n += entry.path().filename().string().find(".corrupt-") != std::string::npos ? 1 : 0;
        }
        return n;
    };

    // Out of descriptors: the lock file takes the last one, the hive finds
    // none. (Not under AddressSanitizer: its runtime needs descriptors of its
    // own for the type checks of the log line.)
#if !defined(__SANITIZE_ADDRESS__)
    {
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit low = saved;
        // Lowers the soft limit to at most 512, so the loop below soon runs out. The hard limit
        // stays, which lets the saved value be restored without privilege.
        low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 512);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        std::vector<int> held;
        // Opens until the system refuses. Closing one descriptor afterwards leaves exactly one
        // free, enough for the lock file but not for the hive as well.
        for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0; fd = ::open("/dev/null", O_RDONLY)) {
            held.push_back(fd);
        }
        ASSERT_FALSE(held.empty());
        ::close(held.back());
        held.pop_back();
        int value = -3;
        // Only stored here and checked after the descriptors are back, because reading the hive
        // for comparison and listing the folder need some themselves.
        const bool read = GetInt(kKey, L"ShowAllEvents", value);
        for (const int fd : held) {
            ::close(fd);
        }
        ::setrlimit(RLIMIT_NOFILE, &saved);
        EXPECT_FALSE(read);
        EXPECT_EQ(value, -3);
        EXPECT_EQ(ReadFile(Hive()), stored);
        EXPECT_EQ(asides(), 0);
        // The same read works once descriptors are free, so the failure was temporary and cost no
        // data.
        ASSERT_TRUE(GetInt(kKey, L"ShowAllEvents", value));
        EXPECT_EQ(value, 1);
    }
#endif

    // Something other than a regular file in its place.
    const std::filesystem::path kept = env_.Root() / "kept.json";
    std::filesystem::rename(Hive(), kept);
    std::filesystem::create_directory(Hive());
    int value = -3;
    EXPECT_FALSE(GetInt(kKey, L"ShowAllEvents", value));
    // A write must fail too. If it took the unreadable hive for an empty one, it would replace
    // every stored value with this single one.
    EXPECT_FALSE(SetInt(kKey, L"ShowAllEvents", 5));
    EXPECT_TRUE(std::filesystem::is_directory(Hive()));
    EXPECT_EQ(asides(), 0);
    std::filesystem::remove(Hive());

    // A FIFO must not hold the caller until someone writes to it.
    ASSERT_EQ(::mkfifo(Hive().c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, so the read runs on another thread
    // while this one keeps the time. The lambda turns a failed read into -3.
    auto reading = std::async(std::launch::async, [] {
        int v = -3;
        return GetInt(kKey, L"ShowAllEvents", v) ? v : -3;
    });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // FAIL returns from the test, and the future from std::async waits in its destructor for
        // the reader. Opening the write end releases it; O_NONBLOCK keeps this open from waiting
        // in turn.
        const int writer = ::open(Hive().c_str(), O_WRONLY | O_NONBLOCK);  // lets the reader go
        ::close(writer);
        FAIL() << "reading a FIFO hive blocked";
    }
    EXPECT_EQ(reading.get(), -3);
    EXPECT_EQ(asides(), 0);
    EXPECT_FALSE(std::filesystem::is_regular_file(Hive()));
    std::filesystem::remove(Hive());

    std::filesystem::rename(kept, Hive());
    // Other was not touched while the hive was away, so reading 2 shows the original content is
    // whole.
    ASSERT_TRUE(GetInt(kKey, L"Other", value));
    EXPECT_EQ(value, 2);
}

TEST_F(RegistryTest, NoAppDataFolderMeansNoHive)
{
    // The folder is named but never created. Neither the static write nor CreateKey makes it; both
    // fail.
    env_.SetEnv("LUMERA_APPDATA_DIR", (env_.Root() / "missing").string());
    EXPECT_FALSE(SetInt(kKey, L"ShowAllEvents", 1));
    DE::Registry registry;
    ASSERT_TRUE(registry.SetRootKey(HKEY_USERS));
    EXPECT_FALSE(registry.CreateKey(kKey));
}

TEST_F(RegistryTest, ConcurrentWritersFromThreadsAndAProcessLoseNoValue)
{
    constexpr int kWrites = 20;
    const auto writeAll = [](const std::wstring& prefix) {
        bool ok = true;
        for (int i = 0; i < kWrites; ++i) {
            // SetInt stands before ok, so the remaining writes still run after one has failed.
            ok = SetInt(kKey, prefix + std::to_wstring(i), i) && ok;
        }
        return ok;
    };
    // Another process writes at the same time as the threads here.
    const pid_t child = ::fork();
    // The fork comes before any thread starts, since a child gets only the forking thread and
    // could inherit a lock held by another.
    ASSERT_GE(child, 0);
    if (child == 0) {
        _exit(writeAll(L"p") ? 0 : 1);
    }
    std::vector<std::thread> threads;
    std::atomic<bool> ok{true};
    for (const wchar_t* prefix : {L"a", L"b", L"c"}) {
        threads.emplace_back([&, prefix] { ok = writeAll(prefix) && ok; });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is asked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(ok);
    // Four writers with twenty names each leave 80 values, a0 to p19, under one key. As they share
    // one file, a writer that stored an outdated copy would wipe out values of the others, and the
    // missing name shows here.
    for (const wchar_t* prefix : {L"a", L"b", L"c", L"p"}) {
        for (int i = 0; i < kWrites; ++i) {
            int value = -1;
            EXPECT_TRUE(GetInt(kKey, prefix + std::to_wstring(i), value));
            EXPECT_EQ(value, i);
        }
    }
}
