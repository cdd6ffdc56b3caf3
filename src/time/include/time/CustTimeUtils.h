// One instant of calendar time, held both as milliseconds since
// 1970-01-01T00:00:00 UTC and as broken-down calendar fields, kept in step,
// plus the calendar computations of the recurrence expansion (month length,
// n-th weekday of a month from either end, Sunday-based week start) and the
// parser of RFC 5545 date-time values.
//
// The fields are in the process's local time zone unless the zone text is
// exactly "UTC". A plain value: copy it freely; each thread works on its own
// records. The local conversions read the process's TZ setting.
#pragma once

#include "win/WinTypes.h"

#include <ctime>
#include <string>

namespace Lumera {

class CustTimeUtils {
public:
    // Zone "Asia/Shanghai" (local time), 0 ms and all-zero fields, not
    // converted: until a setter runs the getters read 1900-01-00.
    CustTimeUtils();
    // Zone "Asia/Shanghai" (local time); the fields are those of millis.
    explicit CustTimeUtils(__int64 millis);
    ~CustTimeUtils() = default;
    CustTimeUtils(const CustTimeUtils&) = default;
    CustTimeUtils& operator=(const CustTimeUtils&) = default;
    CustTimeUtils(CustTimeUtils&&) = default;
    CustTimeUtils& operator=(CustTimeUtils&&) = default;

    __int64 GetAsMillis() const { return millis_; }
    int GetYear() const { return tm_.tm_year + 1900; }
    int GetMonth() const { return tm_.tm_mon + 1; }  // 1 = January
    int GetMonthDay() const { return tm_.tm_mday; }
    int GetHour() const { return tm_.tm_hour; }
    int GetMinute() const { return tm_.tm_min; }
    int GetSecond() const { return tm_.tm_sec; }
    int GetWeekDay() const { return tm_.tm_wday; }  // 0 = Sunday

    // Sets all six fields at once (month 1-12, full year), then normalises:
    // out-of-range fields roll over (31 April is 1 May, month 13 January of
    // the next year). The millisecond part becomes 0. A daylight-saving
    // change keeps the wall-clock value. A result that cannot be
    // represented is logged and leaves the record unchanged.
    void Set(int sec, int min, int hour, int monthDay, int month, int year);
    // Negative millis are logged and leave the record unchanged; otherwise
    // millis is stored as given (millisecond part included).
    void Set(const __int64 millis);
    // Each field setter normalises at once, so setting month and day one
    // after the other can roll over in between (31 January, SetMonth(2) is
    // March): compose a date in one step with the six-field Set.
    void SetYear(int year);
    void SetMonth(int month);  // 1-12
    void SetMonthDay(int day);
    // Replaces the zone text only; the next setter converts with it.
    void SetTimeZone(std::string zone);

    // Fields to milliseconds, then back to normalised fields.
    void UpdateMillis();
    // Milliseconds (truncated to whole seconds) to fields.
    void UpdateTm();
    // DEBUG trace of the value.
    void DumpTime() const;

    // Days of the month (1-12) of the year.
    static int GetLastDayOfMonth(int year, int month);
    // 00:00 local time on the n-th (n >= 1) weekday (0 = Sunday) of the
    // month, counted from its start. Not clamped to the month: the 5th
    // Thursday of February 2023 is 2 March 2023.
    static __int64 GetWeekDayInMonth(int year, int month, int n, int weekday);
    // 00:00 local time on the |n|-th weekday counted back from the month's
    // end (n = -1: the last one); lies in the previous month when |n|
    // exceeds the number of such weekdays.
    static __int64 GetLastWeekDayInMonth(int year, int month, int n, int weekday);
    // The Sunday that starts the week of ms, at the same local time of day.
    static __int64 GetStartOfWeek(__int64 ms);
    // Parses an RFC 5545 DATE-TIME or DATE value: "YYYYMMDDTHHMMSSZ" (UTC),
    // "YYYYMMDDTHHMMSS" (local time) or "YYYYMMDD" (local midnight). False
    // for an empty value, another shape or a field out of range; out is
    // written only on success and value is never changed.
    static bool ParseRFC2445Time(std::string& value, __int64& out);

private:
    // Sets the fields (tm_mon 0-based, tm_year counted from 1900) and
    // normalises; values are wide so that callers' arithmetic cannot
    // overflow. False, with the record unchanged, when not representable.
    bool SetFields(__int64 sec, __int64 min, __int64 hour, __int64 monthDay, __int64 month0,
                   __int64 year1900);
    bool IsUtc() const { return timeZone_ == "UTC"; }

    std::string timeZone_;
    __int64 millis_;
    std::tm tm_;
};

}  // namespace Lumera
