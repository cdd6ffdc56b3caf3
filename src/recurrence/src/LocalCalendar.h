// The mapping between local wall-clock time and UTC, and saturating
// arithmetic, for the recurrence expansion (day numbers: time/CivilDate.h).
// Internal to lumera_recurrence. One LocalZone per thread (see Get).
#pragma once

#include "time/CivilDate.h"
#include "win/WinTypes.h"

#include <cstdint>
#include <climits>
#include <string>
#include <vector>

namespace Lumera::Calendar {

constexpr __int64 FloorDiv(__int64 a, __int64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Additions of instants and lengths that stay at the ends of the range
// instead of overflowing (rows and callers may hold any value).
constexpr __int64 SatAdd(__int64 a, __int64 b)
{
    __int64 r = 0;
    return __builtin_add_overflow(a, b, &r) ? (b > 0 ? INT64_MAX : INT64_MIN) : r;
}
constexpr __int64 SatSub(__int64 a, __int64 b)
{
    __int64 r = 0;
    return __builtin_sub_overflow(a, b, &r) ? (b < 0 ? INT64_MAX : INT64_MIN) : r;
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
