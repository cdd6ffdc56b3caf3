// A window widening whose re-expansion of one recurring event fails: the
// other recurring events still get their instances for the wider window.
#include "CalendarTestSupport.h"

#include <gtest/gtest.h>

using namespace Lumera;
using namespace Lumera::Test;

namespace {

TEST(WindowFailureTest, OneFailingEventDoesNotUndoTheOthersReExpansion)
{
    TestEnvironment env("Asia/Shanghai");
    const __int64 march = LocalMillis(2030, 3, 1);
    // Instances of event 2 from March on cannot be written.
    PatchSchema(env, {{"EventInstances.begin", "CHECK(event_id <> 2 OR begin < " + std::to_string(march) + ")"}});
    auto& facade = DataBaseProxy4Cal::GetInstance();
    facade.SetTodayTime(LocalMillis(2030, 1, 10));
    ASSERT_TRUE(facade.UpdateOrInsertMeta(LocalMillis(2030, 1, 1), LocalMillis(2030, 2, 1), true));
    __int64 id = 0;
    ASSERT_TRUE(facade.InsertCalendarEventData(
        EventRecord(1, LocalMillis(2030, 1, 7, 9), 0).Recurring("FREQ=WEEKLY", "P3600S").Reminders({{10, 1}}).Text(),
        id));
    ASSERT_TRUE(facade.InsertCalendarEventData(
        EventRecord(2, LocalMillis(2030, 1, 8, 9), 0).Recurring("FREQ=WEEKLY", "P3600S").Text(), id));

    RowSet<std::any> rows;
    ASSERT_TRUE(facade.QueryInstancesFromStartToEnd(LocalMillis(2030, 5, 1), LocalMillis(2030, 6, 1), rows));
    std::set<__int64> events;
    for (const auto& row : rows.Rows()) {
        __int64 eventId = 0;
        row.GetValue<__int64>("event_id", eventId);
        events.insert(eventId);
    }
    EXPECT_EQ(events, (std::set<__int64>{1}));
    DbReader db(env);
    // Event 1 reaches the new window's end with an alert per instance.
    EXPECT_GT(db.Count("select max(begin) from EventInstances where event_id = 1"), LocalMillis(2030, 5, 20));
    EXPECT_EQ(db.Count("select count(*) from EventInstances where event_id = 1"),
              db.Count("select count(*) from CalendarAlerts where event_id = 1"));
    // Event 2 keeps the instances it had.
    EXPECT_GT(db.Count("select count(*) from EventInstances where event_id = 2"), 0);
}

}  // namespace
