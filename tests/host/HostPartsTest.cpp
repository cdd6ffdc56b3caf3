// The host's own parts, without the service: the sample's move into the
// local zone, the notification centre's answers and the reading of the
// service's replies.
#include "CalendarReport.h"
#include "CloudState.h"
#include "FolderCloudWriter.h"
#include "LocalTime.h"
#include "NotificationBoard.h"
#include "ServiceLog.h"

#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include <string>
#include <vector>

namespace {

using LumeraHost::CalendarReport;
using LumeraHost::CloudState;
using LumeraHost::FolderCloudWriter;
using LumeraHost::LocalTime;
using LumeraHost::NotificationBoard;
using LumeraHost::ServiceLog;
using Lumera::Test::TestEnvironment;

// Each time is read in the event's own zone and placed at the same wall clock in the target zone,
// with the offset that holds on its own date. From Shanghai to New York that is 12 hours in summer
// and 13 in winter, so one shift for the whole event would be wrong for either "dtstart" or
// "exdate".
TEST(FolderCloudWriterTest, SampleTimesKeepTheirWallClockInTheLocalZone)
{
    TestEnvironment env("America/New_York");
    // 2027-03-15 09:30 in Shanghai (UTC+8); New York is on summer time
    // (UTC-4) from 14 March, on winter time (UTC-5) in January.
    nlohmann::json event = {{"dtstart", 1805074200000LL},
                            {"dtend", 0},
                            {"rrule", "FREQ=DAILY;UNTIL=20270630T235959Z;BYDAY=MO"},
                            {"exdate", "20270101T013000Z,20270316"},
                            {"eventTimezone", "Asia/Shanghai"}};
    FolderCloudWriter::PlaceInLocalZone(event, "America/New_York");
    // 01:30 UTC becomes 13:30 UTC, and Format shows it in the environment's zone, which is why
    // that has to be New York too.
    EXPECT_EQ(LocalTime::Format(event["dtstart"].get<std::int64_t>(), "%Y-%m-%d %H:%M"), "2027-03-15 09:30");
    EXPECT_EQ(event["dtend"], 0);  // no end: the duration holds
    // 2027-07-01 07:59:59 in Shanghai, then in New York (UTC-4).
    EXPECT_EQ(event["rrule"], "FREQ=DAILY;UNTIL=20270701T115959Z;BYDAY=MO");
    // 2027-01-01 09:30 in Shanghai, then in New York (UTC-5); a date is left.
    EXPECT_EQ(event["exdate"], "20270101T143000Z,20270316");
    // The zone is replaced along with the times; with the old name left in, the moved times would
    // be read against the wrong zone.
    EXPECT_EQ(event["eventTimezone"], "America/New_York");
}

TEST(FolderCloudWriterTest, RecordsWithoutWhatTheServiceNeedsAreNamed)
{
    // Each entry holds the text, whether it is read as an event, and the expected problem, empty
    // for a good record. An account needs only an integer "id"; an event also needs "calendarId"
    // and "dtstart". "title" and "dtend" may be absent, but must have the right type when present.
    const std::vector<std::tuple<std::string, bool, std::string>> cases = {
        {R"({"id": 1})", false, ""},
        {R"({"id": 1, "calendarId": 1, "dtstart": 5})", true, ""},
        {R"({"id": 1, "calendarId": 1})", true, "member \"dtstart\" is missing or not an integer"},
        {R"({"id": 1.5})", false, "member \"id\" is missing or not an integer"},
        {R"({"id": 1, "calendarId": 1, "dtstart": 5, "title": 3})", true, "member \"title\" is not a string"},
        {R"({"id": 1, "calendarId": 1, "dtstart": 5, "dtend": "x"})", true, "member \"dtend\" is not an integer"},
        {R"([])", true, "is not a JSON object"},
    };
    for (const auto& [text, isEvent, problem] : cases) {
        EXPECT_EQ(FolderCloudWriter::RecordProblem(nlohmann::json::parse(text), isEvent), problem) << text;
    }
}

// Builds the "add" message for one reminder, as the service would send it. The title is "T" and
// the id, so "42" shows as "T42", and each button's "intent" is its position in the list.
std::string Add(const std::string& messageId, const std::vector<std::string>& actions)
{
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = 0; i < actions.size(); ++i) {
        list.push_back({{"title", actions[i]}, {"intent", i}});
    }
    // The brace depth decides the JSON type: a list made up of name and value pairs becomes an
    // object, and the extra pair of braces around it makes "notifications" an array with one
    // entry.
    return nlohmann::json{{"bzType", "add"},
                          {"notifications",
                           {{{"messageId", messageId}, {"contentTitle", "T" + messageId}, {"when", 0},
                             {"actions", list}}}}}
        .dump();
}

// The numbers on screen are given in the order of arrival, so messages 42, 43 and 44 become
// reminders 1, 2 and 3. An answer names the number; the response names the message id.
TEST(NotificationBoardTest, AnswersBecomeTheResponsesTheServiceReads)
{
    TestEnvironment env;
    NotificationBoard board;
    std::vector<std::string> lines;
    ASSERT_TRUE(board.Apply(Add("42", {"Join meeting", "Remind me in 5 minutes"}), lines));
    ASSERT_TRUE(board.Apply(Add("43", {"Remind me in 5 minutes"}), lines));
    ASSERT_TRUE(board.Apply(Add("44", {"Remind me in 5 minutes"}), lines));
    ASSERT_EQ(board.OnScreen().size(), 3u);

    std::string response;
    std::string error;
    // Reminder 2 was added without a join button. The refusal must leave it on screen, since the
    // next call answers it.
    EXPECT_FALSE(board.Respond(2, NotificationBoard::Answer::JoinMeeting, response, error));
    EXPECT_EQ(error, "reminder [2] has no such button");
    ASSERT_TRUE(board.Respond(2, NotificationBoard::Answer::RemindAgain, response, error));
    // clickId is the button's place in this reminder's own list, not a number for the kind of
    // answer. "Remind me" is the only button of 43 and "Join meeting" the first of 42, so both
    // give 0. The text is compared exactly, key order included.
    EXPECT_EQ(response, R"({"bzType":"click","clickId":0,"messageId":"43"})");
    ASSERT_TRUE(board.Respond(1, NotificationBoard::Answer::JoinMeeting, response, error));
    EXPECT_EQ(response, R"({"bzType":"click","clickId":0,"messageId":"42"})");
    ASSERT_TRUE(board.Respond(3, NotificationBoard::Answer::Dismiss, response, error));
    EXPECT_EQ(response, R"({"bzType":"remove","messageIds":["44"]})");
    EXPECT_TRUE(board.OnScreen().empty());
    // Answering took reminder 1 off the screen, so a second answer to it finds nothing.
    EXPECT_FALSE(board.Respond(1, NotificationBoard::Answer::RemindAgain, response, error));

    // A new alert of the same event is a new number; "remove" and
    // "removeAll" take them off.
    ASSERT_TRUE(board.Apply(Add("42", {"Remind me in 5 minutes"}), lines));
    ASSERT_TRUE(board.Apply(Add("45", {"Remind me in 5 minutes"}), lines));
    // Numbers are not used again after 1 to 3 are gone. A key typed for the old reminder of
    // message 42 therefore cannot hit the new one, which is 4.
    EXPECT_EQ(board.OnScreen().front().number, 4);
    ASSERT_TRUE(board.Apply(R"({"bzType":"remove","messageId":"42"})", lines));
    ASSERT_EQ(board.OnScreen().size(), 1u);
    ASSERT_TRUE(board.Apply(R"({"bzType":"removeAll","messageIds":["45"]})", lines));
    EXPECT_TRUE(board.OnScreen().empty());
    EXPECT_FALSE(board.Apply("not json", lines));
    // The type is compared with its case, so "Add" is an unknown message and not an "add".
    EXPECT_FALSE(board.Apply(R"({"bzType":"Add"})", lines));
}

TEST(CalendarReportTest, RepliesAreReadAsTheServiceWritesThem)
{
    std::vector<CalendarReport::DayEvent> events;
    // A day without events arrives with an empty string where the array would be. That is a valid
    // reply and leaves the list empty.
    EXPECT_TRUE(CalendarReport::ReadDetail(R"([{"date": 5, "events": ""}])", events));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(CalendarReport::ReadDetail(
        R"([{"date": 5, "events": [{"title": "A", "allDay": 0, "leftOffset": 219, "width": 219}]}])",
        events));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].leftOffset, 219);
    EXPECT_EQ(events[0].width, 219);
    // An empty array has no entry for the day at all, which is different from a day without
    // events, and is refused.
    EXPECT_FALSE(CalendarReport::ReadDetail("[]", events));
    EXPECT_FALSE(CalendarReport::ReadDetail(R"({"events": ""})", events));

    std::vector<std::int64_t> days;
    EXPECT_TRUE(CalendarReport::ReadBrief("null", days));  // a reply marking no day
    EXPECT_TRUE(CalendarReport::ReadBrief("[1, 2]", days));
    EXPECT_EQ(days.size(), 2u);
    // One element of the wrong type makes the whole reply invalid.
    EXPECT_FALSE(CalendarReport::ReadBrief("[1, \"2\"]", days));
}

TEST(CalendarReportTest, DayStartsSteppedByTwentyFourHoursMarkTheirOwnDates)
{
    // The service steps a month's days by exactly 24 h from the first day's
    // midnight, so after the spring change its day starts lie at 01:00.
    TestEnvironment env("America/New_York");
    const std::int64_t first = LocalTime::Midnight({2027, 3, 1});
    std::vector<std::int64_t> marked;
    for (int day : {13, 14, 15, 31}) {
        // Day 15 is 14 * 24 h after midnight on 1 March. The night of the 14th lost an hour, so
        // this lands at 01:00 on the 15th, as day 31 does on its date, while 13 and 14 still fall
        // on midnight. A comparison with exact midnights would lose the last two. The cast is
        // needed because 30 * 86400000 does not fit into 32 bits.
        marked.push_back(first + static_cast<std::int64_t>(day - 1) * 86400000);
    }
    const std::string month = CalendarReport::FormatMonth(2027, 3, marked);
    for (const char* cell : {"[13]", "[14]", "[15]", "[31]"}) {
        EXPECT_NE(month.find(cell), std::string::npos) << cell << "\n" << month;
    }
    EXPECT_NE(month.find("4 of 31 days have events"), std::string::npos) << month;
}

TEST(NotificationBoardTest, ClearAllEmptiesTheScreen)
{
    TestEnvironment env;
    NotificationBoard board;
    std::vector<std::string> lines;
    ASSERT_TRUE(board.Apply(Add("42", {"Join meeting", "Remind me in 5 minutes"}), lines));
    // The response carries no ids, and the board empties its screen in the same call without
    // waiting for the service to confirm.
    EXPECT_EQ(board.RespondClearAll(), R"({"bzType":"removeAll"})");
    EXPECT_TRUE(board.OnScreen().empty());
    std::string response;
    std::string error;
    for (const auto answer : {NotificationBoard::Answer::RemindAgain, NotificationBoard::Answer::JoinMeeting,
                              NotificationBoard::Answer::Dismiss}) {
        EXPECT_FALSE(board.Respond(1, answer, response, error));
        EXPECT_EQ(error, "no reminder [1] on screen");
    }
}

TEST(CalendarReportTest, DayListAndMonthGrid)
{
    TestEnvironment env("Asia/Shanghai");
    const LumeraHost::LocalDate day{2026, 12, 30};
    const std::int64_t start = LocalTime::Midnight(day);
    CalendarReport::DayEvent placed;
    placed.title = "Placed";
    placed.begin = start + 9 * 3600000;
    placed.end = placed.begin + 1800000;
    placed.width = 219;
    // Copied before the changes, so both events have the same times and differ only in title and
    // width.
    CalendarReport::DayEvent unplaced = placed;
    unplaced.title = "";
    unplaced.width = 0;
    const std::string text = CalendarReport::FormatDay(day, {placed, unplaced});
    // 219 of 438 fills 12 of the 24 characters.
    EXPECT_NE(text.find("Placed                           |############............| left   0 width 219"),
              std::string::npos) << text;
    // Width 0 is no place in the view: no filled bar; no title is said so.
    EXPECT_NE(text.find("(no title)                       |........................| left   0 width   0"),
              std::string::npos) << text;

    // Marks the 29th and passes the 30th as today without marking it, to show that the star does
    // not depend on events. Shanghai has no clock change, so 24 hours back is exactly the midnight
    // before.
    const std::string month = CalendarReport::FormatMonth(2026, 12, {start - 86400000}, 30);
    EXPECT_NE(month.find("([d]: a day with events, *: today)"), std::string::npos) << month;
    EXPECT_NE(month.find(" [29]* 30 "), std::string::npos) << month;

    // Both lists are absent, and a host name is given, so the text must blame the service that was
    // asked and name it.
    EXPECT_NE(CalendarReport::FormatWorkFreeDays(2026, std::nullopt, std::nullopt, "holidays.example.com")
                  .find("the holiday service LUMERA_HOLIDAY_HOST=holidays.example.com could not be reached"),
              std::string::npos);
}

TEST(CalendarReportTest, DaySvgUsesCalendarColoursClipsTitlesAndMarksNow)
{
    TestEnvironment env("Asia/Shanghai");
    const LumeraHost::LocalDate day{2026, 12, 30};
    const std::int64_t start = LocalTime::Midnight(day);
    CalendarReport::DayEvent event;
    // The "<b>" checks the escaping for XML. The title is expected in full in the picture, with
    // the clip path and not a shortened text keeping it inside the box.
    event.title = "A title far too long for its narrow box <b>";
    event.begin = event.displayBegin = start + 9 * 3600000;
    event.end = event.displayEnd = event.begin + 3600000;
    event.width = 100;
    // The upper byte is the opacity and does not appear in the picture; the other three become
    // "#3f51b5". The value is above the range of a signed 32-bit integer, hence the 64-bit
    // literal.
    event.calendarColor = 4282339765LL;  // 0xFF3F51B5
    CalendarReport::DayEvent unplaced = event;
    unplaced.width = 0;
    unplaced.calendarColor = 0;
    const std::string svg = CalendarReport::DaySvg(day, {event, unplaced}, start + 10 * 3600000 + 30 * 60000);
    EXPECT_NE(svg.find("fill=\"#3f51b5\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("clip-path=\"url(#c0)\">09:00 A title far too long for its narrow box &lt;b&gt;"),
              std::string::npos) << svg;
    EXPECT_NE(svg.find("fill=\"none\""), std::string::npos) << svg;  // width 0: an outline only
    EXPECT_NE(svg.find(">10:30</text>"), std::string::npos) << svg;  // the now line
    // One millisecond before midnight belongs to the day before, so the picture of this day gets
    // no line for the present time.
    EXPECT_EQ(CalendarReport::DaySvg(day, {event}, start - 1).find("#d32f2f"), std::string::npos);
}

TEST(LocalTimeTest, ClockTextIsReadWholeOrRefused)
{
    TestEnvironment env("Asia/Shanghai");
    std::int64_t millis = 0;
    EXPECT_TRUE(LocalTime::ParseLocal("2026-12-30T09:00", millis));
    EXPECT_EQ(LocalTime::Format(millis, "%Y-%m-%d %H:%M:%S"), "2026-12-30 09:00:00");
    EXPECT_TRUE(LocalTime::ParseLocal("2026-12-30T09:00:07", millis));
    // The zone suffixes and the fraction follow a readable time, so a parser that stops at the
    // first unknown character would accept them. "+026" has the length of a year and would pass as
    // 26 if the digits went through a number conversion that allows a sign.
    for (const char* text : {"2026-12-30T09:00Z", "2026-12-30T09:00:00Z", "2026-12-30T09:00:00.5", "2026-12-30 09:00",
                             "2026-12-30T9:00", "2026-12-30T09:00 ", "+026-12-30T09:00"}) {
        EXPECT_FALSE(LocalTime::ParseLocal(text, millis)) << text;
    }
}

// Two readings of the state, before and after a pass, are compared by hash: "a" changed from h1 to
// h9, "b" is gone and "c" is new, so each count is 1. Refused records leave no trace in the state
// and are taken from the service's error lines instead.
TEST(CloudStateTest, PassCountsAndRefusalsComeFromTheStateAndTheServiceErrors)
{
    TestEnvironment env;
    const std::filesystem::path root = env.Root() / "cloud";
    std::filesystem::create_directories(root / "state");
    std::filesystem::create_directories(root / "accounts");
    std::ofstream(root / "accounts" / "acc.json") << "{}";
    std::ofstream(root / "state" / "calendar_event.json")
        << R"({"records": {"a": {"localId": "1", "hash": "h1"}, "b": {"localId": "2", "hash": "h2"}}})";
    std::string error;
    // Only the event state exists here, and a missing account state is simply no records. Keys are
    // turned into the path under the cloud folder, "a" into "events/a.json", so that messages can
    // name the file.
    const CloudState::Records before = CloudState::Read(root, error);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before.at("events/a.json"), "h1");
    std::ofstream(root / "state" / "calendar_event.json")
        << R"({"records": {"a": {"localId": "1", "hash": "h9"}, "c": {"localId": "3", "hash": "h3"}}})";
    const CloudState::Records after = CloudState::Read(root, error);
    // The first two errors carry a guid, which gives the file's name; the text before the full
    // stop becomes the reason. The third names no record and must not be counted as a refusal.
    const CloudState::Pass pass = CloudState::Compare(
        root, before, after,
        {"[CalendarService] Update event data fail. local id 4, guid d(Lumera::CalendarDbCommon::ApplyOne)",
         "[CalendarService] Insert account data fail. guid acc(Lumera::CalendarDbCommon::ApplyOne)",
         "[Calendar:DataManager] something else(f)"});
    EXPECT_EQ(pass.added, 1);
    EXPECT_EQ(pass.changed, 1);
    EXPECT_EQ(pass.removed, 1);
    EXPECT_EQ(pass.refused, (std::vector<std::string>{"events/d.json: Update event data fail",
                                                      "accounts/acc.json: Insert account data fail"}));
    EXPECT_EQ(CloudState::Describe("1", pass).front(), "sync ended with code 1: 1 added, 1 changed, 1 removed, 2 refused");
}

TEST(ServiceLogTest, TheLogFileRollsOverAndKeepsAFewFiles)
{
    TestEnvironment env;
    const std::filesystem::path file = env.Root() / "host.log";
    ServiceLog log;
    bool ownFile = false;
    std::string error;
    ASSERT_TRUE(log.Configure(file.string(), log4cplus::ERROR_LOG_LEVEL, false, ownFile, error)) << error;
    EXPECT_TRUE(ownFile);
    log4cplus::Logger logger = log4cplus::Logger::getInstance("Lumera");
    const std::string line(1000, 'e');
    // 20000 lines of 1000 characters make at least 20 MB, enough to roll over repeatedly and push
    // the oldest files out. The WARN lines between them are below the level set above and must not
    // reach the file.
    for (int i = 0; i < 20000; ++i) {
        LOG4CPLUS_ERROR(logger, line);
        LOG4CPLUS_WARN(logger, "below the level");
    }
    std::uintmax_t total = 0;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(env.Root())) {
        // Rolled files keep the name of the log as their beginning, so the prefix finds the
        // current file and the kept ones.
        if (entry.path().filename().string().rfind("host.log", 0) == 0) {
            ++files;
            total += entry.file_size();
            // The 2000 extra bytes allow for a line that crosses the limit; with its prefix a line
            // is a little longer than 1000.
            EXPECT_LE(entry.file_size(), static_cast<std::uintmax_t>(ServiceLog::kMaxFileBytes) + 2000);
        }
    }
    EXPECT_EQ(files, ServiceLog::kKeptFiles + 1);
    EXPECT_LE(total, static_cast<std::uintmax_t>(ServiceLog::kMaxFileBytes) * (ServiceLog::kKeptFiles + 1) + 8000);
    // The host keeps the pass's ERROR lines, within a bound.
    const std::vector<std::string> kept = log.TakeErrors();
    // Of 20000 errors 1000 are kept in memory, and without the layout's prefix, as the next check
    // shows. Taking them empties the store, so the errors of one pass are not reported again for
    // the next.
    EXPECT_EQ(kept.size(), 1000u);
    EXPECT_EQ(kept.front(), line);
    EXPECT_TRUE(log.TakeErrors().empty());
}

}  // namespace
