// Event and reminder records: parsing, the reminder order, the attendee
// rows and the row tests.
#include "calendardata/AlertsEntity.h"
#include "calendardata/EventEntity.h"
#include "calendardata/ReminderEntity.h"
#include "common/CalendarServiceUtils.h"
#include "logging/CapturingAppender.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Lumera;

namespace {

// Exercises the parsers and row comparisons of ReminderEntity, EventEntity and AlertsEntity
// directly, without the facade. Most records start as nlohmann JSON, are dumped to text and parsed
// into a JsonNode by Parsed, and then become rows whose cells are read by name. The methods under
// test keep two answers apart: the return value says whether the work could be done, an out
// parameter carries the result. Where log lines are part of the expectation, the TestEnvironment
// is built before the capturing appender is installed.
JsonNode Parsed(const nlohmann::json& json)
{
    JsonNode node;
    EXPECT_TRUE(node.Parse(json.dump()));
    return node;
}

// Keeps row order, so a comparison checks sorting as well. A cell that is absent or not readable
// as an integer shows up as -1.
std::vector<__int64> Column(const RowSet<std::any>& rows, const std::string& name)
{
    std::vector<__int64> values;
    for (const auto& row : rows.Rows()) {
        __int64 value = -1;
        row.GetValue<__int64>(name, value);
        values.push_back(value);
    }
    return values;
}

TEST(RecordsTest, RemindersComeInAscendingMinutesWithTheEventId)
{
    // Six entries give five rows: the one whose minutes are "x" is skipped without failing the
    // list. The tags tell equal minutes apart, and the two tens come back as 3, 2, the reverse of
    // their input order.
    auto& entity = ReminderEntity::GetInstance();
    // A, B, C, D with 30, 10, 10, 70000: C, B, A, D.
    JsonNode record = Parsed({{"reminders", R"([{"minutes":30,"method":1,"tag":1},{"minutes":10,"method":1,"tag":2},
        {"minutes":10,"method":0,"tag":3},{"minutes":70000,"method":1,"tag":4},{"minutes":"x"},
        {"minutes":5,"method":1,"event_id":99,"id":7}])"}});
    RowSet<std::any> rows;
    ASSERT_TRUE(entity.ParseReminderData(record, 42, rows));
    EXPECT_EQ(Column(rows, "minutes"), (std::vector<__int64>{5, 10, 10, 30, 70000}));
    EXPECT_EQ(Column(rows, "tag"), (std::vector<__int64>{-1, 3, 2, 1, 4}));
    // The event id passed in wins over the record's own: the entry with event_id 99 is stored
    // under 42 like the others.
    EXPECT_EQ(Column(rows, "event_id"), (std::vector<__int64>(5, 42)));
    // The record's own id is no key of ours.
    EXPECT_EQ(Column(rows, "id"), (std::vector<__int64>(5, -1)));

    // The list has to be a string holding a JSON array. A real array, a string holding an object
    // and a missing key are refused; the text "[]" further down is a valid list with no reminders.
    for (const nlohmann::json& bad : {nlohmann::json{{"reminders", nlohmann::json::array()}},
                                      nlohmann::json{{"reminders", "{}"}}, nlohmann::json{{"other", 1}}}) {
        JsonNode node = Parsed(bad);
        RowSet<std::any> none;
        EXPECT_FALSE(entity.ParseReminderData(node, 1, none)) << bad.dump();
        EXPECT_EQ(none.GetSetSize(), 0);
    }
    JsonNode empty = Parsed({{"reminders", "[]"}});
    RowSet<std::any> none;
    EXPECT_TRUE(entity.ParseReminderData(empty, 1, none));
    EXPECT_EQ(none.GetSetSize(), 0);
}

TEST(RecordsTest, ReminderComparisonLooksAtMinutesAndMethod)
{
    auto& entity = ReminderEntity::GetInstance();
    JsonNode synced = Parsed({{"reminders", R"([{"minutes":10,"method":1},{"minutes":20,"method":1}])"}});
    JsonNode local = Parsed({{"reminders", R"([{"minutes":10,"method":0},{"minutes":20,"method":1}])"}});
    RowSet<std::any> a;
    RowSet<std::any> b;
    ASSERT_TRUE(entity.ParseReminderData(synced, 1, a));
    ASSERT_TRUE(entity.ParseReminderData(local, 1, b));
    // Starts as true so that the first comparison has to write false; the second then has to write
    // true over it.
    bool same = true;
    EXPECT_TRUE(entity.CommpareReminderRecord(a, 0, b, 0, same));
    EXPECT_FALSE(same);
    EXPECT_TRUE(entity.CommpareReminderRecord(a, 1, b, 1, same));
    EXPECT_TRUE(same);
    // Both sets have rows 0 and 1 only. A position outside them, above or below, makes the call
    // itself return false, which is different from reporting unequal rows.
    EXPECT_FALSE(entity.CommpareReminderRecord(a, 2, b, 0, same));
    EXPECT_FALSE(entity.CommpareReminderRecord(a, 0, b, -1, same));
}

TEST(RecordsTest, AttendeesFromTheAttendeeList)
{
    auto& entity = EventEntity::GetInstance();
    struct Case {
        nlohmann::json record;
        bool result;
        // Rows expected even when the result is false, since a failed parse can leave some behind.
        int rows;
    };
    // Rows are added member by member, and the first member that is not an object ends the parse.
    // With "a" good and "b" bad one row remains; with "a" bad there is none, so callers must go by
    // the result and not by the row count. An array in place of the object counts as no attendees,
    // while unreadable text, a number or a missing key is a failure.
    const std::vector<Case> cases = {
        {{{"attendeesList", R"({"bob":{"name":"bob","status":1},"al":{"name":"al"}})"}}, true, 2},
        {{{"attendeesList", ""}}, true, 0},
        {{{"attendeesList", "{}"}}, true, 0},
        {{{"attendeesList", "[1,2]"}}, true, 0},
        {{{"attendeesList", "{"}}, false, 0},
        {{{"attendeesList", 5}}, false, 0},
        {{{"other", 1}}, false, 0},
        {{{"attendeesList", R"({"a":5,"b":{"name":"b"}})"}}, false, 0},
        {{{"attendeesList", R"({"a":{"name":"a"},"b":5})"}}, false, 1},
    };
    for (const auto& c : cases) {
        JsonNode node = Parsed(c.record);
        RowSet<std::any> rows;
        EXPECT_EQ(entity.ParseAttendeesData(node, 9, rows), c.result) << c.record.dump();
        EXPECT_EQ(rows.GetSetSize(), c.rows) << c.record.dump();
    }
    JsonNode node = Parsed(cases[0].record);
    RowSet<std::any> rows;
    ASSERT_TRUE(entity.ParseAttendeesData(node, 9, rows));
    std::string name;
    // "bob" comes first in the text, yet "al" is row 0: the members are visited in key order.
    EXPECT_TRUE(rows.GetValue<std::string>("name", 0, name));
    EXPECT_EQ(name, "al");
    EXPECT_EQ(Column(rows, "event_id"), (std::vector<__int64>{9, 9}));
}

TEST(RecordsTest, RecordParsingAndRowTests)
{
    Lumera::Test::TestEnvironment env;
    auto capture = Logging::CapturingAppender::Install();
    auto& entity = EventEntity::GetInstance();
    JsonNode record;
    __int64 id = 0;
    EXPECT_FALSE(entity.ParseEventStrToJson("", record, id));
    EXPECT_TRUE(capture->Contains("[Calendar:EventEntity] str is empty."));
    // The id has to be a JSON number; the string "3" is refused, not converted.
    EXPECT_FALSE(entity.ParseEventStrToJson(R"({"id":"3"})", record, id));
    EXPECT_TRUE(capture->Contains("[Calendar:EventEntity] GetValue id fail."));
    ASSERT_TRUE(entity.ParseEventStrToJson(R"({"id":3,"hasAlarm":2,"rrule":"","title":null})", record, id));
    EXPECT_EQ(id, 3);

    Row<std::any> row;
    entity.ParseEventData2Map(record, row);
    bool flag = false;
    // hasAlarm is 2 here: values other than 1 can count as an alarm too.
    EXPECT_TRUE(entity.HasAlarm(row, flag));
    EXPECT_TRUE(flag);
    // Set to the opposite of the expected answer, so a call that left the flag untouched would be
    // noticed.
    flag = true;
    EXPECT_TRUE(entity.IsRecurrenceEvent(row, flag));
    EXPECT_FALSE(flag);
    Row<std::any> bare;
    // A string cell is not read as a number, so HasAlarm fails outright instead of answering no.
    // The row has no rrule either, which makes IsRecurrenceEvent fail the same way.
    bare.Set("hasAlarm", "1");
    flag = false;
    EXPECT_FALSE(entity.HasAlarm(bare, flag));
    EXPECT_FALSE(entity.IsRecurrenceEvent(bare, flag));

    // Change tests: stored row first, incoming second.
    Row<std::any> stored;
    stored.Set("dtstart", 100);
    stored.Set("title", "a");
    stored.Set("rrule", "FREQ=DAILY");
    // A separate copy, so the changes made to it below leave the stored row as it was.
    Row<std::any> incoming = stored;
    EXPECT_FALSE(entity.IsDtstartChanged(stored, incoming));
    EXPECT_FALSE(entity.IsExpansionChanged(stored, incoming));
    incoming.Set("dtstart", 200);
    incoming.Set("title", "b");
    // rrule is still equal on both sides, so the expansion change reported below comes from the
    // new start or calendar type.
    incoming.Set("eventCalendarType", 1);
    EXPECT_TRUE(entity.IsDtstartChanged(stored, incoming));
    EXPECT_TRUE(entity.IsTitleChanged(stored, incoming));
    EXPECT_TRUE(entity.IsExpansionChanged(stored, incoming));
    // Neither row has a dtend: the answer is "not changed" and the missing cell is logged.
    EXPECT_FALSE(entity.IsDtendChanged(stored, incoming));
    EXPECT_TRUE(capture->Contains("[Calendar:EventEntity] eventRow dtendfail."));
    // hasAlarm is missing on both sides here, which counts as unchanged. Once only the incoming
    // row has it, the same test reports a change.
    EXPECT_FALSE(entity.IsHasAlarmChanged(stored, incoming));
    incoming.Set("hasAlarm", 1);
    EXPECT_TRUE(entity.IsHasAlarmChanged(stored, incoming));
}

TEST(RecordsTest, AlertRowAsValuesIsTheBuildersRowAndLogsTheSameStatement)
{
    Lumera::Test::TestEnvironment env;
    auto capture = Logging::CapturingAppender::Install();
    // Both ways of building the row put the current time into creationTime, so the clock is held
    // still to make their values comparable.
    CalendarServiceUtils::SetClock([] { return static_cast<__int64>(1700000000000); });
    auto& alerts = AlertsEntity::GetInstance();
    for (const bool orReplace : {false, true}) {
        Row<std::any> reminder;
        reminder.Set("minutes", 15);
        reminder.Set("method", 1);
        InsertSqlBuilder builder;
        // The same reminder goes through the SQL builder and then through AlertValues; text, bound
        // statement and values must agree for the plain and the replacing insert.
        ASSERT_TRUE(alerts.InsertAlerts(reminder, 7, 3600000, 7200000, builder, orReplace));
        std::vector<__int64> values;
        ASSERT_TRUE(alerts.AlertValues(reminder, 7, 3600000, 7200000, orReplace, values));
        const BoundInsert& shape = AlertsEntity::AlertInsert(orReplace);
        EXPECT_EQ(shape.Text(values), builder.GetSql());
        EXPECT_EQ(shape.BoundSql(), builder.GetBoundSql());
        EXPECT_EQ(values, builder.GetValues());
        // One line from each of the two calls. The count stays at 2 in the second round because
        // the replacing statement has a different text.
        EXPECT_EQ(capture->Count("[Calendar:DataBaseProxy4Cal] UpdateAlerts sql :" + builder.GetSql()), 2);
    }
    // alarmTime is begin less the reminder's minutes in milliseconds: 3600000 - 15 * 60000 =
    // 2700000.
    EXPECT_TRUE(capture->Contains("[Calendar:DataBaseProxy4Cal] UpdateAlerts sql :insert into CalendarAlerts(event_id, "
                                  "receivedTime, notifyTime, state, minutes, begin, end, alarmTime, creationTime, "
                                  "createReason) values(7, 0, 0, 0, 15, 3600000, 7200000, 2700000, 1700000000000, 0)"));
    // Another method, or an alarm time beyond 64 bits, makes no row.
    Row<std::any> other;
    other.Set("minutes", 15);
    other.Set("method", 2);
    std::vector<__int64> values;
    EXPECT_FALSE(alerts.AlertValues(other, 7, 0, 0, false, values));
    // This overload takes the minutes directly. INT64_MAX / 1000 minutes times 60000 is about 60
    // times the largest 64-bit value, so the alarm time cannot be represented and the call returns
    // false.
    EXPECT_FALSE(alerts.AlertValues(7, INT64_MAX / 1000, INT64_MIN / 2, 0, false, values));
    // The clock is set through a static function and would outlive this test, so the fixed one is
    // taken out again.
    CalendarServiceUtils::SetClock(nullptr);
}

}  // namespace
