// Local wall-clock times in the test's time zone, worked out with the C
// library alone so that tests do not check the service's time code with
// itself. Reentrant.
#pragma once

#include "win/WinTypes.h"

#include <ctime>
#include <string>

namespace Lumera::Test {

// Milliseconds of a local wall-clock time (month 1-12); the C library picks
// the daylight-saving offset.
inline __int64 LocalMillis(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return static_cast<__int64>(std::mktime(&fields)) * 1000;
}

// Milliseconds of a local time written YYYYMMDDTHHMMSS, or YYYYMMDD for
// midnight.
inline __int64 LocalMillis(const std::string& text)
{
    const auto field = [&](std::size_t at, std::size_t length) { return std::stoi(text.substr(at, length)); };
    if (text.size() >= 15) {
        return LocalMillis(field(0, 4), field(4, 2), field(6, 2), field(9, 2), field(11, 2), field(13, 2));
    }
    return LocalMillis(field(0, 4), field(4, 2), field(6, 2));
}

// The local time of ms written YYYYMMDDTHHMMSS.
inline std::string LocalText(__int64 ms)
{
    const std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm fields{};
    localtime_r(&t, &fields);
    char buffer[32];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%S", &fields);
    return std::string(buffer, n);
}

}  // namespace Lumera::Test
