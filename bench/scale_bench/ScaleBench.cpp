// The calendar facade at 1k, 10k and 100k stored events (a fifth of them
// weekly, every one with a reminder; two years of events around today):
// the start (load and the window's start-up work), the range query of the
// month after today, and the query of the month after the stored window
// (which grows it). The stored window is the year around today, as a
// user who looked at that year leaves it.
//
// The facade is one object per process, so each measurement runs in a
// child process of its own on a fresh copy of the calendar; each
// calendar is written once per run (through the facade, in a child) and
// kept in the run's temporary folder. Times are wall time of the measured
// call alone, from the child.
#include "calendardata/DataBaseProxy4Cal.h"
#include "benchsupport/BenchEnvironment.h"
#include "common/CalendarServiceUtils.h"
#include "storage/RowSet.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

namespace {

constexpr __int64 kHour = 3600000;
constexpr __int64 kDay = 24 * kHour;

Lumera::Bench::BenchEnvironment* g_env = nullptr;
const __int64 g_now = Lumera::CalendarServiceUtils::GetCurrentTimeMillis();

std::string CachedCalendar(int events)
{
    return g_env->Folder() + "/calendar_" + std::to_string(events) + ".db";
}

std::string LiveCalendar()
{
    return g_env->Folder() + "/calender_1.db";
}

void WriteCalendar(int events)
{
    Lumera::DataBaseProxy4Cal& facade = Lumera::DataBaseProxy4Cal::GetInstance();
    facade.UpdateOrInsertMeta(g_now - 183 * kDay, g_now + 182 * kDay, true);
    std::mt19937 random(11);
    for (int i = 0; i < events; ++i) {
        const __int64 start = g_now - 365 * kDay + static_cast<__int64>(random() % (730 * 24)) * kHour;
        const bool recurring = i % 5 == 0;
        nlohmann::json record = {{"id", i + 1},
                                 {"calendarId", 1},
                                 {"title", "Event " + std::to_string(i)},
                                 {"dtstart", start},
                                 {"dtend", start + kHour},
                                 {"rrule", recurring ? "FREQ=WEEKLY;COUNT=30" : ""},
                                 {"duration", recurring ? "PT1H" : ""},
                                 {"eventCalendarType", 0},
                                 {"allDay", 0},
                                 {"hasAlarm", 1},
                                 {"conflictTag", 0},
                                 {"reminders", nlohmann::json::array({{{"minutes", 15}, {"method", 1}}}).dump()}};
        __int64 eventId = 0;
        if (!facade.InsertCalendarEventData(record.dump(), eventId)) {
            std::_Exit(2);
        }
    }
    // The stored window row as the user left it.
    facade.UpdateOrInsertMeta(g_now - 183 * kDay, g_now + 182 * kDay, true);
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

double Start()
{
    return Seconds([] { Lumera::DataBaseProxy4Cal::GetInstance(); });
}

double QueryMonth(__int64 from)
{
    Lumera::DataBaseProxy4Cal& facade = Lumera::DataBaseProxy4Cal::GetInstance();
    return Seconds([&] {
        Lumera::RowSet<std::any> rows;
        facade.QueryInstancesFromStartToEnd(from, from + 30 * kDay, rows);
        benchmark::DoNotOptimize(rows);
    });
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

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(BM_Start)->Apply(Sizes);
BENCHMARK(BM_MonthQuery)->Apply(Sizes);
BENCHMARK(BM_MonthAfterWindow)->Apply(Sizes);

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
