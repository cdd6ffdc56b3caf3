// Inserting accounts and events: every row an insert writes, and what a
// failed insert leaves behind (nothing).
#include "CalendarTestSupport.h"

#include "common/CalendarServiceUtils.h"
#include "logging/CapturingAppender.h"

#include <gtest/gtest.h>


using namespace Lumera;
using namespace Lumera::Test;

namespace {

// Inserts accounts and events through the facade and compares the written tables with values
// worked out by hand. An event insert reaches up to five tables: the event, its reminders, its
// instances, their alerts and its attendees. The tests cover single, recurring and lunar events
// first, then refused records, and finally writes that a patched schema makes fail at a chosen
// step. The rule behind the failure tests is all or nothing: after a false result none of the five
// tables may hold a row of that record. In the schema tests the patch comes before the facade is
// first used.
class InsertTest : public ::testing::Test {
protected:
    TestEnvironment env_{"Asia/Shanghai"};
    DataBaseProxy4Cal& Facade() { return DataBaseProxy4Cal::GetInstance(); }
};

TEST_F(InsertTest, SingleEventWritesEventRemindersInstanceAlertsAndAttendees)
{
    const __int64 begin = LocalMillis(2030, 3, 1, 10);
    const __int64 end = begin + kHour;
    const std::string record = EventRecord(101, begin, end, "Review")
                                   .Reminders({{15, 1}, {5, 1}, {30, 0}})
                                   .Attendees({"bob", "alice"})
                                   .Text();
    __int64 eventId = 0;
    // Lies a month before the event and is frozen during the insert, so that the creation time of
    // the alerts can be compared exactly.
    const __int64 now = LocalMillis(2030, 2, 1, 8);
    CalendarServiceUtils::SetClock([now] { return now; });
    ASSERT_TRUE(Facade().InsertCalendarEventData(record, eventId));
    CalendarServiceUtils::SetClock(nullptr);
    EXPECT_EQ(eventId, 101);

    DbReader db(env_);
    // hasAlarm is 1 although the test never sets it directly; giving the record reminders is
    // enough.
    EXPECT_EQ(db.Select("select id, calendarId, title, dtstart, dtend, hasAlarm from Events"),
              (std::vector<std::vector<std::string>>{
                  {"101", "1", "Review", std::to_string(begin), std::to_string(end), "1"}}));
    // Reminders in ascending minutes, each with the event's id.
    EXPECT_EQ(db.Select("select event_id, minutes, method from Reminders order by id"),
              (std::vector<std::vector<std::string>>{{"101", "5", "1"}, {"101", "15", "1"}, {"101", "30", "0"}}));
    // An event that does not repeat still gets one instance row, with the event's own begin and
    // end.
    EXPECT_EQ(db.Select("select event_id, begin, end from EventInstances"),
              (std::vector<std::vector<std::string>>{{"101", std::to_string(begin), std::to_string(end)}}));
    // One pending alert per reminder of method 1.
    EXPECT_EQ(db.Select("select event_id, receivedTime, notifyTime, state, minutes, begin, end, alarmTime, "
                        "createReason from CalendarAlerts order by minutes"),
              (std::vector<std::vector<std::string>>{
                  {"101", "0", "0", "0", "5", std::to_string(begin), std::to_string(end),
                   std::to_string(begin - 5 * kMinute), "0"},
                  {"101", "0", "0", "0", "15", std::to_string(begin), std::to_string(end),
                   std::to_string(begin - 15 * kMinute), "0"}}));
    // One time for each of the two alerts. The reminder with method 0 is stored but produces no
    // alert.
    EXPECT_EQ(db.Ints("select creationTime from CalendarAlerts"), (std::vector<__int64>{now, now}));
    EXPECT_EQ(db.Select("select event_id, name, email, status, relationShip, type, attendeeIdentity, "
                        "attendeeIdNamespace from Attendees order by name"),
              (std::vector<std::vector<std::string>>{
                  {"101", "alice", "alice@example.com", "1", "2", "1", "id-alice", "ns"},
                  {"101", "bob", "bob@example.com", "1", "2", "1", "id-bob", "ns"}}));
}

TEST_F(InsertTest, RecurringEventWritesEveryInstanceWithItsAlerts)
{
    // The range spans the whole of 2030 and so takes in all four weekly occurrences, from 4 to 25
    // March.
    ASSERT_TRUE(Facade().UpdateOrInsertMeta(LocalMillis(2030, 1, 1), LocalMillis(2031, 1, 1), true));
    const __int64 first = LocalMillis(2030, 3, 4, 9);
    const std::string record = EventRecord(7, first, 0, "Weekly")
                                   .Recurring("FREQ=WEEKLY;COUNT=4", "P3600S")
                                   .Reminders({{10, 1}, {60, 1}})
                                   .Attendees({"carol"})
                                   .Text();
    __int64 eventId = 0;
    ASSERT_TRUE(Facade().InsertCalendarEventData(record, eventId));

    DbReader db(env_);
    std::vector<__int64> expected;
    for (int week = 0; week < 4; ++week) {
        // Whole weeks of 86400000 ms days are exact here because Shanghai has no daylight saving;
        // elsewhere the local hour could shift.
        expected.push_back(first + week * 7 * 86400000LL);
    }
    EXPECT_EQ(db.Ints("select begin from EventInstances where event_id = 7 order by begin"), expected);
    // The record has no end of its own (0), so each instance ends one duration after it begins:
    // P3600S is 3600000 ms.
    EXPECT_EQ(db.Count("select count(*) from EventInstances where end - begin != 3600000"), 0);
    // N instances x K alerting reminders.
    EXPECT_EQ(db.Rows("CalendarAlerts"), 8);
    // Counts rows that break the rule. The total was checked first, so a zero cannot come from an
    // empty table. The reminders fire at 08:50 and 08:00 for a 09:00 start.
    EXPECT_EQ(db.Count("select count(*) from CalendarAlerts where alarmTime != begin - minutes * 60000"), 0);
    EXPECT_EQ(db.Ints("select distinct begin from CalendarAlerts order by begin"), expected);
    // Attendees belong to the event and not to its instances, so four occurrences still give one
    // row.
    EXPECT_EQ(db.Rows("Attendees"), 1);
}

TEST_F(InsertTest, LunarYearlyEventFollowsTheLunarDate)
{
    // Three years, because the third yearly occurrence falls in February 2032.
    ASSERT_TRUE(Facade().UpdateOrInsertMeta(LocalMillis(2030, 1, 1), LocalMillis(2033, 1, 1), true));
    // Lunar new year's day: 3 Feb 2030, 23 Jan 2031, 11 Feb 2032.
    const std::string record = EventRecord(8, LocalMillis(2030, 2, 3, 8), 0, "Spring festival")
                                   .Recurring("FREQ=YEARLY;COUNT=3", "P1D")
                                   .Set("eventCalendarType", 1)
                                   .Set("allDay", 1)
                                   .Reminders({{1440, 1}})
                                   .Attendees({"dan"})
                                   .Text();
    __int64 eventId = 0;
    ASSERT_TRUE(Facade().InsertCalendarEventData(record, eventId));

    DbReader db(env_);
    // The dates jump by weeks between years, which a rule counted on the solar calendar would not
    // do. 08:00 in Shanghai is 00:00 UTC.
    const std::vector<__int64> expected = {LocalMillis(2030, 2, 3, 8), LocalMillis(2031, 1, 23, 8),
                                           LocalMillis(2032, 2, 11, 8)};
    EXPECT_EQ(db.Ints("select begin from EventInstances order by begin"), expected);
    // A reminder of 1440 minutes is one day, or 86400000 ms, before each lunar date.
    EXPECT_EQ(db.Ints("select alarmTime from CalendarAlerts order by alarmTime"),
              (std::vector<__int64>{expected[0] - 86400000LL, expected[1] - 86400000LL, expected[2] - 86400000LL}));
}

TEST_F(InsertTest, EventWithoutAttendeesOrReadableRemindersIsStored)
{
    // hasAlarm without a reminders member, and an empty attendee list.
    const __int64 begin = LocalMillis(2030, 4, 1, 9);
    // Reused by the three inserts, whose ids are passed in the records; only success is checked
    // here.
    __int64 eventId = 0;
    EXPECT_TRUE(
        Facade().InsertCalendarEventData(EventRecord(1, begin, begin + kHour).Set("hasAlarm", 1).Text(), eventId));
    // Reminders that are all unreadable objects, attendee list an empty object.
    EXPECT_TRUE(Facade().InsertCalendarEventData(EventRecord(2, begin, begin + kHour)
                                                     .Set("hasAlarm", 1)
                                                     .Set("reminders", R"([{"minutes":"ten"}])")
                                                     .Set("attendeesList", "{}")
                                                     .Text(),
                                                 eventId));
    // Reminders of an event without the alarm flag are not written.
    EXPECT_TRUE(Facade().InsertCalendarEventData(
        EventRecord(3, begin, begin + kHour).Reminders({{5, 1}}).Set("hasAlarm", 0).Text(), eventId));
    DbReader db(env_);
    EXPECT_EQ(db.Rows("Events"), 3);
    EXPECT_EQ(db.Rows("EventInstances"), 3);
    // Stays empty for three different reasons: no reminder list, a list whose only entry has an
    // unreadable minute value, and a valid list whose event has the alarm switched off.
    EXPECT_EQ(db.Rows("Reminders"), 0);
    EXPECT_EQ(db.Rows("CalendarAlerts"), 0);
    EXPECT_EQ(db.Rows("Attendees"), 0);
}

TEST_F(InsertTest, ReminderIdDoesNotBecomeTheKey)
{
    const __int64 begin = LocalMillis(2030, 4, 1, 9);
    // Both events carry this same reminder with id 1. If that id became the primary key, the
    // second insert would collide with the first and fail.
    const std::string reminders = R"([{"id":1,"minutes":5,"method":1}])";
    __int64 eventId = 0;
    ASSERT_TRUE(Facade().InsertCalendarEventData(
        EventRecord(1, begin, begin + kHour).Set("hasAlarm", 1).Set("reminders", reminders).Text(), eventId));
    ASSERT_TRUE(Facade().InsertCalendarEventData(
        EventRecord(2, begin, begin + kHour).Set("hasAlarm", 1).Set("reminders", reminders).Text(), eventId));
    DbReader db(env_);
    // Each reminder points to its own event, in the order of insertion.
    EXPECT_EQ(db.Ints("select event_id from Reminders order by id"), (std::vector<__int64>{1, 2}));
    EXPECT_EQ(db.Rows("CalendarAlerts"), 2);
}

TEST_F(InsertTest, AccountInsertReportsTheWrite)
{
    __int64 accountId = 0;
    EXPECT_TRUE(Facade().InsertCalendarAccountData(AccountRecord(3, "home"), accountId));
    EXPECT_EQ(accountId, 3);
    // The same id again is refused and does not overwrite, as the final select shows: the name is
    // still "home".
    EXPECT_FALSE(Facade().InsertCalendarAccountData(AccountRecord(3, "again"), accountId));
    // An account must bring its own id; none is made up for it.
    EXPECT_FALSE(Facade().InsertCalendarAccountData(R"({"account_name":"no id"})", accountId));
    DbReader db(env_);
    EXPECT_EQ(db.Select("select id, account_name, calendar_color, visible from CalendarsAccounts"),
              (std::vector<std::vector<std::string>>{{"3", "home", "255", "1"}}));
}

// Each refused record: its text, the log that names the failure, and that
// nothing of it is stored.
struct RefusedCase {
    const char* name;
    // The whole document as the facade receives it, which in the first two cases is not valid JSON
    // at all.
    std::string record;
    const char* log;
};

TEST_F(InsertTest, RefusedRecordsLeaveNothing)
{
    const __int64 begin = LocalMillis(2030, 5, 1, 9);
    // Reminders and attendees travel as JSON text inside a string member. That is why a real array
    // under "reminders" is refused although its content would be fine, while an unfinished "[{"
    // fails on parsing. For attendees a single bad entry, the 5 under "b", refuses the whole
    // record.
    const std::vector<RefusedCase> cases = {
        {"empty", "", "[Calendar:EventEntity] str is empty."},
        {"not json", "{\"id\":", "[Calendar:EventEntity] Parse fail."},
        {"no id", EventRecord(1, begin, begin).Erase("id").Text(), "[Calendar:EventEntity] GetValue id fail."},
        {"text id", EventRecord(1, begin, begin).Set("id", "1").Text(), "[Calendar:EventEntity] GetValue id fail."},
        {"reminders not json",
         EventRecord(1, begin, begin).Set("hasAlarm", 1).Set("reminders", "[{").Text(),
         "[Calendar:DataBaseProxy4Cal] fail: reminder"},
        {"reminders an array itself",
         EventRecord(1, begin, begin).Set("hasAlarm", 1).Set("reminders", nlohmann::json::array()).Text(),
         "[Calendar:DataBaseProxy4Cal] fail: reminder"},
        {"attendees not json", EventRecord(1, begin, begin).Set("attendeesList", "{\"a\":").Text(),
         "[Calendar:DataBaseProxy4Cal] ParseAttendeesData fail"},
        {"attendee not an object",
         EventRecord(1, begin, begin).Set("attendeesList", R"({"a":{"name":"a"},"b":5})").Text(),
         "[Calendar:DataBaseProxy4Cal] ParseAttendeesData fail"},
    };
    auto capture = Logging::CapturingAppender::Install();
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.name);
        // Drops the lines of the case before, so that a log text shared by two cases cannot pass
        // for the wrong one.
        capture->Clear();
        __int64 eventId = 0;
        EXPECT_FALSE(Facade().InsertCalendarEventData(refused.record, eventId));
        EXPECT_TRUE(capture->Contains(refused.log));
    }
    // Read once after all cases: a row left behind by any of them would still be there.
    DbReader db(env_);
    for (const char* table : {"Events", "Reminders", "EventInstances", "CalendarAlerts", "Attendees"}) {
        EXPECT_EQ(db.Rows(table), 0) << table;
    }
}

TEST_F(InsertTest, DuplicateEventIsRefusedAndTheStoredOneStays)
{
    const __int64 begin = LocalMillis(2030, 5, 1, 9);
    __int64 eventId = 0;
    ASSERT_TRUE(Facade().InsertCalendarEventData(
        EventRecord(5, begin, begin + kHour).Reminders({{5, 1}}).Attendees({"a"}).Text(), eventId));
    auto capture = Logging::CapturingAppender::Install();
    // Repeats id 5 but changes the time, the reminder and the attendee, so any row that leaked
    // from the refused record could be told from the stored ones.
    EXPECT_FALSE(Facade().InsertCalendarEventData(
        EventRecord(5, begin + kHour, begin + 2 * kHour).Reminders({{9, 1}}).Attendees({"b"}).Text(), eventId));
    // The refusal comes from the write of the event row itself and not from parsing.
    EXPECT_TRUE(capture->Contains("[Calendar:DataBaseProxy4Cal] fail: event"));
    DbReader db(env_);
    EXPECT_EQ(db.Ints("select minutes from Reminders"), (std::vector<__int64>{5}));
    EXPECT_EQ(db.Ints("select begin from EventInstances"), (std::vector<__int64>{begin}));
    EXPECT_EQ(db.Rows("CalendarAlerts"), 1);
    EXPECT_EQ(db.Select("select name from Attendees"), (std::vector<std::vector<std::string>>{{"a"}}));
}

// A write that fails half way (made to fail by a constraint of the schema)
// rolls the whole insert back.
struct FailingWrite {
    // Table and column joined by a dot; the schema patch and the test name are both made from it.
    const char* column;
    // SQL constraint that the test record breaks at the chosen column.
    const char* check;
    // The step name that the facade logs after "fail: ".
    const char* step;
};

// GoogleTest finds this by argument type and uses it to show the parameter in messages; otherwise
// it would print the raw bytes of the struct.
void PrintTo(const FailingWrite& write, std::ostream* os)
{
    *os << write.column << " " << write.check;
}

class FailingWriteTest : public ::testing::TestWithParam<FailingWrite> {
protected:
    TestEnvironment env_{"Asia/Shanghai"};
};

TEST_P(FailingWriteTest, FailedStepLeavesNothingBehind)
{
    // Has to come before the first GetInstance of the test, so that the facade works on the schema
    // with the added constraint.
    PatchSchema(env_, {{GetParam().column, GetParam().check}});
    DataBaseProxy4Cal& facade = DataBaseProxy4Cal::GetInstance();
    ASSERT_TRUE(facade.UpdateOrInsertMeta(LocalMillis(2030, 1, 1), LocalMillis(2031, 1, 1), true));
    // Pairs values that pass with values that fail: minutes 10 and 77, attendees "ok" and "bad". A
    // step can therefore have written good rows before it fails, and those must go too.
    const std::string record = EventRecord(9, LocalMillis(2030, 6, 3, 9), 0)
                                   .Recurring("FREQ=DAILY;COUNT=3", "P3600S")
                                   .Reminders({{10, 1}, {77, 1}})
                                   .Attendees({"ok", "bad"})
                                   .Text();
    auto capture = Logging::CapturingAppender::Install();
    __int64 eventId = 0;
    EXPECT_FALSE(facade.InsertCalendarEventData(record, eventId));
    // The id is already handed out when the write fails. Callers must go by the return value and
    // not by a filled id.
    EXPECT_EQ(eventId, 9);
    EXPECT_TRUE(capture->Contains(std::string("[Calendar:DataBaseProxy4Cal] fail: ") + GetParam().step));
    DbReader db(env_);
    // Also looks at tables written by steps that had succeeded; a failure at the attendees must
    // take back the event, the reminders, the instances and the alerts.
    for (const char* table : {"Events", "Reminders", "EventInstances", "CalendarAlerts", "Attendees"}) {
        EXPECT_EQ(db.Rows(table), 0) << table;
    }
}

// One case for each table. Instances and alerts are written in the same step, so both report
// "insAndAlerts". The title case relies on EventRecord using "Meeting" when no title is given, as
// in this test.
INSTANTIATE_TEST_SUITE_P(
    Steps, FailingWriteTest,
    ::testing::Values(FailingWrite{"Reminders.minutes", "CHECK(minutes != 77)", "reminder"},
                      FailingWrite{"Events.title", "CHECK(title != 'Meeting')", "event"},
                      FailingWrite{"EventInstances.begin", "CHECK(begin < 0)", "insAndAlerts"},
                      FailingWrite{"CalendarAlerts.minutes", "CHECK(minutes != 77)", "insAndAlerts"},
                      FailingWrite{"Attendees.email", "CHECK(email != 'bad@example.com')", "attendees"}),
    [](const ::testing::TestParamInfo<FailingWrite>& info) {
        // GoogleTest accepts only letters, digits and underscores in test names, so
        // "Reminders.minutes" becomes "Reminders_minutes". The names must also differ, so each
        // case needs its own column.
        std::string name = info.param.column;
        for (char& c : name) {
            if (c == '.') {
                c = '_';
            }
        }
        return name;
    });

}  // namespace
