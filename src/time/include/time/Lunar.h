// Conversion between Gregorian dates and dates of the Chinese lunar
// calendar for 1900 to 2100 (lunar 1900-1-1 = 1900-01-31 up to
// 2100-12-31), table driven, with the traditional names of a date.
//
// One process-wide converter keeps the result of its last successful
// conversion. It takes no lock: callers serialise a conversion together
// with the reading of its result. The table and name getters are static and
// may be called from any thread.
#pragma once

#include "time/LunarInfo.h"

#include <string>

namespace Lumera {

class Lunar {
public:
    static Lunar& GetInstance();

    Lunar(const Lunar&) = delete;
    Lunar& operator=(const Lunar&) = delete;

    // Converts a Gregorian date. False for a date that does not exist or
    // lies outside 1900-01-31..2100-12-31; the record then keeps the last
    // success.
    bool Solar2lunar(int year, int month, int day);
    // Converts a lunar date (day 1-30; isLeapMonth selects the leap month
    // that follows month). False, record unchanged, for a lunar date that
    // does not exist or whose Gregorian date lies outside the tables.
    bool Lunar2solar(int year, int month, int day, bool isLeapMonth);
    // A copy of the record of the last successful conversion.
    LunarInfo GetLunarInfo() const { return info_; }
    // DEBUG trace of the record.
    void DumpLunar() const;

    // Table getters take years 1900-2100 and give -1 outside them.
    // The year's leap month 1-12, 0 when it has none.
    static int GetLeapMonth(int year);
    // 29 or 30, 0 when the year has no leap month.
    static int GetLeapMonthDays(int year);
    // 29 or 30 for the ordinary month 1-12; -1 for another month.
    static int GetLunarMonthDays(int year, int month);
    // Days of the lunar year, its leap month included.
    static int GetLunarYearDays(int year);
    // Gregorian month length (any year); -1 for a month outside 1-12.
    static int GetSolarMonthDays(int year, int month);
    // Day of month of solar term n (1-24, 1 = Minor Cold in January; terms
    // 2m-1 and 2m fall in month m); -1 outside 1900-2100 or 1-24.
    static int GetSolarTermDay(int year, int n);

    // Name getters give GBK text.
    // Stem n mod 10 followed by branch n mod 12 (n = 0 is jia-zi).
    static std::string GetGanZhi(int n);
    static std::string GetAnimalName(int year);
    // Month name with the month suffix; empty outside 1-12.
    static std::string GetLunarMonthName(int month);
    // Day name (chu-yi ... san-shi); empty outside 1-30.
    static std::string GetLunarDayName(int day);

    // Days from 1900-01-31 to the Gregorian date (negative before it).
    static int DaysSinceBase(int year, int month, int day);

private:
    Lunar() = default;

    LunarInfo info_;
};

}  // namespace Lumera
