/*
 * Checks the lunar-calendar tables, the getters and names built on them, and conversion in both
 * directions, against data files, fixed dates and a walk over every day from 31 January 1900 to 31
 * December 2100. All conversions run on the one object from Lunar::GetInstance, which holds the
 * record of its last successful conversion. Tests therefore convert first, then copy the record
 * from GetLunarInfo before converting again, and do not depend on what another test left behind.
 * Names come back in GBK and pass through Utf8 before they are compared with Chinese text.
 */
#include "time/Lunar.h"

#include "LunarTables.h"
#include "logging/CapturingAppender.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using Lumera::Lunar;

namespace {

// UTF-8 form of GBK text, so that expectations read as Chinese.
std::string Utf8(const std::string& gbk)
{
    iconv_t cd = iconv_open("UTF-8", "GBK");
    // iconv_open reports failure as -1 cast to iconv_t, not as null.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "no GBK converter";
        return {};
    }
    std::string in = gbk;
    // A Chinese character takes two bytes in GBK and three in UTF-8, so twice the input is enough:
    // 正月 is 4 bytes in and 6 out, with room for 12.
    std::string out(in.size() * 2 + 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) {
        ADD_FAILURE() << "not GBK: " << gbk;
        return {};
    }
    out.resize(out.size() - outLeft);
    return out;
}

// One row of a data file, split at white space. text is the table entry, hexadecimal in the year
// table; days is compared only for the solar terms, as 24 comma-separated days.
struct DataLine {
    int year;
    std::string text;
    std::string days;
};

// Skips blank lines and those starting with #. A file that cannot be opened only records a failure
// and yields no rows, so callers must assert the row count before they index.
std::vector<DataLine> ReadData(const std::string& name)
{
    std::ifstream in(std::string(LUMERA_TIME_DATA_DIR) + "/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::vector<DataLine> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        DataLine d;
        fields >> d.year >> d.text >> d.days;
        lines.push_back(d);
    }
    return lines;
}

struct Date {
    int year, month, day;
    bool operator==(const Date& o) const { return year == o.year && month == o.month && day == o.day; }
};

std::ostream& operator<<(std::ostream& os, const Date& d)
{
    return os << d.year << '-' << d.month << '-' << d.day;
}

Date NextDay(Date d)
{
    if (++d.day > Lunar::GetSolarMonthDays(d.year, d.month)) {
        d.day = 1;
        if (++d.month > 12) {
            d.month = 1;
            ++d.year;
        }
    }
    return d;
}

Date SolarOf(const Lumera::LunarInfo& info)
{
    return {info.solarYear, info.solarMonth, info.solarDay};
}

}  // namespace

TEST(LunarTables, MatchTheDataFiles)
{
    const auto years = ReadData("lunar-year-table.txt");
    ASSERT_EQ(years.size(), 201u);
    for (std::size_t i = 0; i < years.size(); ++i) {
        const int year = 1900 + static_cast<int>(i);
        ASSERT_EQ(years[i].year, year);
        const std::uint32_t entry = static_cast<std::uint32_t>(std::stoul(years[i].text, nullptr, 16));
        EXPECT_EQ(Lumera::LunarTables::kLunarYearInfo[i], entry) << year;
        // The getters rebuild the entry bit for bit.
        std::uint32_t rebuilt = static_cast<std::uint32_t>(Lunar::GetLeapMonth(year));
        for (int m = 1; m <= 12; ++m) {
            if (Lunar::GetLunarMonthDays(year, m) == 30) {
                rebuilt |= 0x10000u >> m;
            }
        }
        if (Lunar::GetLeapMonthDays(year) == 30) {
            rebuilt |= 0x10000u;
        }
        EXPECT_EQ(rebuilt, entry) << year;
    }

    const auto terms = ReadData("solar-term-table.txt");
    ASSERT_EQ(terms.size(), 201u);
    for (std::size_t i = 0; i < terms.size(); ++i) {
        const int year = 1900 + static_cast<int>(i);
        ASSERT_EQ(terms[i].year, year);
        EXPECT_EQ(std::string(Lumera::LunarTables::kSolarTermInfo[i]), terms[i].text) << year;
        std::string days;
        for (int n = 1; n <= 24; ++n) {
            days += n > 1 ? "," : "";
            days += std::to_string(Lunar::GetSolarTermDay(year, n));
        }
        EXPECT_EQ(days, terms[i].days) << year;
    }
}

TEST(LunarTables, TableGetters)
{
    // Expected values from the published tables, not from the code.
    const struct {
        const char* what;
        int got;
        int want;
    } cases[] = {
        {"days of lunar 1900", Lunar::GetLunarYearDays(1900), 384},
        {"leap month of 1900", Lunar::GetLeapMonth(1900), 8},
        {"leap month days of 1900", Lunar::GetLeapMonthDays(1900), 29},
        {"leap month days of 1906", Lunar::GetLeapMonthDays(1906), 30},
        {"leap month of 2000", Lunar::GetLeapMonth(2000), 0},
        {"leap month days of 2000", Lunar::GetLeapMonthDays(2000), 0},
        {"days of lunar 2000", Lunar::GetLunarYearDays(2000), 354},
        {"leap month of 2020", Lunar::GetLeapMonth(2020), 4},
        {"leap month of 2023", Lunar::GetLeapMonth(2023), 2},
        {"leap month days of 2023", Lunar::GetLeapMonthDays(2023), 29},
        {"leap month of 2025", Lunar::GetLeapMonth(2025), 6},
        {"leap month of 2033", Lunar::GetLeapMonth(2033), 11},
        {"month 0", Lunar::GetLunarMonthDays(2023, 0), -1},
        {"month 13", Lunar::GetLunarMonthDays(2023, 13), -1},
        {"solar term 0", Lunar::GetSolarTermDay(2023, 0), -1},
        {"solar term 25", Lunar::GetSolarTermDay(2023, 25), -1},
        {"winter solstice 2023-12-22", Lunar::GetSolarTermDay(2023, 24), 22},
        {"February 2024", Lunar::GetSolarMonthDays(2024, 2), 29},
        {"February 1900", Lunar::GetSolarMonthDays(1900, 2), 28},
        {"February 2000", Lunar::GetSolarMonthDays(2000, 2), 29},
        {"February 2100", Lunar::GetSolarMonthDays(2100, 2), 28},
        {"solar month 13", Lunar::GetSolarMonthDays(2023, 13), -1},
        {"base day", Lunar::DaysSinceBase(1900, 1, 31), 0},
        {"day after the base", Lunar::DaysSinceBase(1900, 2, 1), 1},
        {"1 January 1901", Lunar::DaysSinceBase(1901, 1, 1), 335},
        {"before the base", Lunar::DaysSinceBase(1900, 1, 1), -30},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.want) << c.what;
    }
    // Outside the tables every getter refuses.
    for (int year : {1899, 2101}) {
        EXPECT_EQ(Lunar::GetLeapMonth(year), -1) << year;
        EXPECT_EQ(Lunar::GetLeapMonthDays(year), -1) << year;
        EXPECT_EQ(Lunar::GetLunarMonthDays(year, 1), -1) << year;
        EXPECT_EQ(Lunar::GetLunarYearDays(year), -1) << year;
        EXPECT_EQ(Lunar::GetSolarTermDay(year, 1), -1) << year;
    }
}

TEST(LunarNames, NameGetters)
{
    EXPECT_EQ(Utf8(Lunar::GetGanZhi(0)), "甲子");
    EXPECT_EQ(Utf8(Lunar::GetGanZhi(59)), "癸亥");
    // The cycle has 60 names and wraps in both directions. In C++ -1 % 60 is -1, so a plain
    // remainder would index before the table.
    EXPECT_EQ(Utf8(Lunar::GetGanZhi(-1)), "癸亥");
    // Twelve animals repeat from 鼠 in 1900. 2024 is 124 years on, remainder 4, which is 龙; year -1
    // is 1901 years back, remainder 7 after wrapping, which is 羊.
    EXPECT_EQ(Utf8(Lunar::GetAnimalName(2024)), "龙");
    EXPECT_EQ(Utf8(Lunar::GetAnimalName(1900)), "鼠");
    EXPECT_EQ(Utf8(Lunar::GetAnimalName(-1)), "羊");
    EXPECT_EQ(Utf8(Lunar::GetLunarMonthName(1)), "正月");
    EXPECT_EQ(Utf8(Lunar::GetLunarMonthName(11)), "冬月");
    EXPECT_EQ(Utf8(Lunar::GetLunarMonthName(12)), "腊月");
    EXPECT_EQ(Lunar::GetLunarMonthName(0), "");
    EXPECT_EQ(Lunar::GetLunarMonthName(13), "");
    // 10, 20 and 30 need care because they leave the pattern of the days around them: 20 is 二十 and
    // not 廿十, and 30 is 三十.
    const struct {
        int day;
        const char* name;
    } days[] = {{1, "初一"}, {9, "初九"}, {10, "初十"}, {11, "十一"}, {19, "十九"},
                {20, "二十"}, {21, "廿一"}, {29, "廿九"}, {30, "三十"}};
    for (const auto& d : days) {
        EXPECT_EQ(Utf8(Lunar::GetLunarDayName(d.day)), d.name) << d.day;
    }
    EXPECT_EQ(Lunar::GetLunarDayName(0), "");
    EXPECT_EQ(Lunar::GetLunarDayName(31), "");
    EXPECT_EQ(Lunar::GetLunarDayName(-5), "");
}

TEST(LunarConversion, NamesOfADate)
{
    Lunar& lunar = Lunar::GetInstance();
    ASSERT_TRUE(lunar.Solar2lunar(2023, 1, 22));
    auto info = lunar.GetLunarInfo();
    EXPECT_EQ(info.lunarYear, 2023);
    EXPECT_EQ(info.lunarMonth, 1);
    EXPECT_EQ(info.lunarDay, 1);
    EXPECT_FALSE(info.isLeapMonth);
    EXPECT_EQ(Utf8(info.lunarMonthChineseName), "正月");
    EXPECT_EQ(Utf8(info.lunarDayChineseName), "初一");
    EXPECT_EQ(Utf8(info.animal), "兔");
    EXPECT_EQ(Utf8(info.ganzhiYear), "癸卯");
    // The year name changes at lunar new year, but the month name follows the solar terms: 22
    // January comes before 立春 in early February, so it is still 癸丑 although the first lunar month
    // has begun.
    EXPECT_EQ(Utf8(info.ganzhiMonth), "癸丑");
    // The day name repeats every 60 days. The base day 31 January 1900 is 甲辰, index 40; this date
    // is 44916 days later, remainder 36, and 76 wraps to 16, which is 庚辰.
    EXPECT_EQ(Utf8(info.ganzhiDay), "庚辰");
    EXPECT_FALSE(info.isSolarTerm);
    EXPECT_EQ(info.solarTermName, "");
    EXPECT_EQ(info.weekChineseName, "");

    ASSERT_TRUE(lunar.Solar2lunar(2023, 1, 25));
    EXPECT_EQ(Utf8(lunar.GetLunarInfo().ganzhiYear), "癸卯");

    ASSERT_TRUE(lunar.Solar2lunar(2023, 12, 22));
    info = lunar.GetLunarInfo();
    EXPECT_EQ(Utf8(info.lunarMonthChineseName), "冬月");
    EXPECT_EQ(Utf8(info.lunarDayChineseName), "初十");
    EXPECT_TRUE(info.isSolarTerm);
    EXPECT_EQ(Utf8(info.solarTermName), "冬至");
    EXPECT_EQ(Utf8(info.ganzhiMonth), "甲子");

    // The first day of the tables: 1900-01-31 is a jia-chen day, the day
    // before 1900-02-01 (yi-si).
    ASSERT_TRUE(lunar.Solar2lunar(1900, 1, 31));
    info = lunar.GetLunarInfo();
    EXPECT_EQ(info.lunarYear, 1900);
    EXPECT_EQ(info.lunarMonth, 1);
    EXPECT_EQ(info.lunarDay, 1);
    EXPECT_EQ(Utf8(info.ganzhiYear), "庚子");
    EXPECT_EQ(Utf8(info.ganzhiMonth), "丁丑");
    EXPECT_EQ(Utf8(info.ganzhiDay), "甲辰");
    ASSERT_TRUE(lunar.Solar2lunar(1900, 2, 1));
    EXPECT_EQ(Utf8(lunar.GetLunarInfo().ganzhiDay), "乙巳");

    // Early January lies in the previous lunar year, and so does its
    // stem-branch year.
    ASSERT_TRUE(lunar.Solar2lunar(2023, 1, 2));
    info = lunar.GetLunarInfo();
    EXPECT_EQ(info.lunarYear, 2022);
    EXPECT_EQ(Utf8(info.ganzhiYear), "壬寅");
    EXPECT_EQ(Utf8(info.animal), "虎");
    EXPECT_EQ(Utf8(info.lunarMonthChineseName), "腊月");
    // New year is 20 days later and the twelfth month of 2022 has 30 days, so 2 January is its
    // eleventh day.
    EXPECT_EQ(Utf8(info.lunarDayChineseName), "十一");
}

TEST(LunarConversion, LeapMonthsInBothDirections)
{
    Lunar& lunar = Lunar::GetInstance();
    // A leap month repeats the number of the month before it, so only the flag tells them apart:
    // month 2 of 2023 starts on 20 February, the leap month 2 on 22 March. The twelfth month of
    // 2033 gives a lunar date whose solar year is one later.
    const struct {
        int year, month, day;
        bool leap;
        Date solar;
        const char* monthName;
    } cases[] = {
        {2023, 2, 1, false, {2023, 2, 20}, "二月"},
        {2023, 2, 1, true, {2023, 3, 22}, "闰二月"},
        {2023, 2, 29, true, {2023, 4, 19}, "闰二月"},
        {2023, 3, 1, false, {2023, 4, 20}, "三月"},
        {2025, 6, 1, false, {2025, 6, 25}, "六月"},
        {2025, 6, 1, true, {2025, 7, 25}, "闰六月"},
        {2025, 7, 1, false, {2025, 8, 23}, "七月"},
        {2025, 8, 15, false, {2025, 10, 6}, "八月"},
        {2033, 7, 1, false, {2033, 7, 26}, "七月"},
        {2033, 8, 15, false, {2033, 9, 8}, "八月"},  // mid-autumn
        {2033, 11, 1, false, {2033, 11, 22}, "冬月"},
        {2033, 11, 1, true, {2033, 12, 22}, "闰冬月"},
        {2033, 12, 1, false, {2034, 1, 20}, "腊月"},
        {2020, 4, 1, true, {2020, 5, 23}, "闰四月"},
        {1900, 8, 1, true, {1900, 9, 24}, "闰八月"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(lunar.Lunar2solar(c.year, c.month, c.day, c.leap)) << c.year << '-' << c.month;
        auto info = lunar.GetLunarInfo();
        EXPECT_EQ(SolarOf(info), c.solar) << c.year << '-' << c.month << '-' << c.day << (c.leap ? " leap" : "");
        EXPECT_EQ(Utf8(info.lunarMonthChineseName), c.monthName);

        // Converts the expected solar date, not the result above, so a fault in one direction
        // cannot hide in the other.
        ASSERT_TRUE(lunar.Solar2lunar(c.solar.year, c.solar.month, c.solar.day));
        info = lunar.GetLunarInfo();
        EXPECT_EQ(info.lunarYear, c.year) << c.solar;
        EXPECT_EQ(info.lunarMonth, c.month) << c.solar;
        EXPECT_EQ(info.lunarDay, c.day) << c.solar;
        EXPECT_EQ(info.isLeapMonth, c.leap) << c.solar;
    }
    // 2033 has no leap seventh month.
    EXPECT_FALSE(lunar.Lunar2solar(2033, 7, 1, true));
}

TEST(LunarConversion, EveryLunarNewYearFromTheTables)
{
    // Independent of the converter: add up the year lengths of the data file.
    const auto years = ReadData("lunar-year-table.txt");
    ASSERT_EQ(years.size(), 201u);
    Lunar& lunar = Lunar::GetInstance();
    Date newYear{1900, 1, 31};
    for (const auto& line : years) {
        const std::uint32_t entry = static_cast<std::uint32_t>(std::stoul(line.text, nullptr, 16));
        ASSERT_TRUE(lunar.Lunar2solar(line.year, 1, 1, false)) << line.year;
        // newYear is compared before it is moved on, so the length of one row gives the date of
        // the next. From 31 January 1900, 384 days lead to 19 February 1901.
        EXPECT_EQ(SolarOf(lunar.GetLunarInfo()), newYear) << line.year;
        if (newYear.year <= 2100) {
            ASSERT_TRUE(lunar.Solar2lunar(newYear.year, newYear.month, newYear.day));
            const auto info = lunar.GetLunarInfo();
            EXPECT_EQ(info.lunarYear, line.year);
            EXPECT_EQ(info.lunarMonth, 1);
            EXPECT_EQ(info.lunarDay, 1);
            EXPECT_FALSE(info.isLeapMonth);
        }
        // Twelve months of 29 or 30 days, then the leap month when the low four bits name one,
        // decoded here without the getters.
        int days = 0;
        for (int m = 1; m <= 12; ++m) {
            days += (entry & (0x10000u >> m)) != 0 ? 30 : 29;
        }
        if ((entry & 0xF) != 0) {
            days += (entry & 0x10000u) != 0 ? 30 : 29;
        }
        for (int i = 0; i < days; ++i) {
            newYear = NextDay(newYear);
        }
    }
    // A mistake shared by the data file and the table would pass the loop above; these fixed dates
    // depend on neither.
    const Date known[] = {{2023, 1, 22}, {2024, 2, 10}, {2025, 1, 29}, {2033, 1, 31}, {2034, 2, 19},
                          {2000, 2, 5},  {1985, 2, 20}, {2100, 2, 9}};
    for (const auto& d : known) {
        ASSERT_TRUE(lunar.Lunar2solar(d.year, 1, 1, false));
        EXPECT_EQ(SolarOf(lunar.GetLunarInfo()), d);
    }
}

TEST(LunarConversion, EveryDayRoundTripsAndAdvancesByOne)
{
    Lunar& lunar = Lunar::GetInstance();
    Date d{1900, 1, 31};
    Lumera::LunarInfo previous;
    int count = 0;
    for (; d.year <= 2100; d = NextDay(d), ++count) {
        // ASSERT stops at the first bad day; with EXPECT one wrong table entry could print a long
        // run of failures.
        ASSERT_TRUE(lunar.Solar2lunar(d.year, d.month, d.day)) << d;
        const auto info = lunar.GetLunarInfo();
        ASSERT_TRUE(info.lunarDay >= 1 && info.lunarDay <= 30) << d;
        if (count > 0) {
            // Each solar day must move the lunar date on: to the next day of the same month, with
            // the same leap flag, or to day 1 after a day 29 or 30. A repeated day fits neither.
            const bool nextDay = info.lunarYear == previous.lunarYear && info.lunarMonth == previous.lunarMonth &&
                                 info.isLeapMonth == previous.isLeapMonth && info.lunarDay == previous.lunarDay + 1;
            const bool nextMonth = info.lunarDay == 1 && previous.lunarDay >= 29;
            ASSERT_TRUE(nextDay || nextMonth) << d;
        }
        ASSERT_TRUE(lunar.Lunar2solar(info.lunarYear, info.lunarMonth, info.lunarDay, info.isLeapMonth)) << d;
        // Lunar2solar has replaced the shared record, which is why info was copied before. Getting
        // d back also proves that no two days share a lunar date.
        ASSERT_EQ(SolarOf(lunar.GetLunarInfo()), d);
        previous = info;
    }
    // The base day itself counts, hence the added 1: 31 December 2100 is 73383 days after the
    // base, so 73384 days are visited.
    EXPECT_EQ(count, Lunar::DaysSinceBase(2100, 12, 31) + 1);
}

TEST(LunarConversion, SolarTermsFallOnTheTableDays)
{
    Lunar& lunar = Lunar::GetInstance();
    const char* names[24] = {"小寒", "大寒", "立春", "雨水", "惊蛰", "春分", "清明", "谷雨",
                             "立夏", "小满", "芒种", "夏至", "小暑", "大暑", "立秋", "处暑",
                             "白露", "秋分", "寒露", "霜降", "立冬", "小雪", "大雪", "冬至"};
    for (int year : {1900, 2024, 2100}) {
        for (int n = 1; n <= 24; ++n) {
            const int month = (n + 1) / 2;
            const int day = Lunar::GetSolarTermDay(year, n);
            if (year == 1900 && month == 1) {
                continue;  // before the tables' first day
            }
            ASSERT_TRUE(lunar.Solar2lunar(year, month, day));
            const auto info = lunar.GetLunarInfo();
            EXPECT_TRUE(info.isSolarTerm) << year << " term " << n;
            EXPECT_EQ(Utf8(info.solarTermName), names[n - 1]) << year << " term " << n;
            ASSERT_TRUE(lunar.Solar2lunar(year, month, day + 1));
            // Only an odd n has its successor in the same month, so only then could the next day
            // be a term too. In 1900 the February terms are the 4th and 19th, so the 5th is none.
            EXPECT_EQ(lunar.GetLunarInfo().isSolarTerm, n % 2 == 1 && day + 1 == Lunar::GetSolarTermDay(year, n + 1));
        }
    }
    // Two days a month in order, from 6 and 20 January to 7 and 22 December. This also covers
    // January 1900, which the conversion loop leaves out.
    const int days1900[24] = {6, 20, 4, 19, 6, 21, 5, 20, 6, 21, 6, 22, 7, 23, 8, 23, 8, 23, 9, 24, 8, 23, 7, 22};
    for (int n = 1; n <= 24; ++n) {
        EXPECT_EQ(Lunar::GetSolarTermDay(1900, n), days1900[n - 1]) << n;
    }
}

TEST(LunarConversion, FailuresKeepThePreviousRecord)
{
    auto capture = Lumera::Logging::CapturingAppender::Install();
    Lunar& lunar = Lunar::GetInstance();
    ASSERT_TRUE(lunar.Solar2lunar(2024, 2, 10));
    const auto before = lunar.GetLunarInfo();

    // Two messages show why a date is refused: a year outside 1900 to 2100 gives one, a date that
    // does not exist or lies before 31 January 1900 gives the other.
    const struct {
        int year, month, day;
        const char* log;
    } solar[] = {
        {1900, 1, 30, "[Lunar] invalid year:"}, {2101, 1, 1, "[Lunar]invaild year: "},
        {1899, 12, 31, "[Lunar]invaild year: "}, {2023, 2, 29, "[Lunar] invalid year:"},
        {2023, 13, 1, "[Lunar] invalid year:"}, {2023, 0, 1, "[Lunar] invalid year:"},
        {2023, 4, 31, "[Lunar] invalid year:"}, {2023, 4, 0, "[Lunar] invalid year:"},
    };
    for (const auto& c : solar) {
        capture->Clear();
        EXPECT_FALSE(lunar.Solar2lunar(c.year, c.month, c.day)) << c.year << '-' << c.month << '-' << c.day;
        EXPECT_TRUE(capture->Contains(c.log)) << c.year << '-' << c.month << '-' << c.day;
    }
    // A leap flag on a month that is not the year's leap month has its own message. Leap month 2
    // of 2023 exists but has 29 days, so day 30 fails as a day. In the last row the month begins
    // on 31 December 2100, so its day 2 would land in 2101.
    const struct {
        int year, month, day;
        bool leap;
        const char* log;
    } lunarDates[] = {
        {2023, 3, 1, true, "[Lunar]isLeapMonth return false "},
        {2024, 1, 1, true, "[Lunar]isLeapMonth return false "},
        {2023, 2, 30, true, "not exit day "},
        {2023, 1, 30, false, "not exit day "},  // 2023's first month has 29 days
        {2023, 1, 0, false, "not exit day "},
        {2023, 1, -40, false, "not exit day "},
        {2023, 13, 1, false, "not exit day "},
        {2023, 0, 1, false, "not exit day "},
        {1899, 1, 1, false, "not exit day "},
        {2101, 1, 1, false, "not exit day "},
        {2100, 12, 2, false, "[Lunar] invalid year:"},
    };
    for (const auto& c : lunarDates) {
        capture->Clear();
        EXPECT_FALSE(lunar.Lunar2solar(c.year, c.month, c.day, c.leap)) << c.year << '-' << c.month << '-' << c.day;
        EXPECT_TRUE(capture->Contains(c.log)) << c.year << '-' << c.month << '-' << c.day;
    }
    const auto after = lunar.GetLunarInfo();
    EXPECT_EQ(SolarOf(after), SolarOf(before));
    EXPECT_EQ(after.lunarYear, 2024);
    EXPECT_EQ(after.lunarMonth, 1);
    EXPECT_EQ(after.lunarDay, 1);
    EXPECT_EQ(after.ganzhiDay, before.ganzhiDay);

    // The last lunar day inside the tables.
    ASSERT_TRUE(lunar.Lunar2solar(2100, 12, 1, false));
    EXPECT_EQ(SolarOf(lunar.GetLunarInfo()), (Date{2100, 12, 31}));
}

TEST(LunarConversion, DumpLunarWritesTenLines)
{
    auto capture = Lumera::Logging::CapturingAppender::Install();
    Lunar& lunar = Lunar::GetInstance();
    ASSERT_TRUE(lunar.Solar2lunar(2023, 1, 22));
    // The conversion may log as well, so the capture is emptied before the dump's lines are
    // counted.
    capture->Clear();
    lunar.DumpLunar();
    EXPECT_EQ(capture->Lines().size(), 10u);
    EXPECT_TRUE(capture->Contains("lunarYear 2023(Lumera::Lunar::DumpLunar)"));
    EXPECT_TRUE(capture->Contains("weekChineseName (Lumera::Lunar::DumpLunar)"));
}
