#include "LocalCalendar.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace Lumera::Calendar {

namespace {

// Days cached by index: 1900-01-01 to 2199-12-31 local.
constexpr __int64 kFirstCachedDay = DaysFromCivil(1900, 1, 1);
constexpr __int64 kLastCachedDay = DaysFromCivil(2199, 12, 31);
constexpr int kUnknown = INT_MIN;
// Wider than any zone offset (UTC-12 to UTC+14).
constexpr __int64 kEarlySample = 50400;
constexpr __int64 kLateSample = 43200;

}  // namespace

LocalZone& LocalZone::Get()
{
    thread_local LocalZone zone;
    const char* tz = std::getenv("TZ");
    const bool known = tz != nullptr;
    if (known != zone.tzKnown_ || (known && zone.tz_ != tz)) {
        tzset();
        zone.tzKnown_ = known;
        zone.tz_ = known ? tz : "";
        zone.days_.clear();
    }
    return zone;
}

int LocalZone::OffsetAt(__int64 utcSeconds)
{
    const std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm fields{};
    if (localtime_r(&t, &fields) == nullptr) {
        return 0;
    }
    return static_cast<int>(fields.tm_gmtoff);
}

LocalZone::DayOffsets LocalZone::OffsetsOfDay(__int64 day)
{
    const bool cacheable = day >= kFirstCachedDay && day <= kLastCachedDay;
    if (cacheable) {
        if (days_.empty()) {
            days_.assign(static_cast<std::size_t>(kLastCachedDay - kFirstCachedDay + 1), DayOffsets{kUnknown, kUnknown});
        }
        const DayOffsets& hit = days_[static_cast<std::size_t>(day - kFirstCachedDay)];
        if (hit.before != kUnknown) {
            return hit;
        }
    }
    const DayOffsets offsets{OffsetAt(day * 86400 - kEarlySample), OffsetAt((day + 1) * 86400 + kLateSample)};
    if (cacheable) {
        days_[static_cast<std::size_t>(day - kFirstCachedDay)] = offsets;
    }
    return offsets;
}

__int64 LocalZone::ToUtc(__int64 localSeconds)
{
    const DayOffsets offsets = OffsetsOfDay(FloorDiv(localSeconds, 86400));
    if (offsets.before == offsets.after) {
        return localSeconds - offsets.before;
    }
    const __int64 early = localSeconds - offsets.before;
    const __int64 late = localSeconds - offsets.after;
    const bool earlyValid = OffsetAt(early) == offsets.before;
    const bool lateValid = OffsetAt(late) == offsets.after;
    if (earlyValid && lateValid) {
        return early < late ? early : late;
    }
    if (lateValid) {
        return late;
    }
    // Valid with the earlier offset, or inside a gap: the offset from before it.
    return early;
}

LocalFields LocalZone::ToLocal(__int64 utcSeconds)
{
    const __int64 local = utcSeconds + OffsetAt(utcSeconds);
    const __int64 day = FloorDiv(local, 86400);
    return LocalFields{day, static_cast<int>(local - day * 86400)};
}

}  // namespace Lumera::Calendar
