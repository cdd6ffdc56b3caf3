/*
 * Checks the calendar service's static helpers: JSON objects turned into rows, JSON arrays kept as
 * text, row dumps, the clock, the icon path and the opening of meeting links. Many refusals look
 * alike to the caller, so the tests capture the log and tell them apart by its lines. The clock
 * and the launcher are replaced through static setters that outlast a test, so a test that sets
 * one passes nullptr before it ends.
 */
#include "common/CalendarServiceUtils.h"

#include "logging/CapturingAppender.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace Lumera;

namespace {

JsonNode Parse(const std::string& text)
{
    JsonNode node;
    // ASSERT_TRUE needs a function returning void, so a bad text is only reported here and the
    // caller goes on with the node.
    EXPECT_TRUE(node.Parse(text)) << text;
    return node;
}

}  // namespace

TEST(CalendarServiceUtilsTest, JsonObjectToRow)
{
    auto cap = Logging::CapturingAppender::Install();
    Row<std::any> row;
    // The members are merged into the row: "kept" is not in the JSON and must survive, while "s"
    // is and must change from an integer to a text.
    row.Set("kept", 1);
    row.Set("s", 99);
    const JsonNode node = Parse(
        R"({"nul":null,"num":2.5,"neg":-7.9,"s":"text","b":true,"arr":[1],"obj":{},"huge":1e30,"id":9007199254740993})");
    ASSERT_TRUE(CalendarServiceUtils::ParseJsonNodeData2Map(node, row));

    std::string text;
    __int64 value = 0;
    EXPECT_TRUE(row.GetValue("nul", text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(row.GetValue("num", value));
    // Fractions are cut toward zero: 2.5 gives 2 and -7.9 gives -7, where rounding down would give
    // -8.
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(row.GetValue("neg", value));
    EXPECT_EQ(value, -7);
    EXPECT_TRUE(row.GetValue("id", value));
    // This is 2^53 + 1, which a double cannot hold (it would become 9007199254740992), so an id
    // must not pass through floating point.
    EXPECT_EQ(value, 9007199254740993LL);
    EXPECT_TRUE(row.GetValue("s", text));  // replaced, now a text
    EXPECT_EQ(text, "text");
    EXPECT_TRUE(row.GetValue("kept", value));
    for (const char* skipped : {"b", "arr", "obj", "huge"}) {
        // A skipped member leaves no cell at all, not an empty one. 1e30 is among them because its
        // integer part does not fit in 64 bits.
        EXPECT_EQ(row.GetColumnMap().count(skipped), 0u) << skipped;
        EXPECT_TRUE(cap->Contains(std::string("[CalendarServiceUtils] not not paser into int or string for:") + skipped));
    }
    EXPECT_TRUE(cap->Contains("[CalendarServiceUtils] null and set empty string for:nul"));

    for (const char* notObject : {"[1,2]", "5", "\"x\"", "null"}) {
        Row<std::any> untouched;
        untouched.Set("x", 1);
        EXPECT_FALSE(CalendarServiceUtils::ParseJsonNodeData2Map(Parse(notObject), untouched)) << notObject;
        EXPECT_EQ(untouched.GetColumnMap().size(), 1u);
    }
    EXPECT_TRUE(cap->Contains("[CalendarServiceUtils] Parse jsonMap fail."));
}

TEST(CalendarServiceUtilsTest, JsonArrayKeptAsText)
{
    auto cap = Logging::CapturingAppender::Install();
    const JsonNode node = Parse(
        R"({"reminders":"[{\"minutes\":15},{\"minutes\":5}]","real":[1,2],"bad":"[1,","obj":"{\"a\":1}"})");
    std::vector<JsonNode> out;
    ASSERT_TRUE(CalendarServiceUtils::GetJsonVec(node, "reminders", out));
    ASSERT_EQ(out.size(), 2u);
    int minutes = 0;
    EXPECT_TRUE(out[1].GetValue("minutes", minutes));
    EXPECT_EQ(minutes, 5);

    // One row for each way to fail: "real" is a true array and not a text, so it fails like a
    // missing key; "bad" is a text that is not JSON; "obj" parses but is no array.
    const struct {
        const char* key;
        const char* log;
    } failures[] = {
        {"", "[CalendarServiceUtils] key.empty()."},
        {"real", "[CalendarServiceUtils] GetValue for retJsonStr fail."},
        {"missing", "[CalendarServiceUtils] GetValue for retJsonStr fail."},
        {"bad", "[CalendarServiceUtils] Parse retJsonStr fail."},
        {"obj", "[CalendarServiceUtils] retJsonStr:{\"a\":1}"},
    };
    for (const auto& f : failures) {
        // "real" and "missing" expect the same line, so without this the second would pass on the
        // line of the first.
        cap->Clear();
        EXPECT_FALSE(CalendarServiceUtils::GetJsonVec(node, f.key, out)) << f.key;
        EXPECT_TRUE(cap->Contains(f.log)) << f.key;
    }
}

TEST(CalendarServiceUtilsTest, DumpRowListsTextsThenIntegers)
{
    auto cap = Logging::CapturingAppender::Install();
    CalendarServiceUtils::DumpRow(Row<std::any>());
    EXPECT_TRUE(cap->Contains("[Calendar:DataBaseProxy4Cal](Lumera::CalendarServiceUtils::DumpRow)"));

    // The cells are set out of order on purpose: the dump lists texts before integers, each group
    // sorted by name.
    Row<std::any> row;
    row.Set("n", 2);
    row.Set("title", "x");
    row.Set("meeting_link", "https://meet.example.com/j/42?pwd=secret");
    row.Set("b", 1);
    cap->Clear();
    CalendarServiceUtils::DumpRow(row);
    // The link is cut to its scheme and host, which keeps the password in its query out of the
    // log. The last "(" opens the function name that ends the line, so no cell follows n:2.
    EXPECT_TRUE(cap->Contains(
        "[Calendar:DataBaseProxy4Cal]  meeting_link:https://meet.example.com  title:x  b:1  n:2("));
    EXPECT_FALSE(cap->Contains("secret"));
}

TEST(CalendarServiceUtilsTest, ClockSeam)
{
    const auto now = [] {
        return static_cast<__int64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
    };
    // Two readings of the system clock bracket the helper's own, since its exact value cannot be
    // known.
    const __int64 before = now();
    const __int64 read = CalendarServiceUtils::GetCurrentTimeMillis();
    EXPECT_LE(before, read);
    EXPECT_LE(read, now());

    CalendarServiceUtils::SetClock([] { return __int64{1700000000123}; });
    EXPECT_EQ(CalendarServiceUtils::GetCurrentTimeMillis(), 1700000000123);
    CalendarServiceUtils::SetClock(nullptr);
    // The fixed time is smaller than a present-day reading, so this fails if the replaced clock is
    // still in use.
    EXPECT_GE(CalendarServiceUtils::GetCurrentTimeMillis(), before);
}

TEST(CalendarServiceUtilsTest, IconPathUnderTheModuleFolder)
{
    Lumera::Test::TestEnvironment env;
    const std::wstring path = CalendarServiceUtils::GetCalendarIconPath();
    const std::wstring expected =
        (env.ModuleDir() / "res" / "drawable" / "CalendarService").wstring() + L"/calendar_icon.png";
    EXPECT_EQ(path, expected);
}

TEST(CalendarServiceUtilsTest, OpensOnlyHttpLinksWithAnArgumentVector)
{
    auto cap = Logging::CapturingAppender::Install();
    std::vector<std::vector<std::string>> launched;
    // Records the call instead of starting a program. It holds a reference to launched, so it must
    // be replaced before the test returns.
    CalendarServiceUtils::SetLauncher([&launched](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return 0;
    });
    // handed: the argument the handler gets, empty when the link is refused.
    // A double quote travels as %22 so that the link stays one argument.
    const struct {
        std::string link;
        std::string handed;
    } cases[] = {
        {"https://meet.example.com/j/1?p=\"x\"&q=$(rm -rf ~);", "https://meet.example.com/j/1?p=%22x%22&q=$(rm -rf ~);"},
        {"HTTP://example.com", "HTTP://example.com"},
        {"http://127.0.0.1:8080/room", "http://127.0.0.1:8080/room"},
        {"https://a.example.com/%22", "https://a.example.com/%22"},
        {"javascript:alert(1)", ""},
        {"file:///etc/passwd", ""},
        {"https://", ""},
        {"https:///path", ""},
        {"https://a.example.com/\nsecond", ""},
        {"https://a.example.com/\x7f", ""},
        {" https://a.example.com", ""},
        {"--help https://a.example.com", ""},
        {"", ""},
    };
    // Accepted links pass unchanged but for the quotes: "$(rm -rf ~);" stays plain text within one
    // argument, and an existing %22 is not encoded again. Refused are other schemes, a missing
    // host, control characters, and anything ahead of the scheme, such as a space or an option.
    for (const auto& c : cases) {
        launched.clear();
        CalendarServiceUtils::OpenMeetingLink(c.link);
        if (!c.handed.empty()) {
            ASSERT_EQ(launched.size(), 1u) << c.link;
            EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", c.handed}));
        } else {
            EXPECT_TRUE(launched.empty()) << c.link;
        }
    }
    // A refusal logs only the scheme, so the path of the link stays out of the log.
    EXPECT_TRUE(cap->Contains("[CalendarService] refused meeting link: file://"));
    EXPECT_FALSE(cap->Contains("passwd"));

    // A result other than 0 counts as a failed launch and is logged with its number.
    CalendarServiceUtils::SetLauncher([](const std::vector<std::string>&) { return 2; });
    CalendarServiceUtils::OpenMeetingLink("https://example.com/x");
    EXPECT_TRUE(cap->Contains("[CalendarService] shell execute error: 2"));
    CalendarServiceUtils::SetLauncher(nullptr);
}
