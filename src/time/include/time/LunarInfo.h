// One date on both calendars: a Gregorian date with its Chinese lunar date
// and traditional names, as Lunar's conversions fill it. A plain value.
#pragma once

#include <string>

namespace Lumera {

struct LunarInfo {
    int lunarYear = 0;   // the Gregorian year in which the lunar year begins
    int lunarMonth = 0;  // 1-12; a leap month carries the number of the month it follows
    int lunarDay = 0;    // 1-30
    int solarYear = 0;
    int solarMonth = 0;
    int solarDay = 0;
    // Names, in code page 936 (GBK) bytes.
    std::string animal;                 // zodiac animal of the lunar year
    std::string lunarMonthChineseName;  // with the leap prefix for a leap month
    std::string lunarDayChineseName;
    std::string ganzhiYear;             // stem-branch names of the lunar year,
    std::string ganzhiMonth;            // the solar-term month
    std::string ganzhiDay;              // and the day
    std::string solarTermName;          // the term falling on the date, else empty
    std::string weekChineseName;        // never filled
    bool isLeapMonth = false;
    bool isSolarTerm = false;
};

}  // namespace Lumera
