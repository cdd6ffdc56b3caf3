#include "time/Lunar.h"

#include "LunarTables.h"
#include "logging/Logging.h"
#include "time/CivilDate.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace Lumera {

namespace {

using LunarTables::kFirstYear;
using LunarTables::kLastYear;

// Name tables, GBK bytes.
const char* const kStems[10] = {
    "\xbc\xd7" /* 甲 */, "\xd2\xd2" /* 乙 */, "\xb1\xfb" /* 丙 */, "\xb6\xa1" /* 丁 */, "\xce\xec" /* 戊 */,
    "\xbc\xba" /* 己 */, "\xb8\xfd" /* 庚 */, "\xd0\xc1" /* 辛 */, "\xc8\xc9" /* 壬 */, "\xb9\xef" /* 癸 */,
};
const char* const kBranches[12] = {
    "\xd7\xd3" /* 子 */, "\xb3\xf3" /* 丑 */, "\xd2\xfa" /* 寅 */, "\xc3\xae" /* 卯 */,
    "\xb3\xbd" /* 辰 */, "\xcb\xc8" /* 巳 */, "\xce\xe7" /* 午 */, "\xce\xb4" /* 未 */,
    "\xc9\xea" /* 申 */, "\xd3\xcf" /* 酉 */, "\xd0\xe7" /* 戌 */, "\xba\xa5" /* 亥 */,
};
const char* const kAnimals[12] = {
    "\xca\xf3" /* 鼠 */, "\xc5\xa3" /* 牛 */, "\xbb\xa2" /* 虎 */, "\xcd\xc3" /* 兔 */,
    "\xc1\xfa" /* 龙 */, "\xc9\xdf" /* 蛇 */, "\xc2\xed" /* 马 */, "\xd1\xf2" /* 羊 */,
    "\xba\xef" /* 猴 */, "\xbc\xa6" /* 鸡 */, "\xb9\xb7" /* 狗 */, "\xd6\xed" /* 猪 */,
};
const char* const kSolarTerms[24] = {
    "\xd0\xa1\xba\xae" /* 小寒 */, "\xb4\xf3\xba\xae" /* 大寒 */, "\xc1\xa2\xb4\xba" /* 立春 */,
    "\xd3\xea\xcb\xae" /* 雨水 */, "\xbe\xaa\xd5\xdd" /* 惊蛰 */, "\xb4\xba\xb7\xd6" /* 春分 */,
    "\xc7\xe5\xc3\xf7" /* 清明 */, "\xb9\xc8\xd3\xea" /* 谷雨 */, "\xc1\xa2\xcf\xc4" /* 立夏 */,
    "\xd0\xa1\xc2\xfa" /* 小满 */, "\xc3\xa2\xd6\xd6" /* 芒种 */, "\xcf\xc4\xd6\xc1" /* 夏至 */,
    "\xd0\xa1\xca\xee" /* 小暑 */, "\xb4\xf3\xca\xee" /* 大暑 */, "\xc1\xa2\xc7\xef" /* 立秋 */,
    "\xb4\xa6\xca\xee" /* 处暑 */, "\xb0\xd7\xc2\xb6" /* 白露 */, "\xc7\xef\xb7\xd6" /* 秋分 */,
    "\xba\xae\xc2\xb6" /* 寒露 */, "\xcb\xaa\xbd\xb5" /* 霜降 */, "\xc1\xa2\xb6\xac" /* 立冬 */,
    "\xd0\xa1\xd1\xa9" /* 小雪 */, "\xb4\xf3\xd1\xa9" /* 大雪 */, "\xb6\xac\xd6\xc1" /* 冬至 */,
};
const char* const kMonthNames[12] = {
    "\xd5\xfd" /* 正 */, "\xb6\xfe" /* 二 */, "\xc8\xfd" /* 三 */, "\xcb\xc4" /* 四 */,
    "\xce\xe5" /* 五 */, "\xc1\xf9" /* 六 */, "\xc6\xdf" /* 七 */, "\xb0\xcb" /* 八 */,
    "\xbe\xc5" /* 九 */, "\xca\xae" /* 十 */, "\xb6\xac" /* 冬 */, "\xc0\xb0" /* 腊 */,
};
const char* const kDayDigits[11] = {
    "\xc8\xd5" /* 日 */, "\xd2\xbb" /* 一 */, "\xb6\xfe" /* 二 */, "\xc8\xfd" /* 三 */,
    "\xcb\xc4" /* 四 */, "\xce\xe5" /* 五 */, "\xc1\xf9" /* 六 */, "\xc6\xdf" /* 七 */,
    "\xb0\xcb" /* 八 */, "\xbe\xc5" /* 九 */, "\xca\xae" /* 十 */,
};
const char* const kDayTens[4] = {
    "\xb3\xf5" /* 初 */, "\xca\xae" /* 十 */, "\xd8\xa5" /* 廿 */, "\xd8\xa6" /* 卅 */,
};
constexpr const char* kMonthSuffix = "\xd4\xc2";  // 月
constexpr const char* kLeapPrefix = "\xc8\xf2";   // 闰
constexpr const char* kDay10 = "\xb3\xf5\xca\xae";  // 初十
constexpr const char* kDay20 = "\xb6\xfe\xca\xae";  // 二十
constexpr const char* kDay30 = "\xc8\xfd\xca\xae";  // 三十

// The Gregorian date of lunar 1900-1-1, where the tables start.
constexpr int kBaseYear = 1900;
constexpr int kBaseMonth = 1;
constexpr int kBaseDay = 31;
// Stem-branch index of the base day: 1900-01-31 is jia-chen.
constexpr int kBaseDayGanZhi = 40;

bool InTable(int year)
{
    return year >= kFirstYear && year <= kLastYear;
}

std::uint32_t YearInfo(int year)
{
    return LunarTables::kLunarYearInfo[year - kFirstYear];
}

int Mod(long long n, int m)
{
    const int r = static_cast<int>(n % m);
    return r < 0 ? r + m : r;
}

long long BaseDays()
{
    return Calendar::DaysFromCivil(kBaseYear, kBaseMonth, kBaseDay);
}

// Days from lunar 1900-1-1 to the first day of each lunar year of the
// table (index year - kFirstYear; the last entry ends the table), summed
// once instead of on every conversion.
const std::array<long long, LunarTables::kYearCount + 1>& LunarYearStarts()
{
    static const std::array<long long, LunarTables::kYearCount + 1> starts = [] {
        std::array<long long, LunarTables::kYearCount + 1> sums{};
        for (int y = kFirstYear; y <= kLastYear; ++y) {
            sums[static_cast<std::size_t>(y - kFirstYear) + 1] =
                sums[static_cast<std::size_t>(y - kFirstYear)] + Lunar::GetLunarYearDays(y);
        }
        return sums;
    }();
    return starts;
}

bool IsValidSolarDate(int year, int month, int day)
{
    return month >= 1 && month <= 12 && day >= 1 && day <= Lunar::GetSolarMonthDays(year, month);
}

}  // namespace

Lunar& Lunar::GetInstance()
{
    static Lunar instance;
    return instance;
}

int Lunar::GetLeapMonth(int year)
{
    if (!InTable(year)) {
        return -1;
    }
    return static_cast<int>(YearInfo(year) & 0xF);
}

int Lunar::GetLeapMonthDays(int year)
{
    if (!InTable(year)) {
        return -1;
    }
    if (GetLeapMonth(year) == 0) {
        return 0;
    }
    return (YearInfo(year) & 0x10000) != 0 ? 30 : 29;
}

int Lunar::GetLunarMonthDays(int year, int month)
{
    if (!InTable(year) || month < 1 || month > 12) {
        return -1;
    }
    return (YearInfo(year) & (0x10000u >> month)) != 0 ? 30 : 29;
}

int Lunar::GetLunarYearDays(int year)
{
    if (!InTable(year)) {
        return -1;
    }
    int days = 12 * 29;
    for (int month = 1; month <= 12; ++month) {
        days += GetLunarMonthDays(year, month) - 29;
    }
    return days + GetLeapMonthDays(year);
}

int Lunar::GetSolarMonthDays(int year, int month)
{
    if (month < 1 || month > 12) {
        return -1;
    }
    return Calendar::DaysInMonth(year, month);
}

int Lunar::GetSolarTermDay(int year, int n)
{
    if (!InTable(year) || n < 1 || n > 24) {
        return -1;
    }
    const char* text = LunarTables::kSolarTermInfo[year - kFirstYear];
    const int group = (n - 1) / 4;
    int value = 0;
    for (int i = 0; i < 5; ++i) {
        const char c = text[group * 5 + i];
        value = value * 16 + (c <= '9' ? c - '0' : c - 'a' + 10);
    }
    // The group written in decimal: one digit, two, one, two.
    switch ((n - 1) % 4) {
    case 0:
        return value / 100000;
    case 1:
        return value / 1000 % 100;
    case 2:
        return value / 100 % 10;
    default:
        return value % 100;
    }
}

std::string Lunar::GetGanZhi(int n)
{
    return std::string(kStems[Mod(n, 10)]) + kBranches[Mod(n, 12)];
}

std::string Lunar::GetAnimalName(int year)
{
    return kAnimals[Mod(static_cast<long long>(year) - 4, 12)];
}

std::string Lunar::GetLunarMonthName(int month)
{
    if (month < 1 || month > 12) {
        return {};
    }
    return std::string(kMonthNames[month - 1]) + kMonthSuffix;
}

std::string Lunar::GetLunarDayName(int day)
{
    switch (day) {
    case 10:
        return kDay10;
    case 20:
        return kDay20;
    case 30:
        return kDay30;
    default:
        break;
    }
    if (day < 1 || day > 30) {
        return {};
    }
    return std::string(kDayTens[day / 10]) + kDayDigits[day % 10];
}

int Lunar::DaysSinceBase(int year, int month, int day)
{
    return static_cast<int>(Calendar::DaysFromCivil(year, month, day) - BaseDays());
}

bool Lunar::Solar2lunar(int year, int month, int day)
{
    if (year < kFirstYear || year > kLastYear) {
        LOG_DEBUG("[Lunar]invaild year: " << year);
        return false;
    }
    if (!IsValidSolarDate(year, month, day) || (year == kBaseYear && month == kBaseMonth && day < kBaseDay)) {
        LOG_DEBUG("[Lunar] invalid year:" << year << "  month:" << month << "  day:" << day);
        return false;
    }
    int offset = DaysSinceBase(year, month, day);

    // The lunar year, then its months in calendar order: a leap month
    // follows the ordinary month of the same number.
    // The last lunar year that starts on or before the date (at most the
    // table's last year).
    const auto& starts = LunarYearStarts();
    const auto after = std::upper_bound(starts.begin(), starts.begin() + LunarTables::kYearCount, offset);
    const int lunarYear = kFirstYear + static_cast<int>(after - starts.begin()) - 1;
    offset -= static_cast<int>(starts[static_cast<std::size_t>(lunarYear - kFirstYear)]);
    const int leap = GetLeapMonth(lunarYear);
    int lunarMonth = 1;
    bool inLeap = false;
    for (int months = 0; months < 13; ++months) {  // a lunar year has at most 13 months
        const int days = inLeap ? GetLeapMonthDays(lunarYear) : GetLunarMonthDays(lunarYear, lunarMonth);
        if (offset < days) {
            break;
        }
        offset -= days;
        if (!inLeap && lunarMonth == leap) {
            inLeap = true;
        } else {
            inLeap = false;
            ++lunarMonth;
        }
    }
    const int lunarDay = offset + 1;

    const int firstTerm = GetSolarTermDay(year, 2 * month - 1);
    const int secondTerm = GetSolarTermDay(year, 2 * month);
    // The month counts from its first solar term.
    const int monthIndex = (year - kFirstYear) * 12 + month + (day >= firstTerm ? 12 : 11);

    info_.lunarYear = lunarYear;
    info_.lunarMonth = lunarMonth;
    info_.lunarDay = lunarDay;
    info_.solarYear = year;
    info_.solarMonth = month;
    info_.solarDay = day;
    info_.animal = GetAnimalName(lunarYear);
    info_.lunarMonthChineseName = inLeap ? std::string(kLeapPrefix) : std::string();
    info_.lunarMonthChineseName += GetLunarMonthName(lunarMonth);
    info_.lunarDayChineseName = GetLunarDayName(lunarDay);
    // The stem-branch year is that of the lunar year, like the animal.
    info_.ganzhiYear = GetGanZhi(lunarYear - 4);
    info_.ganzhiMonth = GetGanZhi(monthIndex);
    info_.ganzhiDay = GetGanZhi(DaysSinceBase(year, month, day) + kBaseDayGanZhi);
    info_.isLeapMonth = inLeap;
    info_.solarTermName.clear();
    info_.isSolarTerm = false;
    if (day == firstTerm) {
        info_.solarTermName = kSolarTerms[2 * month - 2];
        info_.isSolarTerm = true;
    } else if (day == secondTerm) {
        info_.solarTermName = kSolarTerms[2 * month - 1];
        info_.isSolarTerm = true;
    }
    return true;
}

bool Lunar::Lunar2solar(int year, int month, int day, bool isLeapMonth)
{
    if (year < kFirstYear || year > kLastYear) {
        LOG_DEBUG("not exit day " << day << " for month:" << month);
        return false;
    }
    const int leap = GetLeapMonth(year);
    if (isLeapMonth && leap != month) {
        LOG_DEBUG("[Lunar]isLeapMonth return false ");
        return false;
    }
    const int monthDays = GetLunarMonthDays(year, month);
    const int limit = isLeapMonth ? GetLeapMonthDays(year) : monthDays;
    if (monthDays < 0 || day < 1 || day > limit) {
        LOG_DEBUG("not exit day " << day << " for month:" << month);
        return false;
    }

    long long offset = LunarYearStarts()[static_cast<std::size_t>(year - kFirstYear)];
    for (int m = 1; m < month; ++m) {
        offset += GetLunarMonthDays(year, m);
    }
    if (leap > 0 && leap < month) {
        offset += GetLeapMonthDays(year);
    }
    if (isLeapMonth) {
        offset += monthDays;  // the ordinary month comes before its leap month
    }
    const Calendar::CivilDate solar = Calendar::CivilFromDays(BaseDays() + offset + day - 1);
    const int solarYear = static_cast<int>(solar.year);
    const int solarMonth = solar.month;
    const int solarDay = solar.day;
    if (solarYear > kLastYear) {
        LOG_DEBUG("[Lunar] invalid year:" << year << "  month:" << month << "  day:" << day);
        return false;
    }
    return Solar2lunar(solarYear, solarMonth, solarDay);
}

void Lunar::DumpLunar() const
{
    LOG_DEBUG("lunarYear " << info_.lunarYear);
    LOG_DEBUG("lunarMonth " << info_.lunarMonth);
    LOG_DEBUG("lunarDay " << info_.lunarDay);
    LOG_DEBUG("animal " << info_.animal);
    LOG_DEBUG("lunarMonthChineseName " << info_.lunarMonthChineseName);
    LOG_DEBUG("lunarDayChineseName " << info_.lunarDayChineseName);
    LOG_DEBUG("ganzhiYear " << info_.ganzhiYear);
    LOG_DEBUG("ganzhiMonth " << info_.ganzhiMonth);
    LOG_DEBUG("ganzhiDay " << info_.ganzhiDay);
    LOG_DEBUG("weekChineseName " << info_.weekChineseName);
}

}  // namespace Lumera
