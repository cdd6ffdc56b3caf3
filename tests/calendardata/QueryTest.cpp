// Range, keyword, reminder and attendee queries.
#include "CalendarTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace Lumera;
using namespace Lumera::Test;

namespace {

// Seeds events through the facade and checks which rows its range, keyword, per-event and table
// queries hand back. Tests where order does not matter reduce the rows to a set of event ids,
// which also hides duplicates; tests that care about duplicates count rows or use a multiset. The
// range query is more than a read: it can expand recurring events and it updates the stored
// window, so some tests read the tables again afterwards. It also appends to the row set it is
// given, so exact counts need a fresh one.
std::set<__int64> EventIds(const RowSet<std::any>& rows)
{
    std::set<__int64> ids;
    for (const auto& row : rows.Rows()) {
        __int64 id = 0;
        EXPECT_TRUE(row.GetValue<__int64>("event_id", id));
        ids.insert(id);
    }
    return ids;
}

// Members are initialised in declaration order, so env_ has to stay first: the facade is fetched
// and the local times are computed only once the environment stands.
class QueryTest : public ::testing::Test {
protected:
    // ASSERT_TRUE needs a void function and returns only from this helper. After a failed insert
    // the calling test carries on without that event.
    void Insert(__int64 id, __int64 begin, __int64 end, const std::string& title = "Meeting")
    {
        __int64 eventId = 0;
        ASSERT_TRUE(facade_.InsertCalendarEventData(EventRecord(id, begin, end, title).Text(), eventId));
    }

    TestEnvironment env_{"Asia/Shanghai"};
    DataBaseProxy4Cal& facade_ = DataBaseProxy4Cal::GetInstance();
    const __int64 start_ = LocalMillis(2030, 3, 10);
    const __int64 end_ = LocalMillis(2030, 3, 11);
};

// An instance belongs to the range when it begins no later than the range's end and ends no
// earlier than its start. Event 1 ends exactly at start_ and counts; event 5 ends one millisecond
// earlier and does not. Event 6 begins one millisecond after end_ and stays out too.
TEST_F(QueryTest, RangeReturnsEveryInstanceSharingAnInstant)
{
    __int64 accountId = 0;
    ASSERT_TRUE(facade_.InsertCalendarAccountData(AccountRecord(1, "work"), accountId));
    Insert(1, start_ - 2 * kHour, start_);        // ends at the start
    Insert(2, end_, end_ + kHour);                // begins at the end
    Insert(3, start_ - kHour, end_ + kHour);      // covers the range
    Insert(4, start_ + kHour, start_ + 2 * kHour);  // inside
    Insert(5, start_ - 3 * kHour, start_ - 1);    // before
    Insert(6, end_ + 1, end_ + kHour);            // after
    // Begins 30 days before the range, so a query that looked only at begin times in or near the
    // range would lose it.
    Insert(7, start_ - 30 * 86400000LL, end_ + 30 * 86400000LL);  // a long event far around

    RowSet<std::any> rows;
    ASSERT_TRUE(facade_.QueryInstancesFromStartToEnd(start_, end_, rows));
    EXPECT_EQ(EventIds(rows), (std::set<__int64>{1, 2, 3, 4, 7}));
    // The display cells, under their bare names; id is the instance's.
    Row<std::any> row;
    ASSERT_TRUE(rows.GetRow(0, row));
    std::string text;
    __int64 value = 0;
    EXPECT_TRUE(row.GetValue<std::string>("title", text));
    EXPECT_TRUE(row.GetValue<std::string>("account_name", text));
    EXPECT_EQ(text, "work");
    EXPECT_TRUE(row.GetValue<__int64>("visible", value));
    EXPECT_TRUE(row.GetValue<__int64>("calendar_color", value));
    EXPECT_TRUE(row.GetValue<__int64>("begin", value));
    // A reversed range: under way at either instant. Rows are appended.
    ASSERT_TRUE(facade_.QueryInstancesFromStartToEnd(end_, start_, rows));
    // The first call left 5 rows. The reversed one adds 1, 3 and 7, under way at start_, and 2,
    // under way at end_; event 4 lies strictly between the two instants and is not added.
    EXPECT_EQ(rows.GetSetSize(), 5 + 4);

    // No instance: true, nothing added.
    RowSet<std::any> none;
    EXPECT_TRUE(facade_.QueryInstancesFromStartToEnd(LocalMillis(2031, 1, 1), LocalMillis(2031, 1, 2), none));
    EXPECT_EQ(none.GetSetSize(), 0);

    // An instance whose event is gone comes with null event cells.
    ASSERT_TRUE(SharedEngine()->Delete("Events", "id=4"));
    RowSet<std::any> orphaned;
    // A range of a single instant, the one at which event 4 begins. Events 3 and 7 cover it too,
    // which is why the loop has to search for event 4.
    ASSERT_TRUE(facade_.QueryInstancesFromStartToEnd(start_ + kHour, start_ + kHour, orphaned));
    bool found = false;
    for (const auto& r : orphaned.Rows()) {
        __int64 eventId = 0;
        r.GetValue<__int64>("event_id", eventId);
        if (eventId == 4) {
            found = true;
            // event_id is still readable with the event deleted, while the title cell is null and
            // GetValue reports that by returning false.
            EXPECT_FALSE(r.GetValue<std::string>("title", text));
        }
    }
    // Without this the test would also pass if the orphaned instance were dropped from the result.
    EXPECT_TRUE(found);
}

TEST_F(QueryTest, RangeWideningTheWindowExpandsRecurringEventsAgain)
{
    __int64 eventId = 0;
    // Sets the stored window to January before the insert, so the weekly event is at first
    // expanded for that window only.
    ASSERT_TRUE(facade_.UpdateOrInsertMeta(LocalMillis(2030, 1, 1), LocalMillis(2030, 2, 1), true));
    const __int64 first = LocalMillis(2030, 1, 7, 9);
    ASSERT_TRUE(facade_.InsertCalendarEventData(
        EventRecord(1, first, 0).Recurring("FREQ=WEEKLY", "P3600S").Reminders({{15, 1}}).Text(), eventId));

    // The baseline: with no instance from March on, the four rows found below can only come from
    // the query's own expansion.
    DbReader db(env_);
    EXPECT_EQ(db.Count("select count(*) from EventInstances where begin >= " + std::to_string(LocalMillis(2030, 3, 1))),
              0);
    RowSet<std::any> march;
    ASSERT_TRUE(facade_.QueryInstancesFromStartToEnd(LocalMillis(2030, 3, 1), LocalMillis(2030, 4, 1), march));
    // Expanded again for the wider window: 4, 11, 18 and 25 March.
    EXPECT_EQ(march.GetSetSize(), 4);
    // The event has one reminder, so each instance should have one alert. Equal counts after the
    // second expansion mean that alerts were neither left over from replaced instances nor missing
    // for new ones.
    const auto ids = db.Ints("select id from EventInstances order by id");
    EXPECT_EQ(db.Count("select count(*) from CalendarAlerts"), static_cast<__int64>(ids.size()));

    // A range inside the window expands nothing again: the rows stay as they are.
    RowSet<std::any> inside;
    ASSERT_TRUE(facade_.QueryInstancesFromStartToEnd(LocalMillis(2030, 3, 10), LocalMillis(2030, 3, 20), inside));
    // Of the four March occurrences, 11 and 18 March fall between the 10th and the 20th.
    EXPECT_EQ(inside.GetSetSize(), 2);
    // Ids are compared because instances deleted and created again could have the same times under
    // different ids.
    EXPECT_EQ(db.Ints("select id from EventInstances order by id"), ids);
    // The stored window follows the latest query even when that is narrower: it now reads 10 to 20
    // March, no longer 1 March to 1 April, although the wider set of instances is still in the
    // table.
    EXPECT_EQ(db.Select("select minInstance, maxInstance from CalendarMetaData"),
              (std::vector<std::vector<std::string>>{
                  {std::to_string(LocalMillis(2030, 3, 10)), std::to_string(LocalMillis(2030, 3, 20))}}));
}

// The range is closed at both ends for recurring events too: an occurrence
// beginning exactly at the range's end comes back, as a single event would.
TEST_F(QueryTest, RangeEndingAtAnOccurrenceReturnsIt)
{
    __int64 eventId = 0;
    ASSERT_TRUE(facade_.InsertCalendarEventData(
        EventRecord(1, LocalMillis(2030, 1, 7, 9), 0).Recurring("FREQ=DAILY", "PT1H").Text(), eventId));
    // A single event beginning at the same instant as the fifth daily occurrence, so both kinds
    // meet the same boundary.
    Insert(2, LocalMillis(2030, 1, 11, 9), LocalMillis(2030, 1, 11, 10));

    RowSet<std::any> rows;
    // The range starts at noon on the 10th, after that day's occurrence ended at 10:00. That
    // leaves the one on the 11th, which begins exactly at the range's end.
    ASSERT_TRUE(facade_.QueryInstancesFromStartToEnd(LocalMillis(2030, 1, 10, 12), LocalMillis(2030, 1, 11, 9), rows));
    // A multiset, so an occurrence returned twice would fail the comparison; a plain set would
    // hide it.
    std::multiset<std::pair<__int64, __int64>> got;
    for (const auto& row : rows.Rows()) {
        __int64 id = 0;
        __int64 begin = 0;
        row.GetValue<__int64>("event_id", id);
        row.GetValue<__int64>("begin", begin);
        got.insert({id, begin});
    }
    EXPECT_EQ(got, (std::multiset<std::pair<__int64, __int64>>{{1, LocalMillis(2030, 1, 11, 9)},
                                                                 {2, LocalMillis(2030, 1, 11, 9)}}));
}

TEST_F(QueryTest, KeywordIsOneLiteralWithLikeWildcards)
{
    Insert(1, start_ + kHour, start_ + 2 * kHour, "Bob's party");
    Insert(2, start_ + kHour, start_ + 2 * kHour, "100% done");
    Insert(3, start_ + kHour, start_ + 2 * kHour, "100 percent");
    Insert(4, start_ + kHour, start_ + 2 * kHour, "plain");
    Insert(5, start_ - kHour, start_ + kHour, "Bob's breakfast");  // under way at the start
    Insert(6, end_ + kHour, end_ + 2 * kHour, "Bob's later");      // outside the range
    struct Case {
        std::string keyword;
        std::set<__int64> ids;
    };
    // The keyword matches anywhere in the title. A quote is plain text, so "' or 1=1 --" finds
    // nothing, but a percent sign keeps its LIKE meaning: "100%" also finds "100 percent". Event 6
    // contains "Bob's" and is missing from the expected ids because the range still applies.
    const std::vector<Case> cases = {
        {"'", {1, 5}},
        {"Bob's", {1, 5}},
        {"' or 1=1 --", {}},
        {"100%", {2, 3}},
        {"%", {1, 2, 3, 4, 5}},
        {"", {1, 2, 3, 4, 5}},
        {"plain", {4}},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        RowSet<std::any> rows;
        // Finding nothing is no failure: the call returns true for the keywords without a match
        // too.
        EXPECT_TRUE(facade_.QueryInstancesByKeyWord(c.keyword, start_, end_, rows)) << c.keyword;
        EXPECT_EQ(EventIds(rows), c.ids) << c.keyword;
    }
    // The instance columns, the title and what the UI's filters read
    // ("visible" is NULL, so absent: these events have no calendar row).
    RowSet<std::any> rows;
    ASSERT_TRUE(facade_.QueryInstancesByKeyWord("plain", start_, end_, rows));
    Row<std::any> row;
    ASSERT_TRUE(rows.GetRow(0, row));
    std::set<std::string> names;
    // The map is keyed by column name, and the comparison is exact: an added column fails this
    // test just as a missing one does.
    for (const auto& [name, position] : row.GetColumnMap()) {
        names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"begin", "conflictTag", "end", "event_id", "id", "title"}));
}

TEST_F(QueryTest, RemindersAttendeesAndRowsByCondition)
{
    __int64 eventId = 0;
    ASSERT_TRUE(facade_.InsertCalendarEventData(
        EventRecord(1, start_, start_ + kHour).Reminders({{5, 1}, {10, 0}}).Attendees({"a", "b", "c"}).Text(),
        eventId));
    ASSERT_TRUE(facade_.InsertCalendarEventData(EventRecord(2, start_, start_ + kHour).Text(), eventId));
    RowSet<std::any> reminders;
    RowSet<std::any> attendees;
    EXPECT_TRUE(facade_.QueryRemindersByEventID(1, reminders));
    EXPECT_TRUE(facade_.QueryAttendeesByEventID(1, attendees));
    EXPECT_EQ(reminders.GetSetSize(), 2);
    EXPECT_EQ(attendees.GetSetSize(), 3);
    // One row set serves both queries for event 2, which has neither reminders nor attendees; both
    // must return true and leave it empty.
    RowSet<std::any> none;
    EXPECT_TRUE(facade_.QueryRemindersByEventID(2, none));
    EXPECT_TRUE(facade_.QueryAttendeesByEventID(2, none));
    EXPECT_EQ(none.GetSetSize(), 0);

    RowSet<std::any> events;
    EXPECT_TRUE(facade_.GetRowSetByCondition("Events", "", events));
    EXPECT_EQ(events.GetSetSize(), 2);
    // An unknown table is reported through the return value, which sets it apart from a table
    // without matching rows.
    EXPECT_FALSE(facade_.GetRowSetByCondition("NoSuchTable", "", events));
}

}  // namespace
