/*
 * Holds one moment twice, as milliseconds in millis_ and as broken-down fields in tm_, and
 * converts between them through the C library. Every field setter goes through SetFields, which
 * has ConvertFields turn the fields into milliseconds, stores them and lets UpdateTm derive tm_
 * again, so out-of-range fields come back normalised. The month and week helpers build a temporary
 * record and lean on that: they pass a day of month such as 0 or 35 and let it roll over. The RFC
 * 2445 parser keeps no record; it checks the text itself and uses only ConvertFields.
 */
#include "time/CustTimeUtils.h"

#include "logging/Logging.h"
#include "time/CivilDate.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Lumera {

namespace {

constexpr __int64 kMillisPerSecond = 1000;
// Largest count of seconds whose product with 1000 still fits in 64 bits; ConvertFields applies it
// to both signs.
constexpr __int64 kMaxSeconds = INT64_MAX / kMillisPerSecond;
constexpr const char* kDefaultZone = "Asia/Shanghai";

// Guards the narrowing casts in SetFields. Callers do their "- 1" and "- 1900" in 64 bits, so an
// extreme int argument is refused here instead of overflowing earlier.
bool FitsInt(__int64 v)
{
    return v >= INT_MIN && v <= INT_MAX;
}

// Seconds to whole milliseconds, truncated toward zero like the rest of the
// record's arithmetic.
__int64 SecondsOf(__int64 millis)
{
    return millis / kMillisPerSecond;
}

// Fields to milliseconds. Local time lets the C library decide daylight
// saving, so a wall-clock value survives a change of offset; tm_wday and
// tm_yday are ignored. False when the C library cannot represent the time.
bool ConvertFields(std::tm t, bool utc, __int64& millis)
{
    t.tm_wday = -1;  // mktime/timegm leave it alone on failure
    std::time_t seconds;
    if (utc) {
        seconds = timegm(&t);
    } else {
        t.tm_isdst = -1;
        seconds = std::mktime(&t);
    }
    // The returned time cannot signal failure, because -1 is also a valid result, one second
    // before 1970-01-01 UTC. A successful call fills in a weekday of 0 to 6, so a weekday still
    // negative means failure.
    if (t.tm_wday < 0) {
        return false;
    }
    const __int64 s = static_cast<__int64>(seconds);
    if (s > kMaxSeconds || s < -kMaxSeconds) {
        return false;
    }
    millis = s * kMillisPerSecond;
    return true;
}

// Does not check the length; the caller must ensure that from + count stays within the text.
bool AllDigits(const std::string& text, std::size_t from, std::size_t count)
{
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// Expects digits already checked by AllDigits. The parser asks for at most four, so the int cannot
// overflow.
int Number(const std::string& text, std::size_t from, std::size_t count)
{
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

CustTimeUtils::CustTimeUtils() : timeZone_(kDefaultZone), millis_(0), tm_{}
{
}

CustTimeUtils::CustTimeUtils(__int64 millis) : timeZone_(kDefaultZone), millis_(millis), tm_{}
{
    UpdateTm();
}

void CustTimeUtils::Set(int sec, int min, int hour, int monthDay, int month, int year)
{
    SetFields(sec, min, hour, monthDay, static_cast<__int64>(month) - 1, static_cast<__int64>(year) - 1900);
}

// A negative time is refused and the record stays unchanged, whereas the constructor accepts one.
void CustTimeUtils::Set(const __int64 millis)
{
    if (millis < 0) {
        LOG_WARN("[Calendar:CustTimeUtils] millis<0 return");
        return;
    }
    millis_ = millis;
    UpdateTm();
}

void CustTimeUtils::SetYear(int year)
{
    SetFields(tm_.tm_sec, tm_.tm_min, tm_.tm_hour, tm_.tm_mday, tm_.tm_mon, static_cast<__int64>(year) - 1900);
}

// The day of month is kept, so a day the new month lacks rolls over: 31 January 2023 set to month
// 2 becomes 3 March.
void CustTimeUtils::SetMonth(int month)
{
    SetFields(tm_.tm_sec, tm_.tm_min, tm_.tm_hour, tm_.tm_mday, static_cast<__int64>(month) - 1, tm_.tm_year);
}

void CustTimeUtils::SetMonthDay(int day)
{
    SetFields(tm_.tm_sec, tm_.tm_min, tm_.tm_hour, day, tm_.tm_mon, tm_.tm_year);
}

void CustTimeUtils::SetTimeZone(std::string zone)
{
    timeZone_ = std::move(zone);
}

// All or nothing: on false, neither millis_ nor tm_ has changed. Takes a 0-based month and years
// since 1900, and accepts fields outside their calendar range as long as each fits an int.
bool CustTimeUtils::SetFields(__int64 sec, __int64 min, __int64 hour, __int64 monthDay, __int64 month0,
                              __int64 year1900)
{
    if (!FitsInt(sec) || !FitsInt(min) || !FitsInt(hour) || !FitsInt(monthDay) || !FitsInt(month0) ||
        !FitsInt(year1900)) {
        LOG_WARN("[Calendar:CustTimeUtils] field out of range, year:" << year1900 + 1900 << " month:"
                                                                       << month0 + 1 << " day:" << monthDay);
        return false;
    }
    std::tm t = tm_;
    t.tm_sec = static_cast<int>(sec);
    t.tm_min = static_cast<int>(min);
    t.tm_hour = static_cast<int>(hour);
    t.tm_mday = static_cast<int>(monthDay);
    t.tm_mon = static_cast<int>(month0);
    t.tm_year = static_cast<int>(year1900);
    __int64 millis = 0;
    if (!ConvertFields(t, IsUtc(), millis)) {
        LOG_WARN("[Calendar:CustTimeUtils] time not representable, year:" << year1900 + 1900 << " month:"
                                                                          << month0 + 1 << " day:" << monthDay);
        return false;
    }
    // UpdateTm reads millis_, so it must be stored first.
    millis_ = millis;
    UpdateTm();
    return true;
}

// Makes millis_ follow tm_. The fields hold whole seconds, so any millisecond part is lost.
void CustTimeUtils::UpdateMillis()
{
    SetFields(tm_.tm_sec, tm_.tm_min, tm_.tm_hour, tm_.tm_mday, tm_.tm_mon, tm_.tm_year);
}

void CustTimeUtils::UpdateTm()
{
    const std::time_t seconds = static_cast<std::time_t>(SecondsOf(millis_));
    // Converts into a local copy so that a failure leaves tm_ as it was.
    std::tm t{};
    const bool ok = IsUtc() ? gmtime_r(&seconds, &t) != nullptr : localtime_r(&seconds, &t) != nullptr;
    if (!ok) {
        LOG_WARN("[Calendar:CustTimeUtils] cannot convert millis:" << millis_);
        return;
    }
    tm_ = t;
}

void CustTimeUtils::DumpTime() const
{
    char buffer[100];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S wkday:%w", &tm_);
    LOG_DEBUG("[CustTimeUtils] " << millis_ << " -->> " << std::string(buffer, length));
}

// The 1-based month, passed on as a 0-based one, already means the following month: for 2024 and
// 2, day 0 of March is 29 February. Month 12 rolls into January of the next year.
int CustTimeUtils::GetLastDayOfMonth(int year, int month)
{
    // Day 0 of the next month is the last day of this one.
    CustTimeUtils t;
    t.SetFields(0, 0, 0, 0, month, static_cast<__int64>(year) - 1900);
    t.DumpTime();
    return t.GetMonthDay();
}

// n is not checked against the month's length, so a fifth weekday that the month lacks lands in
// the next month.
__int64 CustTimeUtils::GetWeekDayInMonth(int year, int month, int n, int weekday)
{
    const __int64 year1900 = static_cast<__int64>(year) - 1900;
    const __int64 month0 = static_cast<__int64>(month) - 1;
    CustTimeUtils t;
    t.SetFields(0, 0, 0, 1, month0, year1900);
    const __int64 wd = t.GetWeekDay();
    // With Sunday as 0, the second Tuesday (2) of May 2024: the 1st is a Wednesday (3), so days =
    // 14 + 2 - 3 = 13, giving the 14th. A weekday at or after that of the 1st needs one week less.
    const __int64 days = (weekday < wd ? static_cast<__int64>(n) * 7 : (static_cast<__int64>(n) - 1) * 7) + weekday - wd;
    // Step in calendar days, not in 86400000 ms, so that a daylight-saving
    // change inside the month keeps the result at midnight.
    t.SetFields(0, 0, 0, 1 + days, month0, year1900);
    t.DumpTime();
    return t.GetAsMillis();
}

// Counts back from the first day of the following month. Only the size of n matters, so -1 and 1
// both mean the last such weekday.
__int64 CustTimeUtils::GetLastWeekDayInMonth(int year, int month, int n, int weekday)
{
    const __int64 count = std::llabs(static_cast<long long>(n));
    const __int64 year1900 = static_cast<__int64>(year) - 1900;
    const __int64 nextMonth0 = month;  // 0-based index of the following month
    CustTimeUtils t;
    t.SetFields(0, 0, 0, 1, nextMonth0, year1900);
    const __int64 wd = t.GetWeekDay();
    // Last Friday (5) of May 2024: 1 June is a Saturday (6), so days = 0 + 6 - 5 = 1, and day 0 of
    // June is 31 May. For a Saturday the full week is needed, or the result would be 1 June
    // itself.
    const __int64 days = (weekday < wd ? (count - 1) * 7 : count * 7) + wd - weekday;
    t.SetFields(0, 0, 0, 1 - days, nextMonth0, year1900);
    t.DumpTime();
    return t.GetAsMillis();
}

// Goes back to the Sunday of the week but keeps the time of day: Wednesday 15 May 09:30 gives
// Sunday 12 May 09:30.
__int64 CustTimeUtils::GetStartOfWeek(__int64 ms)
{
    CustTimeUtils t(ms);
    const __int64 subSecond = ms - SecondsOf(ms) * kMillisPerSecond;
    if (t.SetFields(t.tm_.tm_sec, t.tm_.tm_min, t.tm_.tm_hour, static_cast<__int64>(t.tm_.tm_mday) - t.tm_.tm_wday,
                    t.tm_.tm_mon, t.tm_.tm_year)) {
        // SetFields leaves whole seconds, so the remainder is put back. After a failure millis_
        // still contains it, and adding would count it twice.
        t.millis_ += subSecond;
    }
    t.DumpTime();
    return t.GetAsMillis();
}

// Writes out only on success.
bool CustTimeUtils::ParseRFC2445Time(std::string& value, __int64& out)
{
    if (value.empty()) {
        LOG_ERROR("[EventRecurrence] value is empty");
        return false;
    }
    LOG_DEBUG("[EventRecurrence] value:" << value);

    // DATE (8 digits), local DATE-TIME (15) or UTC DATE-TIME (16, "Z").
    const std::size_t size = value.size();
    bool shaped = AllDigits(value, 0, std::min<std::size_t>(size, 8)) && (size == 8 || size == 15 || size == 16);
    if (shaped && size > 8) {
        // The size test before this keeps the fixed positions inside the text.
        shaped = value[8] == 'T' && AllDigits(value, 9, 6) && (size == 15 || value[15] == 'Z');
    }
    if (!shaped) {
        LOG_WARN("[EventRecurrence] regex_match no match");
        return false;
    }
    // The trailing Z alone selects UTC; the shorter forms are read as local time, a plain date as
    // local midnight.
    const bool utc = size == 16;
    const int year = Number(value, 0, 4);
    const int month = Number(value, 4, 2);
    const int monthDay = Number(value, 6, 2);
    const int hour = size > 8 ? Number(value, 9, 2) : 0;
    const int minute = size > 8 ? Number(value, 11, 2) : 0;
    const int second = size > 8 ? Number(value, 13, 2) : 0;
    LOG_DEBUG("[EventRecurrence] year:" << year << " month:" << month << " monthDay:" << monthDay << " hour:" << hour
                                        << " minute:" << minute << " second:" << second);

    // Second 60 is a leap second in RFC 5545; it rolls into the next minute.
    if (month < 1 || month > 12 || monthDay < 1 || monthDay > Calendar::DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 60) {
        // This check must precede the conversion, since the C library would turn 30 February into
        // a day in March instead of failing.
        LOG_WARN("[EventRecurrence] field out of range:" << value);
        return false;
    }
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = monthDay;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    __int64 millis = 0;
    if (!ConvertFields(t, utc, millis)) {
        LOG_WARN("[EventRecurrence] time not representable:" << value);
        return false;
    }
    out = millis;
    LOG_DEBUG("[EventRecurrence] untilVal:" << out);
    return true;
}

}  // namespace Lumera
