// State of one expansion in progress: the rule normalised the way RFC 5545
// reads it (defaults taken from DTSTART, weeks starting on Sunday), the
// count of occurrences so far and the work done. Internal to
// lumera_recurrence.
#pragma once

#include "recurrence/InstancesHelper.h"

#include "LocalCalendar.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace Lumera {

struct InstancesHelper::Expansion {
    const EventRecurrence* er = nullptr;
    Calendar::LocalZone* zone = nullptr;

    __int64 dtstart = 0;      // ms
    __int64 startLocal = 0;   // local wall-clock seconds of dtstart
    __int64 startDay = 0;     // local day of dtstart
    int startSecOfDay = 0;
    int msPart = 0;           // dtstart's millisecond part, carried by every occurrence
    Calendar::CivilDate startDate{1970, 1, 1};
    int startWeekDay = 0;
    __int64 duration = 0;

    int freq = 0;
    __int64 interval = 1;
    bool hasUntil = false;

    // Day filters; an empty list does not filter.
    bool monthMask[13] = {};
    bool hasMonths = false;
    std::vector<int> months;       // sorted
    std::vector<int> monthDays;    // positive, sorted
    std::vector<int> nMonthDays;   // negative
    std::vector<int> yearDays;
    std::vector<int> weekNos;
    bool weekDayMask[7] = {};
    bool hasWeekDays = false;
    std::vector<std::pair<int, int>> nthWeekDays;  // (weekday, ordinal), monthly and yearly only
    std::vector<__int64> nthDays;  // days of the current period chosen by nthWeekDays, sorted

    std::vector<int> hours, minutes, seconds;  // sorted, valid
    std::vector<int> setPos;
    std::vector<int> timeSet;  // seconds of day, sorted (daily and coarser)

    // Week-number mask of baseYear (days from its 1 January, 7 extra days).
    __int64 weekNoYear = INT64_MIN;
    __int64 weekNoJan1 = 0;
    std::vector<char> weekNoMask;

    bool debug = false;       // DEBUG logging enabled: checked once, not per candidate
    __int64 occurrences = 1;  // DTSTART is the first
    __int64 work = 0;
    bool budgetSpent = false;

    // Scratch buffers of EmitPeriod.
    std::vector<__int64> candidates;
    std::vector<__int64> picked;
};

namespace ExpansionDetail {

// The last day the calendar arithmetic serves.
constexpr __int64 kLastDay = Calendar::DaysFromCivil(3000, 12, 31);
// Steps (periods, grid points, candidates) one expansion may take; far
// above any real rule, low enough to keep the facade's lock short.
constexpr __int64 kWorkBudget = 4000000;

inline bool Contains(const std::vector<int>& sorted, int value)
{
    return std::binary_search(sorted.begin(), sorted.end(), value);
}

inline __int64 CeilDiv(__int64 a, __int64 b)
{
    return -Calendar::FloorDiv(-a, b);
}

// Python's modulo (non-negative for a positive divisor).
inline __int64 Mod(__int64 a, __int64 b)
{
    return a - Calendar::FloorDiv(a, b) * b;
}

// The values within [lo, hi] other than 0, sorted and unique.
inline std::vector<int> SortedIn(const std::vector<int>& values, int lo, int hi)
{
    std::vector<int> out;
    for (const int v : values) {
        if (v >= lo && v <= hi && v != 0) {
            out.push_back(v);
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The values within [0, hi], sorted and unique.
inline std::vector<int> SortedTime(const std::vector<int>& values, int hi)
{
    std::vector<int> out;
    for (const int v : values) {
        if (v >= 0 && v <= hi) {
            out.push_back(v);
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Skips whole periods: s periods of n occurrences each, no more than COUNT
// leaves. n < 0: the periods vary, so only rules without COUNT skip.
__int64 LimitSkip(__int64 periods, __int64 perPeriod, int count, __int64& occurrences);

}  // namespace ExpansionDetail

// Makes the expansion state for a handler called without one, and clears
// it again when that handler returns.
class InstancesHelper::RunScope {
public:
    RunScope(InstancesHelper& helper, const EventRecurrence& er, __int64 dtstart, __int64 duration) : helper_(helper)
    {
        if (helper_.run_ == nullptr) {
            owned_ = std::make_unique<Expansion>();
            Prepare(*owned_, er, dtstart, duration);
            helper_.run_ = owned_.get();
        }
    }
    ~RunScope()
    {
        if (owned_ != nullptr) {
            helper_.run_ = nullptr;
        }
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    static void Prepare(Expansion& x, const EventRecurrence& er, __int64 dtstart, __int64 duration);

    InstancesHelper& helper_;
    std::unique_ptr<Expansion> owned_;
};

}  // namespace Lumera
