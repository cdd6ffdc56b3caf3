// The service at 1k, 10k and 100k stored events (a fifth of them weekly,
// every one with a reminder; two years of events around today; and 20
// daily events begun with the stored window, as a year of use leaves
// them): the start (load and the window's start-up work), the range query
// of the month after today, the query of the month after the stored window
// (which grows it), the detail query of the week after the window (which
// grows it too), one sync batch of 1,000 downloaded events, and the alert
// tick, idle and raising one alert. The stored window is the year around
// today, as a user who looked at that year leaves it.
//
// The facade is one object per process, so each measurement runs in a
// child process of its own on a fresh copy of the calendar; each
// calendar is written once per run (through the facade, in a child) and
// kept in the run's temporary folder. Times are wall time of the measured
// call alone, from the child.
#include "alerts/AlertService.h"
#include "alerts/AlertsMgr.h"
#include "calendardata/DataBaseProxy4Cal.h"
#include "benchsupport/BenchEnvironment.h"
#include "cloudsync/CalendarDbCommon.h"
#include "common/CalendarServiceUtils.h"
#include "messaging/MessageIds.h"
#include "nimbrel/SyncSession.h"
#include "storage/RowSet.h"
#include "uiquery/CalendarUIHelper.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <quaylink/QuaylinkTestKit.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr __int64 kHour = 3600000;
constexpr __int64 kDay = 24 * kHour;

Lumera::Bench::BenchEnvironment* g_env = nullptr;
// The stored events of the calendar being measured.
int g_events = 0;
const __int64 g_now = Lumera::CalendarServiceUtils::GetCurrentTimeMillis();

// $LUMERA_SCALE_CALENDARS names a folder that keeps the written calendars
// from run to run, for profiling one measurement (their times then lie
// minutes behind the run's own).
std::string CachedCalendar(int events)
{
    const char* kept = std::getenv("LUMERA_SCALE_CALENDARS");
    return (kept != nullptr ? std::string(kept) : g_env->Folder()) + "/calendar_" + std::to_string(events) + ".db";
}

std::string LiveCalendar()
{
    return g_env->Folder() + "/calender_1.db";
}

constexpr int kDailyEvents = 20;
constexpr int kSyncRecords = 1000;
constexpr const char* kEventType = "calendar_event";
const __int64 g_windowStart = g_now - 183 * kDay;
const __int64 g_windowEnd = g_now + 182 * kDay;

// One event record as the sync delivers it: an hour long, a reminder 15
// minutes ahead; a recurring one with its rule and a duration.
nlohmann::json EventRecord(int id, __int64 start, const std::string& rrule)
{
    return {{"id", id},
            {"calendarId", 1},
            {"title", "Event " + std::to_string(id)},
            {"dtstart", start},
            {"dtend", start + kHour},
            {"rrule", rrule},
            {"duration", rrule.empty() ? "" : "PT1H"},
            {"eventCalendarType", 0},
            {"allDay", 0},
            {"hasAlarm", 1},
            {"conflictTag", 0},
            {"reminders", nlohmann::json::array({{{"minutes", 15}, {"method", 1}}}).dump()}};
}

void WriteCalendar(int events)
{
    Lumera::DataBaseProxy4Cal& facade = Lumera::DataBaseProxy4Cal::GetInstance();
    facade.UpdateOrInsertMeta(g_windowStart, g_windowEnd, true);
    std::mt19937 random(11);
    for (int i = 0; i < events + kDailyEvents; ++i) {
        nlohmann::json record;
        if (i < events) {
            const __int64 start = g_now - 365 * kDay + static_cast<__int64>(random() % (730 * 24)) * kHour;
            record = EventRecord(i + 1, start, i % 5 == 0 ? "FREQ=WEEKLY;COUNT=30" : "");
        } else {
            // Daily since the stored window began, without an end.
            record = EventRecord(i + 1, g_windowStart + (8 + i - events) * kHour / 2, "FREQ=DAILY");
        }
        __int64 eventId = 0;
        if (!facade.InsertCalendarEventData(record.dump(), eventId)) {
            std::_Exit(2);
        }
    }
    // The stored window row as the user left it.
    facade.UpdateOrInsertMeta(g_windowStart, g_windowEnd, true);
}

// Runs work in a child process on a fresh copy of the calendar; the child
// answers the seconds its measured part took (negative: failed).
template <typename Work>
double InChild(int events, Work work)
{
    std::error_code ec;
    std::filesystem::copy_file(CachedCalendar(events), LiveCalendar(),
                               std::filesystem::copy_options::overwrite_existing, ec);
    // The copy on disk first: otherwise the child's first commit waits for
    // the whole file to be written back.
    const int file = ec ? -1 : open(LiveCalendar().c_str(), O_RDONLY);
    if (file < 0 || fsync(file) != 0) {
        ec = std::make_error_code(std::errc::io_error);
    }
    if (file >= 0) {
        close(file);
    }
    int channel[2];
    if (ec || pipe(channel) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const double seconds = work();
        [[maybe_unused]] const ssize_t written = write(channel[1], &seconds, sizeof seconds);
        std::_Exit(0);
    }
    close(channel[1]);
    double seconds = -1;
    if (read(channel[0], &seconds, sizeof seconds) != static_cast<ssize_t>(sizeof seconds)) {
        seconds = -1;
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return seconds;
}

template <typename F>
double Seconds(F f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void EnsureCalendar(int events)
{
    if (std::filesystem::exists(CachedCalendar(events))) {
        return;
    }
    std::filesystem::remove(LiveCalendar());
    const pid_t child = fork();
    if (child == 0) {
        WriteCalendar(events);
        std::_Exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::abort();
    }
    std::filesystem::copy_file(LiveCalendar(), CachedCalendar(events));
}

void Measure(benchmark::State& state, double (*run)())
{
    const int events = static_cast<int>(state.range(0));
    g_events = events;
    EnsureCalendar(events);
    for (auto _ : state) {
        const double seconds = InChild(events, run);
        if (seconds < 0) {
            state.SkipWithError("the child failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

// A month's instances; none means the calendar did not load.
bool MonthHasRows(__int64 from, Lumera::RowSet<std::any>* out = nullptr)
{
    Lumera::RowSet<std::any> rows;
    Lumera::DataBaseProxy4Cal::GetInstance().QueryInstancesFromStartToEnd(from, from + 30 * kDay, rows);
    const bool found = rows.GetSetSize() > 0;
    if (out != nullptr) {
        *out = std::move(rows);
    }
    return found;
}

double Start()
{
    const double seconds = Seconds([] { Lumera::DataBaseProxy4Cal::GetInstance(); });
    return MonthHasRows(g_now) ? seconds : -1;
}

double QueryMonth(__int64 from)
{
    Lumera::DataBaseProxy4Cal::GetInstance();
    Lumera::RowSet<std::any> rows;
    bool found = false;
    const double seconds = Seconds([&] { found = MonthHasRows(from, &rows); });
    benchmark::DoNotOptimize(rows);
    return found ? seconds : -1;
}

void BM_Start(benchmark::State& state) { Measure(state, Start); }
void BM_MonthQuery(benchmark::State& state)
{
    Measure(state, [] { return QueryMonth(g_now); });
}
void BM_MonthAfterWindow(benchmark::State& state)
{
    Measure(state, [] { return QueryMonth(g_now + 183 * kDay); });
}

// The local midnight on or after t.
__int64 LocalDayStartFrom(__int64 t)
{
    const std::time_t seconds = static_cast<std::time_t>((t + 999) / 1000);
    std::tm fields{};
    localtime_r(&seconds, &fields);
    if (fields.tm_hour != 0 || fields.tm_min != 0 || fields.tm_sec != 0) {
        fields.tm_mday += 1;
        fields.tm_hour = fields.tm_min = fields.tm_sec = 0;
    }
    fields.tm_isdst = -1;
    return static_cast<__int64>(std::mktime(&fields)) * 1000;
}

// The UI's detail query of the seven days after the stored window.
double DetailWeekAfterWindow()
{
    Lumera::DataBaseProxy4Cal::GetInstance();
    Lumera::CalendarUIHelper& helper = Lumera::CalendarUIHelper::GetInstance();
    nlohmann::json days = nlohmann::json::array();
    const __int64 first = LocalDayStartFrom(g_windowEnd);
    for (int i = 0; i < 7; ++i) {
        days.push_back(LocalDayStartFrom(first + i * kDay));
    }
    const std::string request = days.dump();
    std::string reply;
    bool built = false;
    const double seconds = Seconds([&] { built = helper.BuildDetailReply(request, reply); });
    // Seven days, the first daily event on each of them.
    const nlohmann::json answer = nlohmann::json::parse(reply, nullptr, false);
    const std::string daily = "\"Event " + std::to_string(g_events + 1) + "\"";
    int found = 0;
    for (std::size_t at = reply.find(daily); at != std::string::npos; at = reply.find(daily, at + 1)) {
        ++found;
    }
    if (!built || !answer.is_array() || answer.size() != 7 || found != 7) {
        return -1;
    }
    return seconds;
}

void BM_DetailWeekAfterWindow(benchmark::State& state) { Measure(state, DetailWeekAfterWindow); }

// One batch of 1,000 downloaded events (new ids, around today; a fifth
// weekly, each with a reminder and two attendees) through the record
// bridge, as one sync delivers them.
double SyncBatch()
{
    Lumera::DataBaseProxy4Cal::GetInstance();
    CalendarDbCommon& bridge = CalendarDbCommon::GetInstance();
    const nlohmann::json attendees = {
        {"ann", {{"name", "ann"}, {"email", "ann@example.com"}, {"status", 1}, {"type", 1}}},
        {"bo", {{"name", "bo"}, {"email", "bo@example.com"}, {"status", 2}, {"type", 1}}}};
    std::vector<Nimbrel::SyncRecord> records;
    for (int i = 0; i < kSyncRecords; ++i) {
        const int id = g_events + kDailyEvents + 1 + i;
        nlohmann::json record = EventRecord(id, g_now + static_cast<__int64>((i * 37) % (60 * 24)) * kHour,
                                            i % 5 == 0 ? "FREQ=WEEKLY;COUNT=30" : "");
        record["hasAttendeeData"] = 1;
        record["attendeesList"] = attendees.dump();
        records.push_back({"", "guid-" + std::to_string(id), record.dump()});
    }
    std::vector<Inf_SyncData> added = Nimbrel::SyncSession::MakeRecords(records);
    JsonNode result;
    const double seconds = Seconds(
        [&] { bridge.UpdateStructData(kEventType, added.data(), kSyncRecords, nullptr, 0, result); });
    if (result.Json().size() != static_cast<std::size_t>(kSyncRecords)) {
        return -1;
    }
    return seconds;
}

void BM_SyncBatch(benchmark::State& state) { Measure(state, SyncBatch); }

std::atomic<__int64> g_clock{0};

// One tick of the alert service: idle (the next alarm is a minute away, so
// the table is not read), or at the moment of the first pending alarm after
// today's time (the due alert loaded with its event, sent to the
// notification centre and marked fired).
double AlertTick(bool raising)
{
    Lumera::DataBaseProxy4Cal::GetInstance();
    __int64 alarm = 0;
    {
        SQLite::Database db(LiveCalendar(), SQLite::OPEN_READONLY);
        SQLite::Statement next(db, "select min(alarmTime) from CalendarAlerts where state = 0 and alarmTime > ?");
        next.bind(1, static_cast<int64_t>(g_now));
        if (!next.executeStep() || next.getColumn(0).isNull()) {
            return -1;
        }
        alarm = next.getColumn(0).getInt64();
    }
    g_clock = raising ? alarm - 1000 : alarm - 60000;
    Lumera::CalendarServiceUtils::SetClock([] { return g_clock.load(); });
    Quaylink::Test::FakePeer glintboard(Lumera::MessageIds::kModuleNotificationCentre);
    Lumera::AlertsMgr& alerts = Lumera::AlertsMgr::GetInstance();
    Lumera::AlertService& service = Lumera::AlertService::GetInstance();
    alerts.RefreshNextAlertTime();
    service.QueryAndUpdateAlerts();  // the first tick of the run, a second before
    g_clock += 1000;
    const double seconds = Seconds([&] { service.QueryAndUpdateAlerts(); });
    if (alerts.ShownAlerts().empty() == raising) {
        return -1;
    }
    return seconds;
}

void BM_AlertTickIdle(benchmark::State& state)
{
    Measure(state, [] { return AlertTick(false); });
}
void BM_AlertTickRaising(benchmark::State& state)
{
    Measure(state, [] { return AlertTick(true); });
}


void Sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

void TickSizes(benchmark::internal::Benchmark* b)
{
    Sizes(b);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Start)->Apply(Sizes);
BENCHMARK(BM_MonthQuery)->Apply(Sizes);
BENCHMARK(BM_MonthAfterWindow)->Apply(Sizes);
// 0: the 20 daily events alone.
BENCHMARK(BM_DetailWeekAfterWindow)->Arg(0)->Apply(Sizes);
BENCHMARK(BM_SyncBatch)->Apply(Sizes);
BENCHMARK(BM_AlertTickIdle)->Apply(TickSizes);
BENCHMARK(BM_AlertTickRaising)->Apply(TickSizes);

}  // namespace

int main(int argc, char** argv)
{
    Lumera::Bench::BenchEnvironment env("lumera_scale_bench");
    if (!env.Ok()) {
        return 1;
    }
    g_env = &env;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
