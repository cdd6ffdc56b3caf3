// One tick of the alert service with 10,000 pending alerts in the table and
// 50 alerts on screen, each beside its plain twin in the same run. The
// usual tick, whose next alarm time has not come (the database is not
// read), beside the same check done plainly over the 50 shown alerts; the
// tick that raises a due alert (due query, the event's details, the "add"
// notification built and posted to the notification centre, the row marked
// fired, the next alarm time) beside the same work as prepared SQLiteCpp
// statements, nlohmann JSON and a plain bus post; and the due query alone.
// The raising twins are checked to post the same notification text, the
// idle ones to keep the same 50 alerts and post nothing.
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

#include "time/TimeFormat.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <quaylink/QuaylinkClient.h>
#include <quaylink/QuaylinkTestKit.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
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
Quaylink::Test::FakePeer* glintboard = nullptr;
// The last "add" notification text each raising twin posted.
std::string serviceAdd;
std::string plainAdd;

std::string LastPostedText()
{
    const std::vector<Quaylink::Test::Message> received = glintboard->ReceivedOf(Lumera::MessageIds::kMsgToGlintboard);
    if (received.empty()) {
        return {};
    }
    // The text is posted with its NUL.
    const std::string& payload = received.back().payload;
    return payload.empty() ? payload : payload.substr(0, payload.size() - 1);
}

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
    Quaylink::Test::WaitIdle();
    const std::size_t posts = glintboard->Received().size();
    for (auto _ : state) {
        Lumera::AlertService::GetInstance().QueryAndUpdateAlerts();
    }
    Quaylink::Test::WaitIdle();
    const std::size_t shown = Lumera::AlertsMgr::GetInstance().ShownAlerts().size();
    if (shown != kShown || glintboard->Received().size() != posts) {
        state.SkipWithError("the idle tick changed the shown alerts");
    }
    state.counters["shown"] = static_cast<double>(shown);
}

// The idle tick done plainly: the clock read against the last tick, the
// shown alerts tested for their end and alarm times under their lock, and
// the next alarm time compared.
void BM_PlainTickNothingDue(benchmark::State& state)
{
    struct Shown {
        __int64 alarmTime;
        __int64 end;
    };
    std::mutex mutex;
    std::vector<Shown> shown;
    for (const Lumera::Alert& alert : Lumera::AlertsMgr::GetInstance().ShownAlerts()) {
        shown.push_back({alert.alarmTime, alert.end});
    }
    const std::atomic<__int64> nextAlarm{kFirstAlarm};
    __int64 lastTick = -1;
    long raised = 0;
    for (auto _ : state) {
        // The service's clock: the benchmark's fixed time.
        const __int64 time = now.load();
        benchmark::DoNotOptimize(time - lastTick > 2000);
        lastTick = time;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto it = shown.begin(); it != shown.end();) {
                it = time > it->end || it->alarmTime >= time ? shown.erase(it) : it + 1;
            }
        }
        const __int64 next = nextAlarm.load();
        raised += next >= 0 && time - next >= 0 && time - next < 3000 ? 1 : 0;
    }
    if (shown.size() != static_cast<std::size_t>(kShown) || raised != 0) {
        state.SkipWithError("the plain check changed the shown alerts");
    }
    state.counters["shown"] = static_cast<double>(shown.size());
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
    Quaylink::Test::WaitIdle();
    serviceAdd = LastPostedText();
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
    // The message's fixed texts (header, button titles) as the service
    // posted them; each notification is built from the rows.
    const nlohmann::json model = nlohmann::json::parse(serviceAdd.empty() ? "{}" : serviceAdd, nullptr, false);
    if (!model.is_object() || !model.contains("notifications") || model["notifications"].empty()) {
        state.SkipWithError("run BM_TickRaisingOneAlert first: no notification to compare with");
        return;
    }
    nlohmann::json header = model;
    header.erase("notifications");
    const nlohmann::json& buttons = model["notifications"][0]["actions"];
    const std::string joinTitle = buttons.size() > 1 ? buttons[0]["title"].get<std::string>() : std::string();
    const std::string delayTitle = buttons.back()["title"].get<std::string>();
    Quaylink::Test::FakePeer sender(Lumera::MessageIds::kModuleService + 0x100);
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
        struct Due {
            int64_t id, eventId, alarmTime, begin, end;
        };
        std::vector<Due> dueRows;
        while (due.executeStep()) {
            dueRows.push_back({due.getColumn("id").getInt64(), due.getColumn("event_id").getInt64(),
                               due.getColumn("alarmTime").getInt64(), due.getColumn("begin").getInt64(),
                               due.getColumn("end").getInt64()});
        }
        nlohmann::json message = header;
        nlohmann::json& notifications = message["notifications"] = nlohmann::json::array();
        for (const Due& row : dueRows) {
            event.reset();
            event.bind(1, row.eventId);
            std::string title;
            std::string link;
            int64_t importance = 0;
            while (event.executeStep()) {
                title = event.getColumn("title").getString();
                link = event.getColumn("meeting_link").getString();
                importance = event.getColumn("conflictTag").getInt64();
            }
            nlohmann::json actions = nlohmann::json::array();
            if (!link.empty()) {
                actions.push_back({{"title", joinTitle}, {"intent", 0}});
            }
            actions.push_back({{"title", delayTitle}, {"intent", link.empty() ? 0 : 1}});
            notifications.push_back({{"sbnKey", std::to_string(row.id)},
                                     {"messageId", std::to_string(row.eventId)},
                                     {"when", row.alarmTime},
                                     {"contentTitle", title},
                                     {"contentText", Lumera::FormatHourMinute(row.begin, ':') + " - " +
                                                         Lumera::FormatHourMinute(row.end, ':')},
                                     {"conflictTag", true},
                                     {"importance", importance},
                                     {"actions", std::move(actions)}});
        }
        std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        text.push_back('\0');
        sender.Post(Lumera::MessageIds::kModuleNotificationCentre, Lumera::MessageIds::kMsgToGlintboard, text);
        for (const Due& row : dueRows) {
            mark.reset();
            mark.bind(1, row.id);
            mark.exec();
        }
        next.reset();
        next.bind(1, static_cast<int64_t>(kFirstAlarm));
        while (next.executeStep()) {
            benchmark::DoNotOptimize(next.getColumn(0).getInt64());
        }
    }
    Quaylink::Test::WaitIdle();
    plainAdd = LastPostedText();
    if (plainAdd != serviceAdd) {
        state.SkipWithError("the plain notification differs from the service's");
    }
}

// In this order: the idle ticks before any alert is raised, the plain raise
// after the service's, whose notification it is compared with.
BENCHMARK(BM_PlainDueQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickNothingDue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTickNothingDue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickRaisingOneAlert)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRaiseOneAlert)->Unit(benchmark::kMicrosecond);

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
        Quaylink::Test::FakePeer centre(Lumera::MessageIds::kModuleNotificationCentre);
        glintboard = &centre;
        Fill();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        Lumera::AlertsMgr::GetInstance().CleanUpAlerts();
        Quaylink::Test::WaitIdle();
    }
    return 0;
}
