// The frequency handlers of InstancesHelper: periods of each frequency are
// walked forward from DTSTART's by INTERVAL in local calendar time; each
// period's candidates are generated, sorted, and tested in time order.
#include "recurrence/InstancesHelper.h"

#include "InstancesExpansion.h"
#include "LocalCalendar.h"
#include "logging/Logging.h"
#include "time/Lunar.h"

#include <algorithm>

namespace Lumera {

using Calendar::CivilFromDays;
using Calendar::DaysFromCivil;
using Calendar::DaysInMonth;
using Calendar::FloorDiv;
using Calendar::IsLeapYear;
using ExpansionDetail::CeilDiv;
using ExpansionDetail::Contains;
using ExpansionDetail::LimitSkip;
using ExpansionDetail::Mod;
using ExpansionDetail::SortedIn;

EXPAND_RECURRENCE_RET InstancesHelper::SubDailyDay(DateSet& dates, __int64 day, bool countOnly,
                                                   __int64& counted)
{
    Expansion& x = *run_;
    const __int64 unit = x.freq == FREQ_HOURLY ? 3600 : (x.freq == FREQ_MINUTELY ? 60 : 1);
    const __int64 g0 = FloorDiv(x.startLocal, unit);
    const __int64 I = x.interval;
    auto firstGridAtOrAfter = [&](__int64 index) { return index <= g0 ? g0 : g0 + CeilDiv(index - g0, I) * I; };
    const __int64 dayStart = day * 86400;
    const __int64 dayEnd = FloorDiv(dayStart + 86400, unit);
    std::vector<__int64> oneDay{day};
    std::vector<int> times;
    __int64 g = firstGridAtOrAfter(CeilDiv(dayStart, unit));
    while (g < dayEnd) {
        ++x.work;
        if (BudgetSpent()) {
            return EXPAND_STOP;
        }
        const int sec = static_cast<int>(g * unit - dayStart);
        const int h = sec / 3600;
        const int m = sec / 60 % 60;
        const int s = sec % 60;
        if (!x.er->byhour.empty() && !Contains(x.hours, h)) {
            g = firstGridAtOrAfter(FloorDiv(dayStart + (h + 1) * 3600LL, unit));
            continue;
        }
        if (x.freq <= FREQ_MINUTELY && !x.er->byminute.empty() && !Contains(x.minutes, m)) {
            g = firstGridAtOrAfter(FloorDiv(dayStart + h * 3600LL + (m + 1) * 60LL, unit));
            continue;
        }
        if (x.freq == FREQ_SECONDLY && !x.er->bysecond.empty() && !Contains(x.seconds, s)) {
            g += I;
            continue;
        }
        times.clear();
        if (x.freq == FREQ_HOURLY) {
            for (const int mm : x.minutes) {
                for (const int ss : x.seconds) {
                    times.push_back(h * 3600 + mm * 60 + ss);
                }
            }
        } else if (x.freq == FREQ_MINUTELY) {
            for (const int ss : x.seconds) {
                times.push_back(h * 3600 + m * 60 + ss);
            }
        } else {
            times.push_back(sec);
        }
        if (countOnly) {
            counted += static_cast<__int64>(times.size());
        } else if (EmitPeriod(dates, oneDay, times) == EXPAND_STOP) {
            return EXPAND_STOP;
        }
        g += I;
    }
    return EXPAND_GO_ON;
}

void InstancesHelper::HandleSubDailyRecurrence(const EventRecurrence& er, DateSet& dates,
                                               const __int64& dtstart, const __int64 duration)
{
    RunScope scope(*this, er, dtstart, duration);
    Expansion& x = *run_;
    LOG_DEBUG("[Calendar:InstancesHelper] enter untilValue:" << er.untilValue << "  interval:" << x.interval);
    const __int64 unitsPerDay = x.freq == FREQ_HOURLY ? 24 : (x.freq == FREQ_MINUTELY ? 1440 : 86400);
    const bool dayFilters = x.hasMonths || !x.weekNos.empty() || x.hasWeekDays || !x.nthWeekDays.empty() ||
                            !x.monthDays.empty() || !x.nMonthDays.empty() || !x.yearDays.empty();
    // With no day filter and a grid that repeats daily, every full day holds
    // the same number of occurrences.
    __int64 perDay = -1;
    if (!dayFilters && x.setPos.empty() && unitsPerDay % x.interval == 0) {
        perDay = 0;
        SubDailyDay(dates, x.startDay + 1, true, perDay);
    }
    __int64 day = x.startDay;
    bool first = true;
    while (true) {
        if (!first) {
            const __int64 target = SkipTarget(day);
            if (target > day) {
                day += LimitSkip(target - day, perDay, er.count, x.occurrences);
            }
        }
        if (PeriodBeyondEnd(dates, day)) {
            break;
        }
        SetBaseYear(CivilFromDays(day).year);
        if (DayPasses(day)) {
            __int64 unused = 0;
            if (SubDailyDay(dates, day, false, unused) == EXPAND_STOP) {
                LOG_WARN("[Calendar:InstancesHelper] break ret :" << static_cast<int>(EXPAND_STOP));
                return;
            }
        }
        ++day;
        first = false;
    }
}

void InstancesHelper::HandleDailyRecurrence(const EventRecurrence& er, DateSet& dates,
                                            const __int64& dtstart, const __int64 duration)
{
    RunScope scope(*this, er, dtstart, duration);
    Expansion& x = *run_;
    LOG_DEBUG("[Calendar:InstancesHelper] enter untilValue:" << er.untilValue << "  interval:" << x.interval);
    const bool dayFilters = x.hasMonths || !x.weekNos.empty() || x.hasWeekDays || !x.monthDays.empty() ||
                            !x.nMonthDays.empty() || !x.yearDays.empty();
    const __int64 perDay = !dayFilters && x.setPos.empty() ? static_cast<__int64>(x.timeSet.size()) : -1;
    const __int64 I = x.interval;
    __int64 day = x.startDay;
    bool first = true;
    std::vector<__int64> oneDay(1);
    while (true) {
        if (!first) {
            const __int64 target = SkipTarget(day);
            if (target > day) {
                day += LimitSkip((target - 1 - day) / I + 1, perDay, er.count, x.occurrences) * I;
            }
        }
        if (PeriodBeyondEnd(dates, day)) {
            break;
        }
        SetBaseYear(CivilFromDays(day).year);
        if (DayPasses(day)) {
            oneDay[0] = day;
            if (EmitPeriod(dates, oneDay, x.timeSet) == EXPAND_STOP) {
                break;
            }
        }
        ++x.work;
        day += I;
        first = false;
    }
    LOG_WARN("[Calendar:InstancesHelper] IsGenerateTimeValid false");
}

void InstancesHelper::HandleWeeklyRecurrence(const EventRecurrence& er, DateSet& dates,
                                             const __int64& dtstart, const __int64 duration)
{
    RunScope scope(*this, er, dtstart, duration);
    Expansion& x = *run_;
    LOG_DEBUG("[Calendar:InstancesHelper] enter");
    const bool dayFilters = x.hasMonths || !x.weekNos.empty() || !x.monthDays.empty() || !x.nMonthDays.empty() ||
                            !x.yearDays.empty();
    __int64 perWeek = -1;
    if (!dayFilters && x.setPos.empty()) {
        perWeek = static_cast<__int64>(std::count(std::begin(x.weekDayMask), std::end(x.weekDayMask), true)) *
                  static_cast<__int64>(x.timeSet.size());
    }
    const __int64 step = 7 * x.interval;
    // Weeks begin on Sunday.
    __int64 weekStart = x.startDay - x.startWeekDay;
    bool first = true;
    while (true) {
        if (!first) {
            const __int64 target = SkipTarget(weekStart);
            if (target - 7 - weekStart >= 0) {
                weekStart += LimitSkip((target - 7 - weekStart) / step + 1, perWeek, er.count, x.occurrences) * step;
            }
        }
        if (PeriodBeyondEnd(dates, first ? x.startDay : weekStart)) {
            break;
        }
        const EXPAND_RECURRENCE_RET ret = HandleWeeklyWkdayRe(er, dates, dtstart, weekStart, duration);
        if (ret == EXPAND_STOP) {
            LOG_WARN("[Calendar:InstancesHelper] break ret :" << static_cast<int>(ret));
            return;
        }
        LOG_DEBUG("[Calendar:InstancesHelper] weekGap:" << x.interval);
        weekStart += step;
        first = false;
    }
}

EXPAND_RECURRENCE_RET InstancesHelper::HandleWeeklyWkdayRe(const EventRecurrence& er, DateSet& dates,
                                                           const __int64& dtstart, const __int64& weekStart,
                                                           const __int64 duration)
{
    RunScope scope(*this, er, dtstart, duration);
    Expansion& x = *run_;
    // BYSETPOS picks from the whole week, DTSTART's too; what lies before
    // DTSTART is dropped afterwards.
    SetBaseYear(CivilFromDays(weekStart).year);
    std::vector<__int64> days;
    for (__int64 d = weekStart; d < weekStart + 7; ++d) {
        if (DayPasses(d)) {
            days.push_back(d);
        }
    }
    return EmitPeriod(dates, days, x.timeSet);
}

void InstancesHelper::HandleMonthlyRecurrence(const EventRecurrence& er, DateSet& dates,
                                              const __int64 dtstart, const __int64 duration)
{
    RunScope scope(*this, er, dtstart, duration);
    Expansion& x = *run_;
    __int64 monthIndex = x.startDate.year * 12 + (x.startDate.month - 1);
    LOG_DEBUG("[Calendar:InstancesHelper] bymonthday Size:" << er.bymonthday.size() << "byday Size:" << er.byday.size());
    bool first = true;
    while (true) {
        __int64 year = FloorDiv(monthIndex, 12);
        int month = static_cast<int>(Mod(monthIndex, 12)) + 1;
        if (!first && er.count < 1) {
            // Months wholly before the window hold nothing to keep.
            const __int64 target = SkipTarget(DaysFromCivil(year, month, 1));
            const Calendar::CivilDate t = CivilFromDays(target);
            const __int64 targetIndex = t.year * 12 + (t.month - 1);
            if (targetIndex > monthIndex) {
                monthIndex += ((targetIndex - 1 - monthIndex) / x.interval + 1) * x.interval;
                year = FloorDiv(monthIndex, 12);
                month = static_cast<int>(Mod(monthIndex, 12)) + 1;
            }
        }
        if (year > 3000 || PeriodBeyondEnd(dates, DaysFromCivil(year, month, 1))) {
            break;
        }
        EXPAND_RECURRENCE_RET ret;
        const int y = static_cast<int>(year);
        if (!er.bymonthday.empty()) {
            ret = HandleMonthdayRe(er, dates, dtstart, y, month, duration);
        } else if (!er.byday.empty()) {
            ret = HandleMonthlyWkdayRe(er, dates, dtstart, y, month, duration);
        } else {
            ret = HandleMonthlySameDayRe(er, dates, dtstart, y, month, duration);
        }
        if (ret == EXPAND_STOP) {
            LOG_WARN("[Calendar:InstancesHelper] break ret :" << static_cast<int>(ret));
            return;
        }
        ++x.work;
        monthIndex += x.interval;
        LOG_DEBUG("[Calendar:InstancesHelper] iteratorYear:" << FloorDiv(monthIndex, 12)
                                                              << " iteratorMonth:" << Mod(monthIndex, 12) + 1);
        first = false;
    }
}

// The three monthly steps share one path: the month's candidate days pass
// every filter of the rule, whichever part selects them.
EXPAND_RECURRENCE_RET InstancesHelper::HandleMonthdayRe(const EventRecurrence& er, DateSet& dates,
                                                        const __int64 dtstart, const int year, const int month,
                                                        const __int64 duration)
{
    RunScope scope(*this, er, dtstart, duration);
    Expansion& x = *run_;
    SetBaseYear(year);
    if (!x.nthWeekDays.empty()) {
        const __int64 first = DaysFromCivil(year, month, 1);
        BuildNthDays({{first, first + DaysInMonth(year, month) - 1}});
    }
    std::vector<__int64> days;
    CollectMonthDays(year, month, days);
    days.erase(std::remove_if(days.begin(), days.end(), [this](__int64 d) { return !DayPasses(d); }), days.end());
    return EmitPeriod(dates, days, x.timeSet);
}

EXPAND_RECURRENCE_RET InstancesHelper::HandleMonthlyWkdayRe(const EventRecurrence& er, DateSet& dates,
                                                            const __int64 dtstart, const int year, const int month,
                                                            const __int64 duration)
{
    if (er.byday.size() != er.bydayNum.size()) {
        LOG_WARN("[Calendar:InstancesHelper] byday:" << er.byday.size() << "  bydayNum:" << er.bydayNum.size());
        return EXPAND_STOP;
    }
    return HandleMonthdayRe(er, dates, dtstart, year, month, duration);
}

EXPAND_RECURRENCE_RET InstancesHelper::HandleMonthlySameDayRe(const EventRecurrence& er, DateSet& dates,
                                                              const __int64 dtstart, const int year, const int month,
                                                              const __int64 duration)
{
    // DTSTART's day of month; a month without that day has no occurrence.
    return HandleMonthdayRe(er, dates, dtstart, year, month, duration);
}

void InstancesHelper::HandleYearlyRecurrence(const EventRecurrence& er, DateSet& dates,
                                             const __int64 dtstart, const Row<std::any>& event,
                                             const __int64 duration)
{
    RunScope scope(*this, er, dtstart, duration);
    Expansion& x = *run_;
    __int64 calendarType = 0;
    GetIntValFormRow(event, "eventCalendarType", calendarType);
    __int64 year = x.startDate.year;
    if (calendarType == 1) {
        // Lunar periods are lunar years counted from DTSTART's, so INTERVAL
        // keeps its step; DTSTART's lunar year may begin in the Gregorian
        // year before.
        Lunar& lunar = Lunar::GetInstance();
        if (lunar.Solar2lunar(static_cast<int>(x.startDate.year), x.startDate.month, x.startDate.day)) {
            year = lunar.GetLunarInfo().lunarYear;
        } else {
            year -= 1;
        }
    }
    LOG_DEBUG("[Calendar:InstancesHelper] bymonthday :" << er.bymonthday.size() << "   byday:" << er.byday.size());
    const bool byParts = !er.bymonth.empty() || !er.bymonthday.empty() || !er.byday.empty() ||
                         !er.byyearday.empty() || !er.byweekno.empty();
    bool first = true;
    while (true) {
        if (calendarType != 0 && calendarType != 1) {
            LOG_WARN("[Calendar:InstancesHelper] calendarType :" << calendarType);
            return;
        }
        if (!first && er.count < 1) {
            const __int64 target = SkipTarget(DaysFromCivil(year, 1, 1));
            const __int64 targetYear = CivilFromDays(target).year - (calendarType == 1 ? 1 : 0);
            if (targetYear > year) {
                year += ((targetYear - 1 - year) / x.interval + 1) * x.interval;
            }
        }
        if (year > 3000 || (calendarType == 1 && year > 2100) || PeriodBeyondEnd(dates, DaysFromCivil(year, 1, 1))) {
            break;
        }
        EXPAND_RECURRENCE_RET ret;
        const int y = static_cast<int>(year);
        if (calendarType == 1) {
            ret = HandleYearlyLunarRe(er, dates, dtstart, y, duration);
        } else if (byParts) {
            ret = HandleYearlyMonthdayRe(er, dates, dtstart, y, duration);
        } else {
            ret = HandleYearlySameDayRe(er, dates, dtstart, y, duration);
        }
        if (ret == EXPAND_STOP) {
            LOG_WARN("[Calendar:InstancesHelper] break ret :" << static_cast<int>(ret));
            return;
        }
        ++x.work;
        year += x.interval;
        LOG_DEBUG("[Calendar:InstancesHelper] iteratorYear:" << year);
        first = false;
    }
}

EXPAND_RECURRENCE_RET InstancesHelper::HandleYearlyMonthdayRe(const EventRecurrence& er, DateSet& dates,
                                                              const __int64 dtstart, const int year,
                                                              const __int64 duration)
{
    RunScope scope(*this, er, dtstart, duration);
    Expansion& x = *run_;
    SetBaseYear(year);
    const __int64 jan1 = DaysFromCivil(year, 1, 1);
    const __int64 yearLen = IsLeapYear(year) ? 366 : 365;
    if (!x.nthWeekDays.empty()) {
        // Ordinals count within each BYMONTH month, else within the year.
        std::vector<std::pair<__int64, __int64>> ranges;
        if (!x.months.empty()) {
            for (const int m : x.months) {
                const __int64 first = DaysFromCivil(year, m, 1);
                ranges.emplace_back(first, first + DaysInMonth(year, m) - 1);
            }
        } else {
            ranges.emplace_back(jan1, jan1 + yearLen - 1);
        }
        BuildNthDays(ranges);
    }
    std::vector<__int64> days;
    const bool monthLevel = !x.monthDays.empty() || !x.nMonthDays.empty() || !x.months.empty();
    if (!monthLevel && !x.yearDays.empty() && x.weekNos.empty()) {
        for (const int yd : x.yearDays) {
            if (yd > 0 && yd <= yearLen) {
                days.push_back(jan1 + yd - 1);
            } else if (yd < 0 && -yd <= yearLen) {
                days.push_back(jan1 + yearLen + yd);
            }
        }
        std::sort(days.begin(), days.end());
        days.erase(std::unique(days.begin(), days.end()), days.end());
    } else if (!monthLevel && (!x.weekNos.empty() || !x.yearDays.empty())) {
        for (__int64 d = jan1; d < jan1 + yearLen; ++d) {
            days.push_back(d);
        }
    } else {
        for (int m = 1; m <= 12; ++m) {
            if (x.months.empty() || x.monthMask[m]) {
                CollectMonthDays(year, m, days);
            }
        }
    }
    x.work += static_cast<__int64>(days.size());
    days.erase(std::remove_if(days.begin(), days.end(), [this](__int64 d) { return !DayPasses(d); }), days.end());
    return EmitPeriod(dates, days, x.timeSet);
}

EXPAND_RECURRENCE_RET InstancesHelper::HandleYearlySameDayRe(const EventRecurrence& er, DateSet& dates,
                                                             const __int64 dtstart, const int year,
                                                             const __int64 duration)
{
    RunScope scope(*this, er, dtstart, duration);
    Expansion& x = *run_;
    // 29 February recurs only in leap years.
    std::vector<__int64> days;
    if (x.startDate.day <= DaysInMonth(year, x.startDate.month)) {
        days.push_back(DaysFromCivil(year, x.startDate.month, x.startDate.day));
    }
    return EmitPeriod(dates, days, x.timeSet);
}

EXPAND_RECURRENCE_RET InstancesHelper::HandleYearlyLunarRe(const EventRecurrence& er, DateSet& dates,
                                                           const __int64 dtstart, const int year,
                                                           const __int64 duration)
{
    RunScope scope(*this, er, dtstart, duration);
    Expansion& x = *run_;
    Lunar& lunar = Lunar::GetInstance();
    std::vector<int> months = SortedIn(er.bymonth, 1, 12);
    std::vector<int> monthDays = SortedIn(er.bymonthday, 1, 30);
    if (months.empty() || monthDays.empty()) {
        // What the rule leaves open is DTSTART's lunar month and day.
        if (!lunar.Solar2lunar(static_cast<int>(x.startDate.year), x.startDate.month, x.startDate.day)) {
            LOG_WARN("[Calendar:InstancesHelper] bymonth:" << er.bymonth.size() << " bymonthday:" << er.bymonthday.size());
            return EXPAND_STOP;
        }
        const LunarInfo start = lunar.GetLunarInfo();
        if (months.empty()) {
            months.push_back(start.lunarMonth);
        }
        if (monthDays.empty() && er.bymonthday.empty()) {
            monthDays.push_back(start.lunarDay);
        }
    }
    std::vector<__int64> days;
    for (const int m : months) {
        for (const int d : monthDays) {
            LOG_DEBUG("[Calendar:InstancesHelper] Lunar Year:" << year << " month:" << m << " monthday:" << d);
            if (!lunar.Lunar2solar(year, m, d, false)) {
                LOG_WARN("[Calendar:InstancesHelper] not exit lunar:" << year << "-" << m << "-" << d);
                continue;
            }
            lunar.DumpLunar();
            const LunarInfo info = lunar.GetLunarInfo();
            days.push_back(DaysFromCivil(info.solarYear, info.solarMonth, info.solarDay));
        }
    }
    if (days.empty()) {
        return EXPAND_NOTHING;
    }
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return EmitPeriod(dates, days, x.timeSet);
}

}  // namespace Lumera
