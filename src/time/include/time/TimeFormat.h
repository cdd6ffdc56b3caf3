// Display texts of times through C strftime patterns, in the process's
// local time zone. Thread-safe: any thread may call them at once.
//
// Mind the units: the three functions named after their fields take
// milliseconds since 1970-01-01 UTC; FormatDateTime, FormatByPattern and
// FormatDashedStamp take whole seconds. A time the C library cannot break
// down gives an empty text.
#pragma once

#include "win/WinTypes.h"

#include <ctime>
#include <string>

namespace Lumera {

// "HH<sep>MM": 09:05 for 09:05:59 with ':'.
std::string FormatHourMinute(__int64 ms, char separator);
// "HH<sep>MM<sep>SS".
std::string FormatHourMinuteSecond(__int64 ms, char separator);
// "YYYY<sep>MM<sep>DD".
std::string FormatYearMonthDay(__int64 ms, char separator);

// "YYYY<d>MM<d>DD HH<t>MM<t>SS" of the given fields.
std::string FormatDateTime(const std::tm& fields, char dateSeparator, char timeSeparator);
// The same for a time in whole seconds since 1970-01-01 UTC.
std::string FormatDateTime(const __int64& seconds, char dateSeparator, char timeSeparator);

// The strftime text of the pattern for the given fields, however long.
std::string FormatByPattern(const std::tm& fields, const std::string& pattern);
// The same for a time in whole seconds since 1970-01-01 UTC.
std::string FormatByPattern(const __int64& seconds, const std::string& pattern);

// "MM-DD-HH-MM-YY" of a time in whole seconds since 1970-01-01 UTC.
std::string FormatDashedStamp(__int64 seconds);

}  // namespace Lumera
