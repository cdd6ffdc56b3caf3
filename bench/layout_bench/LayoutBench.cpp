// Microseconds per laid-out day for days of 10, 50 and 200 events, beside
// the plain way of placing the same events (each in the lowest column free
// at its start), so that the figure reads as a ratio.
//
// The plain twin does the least that yields rectangles: one column per
// event, one column count for the whole day. It leaves out everything the
// engine adds to that: overlap groups with a column count each, levels,
// cascades and their fallbacks, widening into free columns and sharing of
// free width, the soundness check, the input checks and the engine's
// settings and log calls (no log callback is set here).
#include "calendarlayout/CalendarInterface.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

using Day = std::vector<std::vector<uint32_t>>;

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
    Engine() : engine(CalendarInterface::createInterface()) { engine->setUXShape(1056, 438, 22, 0); }
    ~Engine() { CalendarInterface::releaseInterface(engine); }
    CalendarInterface* engine;
};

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

// Lowest free column at each start, then one column width per event.
std::vector<CalendarCoordinate> PlainColumns(const Day& day)
{
    std::vector<std::size_t> order(day.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return day[a][0] < day[b][0]; });
    std::vector<uint32_t> columnEnds;
    std::vector<uint32_t> column(day.size());
    for (std::size_t index : order) {
        std::size_t c = 0;
        while (c < columnEnds.size() && columnEnds[c] > day[index][0]) {
            ++c;
        }
        if (c == columnEnds.size()) {
            columnEnds.push_back(0);
        }
        columnEnds[c] = day[index][1];
        column[index] = static_cast<uint32_t>(c);
    }
    const uint32_t unit = 438 / static_cast<uint32_t>(std::max<std::size_t>(columnEnds.size(), 1));
    std::vector<CalendarCoordinate> result(day.size());
    for (std::size_t i = 0; i < day.size(); ++i) {
        result[i] = CalendarCoordinate{column[i] * unit, day[i][0] * 22 / 30, unit, (day[i][1] - day[i][0]) * 22 / 30};
    }
    return result;
}

void BM_PlainColumns(benchmark::State& state)
{
    const std::vector<Day> days = MakeDays(static_cast<int>(state.range(0)));
    std::size_t next = 0;
    for (auto _ : state) {
        std::vector<CalendarCoordinate> result = PlainColumns(days[next]);
        benchmark::DoNotOptimize(result.data());
        next = (next + 1) % days.size();
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_LayoutEngine)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainColumns)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
