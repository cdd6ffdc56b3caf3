// lumera-host end to end: the real binary loads the real service library,
// syncs the sample from its folder cloud, answers the UI's queries and
// raises a reminder, each run in a temporary data folder with a fixed zone
// and a fixed start of the wall clock.
#include "HostProcess.h"

#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using LumeraHost::Test::HostProcess;
using LumeraHost::Test::HostRun;
using LumeraHost::Test::RunHost;
using Lumera::Test::TestEnvironment;

// The path comes from the build as a string literal, so the tests run the binary that was
// configured with them and not one found through PATH.
const std::string kHost = LUMERA_HOST_PATH;
// Carries no zone, so the same text means 09:00 in whichever zone the test's environment sets. It
// lies before the host's reminder at 09:06 and the stand-up at 09:30, so both are still ahead when
// a run starts.
const std::string kClock = "2026-12-30T09:00:00";

// The part of the output from the first line holding `from` up to (not
// including) the first empty line after it.
std::string Block(const std::string& output, const std::string& from)
{
    // `from` may sit in the middle of a line; the search back for a newline then widens the block
    // to the whole line. A missing text gives a message instead of an empty string, so a failed
    // comparison prints what was looked for.
    const std::size_t start = output.find(from);
    if (start == std::string::npos) {
        return "(no \"" + from + "\" in the output)";
    }
    // With the match on the first line of the output there is no newline before it, and the block
    // starts at 0.
    const std::size_t line = output.rfind('\n', start);
    const std::size_t begin = line == std::string::npos ? 0 : line + 1;
    const std::size_t end = output.find("\n\n", start);
    // The + 1 keeps the newline that ends the last line but not the empty line after it. For
    // "a\nToday, x\n  y\n\nz" and "Today, " the result is "Today, x\n  y\n", which is why the
    // expected texts below end in one newline. Without an empty line the block runs to the end of
    // the output.
    return output.substr(begin, end == std::string::npos ? std::string::npos : end - begin + 1);
}

// Gives the arguments shared by the runs on 30 December 2026, with the extra ones behind them.
// Tests that need another start time, or no clock at all, build their list by hand.
std::vector<std::string> Arguments(const fs::path& data, std::vector<std::string> more = {})
{
    std::vector<std::string> arguments{"--data", data.string(), "--clock", kClock};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// Makes the missing parent folders and replaces a file that is already there, which the tests use
// to change a record between two runs. The stream is a temporary, destroyed at the end of its
// statement, so the text is flushed and the file closed before a host is started on it.
void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// The star stands in front of its day, not behind it: "]*[30]" marks the 30th, the date of kClock.
// Days 5, 6, 13 and 19 have no brackets, which leaves 31 - 4 = 27 days with events. The comparison
// is exact, so the padding and the trailing space of a full row count too.
const char* const kDecember2026 =
    "December 2026 ([d]: a day with events, *: today)\n"
    "  Sun  Mon  Tue  Wed  Thu  Fri  Sat\n"
    "           [ 1] [ 2] [ 3] [ 4]   5 \n"
    "   6  [ 7] [ 8] [ 9] [10] [11] [12]\n"
    "  13  [14] [15] [16] [17] [18]  19 \n"
    " [20] [21] [22] [23] [24] [25] [26]\n"
    " [27] [28] [29]*[30] [31]\n"
    "27 of 31 days have events\n";

// The bar is 24 characters for a view 438 wide. An event alone in its row has all of it; the
// reminder and the stand-up have 219 each, so 219 / 438 * 24 = 12 characters are filled, and the
// left offset of 219 moves the second bar 12 characters to the right. The reminder's 09:06 follows
// from kClock, so another start time changes this text.
const char* const kToday =
    "Today, Wed 2026-12-30: 3 event(s)\n"
    "  06:30-07:15   Morning run                      |########################| left   0 width 438\n"
    "  09:06-09:21   Lumera host reminder             |############............| left   0 width 219\n"
    "  09:30-09:45   Daily stand-up                   |............############| left 219 width 219\n";

// Two runs on one data folder are compared with the same month and day texts: the second must show
// the same calendar out of what the first one kept. A third run on that folder checks that a
// sample is refused once the cloud has content.
TEST(HostEndToEndTest, FirstRunSyncsTheSampleAndSecondRunReusesIt)
{
    TestEnvironment env("Asia/Shanghai");
    const fs::path data = env.Root() / "data";
    const HostRun first = RunHost(kHost, Arguments(data));
    // ASSERT ends the test here, since after a failed run the checks below would only repeat the
    // failure; the streamed output shows the reason.
    ASSERT_EQ(first.code, 0) << first.output;
    EXPECT_NE(first.output.find("wrote 2 account(s) and 35 event(s)"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("times are shown in Asia/Shanghai, now 2026-12-30 09:00:00"), std::string::npos);
    // The 37 records added are the 2 accounts and 35 events written to the folder cloud just
    // before.
    EXPECT_NE(first.output.find("sync ended with code 0: 37 added, 0 changed, 0 removed, 0 refused"),
              std::string::npos) << first.output;
    EXPECT_NE(first.output.find("Not watching (--watch 0)"), std::string::npos) << first.output;
    EXPECT_EQ(Block(first.output, "December 2026 ("), kDecember2026);
    EXPECT_EQ(Block(first.output, "Today, "), kToday);
    EXPECT_NE(first.output.find("Service stopped and unloaded"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(data / "lumera-host.log"));
    EXPECT_TRUE(fs::is_regular_file(data / "cloud" / "events" / "event-1001.json"));

    // The database is kept: the first sync has nothing new, the second takes
    // the host's reminder, written again after it.
    const HostRun second = RunHost(kHost, Arguments(data));
    ASSERT_EQ(second.code, 0) << second.output;
    EXPECT_NE(second.output.find("the records of an earlier run"), std::string::npos) << second.output;
    // The counts and the next line are matched as one text, which also proves the order: the first
    // pass has ended before the reminder is added.
    EXPECT_NE(second.output.find("code 0: 0 added, 0 changed, 0 removed, 0 refused\nAdded a reminder"),
              std::string::npos) << second.output;
    // The reminder file is there from the first run, so writing it again counts as a change and
    // not as an addition.
    EXPECT_NE(second.output.find("sync requested\nUI: sync ended with code 0: 0 added, 1 changed, 0 removed, 0 refused"),
              std::string::npos) << second.output;
    EXPECT_EQ(Block(second.output, "December 2026 ("), kDecember2026);
    EXPECT_EQ(Block(second.output, "Today, "), kToday);

    // A sample named when the cloud is filled already would go unused.
    const HostRun refused = RunHost(kHost, Arguments(data, {"--sample", LUMERA_SAMPLE_PATH}));
    EXPECT_EQ(refused.code, 1) << refused.output;
    // The macro is a string literal and joins with the texts around it at compile time, so the
    // message must hold the path exactly as it was passed.
    EXPECT_NE(refused.output.find("--sample " LUMERA_SAMPLE_PATH " is not used"), std::string::npos)
        << refused.output;
}

TEST(HostEndToEndTest, SampleReadsRightInAZoneWithDaylightSaving)
{
    // The first weekday after the spring change: New York is on UTC-4 while
    // the sample was written on UTC+8.
    TestEnvironment env("America/New_York");
    const fs::path data = env.Root() / "data";
    const fs::path svg = env.Root() / "day.svg";
    // The arguments are written out because Arguments() would set the clock to December 2026.
    const HostRun run = RunHost(kHost, {"--data", data.string(), "--clock", "2027-03-15T08:00:00", "--day-svg",
                                        svg.string()});
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("wall-clock times placed in America/New_York"), std::string::npos) << run.output;
    const std::string today = Block(run.output, "Today, ");
    EXPECT_NE(today.find("Today, Mon 2027-03-15:"), std::string::npos) << today;
    // The stand-up keeps its 09:30 on the wall clock. Moved as a plain instant from UTC+8 to UTC-4
    // it would show 12 hours earlier, at 21:30 on the day before.
    EXPECT_NE(today.find("09:30-09:45   Daily stand-up"), std::string::npos) << today;
    std::ifstream picture(svg);
    const std::string text((std::istreambuf_iterator<char>(picture)), std::istreambuf_iterator<char>());
    // rfind with position 0 tries only the start of the text, so this means "begins with" and does
    // not search the whole picture.
    EXPECT_EQ(text.rfind("<svg ", 0), 0u);
    EXPECT_NE(text.find("09:30 Daily stand-up"), std::string::npos);
}

TEST(HostEndToEndTest, ReminderIsShownAndAnsweredFromTheKeyboard)
{
    TestEnvironment env("Asia/Shanghai");
    // Declared after env and therefore destroyed before it, so the process object is gone while
    // the environment that holds its data folder still exists. The watch of 60 leaves time to
    // type; the test itself ends the run with "q".
    HostProcess host(kHost, Arguments(env.Root() / "data", {"--remind-in", "2", "--watch", "60"}));
    ASSERT_TRUE(host.WaitForOutput("Notification centre: reminder [1] Lumera host reminder (09:05 - 09:20)"))
        << host.Output();
    EXPECT_NE(host.Output().find("buttons: \"Join meeting\" \"Remind me in 5 minutes\""), std::string::npos);
    // An unknown number comes first to show that a refused answer leaves reminder 1 on screen,
    // where the next key can still reach it. Each key is followed by a wait for its reply, which
    // keeps the order of events certain.
    host.Type("r 7");
    ASSERT_TRUE(host.WaitForOutput("Keyboard: no reminder [7] on screen")) << host.Output();
    host.Type("r 1");
    ASSERT_TRUE(host.WaitForOutput("asked to be reminded again in 5 minutes [1]")) << host.Output();
    host.Type("q");
    // Finish comes before the last check, because the unload writes its lines at the end of the
    // run and a missing text proves something only once the output is complete.
    EXPECT_EQ(host.Finish(), 0) << host.Output();
    // Answered, so nothing was left on screen to withdraw at the unload.
    EXPECT_EQ(host.Output().find("every reminder withdrawn"), std::string::npos) << host.Output();
}

TEST(HostEndToEndTest, ClearAllEmptiesTheScreenAndLaterAnswersAreRefused)
{
    TestEnvironment env("Asia/Shanghai");
    HostProcess host(kHost, Arguments(env.Root() / "data", {"--remind-in", "2", "--watch", "60"}));
    ASSERT_TRUE(host.WaitForOutput("Notification centre: reminder [1] Lumera host reminder")) << host.Output();
    host.Type("c");
    ASSERT_TRUE(host.WaitForOutput("Notification centre: cleared every reminder")) << host.Output();
    // The three answers are sent without waiting in between. The single wait below asks for three
    // refusals on consecutive lines, so it covers each of them and also shows that nothing else
    // was printed among them.
    for (const char* answer : {"x 1", "r 1", "j 1"}) {
        host.Type(answer);
    }
    ASSERT_TRUE(host.WaitForOutput("Keyboard: no reminder [1] on screen\nKeyboard: no reminder [1] on screen\n"
                                   "Keyboard: no reminder [1] on screen"))
        << host.Output();
    // Ctrl-C: the service is stopped in order, and the exit code says why.
    host.Signal(SIGINT);
    // 130 is the shell's convention for an end by signal: 128 plus 2, the number of SIGINT.
    EXPECT_EQ(host.Finish(), 130) << host.Output();
    EXPECT_NE(host.Output().find("Service stopped and unloaded"), std::string::npos) << host.Output();
    // Clearing the screen must not be followed by a dismissal of the single reminder, which "x 1"
    // would report if the number were still known.
    EXPECT_EQ(host.Output().find("dismissed [1]"), std::string::npos) << host.Output();
}

// Three runs share one cloud folder and one data folder, and each pass is counted against the
// state the run before left behind. The runs therefore cannot be reordered: the second needs the
// event of the first, and the third removes it again.
TEST(HostEndToEndTest, EachSyncPassSaysWhatItDidAndNamesRefusedRecords)
{
    TestEnvironment env("Asia/Shanghai");
    const fs::path cloud = env.Root() / "cloud";
    const fs::path data = env.Root() / "data";
    WriteFile(cloud / "accounts" / "work.json", R"({"id": 1, "account_name": "me@example.com", "visible": 1})");
    // No "rrule" at all; 2026-12-30 10:00 to 11:00 in Shanghai.
    const std::string norule =
        R"({"id": 7, "calendarId": 1, "title": "%s", "dtstart": 1798596000000, "dtend": 1798599600000})";
    // Works on a copy, so `norule` keeps its placeholder for the next title. replace() returns a
    // reference to the local copy, but the lambda's deduced return type is a plain string, so the
    // caller gets its own value.
    const auto titled = [&norule](const std::string& title) {
        std::string text = norule;
        return text.replace(text.find("%s"), 2, title);
    };
    WriteFile(cloud / "events" / "norule.json", titled("Talk"));
    HostRun run = RunHost(kHost, Arguments(data, {"--cloud", cloud.string()}));
    ASSERT_EQ(run.code, 0) << run.output;
    // One account and one event make 2. The host adds no reminder of its own to a cloud named with
    // --cloud, so the count holds nothing else.
    EXPECT_NE(run.output.find("UI: sync ended with code 0: 2 added, 0 changed, 0 removed, 0 refused"),
              std::string::npos) << run.output;

    // A change of the record is taken, though it has no "rrule".
    WriteFile(cloud / "events" / "norule.json", titled("Talk moved"));
    run = RunHost(kHost, Arguments(data, {"--cloud", cloud.string()}));
    ASSERT_EQ(run.code, 0) << run.output;
    // The account file is untouched and is not counted again; the new title alone makes the one
    // change.
    EXPECT_NE(run.output.find("UI: sync ended with code 0: 0 added, 1 changed, 0 removed, 0 refused"),
              std::string::npos) << run.output;
    EXPECT_NE(run.output.find("10:00-11:00   Talk moved"), std::string::npos) << run.output;

    // A record the service cannot take is named; the run says so in its code.
    WriteFile(cloud / "events" / "big.json", R"({"id": 8, "calendarId": 1, "title": "x", "dtstart": 1798596000000,
        "description": ")" + std::string(400, 'd') + "\"}");
    // Removing this event in the same step lets one pass show both results: 1 removed for the
    // missing file, 1 refused for the large one. The account is unchanged and appears in neither
    // count.
    fs::remove(cloud / "events" / "norule.json");
    ::setenv("LUMERA_MAX_RECORD_BYTES", "300", 1);
    // The host inherits the limit of 300 bytes put into this process's environment just above, and
    // the 400 characters of the description alone exceed it. The variable is taken out right after
    // the run, before any check can end the test, so that it does not reach hosts started later.
    run = RunHost(kHost, Arguments(data, {"--cloud", cloud.string()}));
    ::unsetenv("LUMERA_MAX_RECORD_BYTES");
    // The pass itself went through and even removed a record, but one refusal is enough to make
    // the exit code 1.
    EXPECT_EQ(run.code, 1) << run.output;
    EXPECT_NE(run.output.find("0 added, 0 changed, 1 removed, 1 refused\n"
                              "UI:   refused events/big.json: Input param error: record data larger than 300 bytes\n"),
              std::string::npos) << run.output;
    EXPECT_NE(run.output.find("lumera-host: the service refused records of the folder cloud"), std::string::npos)
        << run.output;
}

TEST(HostEndToEndTest, MalformedCloudFolderIsRefusedWithTheFileAndMember)
{
    TestEnvironment env("Asia/Shanghai");
    // A valid event that lies beside each bad file, so that the bad file is the only reason for
    // the refusal. It runs from 13:00 to 14:00 on 30 December in Shanghai.
    const std::string event =
        R"({"id": 5, "calendarId": 1, "title": "Plain", "dtstart": 1798606800000, "dtend": 1798610400000})";
    struct Case {
        const char* name;
        const char* file;      // under the cloud folder; empty: no events/ folder
        std::string text;
        const char* expected;  // in the message
    };
    // Each text breaks one rule and otherwise stays as plain as possible. For "folder named json"
    // the parent folders made by WriteFile turn e.json into a directory. The nested case is
    // well-formed JSON with 100000 levels, far above the limit of 64, and would exhaust the stack
    // of a reader that recurses once per level.
    const std::vector<Case> cases = {
        {"no events folder", "", "", "has no events/ folder"},
        {"not json", "events/a.json", "{\"id\": ", "events/a.json is not JSON"},
        {"no dtstart", "events/b.json", R"({"id": 5, "calendarId": 1})", "events/b.json member \"dtstart\""},
        {"text id", "accounts/c.json", R"({"id": "1"})", "accounts/c.json member \"id\""},
        {"array", "events/d.json", "[1]", "events/d.json is not a JSON object"},
        {"folder named json", "events/e.json/inner", "", "e.json is not a regular file"},
        {"end before start", "events/f.json", R"({"id": 6, "calendarId": 1, "dtstart": 20, "dtend": 10})",
         "events/f.json member \"dtend\" is before \"dtstart\""},
        {"deeply nested", "events/g.json",
         R"({"id": 6, "calendarId": 1, "dtstart": 20, "x": )" + std::string(100000, '[') + std::string(100000, ']') + "}",
         "events/g.json nests deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        // A folder for each case keeps the bad file of one from being reported in the next.
        const fs::path cloud = env.Root() / (std::string("cloud-") + c.name);
        fs::create_directories(cloud / "accounts");
        // This case makes accounts/ only. Writing any event would also create events/, the folder
        // whose absence is tested.
        if (std::string(c.file).empty()) {
            WriteFile(cloud / "accounts" / "ok.json", R"({"id": 1})");
        } else {
            WriteFile(cloud / "events" / "ok.json", event);
            WriteFile(cloud / c.file, c.text);
        }
        const HostRun run = RunHost(kHost, {"--data", (env.Root() / "data").string(), "--cloud", cloud.string()});
        EXPECT_EQ(run.code, 1) << c.name << ": " << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.name << ": " << run.output;
        // The cloud folder is checked before the service library is loaded, so a bad folder never
        // reaches the service.
        EXPECT_EQ(run.output.find("Service loaded"), std::string::npos) << c.name;
    }
    // A FIFO is refused at once instead of blocking the check.
    const fs::path cloud = env.Root() / "cloud-fifo";
    fs::create_directories(cloud / "accounts");
    WriteFile(cloud / "events" / "ok.json", event);
    // Opening a FIFO for reading waits until somebody opens it for writing, and nobody does here.
    // A host that opened the file before looking at its type would hang instead of ending with
    // code 1.
    ASSERT_EQ(::mkfifo((cloud / "events" / "pipe.json").c_str(), 0600), 0);
    const HostRun fifo = RunHost(kHost, {"--data", (env.Root() / "data").string(), "--cloud", cloud.string()});
    EXPECT_EQ(fifo.code, 1) << fifo.output;
    EXPECT_NE(fifo.output.find("pipe.json is not a regular file"), std::string::npos) << fifo.output;
}

TEST(HostEndToEndTest, AnotherFolderCloudIsSyncedAsItIs)
{
    TestEnvironment env("Asia/Shanghai");
    const fs::path cloud = env.Root() / "cloud";
    WriteFile(cloud / "accounts" / "work.json", R"({"id": 1, "account_name": "me@example.com", "visible": 1})");
    // 2026-12-30 10:00 to 11:00 in Shanghai.
    WriteFile(cloud / "events" / "talk.json",
              R"({"id": 7, "calendarId": 1, "title": "Talk", "dtstart": 1798596000000, "dtend": 1798599600000,
                  "rrule": "", "allDay": 0, "hasAlarm": 0, "eventTimezone": "Asia/Shanghai"})");
    const HostRun run = RunHost(kHost, Arguments(env.Root() / "data", {"--cloud", cloud.string()}));
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("holds 1 account(s) and 1 event(s)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("10:00-11:00   Talk"), std::string::npos) << run.output;
    // The host writes its reminder only into the cloud it manages itself; a folder named by the
    // user gets no such event.
    EXPECT_FALSE(fs::exists(cloud / "events" / "host-reminder.json"));
}

TEST(HostEndToEndTest, UnusableSampleIsRefusedAndBadRecordsAreSummarised)
{
    TestEnvironment env("Asia/Shanghai");
    // The first text stops in the middle, the second has the wrong outermost type, the third lacks
    // the events, and the last has one event with neither "calendarId" nor "dtstart", so that no
    // event is left to write.
    const std::vector<std::pair<std::string, std::string>> samples = {
        {"truncated", "{\"accounts\": [], \"events\": ["},
        {"array", "[1, 2]"},
        {"no events", "{\"accounts\": []}"},
        {"only bad events", R"({"events": [{"id": 1}]})"},
    };
    int n = 0;
    for (const auto& [name, text] : samples) {
        const fs::path sample = env.Root() / (name + ".json");
        WriteFile(sample, text);
        const HostRun run =
            RunHost(kHost, {"--data", (env.Root() / ("data" + std::to_string(++n))).string(), "--sample", sample.string()});
        EXPECT_EQ(run.code, 1) << name << ": " << run.output;
        EXPECT_NE(run.output.find(sample.string()), std::string::npos) << name << ": " << run.output;
    }
    // One path that does not exist and one that is a directory; both must be named in the message.
    for (const fs::path& path : {env.Root() / "missing.json", env.Root()}) {
        const HostRun run = RunHost(kHost, {"--data", (env.Root() / "data-x").string(), "--sample", path.string()});
        EXPECT_EQ(run.code, 1) << run.output;
        EXPECT_NE(run.output.find(path.string()), std::string::npos) << run.output;
    }
    const fs::path big = env.Root() / "big.json";
    std::ofstream(big).close();
    // resize_file needs an existing file, hence the empty one made first. The size is 16 * 1048576
    // + 1 = 16777217 bytes, reached without writing them out.
    fs::resize_file(big, (16u << 20) + 1);
    const HostRun tooBig = RunHost(kHost, {"--data", (env.Root() / "data-big").string(), "--sample", big.string()});
    EXPECT_EQ(tooBig.code, 1);
    EXPECT_NE(tooBig.output.find("is larger than"), std::string::npos) << tooBig.output;

    // Eight bad events beside a good one: five are named, the rest counted.
    std::string events = R"({"id": 9, "calendarId": 1, "title": "Good", "dtstart": 1798596000000, "dtend": 1798599600000})";
    // The good event has index 0, so the bad ones take indexes 1 to 8 with ids 100 to 107. The
    // first message must therefore name events[1] with id 100, and after five named ones 8 - 5 = 3
    // are left for "and 3 more".
    for (int i = 0; i < 8; ++i) {
        events += R"(, {"id": )" + std::to_string(100 + i) + R"(, "calendarId": 1, "dtstart": "soon"})";
    }
    const fs::path mixed = env.Root() / "mixed.json";
    WriteFile(mixed, R"({"accounts": [{"id": 1}], "events": [)" + events + "]}");
    const HostRun run = RunHost(kHost, Arguments(env.Root() / "data-mixed", {"--sample", mixed.string()}));
    // One usable event is enough for code 0; the bad ones are reported and left out. Compare "only
    // bad events" above, where nothing usable remains and the code is 1.
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("wrote 1 account(s) and 1 event(s)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("events[1] (id 100): member \"dtstart\" is missing or not an integer"),
              std::string::npos) << run.output;
    EXPECT_NE(run.output.find("and 3 more"), std::string::npos) << run.output;
}

TEST(HostEndToEndTest, LibraryThatCannotBeUsedEndsTheRunWithItsPath)
{
    TestEnvironment env("Asia/Shanghai");
    const fs::path missing = env.Root() / "liblumera_service.so";
    const HostRun run = RunHost(kHost, Arguments(env.Root() / "data", {"--library", missing.string()}));
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.output.find("the service library " + missing.string() + " is missing"), std::string::npos)
        << run.output;

    // A library of another kind: loadable, but no service in it.
    const fs::path other = fs::path(kHost).parent_path() / "libQuaylink.so";
    const HostRun wrong = RunHost(kHost, Arguments(env.Root() / "data", {"--library", other.string()}));
    EXPECT_EQ(wrong.code, 1);
    EXPECT_NE(wrong.output.find("has no DllMain"), std::string::npos) << wrong.output;
    // Refused before anything is written.
    EXPECT_FALSE(fs::exists(env.Root() / "data"));
    // The folder "no" is not there, and the host does not create it for the picture. That is found
    // before the data folder is made, though the picture itself would come last.
    const HostRun svg =
        RunHost(kHost, Arguments(env.Root() / "data", {"--day-svg", (env.Root() / "no" / "day.svg").string()}));
    EXPECT_EQ(svg.code, 1);
    EXPECT_NE(svg.output.find("does not exist"), std::string::npos) << svg.output;
    EXPECT_FALSE(fs::exists(env.Root() / "data"));
}

TEST(HostEndToEndTest, FailuresNameWhatFailed)
{
    TestEnvironment env("Asia/Shanghai");
    struct Case {
        const char* name;
        // Prepares the data folder before the host sees it, by putting something unusable in the
        // place of one file the host needs.
        std::function<void(const fs::path&)> spoil;
        const char* expected;
    };
    // In the first case 4096 bytes of 'x' give a file of plausible size without a database header.
    // In the other two a directory takes the file's name, so opening it for writing fails even for
    // a user with all rights.
    const std::vector<Case> cases = {
        {"damaged database",
         [](const fs::path& data) { WriteFile(data / "appdata" / "calender_1.db", std::string(4096, 'x')); },
         "appdata/calender_1.db is damaged: file is not a database"},
        {"database is a folder",
         [](const fs::path& data) { fs::create_directories(data / "appdata" / "calender_1.db"); },
         "appdata/calender_1.db cannot be opened for writing: Is a directory"},
        {"log is a folder", [](const fs::path& data) { fs::create_directories(data / "lumera-host.log"); },
         "cannot write the log"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Starting from a new folder each time, the host finds only the damage of the current
        // case.
        const fs::path data = env.Root() / ("data" + std::to_string(++n));
        c.spoil(data);
        const HostRun run = RunHost(kHost, Arguments(data));
        EXPECT_EQ(run.code, 1) << c.name << ": " << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.name << ": " << run.output;
        EXPECT_EQ(run.output.find("Service loaded"), std::string::npos) << c.name << ": " << run.output;
    }
    // A log configuration that is not there is said so, not silently replaced.
    ::setenv("LUMERA_LOG_CONFIG", (env.Root() / "missing.properties").c_str(), 1);
    // The variable names a file that does not exist. It is inherited by this one run and removed
    // directly after it, so later hosts use their usual log settings.
    const HostRun config = RunHost(kHost, Arguments(env.Root() / "data-config"));
    ::unsetenv("LUMERA_LOG_CONFIG");
    EXPECT_EQ(config.code, 1) << config.output;
    EXPECT_NE(config.output.find("LUMERA_LOG_CONFIG names " + (env.Root() / "missing.properties").string()),
              std::string::npos) << config.output;
}

TEST(HostEndToEndTest, DataFoldersLogAndClock)
{
    TestEnvironment env("Asia/Shanghai");
    // A folder the user named keeps its mode; folders the host makes are private.
    const fs::path data = env.Root() / "data";
    fs::create_directories(data);
    // Set explicitly, since the mode create_directories leaves depends on the umask of whoever
    // runs the tests.
    fs::permissions(data, fs::perms(0755));
    const HostRun run = RunHost(kHost, Arguments(data, {"--watch", "1"}));
    ASSERT_EQ(run.code, 0) << run.output;
    // The mask with perms::all drops set-id and sticky bits, which a parent folder can pass on,
    // and compares the rest.
    EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(fs::status(data / "appdata").permissions() & fs::perms::all, fs::perms(0700));
    // No keyboard: no keys offered.
    EXPECT_NE(run.output.find("Watching for 1 s (no keyboard: reminders are shown, not answered)"), std::string::npos)
        << run.output;
    // The log keeps ERROR and above unless asked for more.
    const auto logText = [&data] {
        std::ifstream in(data / "lumera-host.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Must be checked before the run with --log-level warn, because both runs write to the same
    // log file. Once a WARN line is in it, the default level can no longer be judged.
    EXPECT_EQ(logText().find(" WARN "), std::string::npos);
    const HostRun warn = RunHost(kHost, Arguments(data, {"--log-level", "warn"}));
    ASSERT_EQ(warn.code, 0) << warn.output;
    EXPECT_NE(logText().find(" WARN "), std::string::npos);

    // A refused sample leaves nothing behind: the next run writes the shipped one.
    const fs::path fresh = env.Root() / "fresh";
    const fs::path sample = env.Root() / "accounts-only.json";
    // The two accounts are valid and the only event is not. If the accounts were written before
    // the events are checked, the cloud would be partly filled and the run after this one would
    // not get its 2 accounts and 35 events.
    WriteFile(sample, R"({"accounts": [{"id": 1}, {"id": 2}], "events": [{"id": 1}]})");
    const HostRun refused = RunHost(kHost, Arguments(fresh, {"--sample", sample.string()}));
    EXPECT_EQ(refused.code, 1) << refused.output;
    const HostRun after = RunHost(kHost, Arguments(fresh));
    EXPECT_EQ(after.code, 0) << after.output;
    EXPECT_NE(after.output.find("wrote 2 account(s) and 35 event(s)"), std::string::npos) << after.output;

    // A sample nested too deep is refused before anything is written.
    const fs::path deep = env.Root() / "deep.json";
    // The event has all the members it needs, so the nesting in "x" is the only thing wrong with
    // it.
    WriteFile(deep, R"({"events": [{"id": 1, "calendarId": 1, "dtstart": 5, "x": )" + std::string(100000, '[') +
                        std::string(100000, ']') + "}]}");
    const HostRun tooDeep = RunHost(kHost, Arguments(env.Root() / "deep", {"--sample", deep.string()}));
    EXPECT_EQ(tooDeep.code, 1) << tooDeep.output;
    EXPECT_NE(tooDeep.output.find("nests deeper than 64 levels"), std::string::npos) << tooDeep.output;
    EXPECT_FALSE(fs::exists(env.Root() / "deep" / "cloud" / "events" / "event-1.json"));
}

TEST(HostEndToEndTest, StateFileThatCannotBeReadStopsThePassAndIsKept)
{
    TestEnvironment env("Asia/Shanghai");
    const fs::path cloud = env.Root() / "cloud";
    WriteFile(cloud / "accounts" / "work.json", R"({"id": 1})");
    WriteFile(cloud / "events" / "talk.json", R"({"id": 7, "calendarId": 1, "dtstart": 1798596000000})");
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Two state files are spoiled in two ways: the one for events is valid JSON but nested too
    // deep, the one for accounts is a FIFO that would block a reader. The accounts and events
    // themselves are fine, so the failure can only come from the state.
    WriteFile(cloud / "state" / "calendar_event.json", deep);
    ASSERT_EQ(::mkfifo((cloud / "state" / "calendar_account.json").c_str(), 0600), 0);
    const HostRun run = RunHost(kHost, Arguments(env.Root() / "data", {"--cloud", cloud.string()}));
    EXPECT_EQ(run.code, 1) << run.output;
    // Unlike a malformed record, bad state is found during the pass, by which time the service is
    // running. The pass reports code 1 and the run takes that code over.
    EXPECT_NE(run.output.find("sync ended with code 1"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("sync state refused"), std::string::npos) << run.output;
    std::ifstream in(cloud / "state" / "calendar_event.json");
    // All 200000 characters must be unchanged. A pass that took unreadable state for empty state
    // and saved its own would overwrite the file.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), deep);
}

// Needs no test environment: help and a refused command line end the run before a data folder
// comes into play. Code 2 is for a wrong command line, apart from code 1 for a run that fails.
TEST(HostEndToEndTest, CommandLine)
{
    const HostRun help = RunHost(kHost, {"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.output.rfind("usage: lumera-host", 0), 0u) << help.output;
    for (const char* text : {"c clear all", "(default 0: the run ends", "--log-level LEVEL", "130 after Ctrl-C"}) {
        EXPECT_NE(help.output.find(text), std::string::npos) << text;
    }
    // In order: an unknown option, a missing value, a negative one, a date that does not exist, a
    // zone suffix, a fraction of a second, an unknown level, and two options that exclude each
    // other.
    const std::vector<std::vector<std::string>> wrong = {
        {"--frobnicate", "1"}, {"--watch"}, {"--watch", "-1"}, {"--clock", "2026-02-30T09:00"},
        {"--clock", "2026-12-30T09:00Z"}, {"--clock", "2026-12-30T09:00:00.5"}, {"--log-level", "loud"},
        {"--cloud", "/tmp", "--sample", "/tmp/x.json"}};
    for (const auto& arguments : wrong) {
        const HostRun run = RunHost(kHost, arguments);
        EXPECT_EQ(run.code, 2) << arguments.back() << ": " << run.output;
        EXPECT_EQ(run.output.rfind("lumera-host: ", 0), 0u) << run.output;
        // The reason, not the whole usage.
        EXPECT_NE(run.output.find("; see lumera-host --help\n"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("usage:"), std::string::npos) << run.output;
    }
}

}  // namespace
