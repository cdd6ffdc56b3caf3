// Expands 10,000 events of mixed rules (daily, weekly with BYDAY, monthly by
// ordinal weekday and by month day, yearly, lunar yearly; some with COUNT,
// UNTIL and EXDATE) into a one-year window, with InstancesHelper and with
// libical's recurrence iterator on the same rules. Reports events and
// instances per second on wall time; the ratio of the two is the figure.
// The expansion is measured twice: as the rows the insert path writes, and
// as the plain (begin, end) pairs the window's growth works with.
#include "logging/Logging.h"
#include "recurrence/InstancesHelper.h"
#include "time/CustTimeUtils.h"

#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Set as the process time zone in Fixture and passed to libical as its built-in zone, so both
// sides must be changed together.
constexpr const char* kZone = "Asia/Shanghai";
// Fixture builds this many events and each timed iteration walks them all; the counters multiply
// iterations by it.
constexpr int kEvents = 10000;

struct BenchEvent {
    __int64 dtstart = 0;  // ms
    std::string rrule;    // as stored
    std::string icalRule; // the same rule for libical (a lunar rule as its Gregorian twin)
    std::string exdate;
    bool lunar = false;
    __int64 duration = 3600000;
};

// Months count from 1 in the calls here. Set takes its fields from the smallest up, so seconds
// come first and the year last.
__int64 LocalMillis(int y, int mo, int d, int h, int mi)
{
    Lumera::CustTimeUtils time;
    time.Set(0, mi, h, d, mo, y);
    return time.GetAsMillis();
}

// The date-only form gives the UTC date, not the local one: 10 March 2026 00:00 in Shanghai is
// 16:00 UTC the day before, so it yields 20260309.
std::string UtcText(__int64 ms, bool dateOnly)
{
    const std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm fields{};
    gmtime_r(&t, &fields);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, dateOnly ? "%Y%m%d" : "%Y%m%dT%H%M%SZ", &fields);
    return buffer;
}

// Each event is kept twice, as a BenchEvent for libical and as a Row for InstancesHelper; both are
// pushed in the same pass and share an index.
struct Fixture {
    std::vector<BenchEvent> events;
    std::vector<Lumera::Row<std::any>> rows;
    __int64 windowStart = 0;
    __int64 windowEnd = 0;

    Fixture()
    {
        // The zone has to be in place before the first LocalMillis call, since the window and
        // every event start are given as local times.
        setenv("TZ", kZone, 1);
        tzset();
        GetLogger().setLogLevel(log4cplus::OFF_LOG_LEVEL);
        windowStart = LocalMillis(2026, 1, 1, 0, 0);
        windowEnd = LocalMillis(2027, 1, 1, 0, 0);
        // A fixed seed makes repeated runs of one build expand the same events. Adding, removing
        // or moving a pick call shifts the random sequence and so changes all later events.
        std::mt19937 rng(2026);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        const char* days[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
        for (int i = 0; i < kEvents; ++i) {
            BenchEvent e;
            // Starts fall in 2023 to 2025, between 07:00 and 18:45, so every event begins before
            // the window. Days stop at 28 so that the date exists in every month.
            e.dtstart = LocalMillis(2023 + pick(3), 1 + pick(12), 1 + pick(28), 7 + pick(12), pick(4) * 15);
            const int kind = pick(100);
            std::string rule;
            if (kind < 30) {
                rule = "FREQ=DAILY";
                if (pick(3) == 0) {
                    rule += ";INTERVAL=" + std::to_string(2 + pick(2));
                }
            } else if (kind < 55) {
                // The first weekday is Monday to Friday and the second is any day, so both can be
                // the same, as in MO,MO.
                rule = std::string("FREQ=WEEKLY;BYDAY=") + days[1 + pick(5)] + "," + days[pick(7)];
                if (pick(4) == 0) {
                    rule += ";INTERVAL=2";
                }
            } else if (kind < 70) {
                // Ordinals are 1 to 4 or -1 for the last; a fifth weekday is left out because not
                // every month has one.
                rule = std::string("FREQ=MONTHLY;BYDAY=") + (pick(2) == 0 ? "-1" : std::to_string(1 + pick(4))) +
                       days[pick(7)];
            } else if (kind < 80) {
                rule = pick(2) == 0 ? "FREQ=MONTHLY;BYMONTHDAY=1,15" : "FREQ=MONTHLY;BYMONTHDAY=-1";
            } else if (kind < 90) {
                rule = "FREQ=YEARLY";
            } else {
                rule = "FREQ=YEARLY;BYMONTH=" + std::to_string(1 + pick(12)) + ";BYMONTHDAY=" +
                       std::to_string(1 + pick(28));
                e.lunar = true;
            }
            // About 20 in 100 events get a COUNT of 10 to 409, 15 an UNTIL inside the window year,
            // and the rest run without end.
            const int end = pick(100);
            if (end < 20) {
                rule += ";COUNT=" + std::to_string(10 + pick(400));
            } else if (end < 35) {
                rule += ";UNTIL=" + UtcText(LocalMillis(2026, 1 + pick(12), 1 + pick(28), 0, 0), pick(2) == 0);
            }
            if (pick(5) == 0) {
                for (int k = 0; k < 3; ++k) {
                    // Puts the exception on a random window day at the event's own time of day.
                    // The window starts at 16:00 UTC; for a 09:00 local event (01:00 UTC) the term
                    // is (1 + 24 - 16) % 24 = 9 hours after local midnight. The added day keeps
                    // the difference from going negative.
                    const __int64 ex = windowStart + static_cast<__int64>(pick(365)) * 86400000 +
                                       (e.dtstart % 86400000 + 86400000 - (windowStart % 86400000)) % 86400000;
                    e.exdate += (k > 0 ? "," : "") + UtcText(ex, false);
                }
            }
            // The stored rule goes to the helper without WKST. For libical the week start matters
            // in weekly rules with INTERVAL=2, where it decides which days share a week; its
            // default would be Monday.
            e.rrule = rule;
            // libical reads a date-only UNTIL as a DATE; the same end of day is meant.
            e.icalRule = rule + ";WKST=SU";
            events.push_back(e);

            Lumera::Row<std::any> row;
            row.Set("id", static_cast<__int64>(i));
            row.Set("dtstart", e.dtstart);
            row.Set("dtend", e.dtstart + e.duration);
            row.Set("rrule", e.rrule);
            // Must stay equal to BenchEvent::duration, 3600000 ms, which sets dtend here and the
            // instance length in BM_Libical.
            row.Set("duration", "PT1H");
            row.Set("eventCalendarType", static_cast<__int64>(e.lunar ? 1 : 0));
            if (!e.exdate.empty()) {
                row.Set("exdate", e.exdate);
            }
            rows.push_back(row);
        }
        // The helper is a shared instance, so the window and today set here hold for both
        // InstancesHelper benchmarks.
        Lumera::InstancesHelper& helper = Lumera::InstancesHelper::GetInstance();
        helper.SetMaxAndMinOfInstance(windowStart, windowEnd);
        helper.SetTodayTime(LocalMillis(2026, 7, 1, 12, 0));
    }
};

// Built by whichever benchmark calls first, ahead of its timed loop, so setup is not measured and
// any benchmark can run alone.
Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_InstancesHelper(benchmark::State& state)
{
    Fixture& f = GetFixture();
    Lumera::InstancesHelper& helper = Lumera::InstancesHelper::GetInstance();
    __int64 instances = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < f.rows.size(); ++i) {
            // A new set per event, so building and freeing the rows is part of the measured time.
            Lumera::RowSet<std::any> out;
            helper.UpdateInstances(f.rows[i], out, static_cast<__int64>(i));
            instances += out.GetSetSize();
            benchmark::DoNotOptimize(out);
        }
    }
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kEvents,
                                                    benchmark::Counter::kIsRate);
    // instances already sums over all iterations, so unlike events/s it is not multiplied by them.
    state.counters["instances/s"] = benchmark::Counter(static_cast<double>(instances), benchmark::Counter::kIsRate);
    state.counters["instances/event"] = static_cast<double>(instances) / (static_cast<double>(state.iterations()) * kEvents);
}

// The same expansion as the (begin, end) pairs the window's growth compares
// with the stored rows: no row is built.
void BM_InstancesHelperSpans(benchmark::State& state)
{
    Fixture& f = GetFixture();
    Lumera::InstancesHelper& helper = Lumera::InstancesHelper::GetInstance();
    __int64 instances = 0;
    std::vector<std::pair<__int64, __int64>> spans;
    for (auto _ : state) {
        for (const auto& row : f.rows) {
            // Emptied per event so that size() counts this event alone, while the vector is reused
            // across events.
            spans.clear();
            helper.ExpandInstances(row, spans);
            instances += static_cast<__int64>(spans.size());
            benchmark::DoNotOptimize(spans.data());
        }
    }
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kEvents,
                                                    benchmark::Counter::kIsRate);
    state.counters["instances/s"] = benchmark::Counter(static_cast<double>(instances), benchmark::Counter::kIsRate);
    state.counters["instances/event"] = static_cast<double>(instances) / (static_cast<double>(state.iterations()) * kEvents);
}

// The plain way: libical's iterator started at the window (a rule with
// COUNT must count from DTSTART, so it starts there), up to the window's
// end; DTSTART and the occurrences overlapping the window kept, EXDATEs
// removed.
void BM_Libical(benchmark::State& state)
{
    Fixture& f = GetFixture();
    icaltimezone* zone = icaltimezone_get_builtin_timezone(kZone);
    __int64 instances = 0;
    for (auto _ : state) {
        for (const BenchEvent& e : f.events) {
            std::vector<std::pair<__int64, __int64>> out;
            std::set<__int64> exdates;
            if (!e.exdate.empty()) {
                std::string text = e.exdate;
                std::size_t pos = 0;
                // With three 16-character stamps the text is 50 long and the commas sit at 16 and
                // 33. The last find returns npos, min turns it into 50, and pos becomes 51, which
                // ends the loop.
                while (pos <= text.size()) {
                    const std::size_t comma = std::min(text.find(',', pos), text.size());
                    const icaltimetype t = icaltime_from_string(text.substr(pos, comma - pos).c_str());
                    exdates.insert(static_cast<__int64>(icaltime_as_timet_with_zone(t, icaltimezone_get_utc_timezone())) * 1000);
                    pos = comma + 1;
                }
            }
            const icalrecurrencetype recur = icalrecurrencetype_from_string(e.icalRule.c_str());
            const icaltimetype start = icaltime_from_timet_with_zone(static_cast<time_t>(e.dtstart / 1000), 0, zone);
            icalrecur_iterator* it = icalrecur_iterator_new(recur, start);
            if (it == nullptr) {
                continue;
            }
            // One duration before the window: an instance starting here ends exactly at
            // windowStart and is still kept by the >= test below.
            const __int64 from = f.windowStart - e.duration;
            // Moving the iterator forward skips DTSTART, so it is added by hand first, unless an
            // EXDATE removes it.
            if (recur.count == 0 && e.dtstart < from) {
                if (exdates.count(e.dtstart) == 0) {
                    out.emplace_back(e.dtstart, e.dtstart + e.duration);
                }
                icalrecur_iterator_set_start(
                    it, icaltime_from_timet_with_zone(static_cast<time_t>(from / 1000), 0, zone));
            }
            for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t); t = icalrecur_iterator_next(it)) {
                const __int64 begin = static_cast<__int64>(icaltime_as_timet_with_zone(t, zone)) * 1000;
                // Occurrences come in ascending order, so the first one at or past the end
                // finishes the event.
                if (begin >= f.windowEnd) {
                    break;
                }
                // The DTSTART test serves COUNT rules, which iterate from the beginning: their
                // first occurrence is kept even before the window, while later ones before it are
                // walked but dropped.
                if ((begin + e.duration >= f.windowStart || begin == e.dtstart) && exdates.count(begin) == 0) {
                    out.emplace_back(begin, begin + e.duration);
                }
            }
            icalrecur_iterator_free(it);
            instances += static_cast<__int64>(out.size());
            benchmark::DoNotOptimize(out);
        }
    }
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kEvents,
                                                    benchmark::Counter::kIsRate);
    state.counters["instances/s"] = benchmark::Counter(static_cast<double>(instances), benchmark::Counter::kIsRate);
    state.counters["instances/event"] = static_cast<double>(instances) / (static_cast<double>(state.iterations()) * kEvents);
}

// Real time makes the kIsRate counters divide by wall time instead of CPU time.
BENCHMARK(BM_InstancesHelper)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InstancesHelperSpans)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Libical)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
