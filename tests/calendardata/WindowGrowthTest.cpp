// Growing the instance window writes only what changes: after growth in
// either direction the instance and alert rows are, row for row, those a
// full expansion of the grown window gives, and a start with the window
// the instances were written for expands nothing.
#include "CalendarTestSupport.h"

#include "calendardata/DataBaseProxy4Cal.h"
#include "logging/CapturingAppender.h"
#include "recurrence/InstancesHelper.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace Lumera;
using namespace Lumera::Test;

namespace {

constexpr __int64 kDay = 86400000;

struct Rule {
    const char* name;
    const char* rrule;
    const char* exdate;  // "" for none
    int calendarType;
};

const Rule kRules[] = {
    {"daily", "FREQ=DAILY", "", 0},
    {"daily count", "FREQ=DAILY;INTERVAL=2;COUNT=40", "", 0},
    {"daily until exdate", "FREQ=DAILY;UNTIL=20300320T000000Z", "20300110,20300305T010000Z", 0},
    {"weekly setpos", "FREQ=WEEKLY;BYDAY=MO,WE,FR;BYSETPOS=-1", "", 0},
    {"weekly count", "FREQ=WEEKLY;BYDAY=TU,TH;COUNT=15", "", 0},
    {"monthly day", "FREQ=MONTHLY;BYMONTHDAY=31", "", 0},
    {"monthly nth", "FREQ=MONTHLY;BYDAY=-1FR;UNTIL=20300601T000000Z", "", 0},
    {"lunar yearly", "FREQ=YEARLY", "", 1},
    {"at the bound", "FREQ=HOURLY;INTERVAL=3", "", 0},
};

struct Growth {
    const char* name;
    int fromMonth, toMonth;  // first window: [fromMonth 1, toMonth 1) of 2030
    int grownFrom, grownTo;  // the query that grows it
};

const Growth kGrowths[] = {
    {"upward", 2, 3, 2, 5},
    {"downward", 3, 4, 1, 4},
    {"both", 2, 3, 1, 6},
};

using InstanceRow = std::tuple<__int64, __int64, __int64>;

std::set<InstanceRow> Instances(DbReader& db)
{
    std::set<InstanceRow> rows;
    for (const auto& r : db.Select("select event_id, begin, end from EventInstances")) {
        rows.emplace(std::stoll(r[0]), std::stoll(r[1]), std::stoll(r[2]));
    }
    return rows;
}

std::multiset<std::vector<std::string>> Alerts(DbReader& db)
{
    const auto rows = db.Select("select event_id, begin, end, minutes, alarmTime, state from CalendarAlerts");
    return {rows.begin(), rows.end()};
}

Row<std::any> EventRow(__int64 id, __int64 dtstart, const Rule& rule)
{
    Row<std::any> row;
    row.Set("id", id);
    row.Set("dtstart", dtstart);
    row.Set("rrule", std::string(rule.rrule));
    row.Set("duration", std::string("PT1H"));
    if (rule.exdate[0] != '\0') {
        row.Set("exdate", std::string(rule.exdate));
    }
    row.Set("eventCalendarType", static_cast<__int64>(rule.calendarType));
    return row;
}

EventRecord Record(__int64 id, __int64 dtstart, const Rule& rule)
{
    EventRecord record(id, dtstart, 0, rule.name);
    record.Recurring(rule.rrule, "PT1H").Set("eventCalendarType", rule.calendarType).Reminders({{15, 1}, {60, 1}});
    if (rule.exdate[0] != '\0') {
        record.Set("exdate", rule.exdate);
    }
    return record;
}

class WindowGrowthTest : public ::testing::TestWithParam<Growth> {
protected:
    TestEnvironment env_{"America/New_York"};
    DataBaseProxy4Cal& facade_ = DataBaseProxy4Cal::GetInstance();
};

TEST_P(WindowGrowthTest, GrownWindowHoldsTheRowsOfAFullExpansion)
{
    const Growth& growth = GetParam();
    const __int64 windowEnd = LocalMillis(2030, growth.toMonth, 1);
    // Today near the end of the first window: today's window then reaches
    // beyond it before the growth.
    facade_.SetTodayTime(windowEnd - kDay);
    ASSERT_TRUE(facade_.UpdateOrInsertMeta(LocalMillis(2030, growth.fromMonth, 1), windowEnd, true));
    std::vector<Row<std::any>> events;
    __int64 id = 10;
    for (const Rule& rule : kRules) {
        // One event starting before every window, one inside the first.
        for (const __int64 dtstart : {LocalMillis(2029, 12, 31, 9, 30), LocalMillis(2030, growth.fromMonth, 3, 22)}) {
            __int64 eventId = 0;
            ASSERT_TRUE(facade_.InsertCalendarEventData(Record(id, dtstart, rule).Text(), eventId)) << rule.name;
            events.push_back(EventRow(id, dtstart, rule));
            ++id;
        }
    }
    __int64 single = 0;
    ASSERT_TRUE(facade_.InsertCalendarEventData(
        EventRecord(99, LocalMillis(2030, 1, 15, 8), LocalMillis(2030, 1, 15, 9)).Reminders({{5, 1}}).Text(), single));
    std::set<InstanceRow> before;
    std::vector<__int64> singleIds;
    {
        DbReader db(env_);
        before = Instances(db);
        singleIds = db.Ints("select id from EventInstances where event_id = 99");
    }

    facade_.UpdateOrInsertMeta(LocalMillis(2030, growth.grownFrom, 1), LocalMillis(2030, growth.grownTo, 1), true);

    // A full expansion of the grown window, with the same today.
    std::set<InstanceRow> expected;
    for (const Row<std::any>& event : events) {
        RowSet<std::any> rows;
        __int64 eventId = 0;
        event.GetValue<__int64>("id", eventId);
        InstancesHelper::GetInstance().UpdateInstances(event, rows, eventId);
        for (const auto& row : rows.Rows()) {
            __int64 begin = 0;
            __int64 end = 0;
            row.GetValue<__int64>("begin", begin);
            row.GetValue<__int64>("end", end);
            expected.emplace(eventId, begin, end);
        }
    }
    expected.emplace(99, LocalMillis(2030, 1, 15, 8), LocalMillis(2030, 1, 15, 9));
    // Alert rows: one per reminder of every instance ever written (a full
    // expansion leaves the alerts of instances it drops, as this does).
    std::multiset<std::vector<std::string>> expectedAlerts;
    std::set<InstanceRow> ever = before;
    ever.insert(expected.begin(), expected.end());
    for (const auto& [eventId, begin, end] : ever) {
        for (const __int64 minutes : eventId == 99 ? std::vector<__int64>{5} : std::vector<__int64>{15, 60}) {
            expectedAlerts.insert({std::to_string(eventId), std::to_string(begin), std::to_string(end),
                                   std::to_string(minutes), std::to_string(begin - minutes * 60000), "0"});
        }
    }

    DbReader db(env_);
    const std::set<InstanceRow> after = Instances(db);
    for (const auto& event : events) {
        __int64 eventId = 0;
        event.GetValue<__int64>("id", eventId);
        std::string rule;
        event.GetValue<std::string>("rrule", rule);
        std::vector<InstanceRow> got;
        std::vector<InstanceRow> want;
        std::copy_if(after.begin(), after.end(), std::back_inserter(got),
                     [&](const InstanceRow& r) { return std::get<0>(r) == eventId; });
        std::copy_if(expected.begin(), expected.end(), std::back_inserter(want),
                     [&](const InstanceRow& r) { return std::get<0>(r) == eventId; });
        EXPECT_EQ(got, want) << "event " << eventId << " " << rule;
    }
    EXPECT_EQ(after.size(), expected.size());
    EXPECT_EQ(db.Count("select count(*) from EventInstances"), static_cast<__int64>(expected.size()));
    EXPECT_EQ(Alerts(db), expectedAlerts);
    // Instances that stay keep their rows: the growth rewrote only the rest.
    EXPECT_EQ(db.Ints("select id from EventInstances where event_id = 99"), singleIds);
    const std::set<InstanceRow> kept = [&] {
        std::set<InstanceRow> both;
        for (const auto& r : before) {
            if (after.count(r) > 0) {
                both.insert(r);
            }
        }
        return both;
    }();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(db.Count("select count(*) from EventInstances where id <= " +
                       std::to_string(db.Count("select max(id) from EventInstances where event_id = 99"))),
              static_cast<__int64>(kept.size()));
}

INSTANTIATE_TEST_SUITE_P(Directions, WindowGrowthTest, ::testing::ValuesIn(kGrowths),
                         [](const auto& info) { return std::string(info.param.name); });

void InsertInstance(__int64 eventId, __int64 begin)
{
    Row<std::any> instance;
    instance.Set("event_id", eventId);
    instance.Set("begin", begin);
    instance.Set("end", begin + kHour);
    ASSERT_TRUE(SharedEngine()->Insert("EventInstances", instance));
}

// The state a former run left: a weekly event expanded for January 2030,
// with the window it was written for noted.
void WriteFormerRun(__int64 first, __int64 windowMin, __int64 windowMax, __int64 writtenMax)
{
    auto engine = SharedEngine();
    Row<std::any> event;
    event.Set("id", 4);
    event.Set("dtstart", first);
    event.Set("rrule", std::string("FREQ=WEEKLY"));
    event.Set("duration", std::string("P3600S"));
    event.Set("hasAlarm", 0);
    ASSERT_TRUE(engine->Insert("Events", event));
    for (__int64 begin = first; begin <= writtenMax; begin += 7 * kDay) {
        InsertInstance(4, begin);
    }
    Row<std::any> window;
    window.Set("id", 1);
    window.Set("minInstance", windowMin);
    window.Set("maxInstance", windowMax);
    ASSERT_TRUE(engine->InsertOrUpdate("CalendarMetaData", window));
    Row<std::any> written;
    written.Set("id", 1);
    written.Set("minInstance", windowMin);
    written.Set("maxInstance", writtenMax);
    ASSERT_TRUE(engine->InsertOrUpdate("InstanceWindow", written));
}

// The start reads no recurring event and every instance row keeps its id.
void ExpectStartExpandsNothing(TestEnvironment& env)
{
    std::vector<__int64> ids;
    {
        DbReader db(env);
        ids = db.Ints("select id from EventInstances order by id");
    }
    auto capture = Logging::CapturingAppender::Install();
    DataBaseProxy4Cal::GetInstance();
    EXPECT_FALSE(capture->Contains("[Calendar:DataBaseProxy4Cal] eventRs GetSetSize: "));
    DbReader db(env);
    EXPECT_EQ(db.Ints("select id from EventInstances order by id"), ids);
}

TEST(WindowStartTest, InstancesWrittenForTheStoredWindowAreNotExpandedAgain)
{
    TestEnvironment env("Asia/Shanghai");
    const __int64 first = LocalMillis(2030, 1, 7, 9);
    WriteFormerRun(first, LocalMillis(2030, 1, 1), LocalMillis(2030, 2, 1), LocalMillis(2030, 2, 1));
    ExpectStartExpandsNothing(env);
}

// Rows before the window that belong there (a single event's, a recurring
// event's first occurrence) are no reason to expand again.
TEST(WindowStartTest, RowsBeforeTheWindowThatBelongThereLeaveTheStartAlone)
{
    TestEnvironment env("Asia/Shanghai");
    const __int64 first = LocalMillis(2030, 1, 7, 9);
    WriteFormerRun(first, LocalMillis(2030, 1, 1), LocalMillis(2030, 2, 1), LocalMillis(2030, 2, 1));
    auto engine = SharedEngine();
    const __int64 single = LocalMillis(2029, 12, 20, 9);
    const __int64 earlyStart = LocalMillis(2029, 12, 3, 8);
    Row<std::any> event;
    event.Set("id", 5);
    event.Set("dtstart", single);
    event.Set("dtend", single + kHour);
    event.Set("hasAlarm", 0);
    ASSERT_TRUE(engine->Insert("Events", event));
    event.Set("id", 6);
    event.Set("dtstart", earlyStart);
    event.Set("rrule", std::string("FREQ=MONTHLY;COUNT=3"));
    event.Set("duration", std::string("PT1H"));
    ASSERT_TRUE(engine->Insert("Events", event));
    InsertInstance(5, single);
    InsertInstance(6, earlyStart);
    InsertInstance(6, LocalMillis(2030, 1, 3, 8));
    ExpectStartExpandsNothing(env);
}

// Alert rows a wider window left behind (their instances were cut at the
// start) are found again when the window grows back over them: the new
// instances get no second alert row.
TEST(WindowStartTest, GrowingBackOverLeftAlertsWritesNoSecondAlert)
{
    TestEnvironment env("Asia/Shanghai");
    const __int64 first = LocalMillis(2030, 1, 7, 9);
    WriteFormerRun(first, LocalMillis(2030, 1, 1), LocalMillis(2030, 2, 1), LocalMillis(2030, 2, 1));
    auto engine = SharedEngine();
    Row<std::any> alarm;
    alarm.Set("hasAlarm", 1);
    ASSERT_TRUE(engine->Update("Events", "id=4", alarm));
    Row<std::any> reminder;
    reminder.Set("event_id", 4);
    reminder.Set("minutes", 15);
    reminder.Set("method", 1);
    ASSERT_TRUE(engine->Insert("Reminders", reminder));
    // A February alert from the wider window; its instance is gone.
    const __int64 february = first + 28 * kDay;
    Row<std::any> left;
    left.Set("event_id", 4);
    left.Set("state", 2);
    left.Set("minutes", 15);
    left.Set("begin", february);
    left.Set("end", february + kHour);
    left.Set("alarmTime", february - 15 * 60000);
    left.Set("createReason", 0);
    ASSERT_TRUE(engine->Insert("CalendarAlerts", left));
    DataBaseProxy4Cal& facade = DataBaseProxy4Cal::GetInstance();
    RowSet<std::any> rows;
    ASSERT_TRUE(facade.QueryInstancesFromStartToEnd(LocalMillis(2030, 2, 1), LocalMillis(2030, 3, 1), rows));
    DbReader db(env);
    EXPECT_EQ(db.Count("select count(*) from EventInstances where begin = " + std::to_string(february)), 1);
    // The left row stays as it was (handled), and is the only one.
    EXPECT_EQ(db.Select("select state from CalendarAlerts where begin = " + std::to_string(february)),
              (std::vector<std::vector<std::string>>{{"2"}}));
    // The other new February instances have their alerts.
    EXPECT_EQ(db.Count("select count(*) from CalendarAlerts where begin > " + std::to_string(february)),
              db.Count("select count(*) from EventInstances where begin > " + std::to_string(february)));
}

TEST(WindowStartTest, InstancesOfAWiderWindowAreCutToTheStoredOne)
{
    TestEnvironment env("Asia/Shanghai");
    const __int64 first = LocalMillis(2030, 1, 7, 9);
    WriteFormerRun(first, LocalMillis(2030, 1, 1), LocalMillis(2030, 2, 1), LocalMillis(2030, 6, 1));
    DataBaseProxy4Cal::GetInstance();
    DbReader db(env);
    EXPECT_EQ(db.Ints("select begin from EventInstances order by begin"),
              (std::vector<__int64>{first, first + 7 * kDay, first + 14 * kDay, first + 21 * kDay}));
    // The first four rows are the former run's.
    EXPECT_EQ(db.Ints("select id from EventInstances order by id"), (std::vector<__int64>{1, 2, 3, 4}));
    EXPECT_EQ(db.Select("select minInstance, maxInstance from InstanceWindow"),
              (std::vector<std::vector<std::string>>{
                  {std::to_string(LocalMillis(2030, 1, 1)), std::to_string(LocalMillis(2030, 2, 1))}}));
}

}  // namespace
