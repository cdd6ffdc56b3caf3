// Proleptic Gregorian calendar arithmetic on day numbers and the mapping
// between local wall-clock time and UTC, for the recurrence expansion.
// Internal to lumera_recurrence. One LocalZone per thread (see Get).
#pragma once

#include "win/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Lumera::Calendar {

// Days since 1970-01-01 of a civil date (month 1-12); any year.
constexpr __int64 DaysFromCivil(__int64 y, int m, int d)
{
    y -= m <= 2 ? 1 : 0;
    const __int64 era = (y >= 0 ? y : y - 399) / 400;
    const __int64 yoe = y - era * 400;
    const __int64 doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const __int64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct CivilDate {
    __int64 year;
    int month;  // 1-12
    int day;    // 1-31
};

constexpr CivilDate CivilFromDays(__int64 z)
{
    z += 719468;
    const __int64 era = (z >= 0 ? z : z - 146096) / 146097;
    const __int64 doe = z - era * 146097;
    const __int64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const __int64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const __int64 mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return CivilDate{yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// 0 = Sunday ... 6 = Saturday.
constexpr int WeekDayFromDays(__int64 z)
{
    return static_cast<int>(z >= -4 ? (z + 4) % 7 : (z + 5) % 7 + 6);
}

constexpr bool IsLeapYear(__int64 y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

constexpr int DaysInMonth(__int64 y, int m)
{
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

constexpr __int64 FloorDiv(__int64 a, __int64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Local wall-clock fields of an instant.
struct LocalFields {
    __int64 days;     // local day number since 1970-01-01
    int secOfDay;     // 0-86399
};

// Maps local wall-clock seconds to UTC and back in the process's time zone
// (TZ). Offsets are cached per local day; a day that holds a transition is
// resolved the way RFC 5545 asks: a time in the gap takes the offset from
// before the gap, an ambiguous time the earlier instant.
class LocalZone {
public:
    // The calling thread's converter, refreshed when TZ changed.
    static LocalZone& Get();

    // UTC seconds of local wall-clock seconds (days * 86400 + second of day).
    __int64 ToUtc(__int64 localSeconds);
    // Local fields of UTC seconds.
    LocalFields ToLocal(__int64 utcSeconds);

    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    LocalZone() = default;
    struct DayOffsets {
        int before;
        int after;
    };
    static int OffsetAt(__int64 utcSeconds);
    DayOffsets OffsetsOfDay(__int64 day);

    std::string tz_;
    bool tzKnown_ = false;
    std::vector<DayOffsets> days_;
};

}  // namespace Lumera::Calendar
