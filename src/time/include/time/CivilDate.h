// Proleptic Gregorian calendar arithmetic on day numbers (days since
// 1970-01-01), shared by the time utilities, the lunar calendar and the
// recurrence expansion. Constant expressions; reentrant.
#pragma once

#include "win/WinTypes.h"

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

}  // namespace Lumera::Calendar
