// The end of a calendar UI day: the UI gives a day's start, and the day
// runs to the next local midnight, so that a day with a daylight-saving
// change lasts 23 or 25 hours. Any thread (localtime_r and mktime only).
#pragma once

#include "calendardata/CalendarDbConstants.h"
#include "win/WinTypes.h"

#include <cstdint>
#include <ctime>

namespace Lumera::DayBounds {

// The first local midnight after dayStart; dayStart + 24 h (saturated)
// where the C library cannot say.
inline __int64 NextLocalMidnight(__int64 dayStart)
{
    constexpr __int64 kDay = CalendarDb::kMillisPerDay;
    // Beyond about year 30000 no zone rule applies: plain 24 hours, saturated.
    constexpr __int64 kFar = 1000000000000000LL;
    __int64 fallback = 0;
    if (__builtin_add_overflow(dayStart, kDay, &fallback)) {
        fallback = INT64_MAX;
    }
    if (dayStart <= -kFar || dayStart >= kFar) {
        return fallback;
    }
    const __int64 seconds = dayStart / 1000 - (dayStart % 1000 < 0 ? 1 : 0);
    const std::time_t at = static_cast<std::time_t>(seconds);
    std::tm fields{};
    if (localtime_r(&at, &fields) == nullptr) {
        return fallback;
    }
    fields.tm_mday += 1;
    fields.tm_hour = 0;
    fields.tm_min = 0;
    fields.tm_sec = 0;
    fields.tm_isdst = -1;
    const std::time_t next = std::mktime(&fields);
    if (next == static_cast<std::time_t>(-1)) {
        return fallback;
    }
    const __int64 millis = static_cast<__int64>(next) * 1000;
    // A zone whose midnight is skipped still gives a day of 22 to 26 hours.
    return millis > dayStart && millis <= dayStart + kDay + 2 * 3600000 ? millis : fallback;
}

}  // namespace Lumera::DayBounds
