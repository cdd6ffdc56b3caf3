/*
 * Converts between milliseconds since 1970 UTC and local calendar fields through the C library, so
 * results follow the process's time zone. FromFields goes one way and Fields the other; parsing,
 * midnights, dates, weekdays and formatting are built on these two. No state is kept between
 * calls. ZoneName stands apart: it takes the zone's name from the environment or the system's
 * files and converts nothing.
 */
#include "LocalTime.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace LumeraHost {

namespace {

std::int64_t FromFields(int year, int month, int day, int hour, int minute, int second)
{
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // Minus one lets mktime work out whether daylight saving applies at that local time; a fixed 0
    // would put summer times an hour off.
    fields.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&fields)) * 1000;
}

std::tm Fields(std::int64_t millis)
{
    // Rounds down, also before 1970: -1 ms divides to 0 with remainder -1, so it becomes second
    // -1, not second 0.
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000 - (millis % 1000 < 0 ? 1 : 0));
    std::tm fields{};
    localtime_r(&seconds, &fields);
    return fields;
}

}  // namespace

bool LocalTime::ParseLocal(const std::string& text, std::int64_t& millis)
{
    // Exactly YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS: anything more (a
    // zone, a fraction) would be read as something it is not.
    const bool withSeconds = text.size() == 19;
    if (text.size() != 16 && !withSeconds) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        // Zero marks a position that must hold a digit, which also keeps signs and blanks away
        // from sscanf.
        const char separator = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : i == 13 || i == 16 ? ':' : 0;
        if (separator != 0 ? c != separator : !digit) {
            return false;
        }
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const int read = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &year, &month, &day, &hour, &minute,
                                 &second);
    // The month is tested before DaysInMonth uses it as an index. 2023-02-29 fails here, since 29
    // > 28.
    if (read != (withSeconds ? 6 : 5) || year < 1971 || year > 2099 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 59 || hour < 0 || minute < 0 ||
        second < 0) {
        return false;
    }
    millis = FromFields(year, month, day, hour, minute, read == 6 ? second : 0);
    return true;
}

std::int64_t LocalTime::Midnight(const LocalDate& date)
{
    return FromFields(date.year, date.month, date.day, 0, 0, 0);
}

LocalDate LocalTime::DateOf(std::int64_t millis)
{
    const std::tm fields = Fields(millis);
    return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday};
}

LocalDate LocalTime::DateOfDayStart(std::int64_t millis)
{
    // A day start of 23:00 on the 9th becomes 11:00 on the 10th, and 01:00 on the 10th becomes
    // 13:00 the same day.
    return DateOf(millis + 12 * 3600 * 1000);
}

int LocalTime::DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

int LocalTime::Weekday(const LocalDate& date)
{
    return Fields(Midnight(date) + 12 * 3600 * 1000).tm_wday;
}

std::string LocalTime::Format(std::int64_t millis, const char* pattern)
{
    const std::tm fields = Fields(millis);
    char text[128];
    const std::size_t n = std::strftime(text, sizeof text, pattern, &fields);
    // strftime returns 0 when the result does not fit the buffer, which gives an empty string.
    return std::string(text, n);
}

std::string LocalTime::ZoneName()
{
    const char* tz = std::getenv("TZ");
    if (tz != nullptr && *tz != '\0') {
        return *tz == ':' ? std::string(tz + 1) : std::string(tz);
    }
    std::ifstream file("/etc/timezone");
    std::string name;
    if (file && std::getline(file, name) && !name.empty()) {
        return name;
    }
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink("/etc/localtime", ec).string();
    const std::size_t at = target.find("zoneinfo/");
    if (!ec && at != std::string::npos) {
        return target.substr(at + 9);
    }
    return "UTC";
}

}  // namespace LumeraHost
