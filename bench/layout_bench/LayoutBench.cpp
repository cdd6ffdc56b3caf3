// Microseconds per laid-out day for days of 10, 50 and 200 events, beside
// the plain way of placing the same events, so that the figure reads as a
// ratio.
//
// The plain twin is a per-group greedy column layout: the input is checked
// as the engine checks it, the events are divided into overlap groups by a
// sweep over their starts, each group gets its own column count (the most
// events it runs at once) and places each event in the lowest column free
// at its start; the rectangles use the engine's time axis. It leaves out
// what the engine adds to that: levels, cascades and their fallbacks,
// widening into free columns and sharing of free width, the soundness
// check and the engine's settings and log calls (no log callback is set
// here). Before timing, every generated day is checked: the twin's
// rectangles lie inside the view, two events that run at the same time
// never share a pixel column, each group uses no more columns than it runs
// events at once, and y and length are the engine's.
//
// For steady figures on a loaded machine, count instructions instead:
//   valgrind --tool=callgrind --toggle-collect='*RunDays*' layout_bench --run-days engine 200 100
// runs 100 days of 200 events (engine or greedy) and nothing else; the
// collected instructions divided by 100 are the cost of one day.
#include "calendarlayout/CalendarInterface.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using Day = std::vector<std::vector<uint32_t>>;

// The view the UI adapter sets up.
constexpr uint32_t kViewWidth = 438;
constexpr uint32_t kLengthPer30Min = 22;
constexpr uint32_t kTimeBias = 0;

// Events between 07:00 and 22:00, a quarter of an hour to three hours long.
std::vector<Day> MakeDays(int events)
{
    std::mt19937 random(4711u + static_cast<unsigned>(events));
    std::uniform_int_distribution<uint32_t> start(420, 1320);
    std::uniform_int_distribution<uint32_t> length(15, 180);
    std::vector<Day> days(32);
    for (Day& day : days) {
        for (int i = 0; i < events; ++i) {
            const uint32_t s = start(random);
            day.push_back({s, s + length(random)});
        }
    }
    return days;
}

struct Engine {
    Engine() : engine(CalendarInterface::createInterface())
    {
        engine->setUXShape(1056, kViewWidth, kLengthPer30Min, kTimeBias);
    }
    ~Engine() { CalendarInterface::releaseInterface(engine); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    CalendarInterface* engine;
};

// Layout units of a minute on the engine's time axis: exact on half hours,
// else truncated.
uint32_t MinuteUnits(uint32_t minute)
{
    if (minute % 30 == 0) {
        return minute / 30 * kLengthPer30Min;
    }
    return static_cast<uint32_t>(minute * (kLengthPer30Min / 30.0));
}

// Per overlap group, each event in the lowest column free at its start;
// one column width per event, the group's own column count.
struct GreedyLayout {
    std::vector<CalendarCoordinate> boxes;
    std::vector<uint32_t> group;    // per event, its group
    std::vector<uint32_t> columns;  // per group, its column count
};

GreedyLayout GroupGreedy(const Day& day)
{
    GreedyLayout layout;
    for (const std::vector<uint32_t>& interval : day) {
        if (interval.size() != 2 || interval[1] <= interval[0]) {
            return layout;
        }
    }
    const std::size_t n = day.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return day[a][0] < day[b][0]; });
    std::vector<uint32_t> column(n);
    layout.group.resize(n);
    std::vector<uint32_t> columnEnds;
    uint32_t groupEnd = 0;
    for (std::size_t index : order) {
        const uint32_t start = day[index][0];
        const uint32_t end = day[index][1];
        if (layout.columns.empty() || start >= groupEnd) {
            layout.columns.push_back(0);
            columnEnds.clear();
            groupEnd = end;
        } else {
            groupEnd = std::max(groupEnd, end);
        }
        std::size_t c = 0;
        while (c < columnEnds.size() && columnEnds[c] > start) {
            ++c;
        }
        if (c == columnEnds.size()) {
            columnEnds.push_back(0);
        }
        columnEnds[c] = end;
        column[index] = static_cast<uint32_t>(c);
        layout.group[index] = static_cast<uint32_t>(layout.columns.size() - 1);
        layout.columns.back() = static_cast<uint32_t>(columnEnds.size());
    }
    const uint32_t bias = MinuteUnits(kTimeBias);
    layout.boxes.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const uint32_t unit = kViewWidth / layout.columns[layout.group[i]];
        const uint32_t top = MinuteUnits(day[i][0]);
        layout.boxes[i] = CalendarCoordinate{column[i] * unit, top - bias, unit, MinuteUnits(day[i][1]) - top};
    }
    return layout;
}

// Why the greedy twin's layout of the day is unsound or differs from the
// engine on the time axis; empty when it is sound.
std::string CheckGreedy(const Day& day, const GreedyLayout& layout, const std::vector<CalendarCoordinate>& engine)
{
    const std::size_t n = day.size();
    if (layout.boxes.size() != n || engine.size() != n) {
        return "a rectangle per event is missing";
    }
    for (std::size_t i = 0; i < n; ++i) {
        const CalendarCoordinate& a = layout.boxes[i];
        if (a.width == 0 || a.x + a.width > kViewWidth) {
            return "event " + std::to_string(i) + " lies outside the view";
        }
        if (a.y != engine[i].y || a.length != engine[i].length) {
            return "event " + std::to_string(i) + " has another time axis than the engine";
        }
        for (std::size_t j = 0; j < n; ++j) {
            const bool overlap = day[i][0] < day[j][1] && day[j][0] < day[i][1];
            if (!overlap) {
                continue;
            }
            if (layout.group[i] != layout.group[j]) {
                return "overlapping events " + std::to_string(i) + " and " + std::to_string(j) + " in two groups";
            }
            const CalendarCoordinate& b = layout.boxes[j];
            if (j != i && a.x < b.x + b.width && b.x < a.x + a.width) {
                return "overlapping events " + std::to_string(i) + " and " + std::to_string(j) + " share pixels";
            }
        }
    }
    // The greedy count is optimal: no group has more columns than events it
    // runs at one moment (a moment is always some event's start).
    std::vector<uint32_t> most(layout.columns.size(), 0);
    for (std::size_t i = 0; i < n; ++i) {
        uint32_t running = 0;
        for (std::size_t j = 0; j < n; ++j) {
            running += day[j][0] <= day[i][0] && day[i][0] < day[j][1] ? 1 : 0;
        }
        most[layout.group[i]] = std::max(most[layout.group[i]], running);
    }
    for (std::size_t g = 0; g < most.size(); ++g) {
        if (layout.columns[g] != most[g]) {
            return "group " + std::to_string(g) + " has " + std::to_string(layout.columns[g]) + " columns for " +
                   std::to_string(most[g]) + " events at once";
        }
    }
    return {};
}

void BM_LayoutEngine(benchmark::State& state)
{
    const std::vector<Day> days = MakeDays(static_cast<int>(state.range(0)));
    Engine engine;
    std::size_t next = 0;
    for (auto _ : state) {
        std::vector<CalendarCoordinate> result = engine.engine->calculateCoordinates(days[next]);
        benchmark::DoNotOptimize(result.data());
        next = (next + 1) % days.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GroupGreedy(benchmark::State& state)
{
    const std::vector<Day> days = MakeDays(static_cast<int>(state.range(0)));
    {
        Engine engine;
        for (const Day& day : days) {
            const std::string fault = CheckGreedy(day, GroupGreedy(day), engine.engine->calculateCoordinates(day));
            if (!fault.empty()) {
                state.SkipWithError(("the greedy layout is unsound: " + fault).c_str());
                return;
            }
        }
    }
    std::size_t next = 0;
    for (auto _ : state) {
        GreedyLayout result = GroupGreedy(days[next]);
        benchmark::DoNotOptimize(result.boxes.data());
        next = (next + 1) % days.size();
    }
    state.SetItemsProcessed(state.iterations());
}

// count days of the given size through the engine or the greedy twin; the
// only work between the toggles of a callgrind run.
[[gnu::noinline]] void RunDays(const std::vector<Day>& days, bool useEngine, int count)
{
    Engine engine;
    for (int i = 0; i < count; ++i) {
        const Day& day = days[static_cast<std::size_t>(i) % days.size()];
        if (useEngine) {
            std::vector<CalendarCoordinate> result = engine.engine->calculateCoordinates(day);
            benchmark::DoNotOptimize(result.data());
        } else {
            GreedyLayout result = GroupGreedy(day);
            benchmark::DoNotOptimize(result.boxes.data());
        }
    }
}

}  // namespace

BENCHMARK(BM_LayoutEngine)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GroupGreedy)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--run-days") == 0) {
        const bool useEngine = std::strcmp(argv[2], "engine") == 0;
        if (!useEngine && std::strcmp(argv[2], "greedy") != 0) {
            std::fprintf(stderr, "--run-days takes engine or greedy, the events per day and the number of days\n");
            return 2;
        }
        const std::vector<Day> days = MakeDays(std::atoi(argv[3]));
        RunDays(days, useEngine, std::atoi(argv[4]));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
