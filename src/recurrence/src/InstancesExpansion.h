// State of one expansion in progress: the rule normalised the way RFC 5545
// reads it (defaults taken from DTSTART, weeks starting on Sunday), the
// count of occurrences so far and the work done. Internal to
// lumera_recurrence.
#pragma once

#include "recurrence/InstancesHelper.h"

#include "LocalCalendar.h"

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

    __int64 occurrences = 1;  // DTSTART is the first
    __int64 work = 0;
    bool budgetSpent = false;

    // Scratch buffers of EmitPeriod.
    std::vector<__int64> candidates;
    std::vector<__int64> picked;
};

}  // namespace Lumera
