// Local calendar arithmetic of the host in the process's time zone (TZ),
// over the C library. Main thread, or any thread once the zone is set.
#pragma once

#include <cstdint>
#include <string>

namespace LumeraHost {

struct LocalDate {
    int year = 1970;
    int month = 1;  // 1-12
    int day = 1;
};

class LocalTime {
public:
    LocalTime() = delete;

    // "YYYY-MM-DDTHH:MM[:SS]" in the local zone into ms since 1970 UTC.
    static bool ParseLocal(const std::string& text, std::int64_t& millis);
    // Local midnight of the date (the first existing minute of it).
    static std::int64_t Midnight(const LocalDate& date);
    // The local date of an instant.
    static LocalDate DateOf(std::int64_t millis);
    // The local date a service day start names: the service steps days by
    // exactly 24 h, so across a daylight-saving change its day start may lie
    // an hour before or after midnight; noon of the day is always inside it.
    static LocalDate DateOfDayStart(std::int64_t millis);
    static int DaysInMonth(int year, int month);
    // 0 Sunday .. 6 Saturday.
    static int Weekday(const LocalDate& date);
    // strftime of the instant in the local zone.
    static std::string Format(std::int64_t millis, const char* pattern);
    // The zone the process shows times in: TZ, else /etc/timezone, else
    // the target of /etc/localtime, else "UTC".
    static std::string ZoneName();
};

}  // namespace LumeraHost
