// The facade object: its lock and the lock's logs, threads, subscriptions
// and the schema's tables and indexes.
#include "CalendarTestSupport.h"

#include "logging/CapturingAppender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace Lumera;
using namespace Lumera::Test;

namespace {

// Drives the shared facade through GetInstance and judges it from outside: by lines captured from
// the log, by rows read through DbReader, and by the query plans of its SQL. A TestEnvironment is
// created before the facade is first reached in each test, and a capture is installed before the
// calls whose lines matter. The schema test feeds the facade's own logged statements back into the
// plan check, so it depends on the wording of those log lines. IndexOf gives the position of the
// first matching line, or -1, which lets the lock test compare order and not just presence.
int IndexOf(const std::vector<std::string>& lines, const std::string& text, int from = 0)
{
    for (int i = from; i < static_cast<int>(lines.size()); ++i) {
        if (lines[static_cast<std::size_t>(i)].find(text) != std::string::npos) {
            return i;
        }
    }
    return -1;
}

TEST(FacadeTest, LockedOperationLogsAroundTheLock)
{
    TestEnvironment env("Asia/Shanghai");
    DataBaseProxy4Cal& facade = DataBaseProxy4Cal::GetInstance();
    auto capture = Logging::CapturingAppender::Install();
    __int64 accountId = 0;
    ASSERT_TRUE(facade.InsertCalendarAccountData(AccountRecord(1), accountId));
    const auto lines = capture->Lines();
    const int before =
        IndexOf(lines, "[Calendar] before lock_guard (Lumera::DataBaseProxy4Cal::InsertCalendarAccountData)");
    const int after =
        IndexOf(lines, "[Calendar] Afert lock_guard (Lumera::DataBaseProxy4Cal::InsertCalendarAccountData)");
    // Must come before the order check: a missing line gives -1, and an "after" line at position 0
    // would still count as later than that.
    ASSERT_GE(before, 0);
    ASSERT_GT(after, before);
    // The write happens inside the lock.
    EXPECT_GT(IndexOf(lines, "[Calendar:DataManager] enter Insert, table: CalendarsAccounts", after), after);
    // Unlocked operations do not log the lock.
    capture->Clear();
    std::vector<__int64> ids;
    EXPECT_TRUE(facade.GetTableIDs("CalendarsAccounts", ids));
    // The text stops before the function name, so a lock line from any operation would match.
    EXPECT_FALSE(capture->Contains("[Calendar] before lock_guard "));
}

TEST(FacadeTest, ThreadsShareOneFacadeAndTheirInsertsAllLand)
{
    TestEnvironment env("Asia/Shanghai");
    // Each thread writes only its own slot, and the slots are compared after both joins.
    std::atomic<DataBaseProxy4Cal*> seen[2] = {nullptr, nullptr};
    std::atomic<int> failures{0};
    const __int64 begin = LocalMillis(2030, 3, 2, 9);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // t is captured by value because the loop goes on changing it while the thread starts; the
        // rest is shared by reference and outlives the joins.
        threads.emplace_back([&, t] {
            seen[t] = &DataBaseProxy4Cal::GetInstance();
            for (int i = 0; i < 25; ++i) {
                __int64 eventId = 0;
                // Gives ids 1 to 25 in the first thread and 101 to 125 in the second. A shared id
                // would be refused as a duplicate and counted as a failure.
                const __int64 id = t * 100 + i + 1;
                if (!DataBaseProxy4Cal::GetInstance().InsertCalendarEventData(
                        EventRecord(id, begin + i * kHour, begin + i * kHour + kHour)
                            .Reminders({{10, 1}})
                            .Attendees({"a"})
                            .Text(),
                        eventId)) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(seen[0].load(), seen[1].load());
    EXPECT_EQ(failures.load(), 0);
    DbReader db(env);
    for (const char* table : {"Events", "Reminders", "EventInstances", "CalendarAlerts", "Attendees"}) {
        // 2 threads x 25 events = 50, and each event has one reminder, one attendee and one
        // occurrence, so the same number holds for all five tables.
        EXPECT_EQ(db.Rows(table), 50) << table;
    }
}

TEST(FacadeTest, SubscribersHearOfWritesToTheirTable)
{
    TestEnvironment env("Asia/Shanghai");
    DataBaseProxy4Cal& facade = DataBaseProxy4Cal::GetInstance();
    std::vector<int> kinds;
    EXPECT_TRUE(facade.RegisterTableChange("Events", [&](std::any, NOTIFY_TYPE type) { kinds.push_back(type); }));
    EXPECT_FALSE(facade.RegisterTableChange("NoSuchTable", [](std::any, NOTIFY_TYPE) {}));
    auto capture = Logging::CapturingAppender::Install();
    __int64 eventId = 0;
    const __int64 begin = LocalMillis(2030, 3, 2, 9);
    ASSERT_TRUE(facade.InsertCalendarEventData(EventRecord(1, begin, begin).Text(), eventId));
    // Comparing the whole list also proves that one insert notifies the subscriber once, not once
    // per callback or column.
    EXPECT_EQ(kinds, (std::vector<int>{NOTIFY_INSERT}));
    // The facade's own callbacks only log.
    EXPECT_TRUE(capture->Contains("[Calendar:DataBaseProxy4Cal] no need to handle,type:0"));
    // Differs from the line before only by the space in front of the comma. Neither text contains
    // the other, so two separate log calls are proved.
    EXPECT_TRUE(capture->Contains("[Calendar:DataBaseProxy4Cal] no need to handle ,type:0"));
}

// The statements of the facade and of the alert subsystem are served by
// the schema's keys and indexes.
TEST(SchemaTest, IndexesServeTheRangeEventIdAndAlertQueries)
{
    TestEnvironment env("Asia/Shanghai");
    DataBaseProxy4Cal::GetInstance();
    DbReader db(env);
    for (const char* table : {"CalendarsAccounts", "ExtendedProperties", "Events", "Reminders", "EventInstances",
                              "CalendarAlerts", "CalendarMetaData", "HolidayInfoData", "Attendees"}) {
        EXPECT_EQ(db.Count(std::string("select count(*) from sqlite_master where type = 'table' and name = '") +
                           table + "'"),
                  1)
            << table;
    }
    // The facade's own range and keyword statements, taken from its log.
    auto capture = Logging::CapturingAppender::Install();
    RowSet<std::any> rows;
    // The rows are not looked at; both queries run only so that their statements reach the log.
    ASSERT_TRUE(DataBaseProxy4Cal::GetInstance().QueryInstancesFromStartToEnd(100, 200, rows));
    ASSERT_TRUE(DataBaseProxy4Cal::GetInstance().QueryInstancesByKeyWord("x", 100, 200, rows));
    // Returns the SQL that one function logged, or an empty string if no line has both the prefix
    // and the function name. The closing "(function)" is searched from the right because the SQL
    // can hold parentheses of its own.
    const auto statement = [&capture](const std::string& prefix, const std::string& function) {
        for (const auto& line : capture->Lines()) {
            const auto at = line.find(prefix);
            const auto suffix = line.rfind("(" + function + ")");
            if (at != std::string::npos && suffix != std::string::npos) {
                // With a 4-character prefix found at 10 and the suffix at 30, this takes 16
                // characters from position 14, up to but not including the suffix.
                return line.substr(at + prefix.size(), suffix - at - prefix.size());
            }
        }
        return std::string();
    };
    for (const auto& sql :
         {statement("[Calendar:DataBaseProxy4Cal] sqlBuilder: ", "Lumera::DataBaseProxy4Cal::QueryInstancesFromStartToEnd"),
          statement("QueryInstancesByKeyWord, UTF8ToUnicode sql = ", "Lumera::DataBaseProxy4Cal::QueryInstancesByKeyWord")}) {
        // Stops here if a log text has changed, before an empty statement is given to the planner.
        ASSERT_FALSE(sql.empty());
        const std::string plan = db.Plan(sql);
        // "COVERING" means SQLite answers from the index without reading the instance rows, and
        // both bounds in the brackets mean the scan starts and ends inside the range.
        EXPECT_NE(plan.find("EventInstances USING COVERING INDEX idx_instances_range (begin>? AND begin<?)"),
                  std::string::npos)
            << sql << " -> " << plan;
        EXPECT_NE(plan.find("Events USING INTEGER PRIMARY KEY"), std::string::npos) << plan;
    }
    EXPECT_NE(db.Plan(statement("[Calendar:DataBaseProxy4Cal] sqlBuilder: ",
                                "Lumera::DataBaseProxy4Cal::QueryInstancesFromStartToEnd"))
                  .find("CalendarsAccounts USING INTEGER PRIMARY KEY"),
              std::string::npos);

    const std::vector<std::pair<std::string, std::string>> byIndex = {
        {"select * from EventInstances where event_id = 5", "idx_instances_event"},
        {"delete from EventInstances where event_id = 5", "idx_instances_event"},
        {"select * from Reminders where event_id=5 order by minutes", "idx_reminders_event"},
        {"select * from Attendees where event_id = 5", "idx_attendees_event"},
        {"delete from CalendarAlerts where (event_id = 5) and (state = 0)", "idx_alerts_event"},
        {"select minutes from CalendarAlerts where (event_id = 5) and (begin = 7) and createReason = 0",
         "idx_alerts_event"},
        {"select * from CalendarAlerts where state = 0 and alarmTime <= 5 order by alarmTime", "idx_alerts_due"},
        {"select min(alarmTime) from CalendarAlerts where state = 0 and alarmTime > 5", "idx_alerts_due"},
        {"select * from Events where id = 5", "INTEGER PRIMARY KEY"},
    };
    for (const auto& [sql, index] : byIndex) {
        const std::string plan = db.Plan(sql);
        EXPECT_NE(plan.find(index), std::string::npos) << sql << " -> " << plan;
        // SQLite reports a temporary B-tree when it has to sort by itself. Its absence shows that
        // the index already delivers the rows in the order asked for.
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << sql << " -> " << plan;
    }
}

}  // namespace
