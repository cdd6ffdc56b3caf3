// Odd and malformed records through the facade: none crashes or hangs, and
// whatever an insert, update or delete reports, the database stays whole
// (no reminder, instance, alert or attendee row without its event; a refused
// write changes nothing).
#include "CalendarTestSupport.h"

#include "logging/CapturingAppender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

using namespace Lumera;
using namespace Lumera::Test;

namespace {

// Sends the calendar facade malformed and extreme records and inspects the database file through a
// separate read-only connection. The record tests share one pattern: take a Snapshot, make the
// call, require Orphans to be zero, and require the same Snapshot again if the call reported
// failure. For most records either answer is fine; what counts is that the tables agree. A further
// test mixes calls from four threads and checks after joining them, and the last one sets a byte
// bound and follows it through writes and queries.
constexpr __int64 kMax = std::numeric_limits<__int64>::max();
constexpr __int64 kMin = std::numeric_limits<__int64>::min();

// Every row of every table, as one text, to see that a refusal changed none.
std::string Snapshot(DbReader& db)
{
    // Ordering by rowid keeps the text the same as long as the rows are, and the table name keeps
    // equal cells of two tables apart. Only the five event tables take part; a change to the
    // metadata or the accounts doesn't show here.
    std::string all;
    for (const char* table : {"Events", "Reminders", "EventInstances", "CalendarAlerts", "Attendees"}) {
        for (const auto& row : db.Select(std::string("select * from ") + table + " order by rowid")) {
            all += table;
            for (const auto& cell : row) {
                all += "|" + cell;
            }
            all += "\n";
        }
    }
    return all;
}

__int64 Orphans(DbReader& db)
{
    // Adds up the child rows whose event_id matches no event. A count(*) yields a row even for an
    // empty table, so Count's -1 for "no row" can't slip into the sum.
    __int64 count = 0;
    for (const char* table : {"Reminders", "EventInstances", "CalendarAlerts", "Attendees"}) {
        count += db.Count(std::string("select count(*) from ") + table +
                          " where event_id not in (select id from Events)");
    }
    return count;
}

// One case of a table-driven test. The loops go on after a failed expectation, so name is streamed
// into the message to tell which record broke the rule.
struct BadRecord {
    const char* name;
    std::string text;
};

// The ids from 10 up are used once each, so a refusal there can't come from a duplicate key. The
// cases before them vary the id itself or send text that isn't an event object.
std::vector<BadRecord> InsertRecords()
{
    const __int64 begin = LocalMillis(2030, 3, 1, 10);
    const __int64 end = begin + kHour;
    // The extreme values aim at time arithmetic. kMax / 60000 + 1 is 153722867280913, the smallest
    // count of minutes that no longer fits 64 bits as milliseconds: times 60000 it is
    // 9223372036854780000, 4193 past kMax. Taking 10 minutes from kMin, or -10 from kMax, leaves
    // the range too. Reminders() and Attendees() store JSON text inside the JSON, so the "array"
    // and "object" cases pass a real nested value instead.
    return {
        {"empty", ""},
        {"no json", "{\"id\": 5, "},
        {"array", "[1,2]"},
        {"null", "null"},
        {"number", "42"},
        {"text", "\"id\""},
        {"id text", EventRecord(1, begin, end).Set("id", "5").Text()},
        {"id float", EventRecord(1, begin, end).Set("id", 5.5).Text()},
        {"id huge", EventRecord(1, begin, end).Set("id", 1e30).Text()},
        {"id unsigned huge", EventRecord(1, begin, end).Set("id", 18446744073709551615ULL).Text()},
        {"id max", EventRecord(kMax, begin, end).Text()},
        {"id negative", EventRecord(-5, begin, end).Text()},
        {"id missing", EventRecord(1, begin, end).Erase("id").Text()},
        {"id null", EventRecord(1, begin, end).Set("id", nullptr).Text()},
        {"dtstart missing", EventRecord(10, begin, end).Erase("dtstart").Text()},
        {"dtstart text", EventRecord(11, begin, end).Set("dtstart", "tomorrow").Text()},
        {"dtstart min", EventRecord(12, kMin, kMin + 1).Reminders({{10, 1}}).Text()},
        {"dtstart max", EventRecord(13, kMax, kMax).Reminders({{-10, 1}}).Text()},
        {"recurring dtstart max",
         EventRecord(14, kMax - 1000, 0).Recurring("FREQ=DAILY", "P3600S").Reminders({{-10, 1}}).Text()},
        {"reminder negative", EventRecord(20, begin, end).Reminders({{-30, 1}}).Text()},
        {"reminder huge", EventRecord(21, begin, end).Reminders({{kMax, 1}, {kMin, 1}}).Text()},
        {"reminder overflow", EventRecord(22, begin, end).Reminders({{kMax / 60000 + 1, 1}}).Text()},
        {"reminder odd members",
         EventRecord(23, begin, end)
             .Set("reminders", R"([{"minutes":5,"method":1,"id":1,"event_id":999,"begin":"x"},
                 {"minutes":[1]},{"method":1},7,"x",null,{"minutes":1e40,"method":1},
                 {"minutes":10,"method":1,"nosuchcolumn":3}])")
             .Set("hasAlarm", 1)
             .Text()},
        {"reminders object", EventRecord(24, begin, end).Set("reminders", "{\"minutes\":5}").Set("hasAlarm", 1).Text()},
        {"reminders no json", EventRecord(25, begin, end).Set("reminders", "[{").Set("hasAlarm", 1).Text()},
        {"reminders number", EventRecord(26, begin, end).Set("reminders", 5).Set("hasAlarm", 1).Text()},
        {"reminders array", EventRecord(27, begin, end)
                                .Set("reminders", nlohmann::json::array({{{"minutes", 5}, {"method", 1}}}))
                                .Set("hasAlarm", 1)
                                .Text()},
        {"hasAlarm text", EventRecord(28, begin, end).Reminders({{5, 1}}).Set("hasAlarm", "1").Text()},
        {"attendees array", EventRecord(30, begin, end).Set("attendeesList", "[1,2]").Text()},
        {"attendees scalars", EventRecord(31, begin, end).Set("attendeesList", "{\"a\":1,\"b\":\"x\"}").Text()},
        {"attendees nested", EventRecord(32, begin, end).Set("attendeesList", "{\"a\":{\"name\":[1],\"email\":{}}}").Text()},
        {"attendees no json", EventRecord(33, begin, end).Set("attendeesList", "{\"a\":").Text()},
        {"attendees object", EventRecord(34, begin, end).Set("attendeesList", nlohmann::json{{"a", {{"name", "a"}}}}).Text()},
        {"attendees number", EventRecord(35, begin, end).Set("attendeesList", 7).Text()},
        {"long title", EventRecord(40, begin, end, std::string(1 << 20, 'x')).Text()},
        {"unknown members", EventRecord(41, begin, end).Set("no such column", 1).Set("x'); drop table Events; --", "y").Text()},
        {"rrule garbage", EventRecord(42, begin, 0).Recurring("FREQ=SOMETIMES;;;=", "P").Text()},
        {"rrule huge count", EventRecord(43, begin, 0).Recurring("FREQ=SECONDLY;COUNT=2000000000", "P1S").Text()},
        {"rrule number", EventRecord(44, begin, 0).Set("rrule", 5).Text()},
        {"calendarType odd", EventRecord(45, begin, 0).Recurring("FREQ=YEARLY", "P3600S").Set("eventCalendarType", 99).Text()},
        {"duration garbage", EventRecord(46, begin, 0).Recurring("FREQ=DAILY;COUNT=3", "PXYZ").Text()},
    };
}

// The facade is fetched through a method rather than kept as a member, so GetInstance is first
// called in the test body, when env_ is already built.
class BadRecordTest : public ::testing::Test {
protected:
    TestEnvironment env_{"Asia/Shanghai"};
    DataBaseProxy4Cal& Facade() { return DataBaseProxy4Cal::GetInstance(); }
};

TEST_F(BadRecordTest, InsertsKeepTheDatabaseWhole)
{
    auto& facade = Facade();
    ASSERT_TRUE(facade.UpdateOrInsertMeta(LocalMillis(2030, 1, 1), LocalMillis(2031, 1, 1), true));
    // A read-only SQLite connection can't create the file, so it is opened after the facade has
    // written its window. Each query finishes its statement before returning, so no read stays
    // open and the next Snapshot sees the latest writes.
    DbReader db(env_);
    for (const auto& record : InsertRecords()) {
        const std::string before = Snapshot(db);
        __int64 id = 0;
        const bool stored = facade.InsertCalendarEventData(record.text, id);
        EXPECT_EQ(Orphans(db), 0) << record.name;
        if (!stored) {
            EXPECT_EQ(Snapshot(db), before) << record.name;
        } else {
            // Looks up the id the facade handed back, not the one in the record, because some
            // records carry no usable id.
            EXPECT_EQ(db.Count("select count(*) from Events where id = " + std::to_string(id)), 1) << record.name;
        }
    }
}

}  // namespace

namespace {

TEST_F(BadRecordTest, UpdatesAndDeletesKeepTheDatabaseWhole)
{
    auto& facade = Facade();
    ASSERT_TRUE(facade.UpdateOrInsertMeta(LocalMillis(2030, 1, 1), LocalMillis(2031, 1, 1), true));
    const __int64 begin = LocalMillis(2030, 3, 1, 10);
    const __int64 end = begin + kHour;
    __int64 id = 0;
    // Event 7 is a single meeting with two reminders and two attendees, event 8 a daily series of
    // five, so the updates have child rows they could damage.
    ASSERT_TRUE(facade.InsertCalendarEventData(
        EventRecord(7, begin, end).Reminders({{5, 1}, {10, 1}}).Attendees({"a", "b"}).Text(), id));
    ASSERT_TRUE(facade.InsertCalendarEventData(
        EventRecord(8, begin, 0).Recurring("FREQ=DAILY;COUNT=5", "P3600S").Reminders({{5, 1}}).Text(), id));
    DbReader db(env_);
    // The updates run in order on the same two events, so each starts from what the earlier ones
    // left. Id 99 names no event, yet brings a reminder and an attendee that would be orphans if
    // written. "to recurring" and "recurring single" switch an event between the single and the
    // repeating form.
    const std::vector<BadRecord> updates = {
        {"empty", ""},
        {"no json", "{"},
        {"array", "[]"},
        {"missing event", EventRecord(99, begin, end).Reminders({{5, 1}}).Attendees({"x"}).Text()},
        {"id text", EventRecord(7, begin, end).Set("id", "7").Text()},
        {"rrule missing", EventRecord(7, begin, end).Erase("rrule").Text()},
        {"dtstart missing", EventRecord(7, begin, end).Erase("dtstart").Text()},
        {"dtstart text", EventRecord(7, begin, end).Set("dtstart", "x").Text()},
        {"dtstart min", EventRecord(7, kMin, 0).Reminders({{5, 1}}).Text()},
        {"dtstart max", EventRecord(7, kMax, 0).Reminders({{-5, 1}}).Text()},
        {"reminders no json", EventRecord(7, begin, end).Set("reminders", "[").Text()},
        {"reminders odd", EventRecord(7, begin, end)
                              .Set("reminders", R"([{"minutes":5,"method":1,"id":1},{"minutes":"x"},3,
                                   {"minutes":9223372036854775807,"method":1}])")
                              .Set("hasAlarm", 1)
                              .Text()},
        {"attendees no json", EventRecord(7, begin, end).Set("attendeesList", "{").Text()},
        {"to recurring", EventRecord(7, begin, 0).Recurring("FREQ=WEEKLY;COUNT=3", "P3600S").Text()},
        {"recurring garbage", EventRecord(8, begin, 0).Recurring("FREQ=;;", "PX").Reminders({{1, 1}}).Text()},
        {"recurring single", EventRecord(8, begin, end).Reminders({{1, 1}}).Text()},
        {"long title", EventRecord(7, begin, end, std::string(1 << 20, 'y')).Text()},
        {"unknown members", EventRecord(7, begin, end).Set("x = 1; drop table Events; --", 1).Text()},
    };
    for (const auto& record : updates) {
        const std::string before = Snapshot(db);
        const bool stored = facade.UpdateCalendarEventData(record.text);
        EXPECT_EQ(Orphans(db), 0) << record.name;
        if (!stored) {
            EXPECT_EQ(Snapshot(db), before) << record.name;
        }
    }
    // None of these names an existing event in the accepted form, a text id inside an array, so
    // the tables must stay as they were. Read loosely, the number 7, the lone object or "7.5" cut
    // to 7 would delete event 7.
    const std::vector<BadRecord> deletes = {
        {"empty", ""},
        {"object", "{\"localId\":\"7\"}"},
        {"odd ids", R"([{"localId":"abc"},{"localId":"7.5"},{"localId":"99999999999999999999"},{"localId":7},
            {"localId":"-0"},{"localId":" 12"},{"localId":"12 "},{"localId":"1e3"},{},5,null])"},
        {"missing ids", R"([{"localId":"123456"},{"localId":"-9223372036854775808"}])"},
    };
    for (const auto& document : deletes) {
        const std::string before = Snapshot(db);
        // The result is ignored because it differs by document: skipped ids don't make the call
        // fail, but text that is no array does.
        facade.DeleteCalendarEventData(document.text);
        EXPECT_EQ(Orphans(db), 0) << document.name;
        EXPECT_EQ(Snapshot(db), before) << document.name;
    }
    EXPECT_TRUE(facade.DeleteCalendarEventData(std::vector<__int64>{}));
    EXPECT_TRUE(facade.DeleteCalendarEventData(std::vector<__int64>{kMax, kMin, 0}));
    // Still events 7 and 8: the update of 99 has not created a row.
    EXPECT_EQ(db.Rows("Events"), 2);
}

}  // namespace

namespace {

// Inserts, range queries that widen the window, updates, unlocked reads and
// holiday stores from several threads at once: every call finishes and the
// database stays whole.
TEST(ConcurrentFacadeTest, MixedCallsFromThreadsKeepTheDatabaseWhole)
{
    TestEnvironment env("Asia/Shanghai");
    auto& facade = DataBaseProxy4Cal::GetInstance();
    const __int64 base = LocalMillis(2030, 3, 2, 9);
    // Workers only count failures; the expectation on the total runs after the join.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < 30; ++i) {
            __int64 id = 0;
            EventRecord record(i + 1, base + i * kHour, 0);
            record.Recurring("FREQ=DAILY;COUNT=10", "P3600S").Reminders({{10, 1}});
            failures += facade.InsertCalendarEventData(record.Text(), id) ? 0 : 1;
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 30; ++i) {
            RowSet<std::any> rows;
            // The range grows by a day on both sides with each pass, from empty at i = 0 to 58
            // days at i = 29, while other threads write events. Shanghai has no daylight saving
            // time, so 86400000 ms is one local day.
            failures += facade.QueryInstancesFromStartToEnd(base - i * 86400000LL, base + i * 86400000LL, rows) ? 0 : 1;
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 30; ++i) {
            // Shares its ids with the inserting thread but moves the start by a minute and changes
            // count, duration and reminders, so it calls for different instances and alerts.
            EventRecord record(i + 1, base + i * kHour + kMinute, 0);
            record.Recurring("FREQ=DAILY;COUNT=5", "P1800S").Reminders({{5, 1}, {15, 1}});
            facade.UpdateCalendarEventData(record.Text());  // the event may not be there yet
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 30; ++i) {
            RowSet<std::any> rows;
            // Has to succeed even with no instance stored yet, as nothing orders this thread after
            // the inserting one.
            failures += facade.GetRowSetByCondition("EventInstances", "", rows) ? 0 : 1;
            // The text is pieced together around the counter: i = 3 gives version "v3". The year
            // stays the same, so the query below always has a row to find.
            failures += facade.InsertHolidayInfo(
                            R"({"year":2030,"version":"v)" + std::to_string(i) + R"(","workday":[1],"freeday":[]})")
                            ? 0
                            : 1;
            RowSet<std::any> holiday;
            failures += facade.QueryHolidayInfo(holiday, 2030) ? 0 : 1;
        }
    });
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    DbReader db(env);
    // All 30 inserts are stored, and an update that ran before its insert has added no event.
    EXPECT_EQ(db.Rows("Events"), 30);
    EXPECT_EQ(Orphans(db), 0);
    // Each instance has one alert per reminder minute, never two.
    EXPECT_EQ(db.Count("select count(*) from (select event_id, begin, minutes from CalendarAlerts "
                       "group by event_id, begin, minutes having count(*) > 1)"),
              0);
    // Both forms of an event carry a reminder, so an instance without an alert at its begin would
    // be the trace of a half-done write.
    EXPECT_EQ(db.Count("select count(*) from EventInstances i where not exists (select 1 from CalendarAlerts a "
                       "where a.event_id = i.event_id and a.begin = i.begin)"),
              0);
}

// A record larger than the bound is refused on insert and update; a text
// stored before the bound existed comes back cut to it, in every instance row.
TEST(LargeRecordTest, RecordsAreBoundedWhereTheyComeIn)
{
    TestEnvironment env("Asia/Shanghai");
    env.SetEnv("LUMERA_MAX_RECORD_BYTES", "4096");
    DataBaseProxy4Cal& facade = DataBaseProxy4Cal::GetInstance();
    const __int64 begin = LocalMillis(2030, 3, 1, 10);
    __int64 eventId = 0;
    auto cap = Logging::CapturingAppender::Install();

    // The title alone has 5000 bytes, so the record exceeds 4096 whatever the other members add.
    EXPECT_FALSE(facade.InsertCalendarEventData(EventRecord(1, begin, begin + kHour, std::string(5000, 'x')).Text(),
                                                eventId));
    EXPECT_TRUE(cap->Contains("[Calendar:EventEntity] record refused: "));
    EXPECT_FALSE(facade.InsertCalendarAccountData(AccountRecord(1, std::string(5000, 'a')), eventId));
    ASSERT_TRUE(facade.InsertCalendarEventData(EventRecord(2, begin, begin + kHour, "Short").Text(), eventId));
    EXPECT_FALSE(facade.UpdateCalendarEventData(EventRecord(2, begin, begin + kHour, std::string(5000, 'x')).Text()));
    {
        DbReader db(env);
        EXPECT_EQ(db.Rows("Events"), 1);
        EXPECT_EQ(db.Select("select title from Events"), (std::vector<std::vector<std::string>>{{"Short"}}));
    }

    // A daily event whose title was stored whole, as an older build did.
    Row<std::any> event;
    event.Set("id", 3);
    event.Set("title", std::string(100000, 'y'));
    event.Set("description", std::string(100000, 'z'));
    event.Set("dtstart", begin);
    event.Set("rrule", "FREQ=DAILY");
    event.Set("duration", "PT1H");
    // Goes straight to the engine because the facade refuses records of this size; the three
    // instances below are added the same way.
    ASSERT_TRUE(SharedEngine()->Insert("Events", event));
    for (int day = 0; day < 3; ++day) {
        Row<std::any> instance;
        instance.Set("event_id", 3);
        instance.Set("begin", begin + day * 86400000LL);
        instance.Set("end", begin + day * 86400000LL + kHour);
        ASSERT_TRUE(SharedEngine()->Insert("EventInstances", instance));
    }
    RowSet<std::any> rows;
    // The range ends exactly where the third instance starts, so the count of 3 below needs that
    // instance to be included.
    ASSERT_TRUE(facade.QueryInstancesFromStartToEnd(begin, begin + 2 * 86400000LL, rows));
    int longOnes = 0;
    for (const auto& row : rows.Rows()) {
        __int64 id = 0;
        std::string title;
        std::string description;
        row.GetValue<__int64>("event_id", id);
        ASSERT_TRUE(row.GetValue<std::string>("title", title));
        if (id == 3) {
            ++longOnes;
            EXPECT_EQ(title, std::string(4096, 'y'));
            ASSERT_TRUE(row.GetValue<std::string>("description", description));
            // Each text is cut on its own: title and description together come to 8192 bytes,
            // twice the bound.
            EXPECT_EQ(description.size(), 4096u);
        } else {
            EXPECT_EQ(title, "Short");
        }
    }
    EXPECT_EQ(longOnes, 3);
    RowSet<std::any> found;
    // Only the long title contains "yyy", so event 2 drops out and the three instances of event 3
    // remain.
    ASSERT_TRUE(facade.QueryInstancesByKeyWord("yyy", begin, begin + 2 * 86400000LL, found));
    ASSERT_EQ(found.GetSetSize(), 3);
    std::string title;
    ASSERT_TRUE(found.GetValue<std::string>("title", 0, title));
    EXPECT_EQ(title.size(), 4096u);
}

}  // namespace
