// One tick of the alert service with 10,000 pending alerts in the table and
// 50 alerts on screen, beside the plain way in the same run: the same due
// query as one prepared SQLiteCpp statement on the same database file.
// Two ticks are measured: the usual one, whose next alarm time has not come
// (the database is not read), and one that raises a due alert (due query,
// the event's details, the "add" on the bus, the row marked fired, the next
// alarm time); the latter also beside its database work done plainly.
//
// Runs in a temporary application-data folder, time zone Asia/Shanghai,
// logging at ERROR, with the notification centre as a fake peer on the bus.
#include "alerts/AlertDbDelegate.h"
#include "alerts/AlertService.h"
#include "alerts/AlertsMgr.h"
#include "calendardata/CalendarDbConstants.h"
#include "common/CalendarServiceUtils.h"
#include "benchsupport/BenchEnvironment.h"
#include "logging/Logging.h"
#include "messaging/IPCHandler.h"
#include "messaging/MessageIds.h"
#include "storage/DataManagerFactory.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>
#include <quaylink/QuaylinkTestKit.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace Db = Lumera::CalendarDb;

constexpr int kPending = 10000;
constexpr int kShown = 50;
constexpr __int64 kMinute = 60000;
constexpr __int64 kHour = 3600000;
// The first pending alarm; pending alarms follow a minute apart.
constexpr __int64 kFirstAlarm = 1772413200000;  // 2026-03-02 09:00 at UTC+8

std::atomic<__int64> now{kFirstAlarm - 10 * kMinute};
std::string databasePath;

std::shared_ptr<Lumera::DataManagerBase> Engine()
{
    return Lumera::DataManagerFactory::GetInstance().Create(Db::kConfigFile);
}

void InsertEvent(__int64 id)
{
    Lumera::Row<std::any> row;
    row.Set(Db::kId, id);
    row.Set(Db::kTitle, "Event " + std::to_string(id));
    row.Set(Db::kEventLocation, std::string("Room 1"));
    row.Set(Db::kMeetingLink, std::string("https://meet.example.com/j/") + std::to_string(id));
    row.Set(Db::kConflictTag, 0);
    Engine()->Insert(Db::kEventsTable, row);
}

void InsertAlert(__int64 eventId, __int64 alarmTime, __int64 end)
{
    Lumera::Row<std::any> row;
    row.Set(Db::kEventId, eventId);
    row.Set(Db::kReceivedTime, 0);
    row.Set(Db::kNotifyTime, 0);
    row.Set(Db::kState, 0);
    row.Set(Db::kMinutes, 10);
    row.Set(Db::kBegin, alarmTime + 10 * kMinute);
    row.Set(Db::kEnd, end);
    row.Set(Db::kAlarmTime, alarmTime);
    row.Set(Db::kCreationTime, now.load());
    row.Set(Db::kCreateReason, 0);
    Engine()->Insert(Db::kAlertsTable, row);
}

// 10,000 pending alerts, one per event, a minute apart from kFirstAlarm;
// 50 further alerts raised and on screen, their events running all day.
void Fill()
{
    Engine()->Initialize();
    Engine()->BeginTransaction();
    for (int i = 1; i <= kPending + kShown; ++i) {
        InsertEvent(i);
    }
    for (int i = 1; i <= kPending; ++i) {
        InsertAlert(i, kFirstAlarm + (i - 1) * kMinute, kFirstAlarm + (i - 1) * kMinute + kHour);
    }
    for (int i = kPending + 1; i <= kPending + kShown; ++i) {
        InsertAlert(i, now.load() - kMinute, now.load() + 24 * kHour);
    }
    Engine()->EndTransaction();
    std::vector<Lumera::Alert> shown =
        Lumera::AlertDbDelegate::GetInstance().GetUnhandledAlerts(now.load() - kMinute, now.load() - kMinute);
    for (Lumera::Alert& alert : shown) {
        Lumera::AlertDbDelegate::GetInstance().GetAlertInfoFromEventTable(alert.eventId, alert);
        alert.InitValues();
    }
    Lumera::AlertsMgr::GetInstance().AddAlerts(shown);
}

void BM_TickNothingDue(benchmark::State& state)
{
    now = kFirstAlarm - 10 * kMinute;
    Lumera::AlertsMgr::GetInstance().RefreshNextAlertTime();
    Lumera::AlertService::GetInstance().QueryAndUpdateAlerts();
    for (auto _ : state) {
        Lumera::AlertService::GetInstance().QueryAndUpdateAlerts();
    }
    state.counters["shown"] = static_cast<double>(Lumera::AlertsMgr::GetInstance().ShownAlerts().size());
}

void BM_TickRaisingOneAlert(benchmark::State& state)
{
    now = kFirstAlarm;
    Lumera::AlertService::GetInstance().QueryAndUpdateAlerts();  // the clock moved: not a jump from here on
    SQLite::Database db(databasePath, SQLite::OPEN_READWRITE);
    for (auto _ : state) {
        state.PauseTiming();
        // The first pending alert back to pending and off the screen.
        Lumera::AlertsMgr::GetInstance().OnAlertRemovalFromGlintboard("1");
        db.exec("UPDATE CalendarAlerts SET state = 0 WHERE event_id = 1");
        Lumera::AlertsMgr::GetInstance().RefreshNextAlertTime();
        state.ResumeTiming();
        Lumera::AlertService::GetInstance().QueryAndUpdateAlerts();
    }
    state.counters["shown"] = static_cast<double>(Lumera::AlertsMgr::GetInstance().ShownAlerts().size());
}

void BM_PlainDueQuery(benchmark::State& state)
{
    SQLite::Database db(databasePath, SQLite::OPEN_READONLY);
    SQLite::Statement query(db,
                            "SELECT * FROM CalendarAlerts WHERE alarmTime >= ? AND alarmTime <= ? AND state = 0 "
                            "ORDER BY alarmTime ASC, id ASC");
    __int64 rows = 0;
    for (auto _ : state) {
        query.reset();
        query.bind(1, static_cast<int64_t>(kFirstAlarm));
        query.bind(2, static_cast<int64_t>(kFirstAlarm));
        while (query.executeStep()) {
            for (int c = 0; c < query.getColumnCount(); ++c) {
                benchmark::DoNotOptimize(query.getColumn(c).getInt64());
            }
            ++rows;
        }
    }
    state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

// The raising tick's database work done plainly: the due query, the
// event's row, the row marked fired and the next alarm time, as prepared
// statements.
void BM_PlainRaiseOneAlert(benchmark::State& state)
{
    SQLite::Database db(databasePath, SQLite::OPEN_READWRITE);
    SQLite::Statement due(db,
                          "SELECT * FROM CalendarAlerts WHERE alarmTime >= ? AND alarmTime <= ? AND state = 0 "
                          "ORDER BY alarmTime ASC, id ASC");
    SQLite::Statement event(db, "SELECT * FROM Events WHERE id = ?");
    SQLite::Statement mark(db, "UPDATE CalendarAlerts SET state = 1 WHERE id = ?");
    SQLite::Statement next(db,
                           "SELECT alarmTime FROM CalendarAlerts WHERE alarmTime >= ? AND state = 0 "
                           "ORDER BY alarmTime ASC LIMIT 1");
    for (auto _ : state) {
        state.PauseTiming();
        db.exec("UPDATE CalendarAlerts SET state = 0 WHERE event_id = 1");
        state.ResumeTiming();
        due.reset();
        due.bind(1, static_cast<int64_t>(kFirstAlarm));
        due.bind(2, static_cast<int64_t>(kFirstAlarm));
        std::vector<std::pair<int64_t, int64_t>> ids;
        while (due.executeStep()) {
            ids.emplace_back(due.getColumn("id").getInt64(), due.getColumn("event_id").getInt64());
        }
        for (const auto& [id, eventId] : ids) {
            event.reset();
            event.bind(1, eventId);
            while (event.executeStep()) {
                benchmark::DoNotOptimize(event.getColumn("title").getString());
            }
            mark.reset();
            mark.bind(1, id);
            mark.exec();
        }
        next.reset();
        next.bind(1, static_cast<int64_t>(kFirstAlarm));
        while (next.executeStep()) {
            benchmark::DoNotOptimize(next.getColumn(0).getInt64());
        }
    }
}

BENCHMARK(BM_PlainDueQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRaiseOneAlert)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickNothingDue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickRaisingOneAlert)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    const Lumera::Bench::BenchEnvironment env("alerts_bench");
    if (!env.Ok()) {
        return 1;
    }
    Lumera::CalendarServiceUtils::SetClock([] { return now.load(); });
    databasePath = (std::filesystem::path(env.Folder()) / "calender_1.db").string();
    {
        Quaylink::Test::FakePeer glintboard(Lumera::MessageIds::kModuleNotificationCentre);
        Fill();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        Lumera::AlertsMgr::GetInstance().CleanUpAlerts();
        Quaylink::Test::WaitIdle();
    }
    return 0;
}
