// The instance window: the start-up re-expansion, widening and today's
// window.
#include "CalendarTestSupport.h"

#include "calendardata/DataBaseProxy4Cal.h"
#include "common/CalendarServiceUtils.h"
#include "logging/CapturingAppender.h"

#include <gtest/gtest.h>

using namespace Lumera;
using namespace Lumera::Test;

namespace {

// Milliseconds in a day, the unit of the stored times.
constexpr __int64 kDay = 86400000;

// Expected starts in ascending order, to match queries sorted by begin: with 7 January and a count
// of 4 they are 7, 14, 21 and 28 January.
std::vector<__int64> Weekly(__int64 first, int count)
{
    std::vector<__int64> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(first + i * 7 * kDay);
    }
    return values;
}

TEST(WindowTest, StartUpWithoutStoredWindowExpandsNothing)
{
    TestEnvironment env("Asia/Shanghai");
    // Fetching the facade runs the start-up work, so the capture has to be in place before that
    // call.
    auto capture = Logging::CapturingAppender::Install();
    DataBaseProxy4Cal::GetInstance();
    EXPECT_TRUE(capture->Contains("[Calendar:DataBaseProxy4Cal] GetRow fail: "));
    // This message comes with the reading of recurring events, so its absence shows that no
    // expansion was begun.
    EXPECT_FALSE(capture->Contains("[Calendar:DataBaseProxy4Cal] eventRs GetSetSize: "));
    DbReader db(env);
    // The start does not store a default window in place of the missing one.
    EXPECT_EQ(db.Rows("CalendarMetaData"), 0);
}

TEST(WindowTest, StartUpWithStoredWindowExpandsRecurringEventsAgain)
{
    TestEnvironment env("Asia/Shanghai");
    // The state an earlier run left: a recurring event, its reminder, the
    // window of January 2030 and an instance beyond it.
    const __int64 first = LocalMillis(2030, 1, 7, 9);
    {
        // The rows go in through the engine, because fetching the facade to insert them would run
        // the start-up before they exist.
        auto engine = SharedEngine();
        Row<std::any> event;
        event.Set("id", 4);
        event.Set("dtstart", first);
        event.Set("rrule", "FREQ=WEEKLY");
        event.Set("duration", "P3600S");
        event.Set("hasAlarm", 1);
        event.Set("title", "Standup");
        ASSERT_TRUE(engine->Insert("Events", event));
        Row<std::any> single;
        single.Set("id", 5);
        single.Set("dtstart", first);
        single.Set("rrule", "");
        ASSERT_TRUE(engine->Insert("Events", single));
        Row<std::any> reminder;
        reminder.Set("event_id", 4);
        reminder.Set("minutes", 15);
        reminder.Set("method", 1);
        ASSERT_TRUE(engine->Insert("Reminders", reminder));
        Row<std::any> window;
        // Only the stored window is written here. No InstanceWindow row says which window the
        // instances were written for, so the start cannot take them as up to date.
        window.Set("id", 1);
        window.Set("minInstance", LocalMillis(2030, 1, 1));
        window.Set("maxInstance", LocalMillis(2030, 2, 1));
        ASSERT_TRUE(engine->InsertOrUpdate("CalendarMetaData", window));
        // 3 June is a Monday, 21 weeks after the first occurrence, so it fits the rule but lies
        // past the window and has to be removed. The insert order gives this row id 1 and the
        // single event's row id 2, which the last check relies on.
        for (const auto& [eventId, begin] : {std::pair<int, __int64>{4, LocalMillis(2030, 6, 3, 9)}, {5, first}}) {
            Row<std::any> stale;
            stale.Set("event_id", eventId);
            stale.Set("begin", begin);
            stale.Set("end", begin + kHour);
            ASSERT_TRUE(engine->Insert("EventInstances", stale));
        }
    }
    DataBaseProxy4Cal::GetInstance();
    DbReader db(env);
    // The rule has no end of its own; the window cuts it, as the fifth occurrence, 4 February, is
    // past 1 February.
    EXPECT_EQ(db.Ints("select begin from EventInstances where event_id = 4 order by begin"), Weekly(first, 4));
    // The start writes the missing alerts too, one for each instance of event 4. Event 5 has no
    // reminder and adds none.
    EXPECT_EQ(db.Ints("select begin from CalendarAlerts order by begin"), Weekly(first, 4));
    // Single events keep their instance as it is.
    EXPECT_EQ(db.Ints("select id from EventInstances where event_id = 5"), (std::vector<__int64>{2}));
}

class WindowWideningTest : public ::testing::Test {
protected:
    // The order matters. The window comes first, so that the endless weekly rule yields four
    // instances. The weekly event is inserted before the single one, so that its alerts get ids 1
    // to 4 and the single event's alert gets id 5; the tests use these ids.
    void SetUp() override
    {
        ASSERT_TRUE(facade_.UpdateOrInsertMeta(LocalMillis(2030, 1, 1), LocalMillis(2030, 2, 1), true));
        __int64 eventId = 0;
        ASSERT_TRUE(facade_.InsertCalendarEventData(EventRecord(4, first_, 0, "Standup")
                                                        .Recurring("FREQ=WEEKLY", "P3600S")
                                                        .Reminders({{15, 1}})
                                                        .Text(),
                                                    eventId));
        ASSERT_TRUE(facade_.InsertCalendarEventData(
            EventRecord(5, first_, first_ + kHour, "Once").Reminders({{5, 1}}).Text(), eventId));
    }

    // Declared before the facade and the start time, as both are initialised after it and depend
    // on the environment it sets up.
    TestEnvironment env_{"Asia/Shanghai"};
    DataBaseProxy4Cal& facade_ = DataBaseProxy4Cal::GetInstance();
    const __int64 first_ = LocalMillis(2030, 1, 7, 9);
};

TEST_F(WindowWideningTest, WideningKeepsEveryAlertAndItsState)
{
    {
        DbReader db(env_);
        ASSERT_EQ(db.Ints("select begin from EventInstances where event_id = 4 order by begin"), Weekly(first_, 4));
        ASSERT_EQ(db.Rows("CalendarAlerts"), 5);
    }
    // The alert subsystem has moved three alerts on.
    auto engine = SharedEngine();
    // Alerts 1 to 3 each get a different state, while alert 4 stays at 0, so a widening that
    // resets or mixes up states would be noticed.
    for (const auto& [id, state] : {std::pair<int, int>{1, 1}, {2, 2}, {3, 3}}) {
        Row<std::any> row;
        row.Set("state", state);
        ASSERT_TRUE(engine->Update("CalendarAlerts", "id=" + std::to_string(id), row));
    }
    EXPECT_TRUE(facade_.UpdateOrInsertMeta(LocalMillis(2030, 1, 1), LocalMillis(2030, 3, 1), true));

    DbReader db(env_);
    // The window now ends on 1 March, which adds 4, 11, 18 and 25 February: eight occurrences in
    // all.
    EXPECT_EQ(db.Ints("select begin from EventInstances where event_id = 4 order by begin"), Weekly(first_, 8));
    EXPECT_EQ(db.Ints("select begin from CalendarAlerts where event_id = 4 order by begin"), Weekly(first_, 8));
    EXPECT_EQ(db.Select("select id, state from CalendarAlerts where id <= 4 order by id"),
              (std::vector<std::vector<std::string>>{{"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "0"}}));
    // Ids above 5 are the alerts added by the widening; they have to start out pending.
    EXPECT_EQ(db.Count("select count(*) from CalendarAlerts where event_id = 4 and id > 5 and state != 0"), 0);
    // The single event is not expanded again.
    EXPECT_EQ(db.Rows("CalendarAlerts"), 9);
    // The one row with id 1 is overwritten; widening does not add a second window row.
    EXPECT_EQ(db.Select("select minInstance, maxInstance, id from CalendarMetaData"),
              (std::vector<std::vector<std::string>>{
                  {std::to_string(LocalMillis(2030, 1, 1)), std::to_string(LocalMillis(2030, 3, 1)), "1"}}));
}

TEST_F(WindowWideningTest, RangeInsideTheWindowIsStoredWithoutExpansion)
{
    std::vector<__int64> ids;
    {
        DbReader db(env_);
        // Ids are compared instead of times, since a deletion followed by the same inserts would
        // leave the times equal.
        ids = db.Ints("select id from EventInstances order by id");
    }
    auto capture = Logging::CapturingAppender::Install();
    // The narrower range becomes the stored window, yet the instances of 7 and 28 January outside
    // it are not removed.
    EXPECT_TRUE(facade_.UpdateOrInsertMeta(LocalMillis(2030, 1, 10), LocalMillis(2030, 1, 20), true));
    EXPECT_TRUE(capture->Contains("[Calendar:DataBaseProxy4Cal] return no need to update ins"));
    // Repeating the stored range writes nothing.
    capture->Clear();
    EXPECT_TRUE(facade_.UpdateOrInsertMeta(LocalMillis(2030, 1, 10), LocalMillis(2030, 1, 20), true));
    EXPECT_FALSE(capture->Contains("[Calendar:DataBaseProxy4Cal] insertSql :"));
    DbReader db(env_);
    EXPECT_EQ(db.Ints("select id from EventInstances order by id"), ids);
    EXPECT_EQ(db.Select("select minInstance, maxInstance from CalendarMetaData"),
              (std::vector<std::vector<std::string>>{
                  {std::to_string(LocalMillis(2030, 1, 10)), std::to_string(LocalMillis(2030, 1, 20))}}));
}

// Today's window keeps the occurrences within 3.5 days of today however
// small the instance window. Today follows the clock in a long-running
// process, unless a time is pinned.
std::vector<__int64> DailyAround(__int64 today)
{
    // The first value is the event's own start, ten days back, which is kept although it lies
    // outside today's window. The others are the whole days from -3 to +3; four days away is
    // already beyond 3.5.
    return {today - 10 * kDay, today - 3 * kDay, today - 2 * kDay, today - kDay, today,
            today + kDay,      today + 2 * kDay, today + 3 * kDay};
}

TEST(TodayWindowTest, TodayFollowsTheClockAndCanBePinned)
{
    TestEnvironment env("Asia/Shanghai");
    __int64 now = LocalMillis(2030, 6, 15, 12);
    // The lambda reads now by reference, so assigning to it later moves the clock without
    // installing a new one.
    CalendarServiceUtils::SetClock([&now] { return now; });
    DataBaseProxy4Cal& facade = DataBaseProxy4Cal::GetInstance();
    // Each event starts ten days before the given time and repeats without end. No instance window
    // is stored in this test, so today's window alone decides which later occurrences are kept.
    const auto insertDaily = [&facade](__int64 id, __int64 around) {
        __int64 eventId = 0;
        ASSERT_TRUE(facade.InsertCalendarEventData(
            EventRecord(id, around - 10 * kDay, 0).Recurring("FREQ=DAILY", "P3600S").Text(), eventId));
    };
    DbReader db(env);
    insertDaily(1, now);
    EXPECT_EQ(db.Ints("select begin from EventInstances where event_id = 1 order by begin"), DailyAround(now));

    // A month later in the same process.
    now = LocalMillis(2030, 7, 15, 12);
    insertDaily(2, now);
    // Had today been fixed when the facade was first fetched, the window would still lie around 15
    // June, before this event's start on 5 July.
    EXPECT_EQ(db.Ints("select begin from EventInstances where event_id = 2 order by begin"), DailyAround(now));

    auto capture = Logging::CapturingAppender::Install();
    const __int64 pinned = LocalMillis(2030, 9, 1, 12);
    facade.SetTodayTime(pinned);
    EXPECT_TRUE(capture->Contains("[Calendar:DataBaseProxy4Cal] time: " + std::to_string(pinned)));
    // The clock still says 15 July, while this event starts on 22 August, so the seven days around
    // 1 September can come only from the pinned time.
    insertDaily(3, pinned);
    EXPECT_EQ(db.Ints("select begin from EventInstances where event_id = 3 order by begin"), DailyAround(pinned));
    // The installed lambda refers to a local variable and must not outlive this test. A failed
    // ASSERT in insertDaily leaves only that lambda, so this line is still reached.
    CalendarServiceUtils::SetClock(nullptr);
}

}  // namespace
