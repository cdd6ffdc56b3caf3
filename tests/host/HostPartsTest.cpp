// The host's own parts, without the service: the sample's move into the
// local zone, the notification centre's answers and the reading of the
// service's replies.
#include "CalendarReport.h"
#include "FolderCloudWriter.h"
#include "LocalTime.h"
#include "NotificationBoard.h"

#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using LumeraHost::CalendarReport;
using LumeraHost::FolderCloudWriter;
using LumeraHost::LocalTime;
using LumeraHost::NotificationBoard;
using Lumera::Test::TestEnvironment;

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
    EXPECT_EQ(LocalTime::Format(event["dtstart"].get<std::int64_t>(), "%Y-%m-%d %H:%M"), "2027-03-15 09:30");
    EXPECT_EQ(event["dtend"], 0);  // no end: the duration holds
    // 2027-07-01 07:59:59 in Shanghai, then in New York (UTC-4).
    EXPECT_EQ(event["rrule"], "FREQ=DAILY;UNTIL=20270701T115959Z;BYDAY=MO");
    // 2027-01-01 09:30 in Shanghai, then in New York (UTC-5); a date is left.
    EXPECT_EQ(event["exdate"], "20270101T143000Z,20270316");
    EXPECT_EQ(event["eventTimezone"], "America/New_York");
}

TEST(FolderCloudWriterTest, RecordsWithoutWhatTheServiceNeedsAreNamed)
{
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

std::string Add(const std::string& messageId, const std::vector<std::string>& actions)
{
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = 0; i < actions.size(); ++i) {
        list.push_back({{"title", actions[i]}, {"intent", i}});
    }
    return nlohmann::json{{"bzType", "add"},
                          {"notifications",
                           {{{"messageId", messageId}, {"contentTitle", "T" + messageId}, {"when", 0},
                             {"actions", list}}}}}
        .dump();
}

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
    EXPECT_FALSE(board.Respond(2, NotificationBoard::Answer::JoinMeeting, response, error));
    EXPECT_EQ(error, "reminder [2] has no such button");
    ASSERT_TRUE(board.Respond(2, NotificationBoard::Answer::RemindAgain, response, error));
    EXPECT_EQ(response, R"({"bzType":"click","clickId":0,"messageId":"43"})");
    ASSERT_TRUE(board.Respond(1, NotificationBoard::Answer::JoinMeeting, response, error));
    EXPECT_EQ(response, R"({"bzType":"click","clickId":0,"messageId":"42"})");
    ASSERT_TRUE(board.Respond(3, NotificationBoard::Answer::Dismiss, response, error));
    EXPECT_EQ(response, R"({"bzType":"remove","messageIds":["44"]})");
    EXPECT_TRUE(board.OnScreen().empty());
    EXPECT_FALSE(board.Respond(1, NotificationBoard::Answer::RemindAgain, response, error));

    // A new alert of the same event is a new number; "remove" and
    // "removeAll" take them off.
    ASSERT_TRUE(board.Apply(Add("42", {"Remind me in 5 minutes"}), lines));
    ASSERT_TRUE(board.Apply(Add("45", {"Remind me in 5 minutes"}), lines));
    EXPECT_EQ(board.OnScreen().front().number, 4);
    ASSERT_TRUE(board.Apply(R"({"bzType":"remove","messageId":"42"})", lines));
    ASSERT_EQ(board.OnScreen().size(), 1u);
    ASSERT_TRUE(board.Apply(R"({"bzType":"removeAll","messageIds":["45"]})", lines));
    EXPECT_TRUE(board.OnScreen().empty());
    EXPECT_FALSE(board.Apply("not json", lines));
    EXPECT_FALSE(board.Apply(R"({"bzType":"Add"})", lines));
}

TEST(CalendarReportTest, RepliesAreReadAsTheServiceWritesThem)
{
    std::vector<CalendarReport::DayEvent> events;
    EXPECT_TRUE(CalendarReport::ReadDetail(R"([{"date": 5, "events": ""}])", events));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(CalendarReport::ReadDetail(
        R"([{"date": 5, "events": [{"title": "A", "allDay": 0, "leftOffset": 219, "width": 219}]}])",
        events));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].leftOffset, 219);
    EXPECT_EQ(events[0].width, 219);
    EXPECT_FALSE(CalendarReport::ReadDetail("[]", events));
    EXPECT_FALSE(CalendarReport::ReadDetail(R"({"events": ""})", events));

    std::vector<std::int64_t> days;
    EXPECT_TRUE(CalendarReport::ReadBrief("null", days));  // a reply marking no day
    EXPECT_TRUE(CalendarReport::ReadBrief("[1, 2]", days));
    EXPECT_EQ(days.size(), 2u);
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
        marked.push_back(first + static_cast<std::int64_t>(day - 1) * 86400000);
    }
    const std::string month = CalendarReport::FormatMonth(2027, 3, marked);
    for (const char* cell : {"[13]", "[14]", "[15]", "[31]"}) {
        EXPECT_NE(month.find(cell), std::string::npos) << cell << "\n" << month;
    }
    EXPECT_NE(month.find("4 of 31 days have events"), std::string::npos) << month;
}

}  // namespace
