// The three replies built on the real facade over a temporary database:
// day marks, day objects with laid-out events, keyword search, the
// visibility and importance filters, and the requests that get no reply.
#include "UiQueryTestSupport.h"

#include <limits>

using namespace Lumera;
using namespace Lumera::Test;

namespace {

constexpr __int64 kMinute = 60000;

// Builds the request text for the day marks; both bounds are local times in milliseconds.
std::string Brief(__int64 start, __int64 end)
{
    return nlohmann::json{{"startDate", start}, {"endDate", end}}.dump();
}

// The key is spelled "keyWorld" in the request, and the handler expects that spelling.
std::string Keyword(const std::string& keyword, __int64 start, __int64 end)
{
    return nlohmann::json{{"keyWorld", keyword}, {"startDate", start}, {"endDate", end}}.dump();
}

std::vector<__int64> Marks(const std::string& reply)
{
    return nlohmann::json::parse(reply).get<std::vector<__int64>>();
}

// Days or searches without events carry an empty string instead of an array, which gives an empty
// list here rather than a failure.
std::vector<std::string> Titles(const nlohmann::json& events)
{
    std::vector<std::string> titles;
    if (events.is_array()) {
        for (const auto& event : events) {
            titles.push_back(event["title"]);
        }
    }
    return titles;
}

// Fills March 2030 with events that touch a day in different ways, then asks for ranges around
// them.
TEST_F(UiQueryTest, BriefMarksEveryDayAnInstanceTouchesBothBoundsIncluded)
{
    Account(1, 1);
    const auto at = [](int day, int hour = 0, int minute = 0) { return LocalMillis(2030, 3, day, hour, minute); };
    Insert(EventRecord(1, at(5, 10), at(5, 11), "single"));
    // The end is 0 because a recurring event has a duration instead. 4 March 2030 is a Monday, so
    // three weekly rounds give the 4th, 11th and 18th.
    Insert(EventRecord(2, at(4, 8), 0, "weekly").Recurring("FREQ=WEEKLY;BYDAY=MO;COUNT=3", "P3600S"));
    Insert(EventRecord(3, at(20), at(21), "all day").Set("allDay", 1));
    Insert(EventRecord(4, at(26, 20), at(28, 9), "several days"));
    Insert(EventRecord(5, at(8, 22), at(9), "ends at midnight"));
    // Lies after the first query's last day, the 30th, so the 31st must be missing there and turn
    // up only in the later query.
    Insert(EventRecord(6, at(31, 23), at(31, 23, 30), "beyond the last day").Set("calendarId", 1));
    Insert(EventRecord(7, LocalMillis(2030, 4, 2, 9), LocalMillis(2030, 4, 2, 10), "next month"));

    std::string reply;
    ASSERT_TRUE(helper_.BuildBriefReply(Brief(at(1), at(30)), reply));
    // Both ends of a day are included: the all-day event of the 20th also
    // marks the 19th (it begins at its end) and the 21st (it ends at its
    // start); the one ending at midnight marks the 9th.
    EXPECT_EQ(Marks(reply), (std::vector<__int64>{at(4), at(5), at(8), at(9), at(11), at(18), at(19), at(20),
                                                  at(21), at(26), at(27), at(28)}));
    // One day; an endDate inside a day still tests that day.
    ASSERT_TRUE(helper_.BuildBriefReply(Brief(at(5), at(5)), reply));
    EXPECT_EQ(Marks(reply), (std::vector<__int64>{at(5)}));
    // The 31st is tested as a whole day although the range stops at 12:00: the event at 23:00
    // still marks it.
    ASSERT_TRUE(helper_.BuildBriefReply(Brief(at(30), at(31, 12)), reply));
    EXPECT_EQ(Marks(reply), (std::vector<__int64>{at(31)}));
    // Nothing to show: an empty array, and the empty day logged.
    ASSERT_TRUE(helper_.BuildBriefReply(Brief(at(13), at(14)), reply));
    EXPECT_EQ(reply, "[]");
    EXPECT_TRUE(log_->Contains("[CalendarService] no events input"));
}

// Runs the same helper and database setup in a zone with daylight saving, which the fixture's
// constructor takes as its argument.
class UiQueryNewYorkTest : public UiQueryTest {
protected:
    UiQueryNewYorkTest() : UiQueryTest("America/New_York") {}
};

// Each event lies within an hour of midnight, where days counted in fixed steps of 24 hours would
// go wrong.
TEST_F(UiQueryNewYorkTest, DaysRunFromMidnightToMidnightAcrossTheDaylightSavingChanges)
{
    Account(1, 1);
    const auto at = [](int month, int day, int hour = 0, int minute = 0) {
        return LocalMillis(2020, month, day, hour, minute);
    };
    // 1 November 2020 has 25 hours, 8 March 23.
    Insert(EventRecord(1, at(11, 1, 23, 15), at(11, 1, 23, 45), "late on the long day"));
    // From 1 November, steps of 24 hours would start each later day at 23:00 the evening before,
    // so 23:30 on the 10th would be counted to the 11th.
    Insert(EventRecord(2, at(11, 10, 23, 30), at(11, 10, 23, 45), "late after the change"));
    // The other direction: after the 23-hour day such steps would start at 01:00, and 00:30 on the
    // 16th would fall to the 15th.
    Insert(EventRecord(3, at(3, 16, 0, 30), at(3, 16, 0, 40), "early after the change"));

    std::string reply;
    ASSERT_TRUE(helper_.BuildBriefReply(Brief(at(11, 1), at(11, 30)), reply));
    EXPECT_EQ(Marks(reply), (std::vector<__int64>{at(11, 1), at(11, 10)}));
    ASSERT_TRUE(helper_.BuildBriefReply(Brief(at(3, 1), at(3, 31)), reply));
    EXPECT_EQ(Marks(reply), (std::vector<__int64>{at(3, 16)}));

    // The dates are not in time order, and the reply must follow the request. The days next to the
    // events are included to show that nothing spills over.
    ASSERT_TRUE(helper_.BuildDetailReply(nlohmann::json{at(11, 1), at(11, 2), at(3, 15), at(3, 16)}.dump(), reply));
    const nlohmann::json days = nlohmann::json::parse(reply);
    ASSERT_EQ(days.size(), 4u);
    EXPECT_EQ(Titles(days[0]["events"]), (std::vector<std::string>{"late on the long day"}));
    // A day without events has an empty string here, not an empty array.
    EXPECT_EQ(days[1]["events"], "");
    EXPECT_EQ(days[2]["events"], "");
    EXPECT_EQ(Titles(days[3]["events"]), (std::vector<std::string>{"early after the change"}));
}

TEST_F(UiQueryTest, DetailReplyListsEachDayWithItsLaidOutEvents)
{
    Account(1, 1);
    const __int64 day = LocalMillis(2030, 3, 10);
    Insert(EventRecord(1, day + 9 * 60 * kMinute, day + 10 * 60 * kMinute, "review")
               .Set("description", "quarterly")
               .Set("meeting_link", "https://meet.example.com/r")
               .Set("conflictTag", 2)
               .Attendees({"ann", "bob"})
               .Reminders({{15, 1}, {5, 0}}));
    // Starts at 9:15, before the review ends at 10:00, so the two must share the width.
    Insert(EventRecord(2, day + 9 * 60 * kMinute + 15 * kMinute, day + 10 * 60 * kMinute + 30 * kMinute, "lunch"));
    Insert(EventRecord(3, day + kDay, day + 2 * kDay, "holiday").Set("allDay", 1));

    std::string reply;
    // The second date is one hour past midnight. It still selects that day's holiday, and the
    // reply repeats the date as it was sent, not moved back to midnight.
    ASSERT_TRUE(helper_.BuildDetailReply(nlohmann::json{day, day + kDay + 3600000, day + 3 * kDay}.dump(), reply));

    const auto attendee = [](const std::string& name) {
        return nlohmann::json{{"attendeeEmail", name + "@example.com"}, {"attendeeIdNamespace", "ns"},
                              {"attendeeIdentity", "id-" + name}, {"attendeeName", name},
                              {"attendeeRelationship", 2}, {"attendeeStatus", 1}, {"attendeeType", 1}};
    };
    // An event as it looks before any layout, with display times, offset and width at 0; the lines
    // below change only what differs for each event.
    const auto event = [](__int64 eventId, __int64 instanceId, const std::string& title, __int64 begin, __int64 end) {
        return nlohmann::json{
            {"allDay", 0}, {"attendeesList", nlohmann::json::array()}, {"beginTime", begin}, {"calendar_color", 101},
            {"calendar_id", 0}, {"conflictTag", 0}, {"description", ""}, {"displayBeginTime", 0},
            {"displayEndTime", 0}, {"duration", ""}, {"endTime", end}, {"eventLocation", "Room 1"},
            {"eventTimezone", ""}, {"event_id", eventId}, {"hasAlarm", 0}, {"hasAttendeeData", 0},
            {"importance", 0}, {"instance_id", instanceId}, {"leftOffset", 0}, {"meeting_link", ""},
            {"organizer", ""}, {"reminders", nlohmann::json::array()}, {"title", title}, {"visible", 1}, {"width", 0}};
    };
    nlohmann::json review = event(1, 1, "review", day + 540 * kMinute, day + 600 * kMinute);
    review["description"] = "quarterly";
    review["meeting_link"] = "https://meet.example.com/r";
    // The importance in the reply comes from the stored conflictTag, so both show 2.
    review["conflictTag"] = review["importance"] = 2;
    // The record was inserted with reminders and attendees but without setting these flags; they
    // follow from the lists.
    review["hasAlarm"] = review["hasAttendeeData"] = 1;
    review["attendeesList"] = {attendee("ann"), attendee("bob")};
    // In the order the facade keeps them: ascending minutes.
    review["reminders"] = {{{"method", 0}, {"minutes", 5}}, {{"method", 1}, {"minutes", 15}}};
    review["displayBeginTime"] = day + 540 * kMinute;
    review["displayEndTime"] = day + 600 * kMinute;
    // Review and lunch overlap, so each gets half of 438; review starts first and takes the left
    // column.
    review["width"] = 219;
    nlohmann::json lunch = event(2, 2, "lunch", day + 555 * kMinute, day + 630 * kMinute);
    lunch["displayBeginTime"] = day + 555 * kMinute;
    lunch["displayEndTime"] = day + 630 * kMinute;
    lunch["leftOffset"] = 219;
    lunch["width"] = 219;
    // The display fields stay 0 because all-day events don't go through the layout.
    nlohmann::json holiday = event(3, 3, "holiday", day + kDay, day + 2 * kDay);
    holiday["allDay"] = 1;

    // The holiday begins exactly at the first day's end, so that day lists
    // it too, first as an all-day event.
    const nlohmann::json expected = {
        {{"date", day}, {"events", {holiday, review, lunch}}},
        {{"date", day + kDay + 3600000}, {"events", {holiday}}},
        {{"date", day + 3 * kDay}, {"events", ""}},
    };
    // Member order matters on the wire: the text is compared, not the value.
    EXPECT_EQ(reply, expected.dump());

    // A day start given twice gives two objects; 0 or below gives no "date".
    ASSERT_TRUE(helper_.BuildDetailReply(nlohmann::json{day, day, -5}.dump(), reply));
    const nlohmann::json twice = nlohmann::json::parse(reply);
    ASSERT_EQ(twice.size(), 3u);
    EXPECT_EQ(twice[0], twice[1]);
    EXPECT_FALSE(twice[2].contains("date"));
}

// Runs all three queries under each filter setting, so a filter missing from one of them shows up
// as a difference.
TEST_F(UiQueryTest, FiltersHideCalendarsAndUnimportantEventsInEveryQuery)
{
    Account(1, 1);
    // The second argument is the calendar's visibility, so calendar 2 is hidden.
    Account(2, 0);
    const __int64 day = LocalMillis(2030, 3, 10);
    Insert(EventRecord(1, day + 9 * 3600000, day + 10 * 3600000, "plan plain"));
    Insert(EventRecord(2, day + 11 * 3600000, day + 12 * 3600000, "plan important").Set("conflictTag", 2));
    // Important but in the hidden calendar: it has to stay out even when only important events are
    // shown, so both filters must hold.
    Insert(EventRecord(3, day + 13 * 3600000, day + 14 * 3600000, "plan hidden").Set("calendarId", 2).Set(
        "conflictTag", 2));
    // No calendar 9 is ever inserted, which leaves this event without a calendar row to join.
    Insert(EventRecord(4, day + 15 * 3600000, day + 16 * 3600000, "plan no calendar").Set("calendarId", 9));

    // Asks all three queries about the same day, checks that they agree and returns the titles.
    // EXPECT is used because ASSERT can't stand in a function that returns a value.
    const auto shown = [&] {
        std::string reply;
        EXPECT_TRUE(helper_.BuildDetailReply(nlohmann::json{day}.dump(), reply));
        std::vector<std::string> detail = Titles(nlohmann::json::parse(reply)[0]["events"]);
        EXPECT_TRUE(helper_.BuildKeywordReply(Keyword("plan", day, day + kDay), reply));
        EXPECT_EQ(Titles(nlohmann::json::parse(reply)["events"]), detail) << "keyword and detail differ";
        EXPECT_TRUE(helper_.BuildBriefReply(Brief(day, day), reply));
        // The day is marked once however many events it holds, and not at all when the filter
        // removes them all.
        EXPECT_EQ(Marks(reply).size(), detail.empty() ? 0u : 1u);
        return detail;
    };
    // A calendar with "visible" 0 is hidden; an event without a calendar
    // row has no "visible" and is shown.
    EXPECT_EQ(shown(), (std::vector<std::string>{"plan plain", "plan important", "plan no calendar"}));
    ShowImportantOnly(true);
    EXPECT_EQ(shown(), (std::vector<std::string>{"plan important"}));
    // Switching back brings the hidden events up again, so the setting is read anew and isn't
    // fixed at the first query.
    ShowImportantOnly(false);
    EXPECT_EQ(shown().size(), 3u);
}

TEST_F(UiQueryTest, KeywordSearchFindsTitlesWithQuotesOrPercentAndAlwaysReplies)
{
    Account(1, 1);
    const __int64 day = LocalMillis(2030, 3, 10);
    Insert(EventRecord(1, day + 9 * 3600000, day + 10 * 3600000, "O'Brien \"quarterly\" review"));
    Insert(EventRecord(2, day + 11 * 3600000, day + 12 * 3600000, "50% sale"));
    Insert(EventRecord(3, day + 13 * 3600000, day + 14 * 3600000, "会议 planning"));
    // Contains "review" like the first title, but starts two days on, outside the one-day range
    // searched below.
    Insert(EventRecord(4, day + 2 * kDay, day + 2 * kDay + 3600000, "review later"));

    struct Case {
        std::string keyword;
        std::vector<std::string> titles;
    };
    // Quotes, a percent sign and SQL text in the keyword have to be matched as plain characters. A
    // search that finds nothing still succeeds, unlike a malformed request.
    const Case cases[] = {
        {"O'Brien", {"O'Brien \"quarterly\" review"}},
        {"\"quarterly\"", {"O'Brien \"quarterly\" review"}},
        {"'; drop table Events; --", {}},
        {"0%", {"50% sale"}},
        {"会议", {"会议 planning"}},
        {"review", {"O'Brien \"quarterly\" review"}},  // the later one lies outside the range
        {"absent", {}},
    };
    for (const Case& c : cases) {
        std::string reply;
        ASSERT_TRUE(helper_.BuildKeywordReply(Keyword(c.keyword, day, day + kDay), reply)) << c.keyword;
        const nlohmann::json result = nlohmann::json::parse(reply);
        EXPECT_EQ(Titles(result["events"]), c.titles) << c.keyword;
        // The keyword reply repeats the searched range in place of a single date.
        EXPECT_FALSE(result.contains("date"));
        EXPECT_EQ(result["startDate"], day);
        EXPECT_EQ(result["endDate"], day + kDay);
        if (c.titles.empty()) {
            EXPECT_EQ(result["events"], "") << c.keyword;
        }
    }
    // The keyword holding a drop statement was only searched for: the table and its four events
    // are still there.
    EXPECT_EQ(DbReader(env_).Rows("Events"), 4);
}

// Groups the failures by stage: text that isn't JSON, JSON with missing or wrong values, and
// readable values whose range is refused.
TEST_F(UiQueryTest, BadRequestsGetNoReplyAndTheirReasonLogged)
{
    const __int64 day = LocalMillis(2030, 3, 10);
    constexpr __int64 kMax = std::numeric_limits<__int64>::max();
    constexpr __int64 kMin = std::numeric_limits<__int64>::min();
    const std::string refused = "query range refused";
    const std::string badValue = "[CalendarService] failed to get value from json";
    const std::string notJson = "[CalendarService] failed to parse msg";
    std::string tooManyDays = "[";
    // The loop includes 400, which makes 401 dates.
    for (int i = 0; i <= 400; ++i) {
        tooManyDays += std::to_string(day + i * kDay) + (i < 400 ? "," : "]");
    }
    enum Query { kBrief, kDetail, kKeyword };
    struct Case {
        Query query;
        std::string request;
        std::string logged;
    };
    // Numbers must really be numbers that fit 64 bits: "1", true and 1e30 count as bad values. A
    // range fails when it ends before it starts, spans more than 400 days or lies at the edge of
    // the 64-bit range. From kMin + kDay to kMax - kDay, the plain difference would itself
    // overflow, so the span can't be judged by a simple subtraction.
    const Case cases[] = {
        {kBrief, "{\"startDate\":", notJson},
        {kBrief, "", notJson},
        {kBrief, "{}", badValue},
        {kBrief, R"({"startDate":"1","endDate":2})", badValue},
        {kBrief, R"({"startDate":1,"endDate":true})", badValue},
        {kBrief, R"({"startDate":1,"endDate":1e30})", badValue},
        {kBrief, "[1,2]", badValue},
        {kBrief, Brief(day + kDay, day), refused},
        {kBrief, Brief(day, day + 401 * kDay), refused},
        {kBrief, Brief(kMax - 10, kMax - 5), refused},
        {kBrief, Brief(kMin, kMin + 5), refused},
        {kBrief, Brief(kMin + kDay, kMax - kDay), refused},
        {kDetail, "[1,", notJson},
        {kDetail, "[]", "[CalendarService] wrong input, no date found"},
        {kDetail, "{}", badValue},
        {kDetail, "[1,\"2\"]", badValue},
        {kDetail, "[1,null]", badValue},
        {kDetail, tooManyDays, "detail request refused"},
        {kDetail, nlohmann::json{day, kMax}.dump(), "detail request refused"},
        {kKeyword, "keyWorld", notJson},
        {kKeyword, R"({"keyWorld":7,"startDate":1,"endDate":2})", badValue},
        {kKeyword, R"({"keyWorld":"a","startDate":1})", badValue},
        {kKeyword, Keyword("a", day, day - 1), refused},
        {kKeyword, Keyword("a", day, day + 500 * kDay), refused},
    };
    for (const Case& c : cases) {
        log_->Clear();
        // A marker value: a failed call must leave the caller's string alone, not clear it or
        // write half a reply.
        std::string reply = "untouched";
        const bool answered = c.query == kBrief    ? helper_.BuildBriefReply(c.request, reply)
                              : c.query == kDetail ? helper_.BuildDetailReply(c.request, reply)
                                                   : helper_.BuildKeywordReply(c.request, reply);
        // Only the first 80 characters are shown, since the request with 401 dates would flood the
        // message.
        EXPECT_FALSE(answered) << c.request.substr(0, 80);
        EXPECT_EQ(reply, "untouched");
        EXPECT_TRUE(log_->Contains(c.logged)) << c.request.substr(0, 80);
    }
    // Refused before any database work: the instance window was never stored.
    EXPECT_EQ(DbReader(env_).Rows("CalendarMetaData"), 0);

    // At the bound: 400 days, and a fraction cut toward zero, are accepted.
    std::string reply;
    EXPECT_TRUE(helper_.BuildBriefReply(Brief(day, day + 400 * kDay), reply));
    // The fraction matters here: 86400000.9 cut to 86400000 equals the end and is accepted, while
    // rounding up would put the start after the end and have the range refused.
    EXPECT_TRUE(helper_.BuildBriefReply(R"({"startDate":86400000.9,"endDate":86400000})", reply));
}

}  // namespace
