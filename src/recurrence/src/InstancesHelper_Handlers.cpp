// The frequency handlers of InstancesHelper: periods of each frequency are
// walked forward from DTSTART's by INTERVAL in local calendar time; each
// period's candidates are generated, sorted, and tested in time order.
#include "recurrence/InstancesHelper.h"

#include "InstancesExpansion.h"
#include "LocalCalendar.h"
#include "logging/Logging.h"
#include "time/Lunar.h"

#include <algorithm>
#include <memory>

namespace Lumera {

using Calendar::CivilFromDays;
using Calendar::DaysFromCivil;
using Calendar::DaysInMonth;
using Calendar::FloorDiv;
using Calendar::IsLeapYear;
using Calendar::WeekDayFromDays;

namespace {

// The last day the calendar arithmetic serves.
constexpr __int64 kLastDay = DaysFromCivil(3000, 12, 31);
// Steps (periods, grid points, candidates) one expansion may take; far
// above any real rule, low enough to keep the facade's lock short.
constexpr __int64 kWorkBudget = 4000000;

bool Contains(const std::vector<int>& sorted, int value)
{
    return std::binary_search(sorted.begin(), sorted.end(), value);
}

std::vector<int> SortedIn(const std::vector<int>& values, int lo, int hi)
{
    std::vector<int> out;
    for (const int v : values) {
        if (v >= lo && v <= hi && v != 0) {
            out.push_back(v);
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<int> SortedTime(const std::vector<int>& values, int hi)
{
    std::vector<int> out;
    for (const int v : values) {
        if (v >= 0 && v <= hi) {
            out.push_back(v);
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

__int64 CeilDiv(__int64 a, __int64 b)
{
    return -FloorDiv(-a, b);
}

// Python's modulo (non-negative for a positive divisor).
__int64 Mod(__int64 a, __int64 b)
{
    return a - FloorDiv(a, b) * b;
}

}  // namespace

// Makes the expansion state for a handler called without one, and clears
// it again when that handler returns.
class InstancesHelper::RunScope {
public:
    RunScope(InstancesHelper& helper, const EventRecurrence& er, __int64 dtstart, __int64 duration) : helper_(helper)
    {
        if (helper_.run_ == nullptr) {
            owned_ = std::make_unique<Expansion>();
            Prepare(*owned_, er, dtstart, duration);
            helper_.run_ = owned_.get();
        }
    }
    ~RunScope()
    {
        if (owned_ != nullptr) {
            helper_.run_ = nullptr;
        }
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    static void Prepare(Expansion& x, const EventRecurrence& er, __int64 dtstart, __int64 duration);

    InstancesHelper& helper_;
    std::unique_ptr<Expansion> owned_;
};

void InstancesHelper::RunScope::Prepare(Expansion& x, const EventRecurrence& er, __int64 dtstart, __int64 duration)
{
    x.er = &er;
    x.zone = &Calendar::LocalZone::Get();
    x.dtstart = dtstart;
    x.duration = duration;
    const __int64 seconds = FloorDiv(dtstart, 1000);
    x.msPart = static_cast<int>((dtstart % 1000 + 1000) % 1000);
    const Calendar::LocalFields local = x.zone->ToLocal(seconds);
    x.startDay = local.days;
    x.startSecOfDay = local.secOfDay;
    x.startLocal = local.days * 86400 + local.secOfDay;
    x.startDate = CivilFromDays(local.days);
    x.startWeekDay = WeekDayFromDays(local.days);
    x.freq = er.freq;
    x.interval = er.interval >= 1 ? er.interval : 1;
    x.hasUntil = !er.until.empty() || er.untilValue > 0;
    x.debug = GetLogger().isEnabledFor(log4cplus::DEBUG_LOG_LEVEL);

    x.months = SortedIn(er.bymonth, 1, 12);
    for (const int d : SortedIn(er.bymonthday, -31, 31)) {
        (d > 0 ? x.monthDays : x.nMonthDays).push_back(d);
    }
    x.yearDays = SortedIn(er.byyearday, -366, 366);
    x.weekNos = SortedIn(er.byweekno, -53, 53);
    const std::size_t items = std::min(er.byday.size(), er.bydayNum.size());
    for (std::size_t i = 0; i < items; ++i) {
        const int wd = er.byday[i];
        if (wd < 0 || wd > 6) {
            continue;
        }
        const bool hasNum = i < er.bydayHasNum.size() && er.bydayHasNum[i];
        // Ordinals mean something only within a month or a year.
        if (hasNum && (x.freq == 6 || x.freq == 7)) {
            x.nthWeekDays.emplace_back(wd, er.bydayNum[i]);
        } else {
            x.weekDayMask[wd] = true;
            x.hasWeekDays = true;
        }
    }
    const bool daySelectors = !x.weekNos.empty() || !x.yearDays.empty() || !x.monthDays.empty() ||
                              !x.nMonthDays.empty() || x.hasWeekDays || !x.nthWeekDays.empty() ||
                              !er.bymonthday.empty() || !er.byday.empty();
    if (!daySelectors) {
        // RFC 5545: what the rule leaves open comes from DTSTART.
        if (x.freq == 7) {
            if (x.months.empty() && er.bymonth.empty()) {
                x.months.push_back(x.startDate.month);
            }
            x.monthDays.push_back(x.startDate.day);
        } else if (x.freq == 6) {
            x.monthDays.push_back(x.startDate.day);
        } else if (x.freq == 5) {
            x.weekDayMask[x.startWeekDay] = true;
            x.hasWeekDays = true;
        }
    }
    x.hasMonths = !x.months.empty() || !er.bymonth.empty();
    for (const int m : x.months) {
        x.monthMask[m] = true;
    }

    const int startHour = x.startSecOfDay / 3600;
    const int startMinute = x.startSecOfDay / 60 % 60;
    const int startSecond = x.startSecOfDay % 60;
    x.hours = !er.byhour.empty() ? SortedTime(er.byhour, 23) : std::vector<int>{};
    if (er.byhour.empty() && x.freq >= 4) {
        x.hours.push_back(startHour);
    }
    x.minutes = !er.byminute.empty() ? SortedTime(er.byminute, 59) : std::vector<int>{};
    if (er.byminute.empty() && x.freq >= 3) {
        x.minutes.push_back(startMinute);
    }
    x.seconds = !er.bysecond.empty() ? SortedTime(er.bysecond, 59) : std::vector<int>{};
    if (er.bysecond.empty() && x.freq >= 2) {
        x.seconds.push_back(startSecond);
    }
    x.setPos = er.bysetpos;
    if (x.freq >= 4) {
        for (const int h : x.hours) {
            for (const int m : x.minutes) {
                for (const int s : x.seconds) {
                    x.timeSet.push_back(h * 3600 + m * 60 + s);
                }
            }
        }
        std::sort(x.timeSet.begin(), x.timeSet.end());
    }
}

bool InstancesHelper::BudgetSpent()
{
    if (run_->work <= kWorkBudget) {
        return false;
    }
    if (!run_->budgetSpent) {
        run_->budgetSpent = true;
        LOG_WARN("[Calendar:InstancesHelper] expansion work bound reached, stop at occurrence:" << run_->occurrences);
    }
    return true;
}

EXPAND_RECURRENCE_RET InstancesHelper::EmitPeriod(std::set<__int64>& dates, const std::vector<__int64>& days,
                                                  const std::vector<int>& times)
{
    Expansion& x = *run_;
    std::vector<__int64>& all = x.candidates;
    all.clear();
    for (const __int64 day : days) {
        for (const int t : times) {
            all.push_back(day * 86400 + t);
        }
    }
    x.work += static_cast<__int64>(all.size()) + 1;
    const std::vector<__int64>* list = &all;
    if (!x.setPos.empty()) {
        x.picked.clear();
        const __int64 n = static_cast<__int64>(all.size());
        for (const int pos : x.setPos) {
            const __int64 index = pos > 0 ? static_cast<__int64>(pos) - 1 : n + pos;
            if (pos != 0 && index >= 0 && index < n) {
                x.picked.push_back(all[static_cast<std::size_t>(index)]);
            }
        }
        std::sort(x.picked.begin(), x.picked.end());
        x.picked.erase(std::unique(x.picked.begin(), x.picked.end()), x.picked.end());
        list = &x.picked;
    }
    bool any = false;
    for (const __int64 local : *list) {
        // Nothing before DTSTART; DTSTART itself is already the first instance.
        if (local <= x.startLocal) {
            continue;
        }
        const __int64 t = x.zone->ToUtc(local) * 1000 + x.msPart;
        // When DTSTART lies in the second pass of a repeated hour, a later
        // wall-clock time of that hour maps to its first pass, before DTSTART.
        if (t <= x.dtstart) {
            continue;
        }
        any = true;
        const GENERATE_VALID_RET ret = IsGenerateTimeValid(*x.er, dates, t, x.duration);
        if (ret == GENERATE_VALID) {
            dates.insert(t);
            if (x.debug) {
                LOG_DEBUG("[Calendar:InstancesHelper] Add one date:" << t);
            }
        } else if (ret == GENERATE_STOP) {
            LOG_WARN("[Calendar:InstancesHelper] return IsGenerateTimeValid false");
            return EXPAND_STOP;
        } else if (x.debug) {
            LOG_DEBUG("[Calendar:InstancesHelper] checkRet:" << static_cast<int>(ret));
        }
    }
    return any ? EXPAND_GO_ON : EXPAND_NOTHING;
}

bool InstancesHelper::DayPasses(__int64 day) const
{
    const Expansion& x = *run_;
    const Calendar::CivilDate c = CivilFromDays(day);
    if (x.hasMonths && !x.monthMask[c.month]) {
        return false;
    }
    if (!x.weekNos.empty()) {
        const __int64 index = day - x.weekNoJan1;
        if (index < 0 || index >= static_cast<__int64>(x.weekNoMask.size()) ||
            x.weekNoMask[static_cast<std::size_t>(index)] == 0) {
            return false;
        }
    }
    if (x.hasWeekDays || !x.nthWeekDays.empty()) {
        bool ok = x.hasWeekDays && x.weekDayMask[WeekDayFromDays(day)];
        if (!ok && !x.nthWeekDays.empty()) {
            ok = std::binary_search(x.nthDays.begin(), x.nthDays.end(), day);
        }
        if (!ok) {
            return false;
        }
    }
    if (!x.monthDays.empty() || !x.nMonthDays.empty()) {
        const int dim = DaysInMonth(c.year, c.month);
        if (!Contains(x.monthDays, c.day) && !Contains(x.nMonthDays, c.day - dim - 1)) {
            return false;
        }
    }
    if (!x.yearDays.empty()) {
        const int yday = static_cast<int>(day - DaysFromCivil(c.year, 1, 1)) + 1;
        const int yearLen = IsLeapYear(c.year) ? 366 : 365;
        if (!Contains(x.yearDays, yday) && !Contains(x.yearDays, yday - yearLen - 1)) {
            return false;
        }
    }
    return true;
}

// Week numbers with weeks starting on Sunday: week 1 is the first week with
// at least four days in the year; days of a year's first days may belong to
// the last week of the year before, and its last days to week 1 of the next.
void InstancesHelper::SetBaseYear(__int64 year)
{
    Expansion& x = *run_;
    if (x.weekNos.empty() || x.weekNoYear == year) {
        return;
    }
    x.weekNoYear = year;
    x.weekNoJan1 = DaysFromCivil(year, 1, 1);
    const __int64 yearLen = IsLeapYear(year) ? 366 : 365;
    // Weekdays counted from Monday = 0, the week start (Sunday) is 6.
    constexpr __int64 wkst = 6;
    auto weekDayOf = [&](__int64 index) { return Mod(WeekDayFromDays(x.weekNoJan1 + index) + 6, 7); };
    const __int64 yearWeekDay = weekDayOf(0);
    x.weekNoMask.assign(static_cast<std::size_t>(yearLen + 7), 0);
    auto mark = [&](__int64 i) {
        for (int j = 0; j < 7; ++j) {
            if (i >= 0 && i < static_cast<__int64>(x.weekNoMask.size())) {
                x.weekNoMask[static_cast<std::size_t>(i)] = 1;
            }
            ++i;
            if (weekDayOf(i) == wkst) {
                break;
            }
        }
    };
    __int64 no1wkst = Mod(7 - yearWeekDay + wkst, 7);
    const __int64 firstwkst = no1wkst;
    __int64 wyearLen = 0;
    if (no1wkst >= 4) {
        no1wkst = 0;
        wyearLen = yearLen + Mod(yearWeekDay - wkst, 7);
    } else {
        wyearLen = yearLen - no1wkst;
    }
    const __int64 numWeeks = wyearLen / 7 + (wyearLen % 7) / 4;
    for (const int wn : x.weekNos) {
        __int64 n = wn;
        if (n < 0) {
            n += numWeeks + 1;
        }
        if (!(n > 0 && n <= numWeeks)) {
            continue;
        }
        __int64 i = no1wkst;
        if (n > 1) {
            i = no1wkst + (n - 1) * 7;
            if (no1wkst != firstwkst) {
                i -= 7 - firstwkst;
            }
        }
        mark(i);
    }
    if (Contains(x.weekNos, 1)) {
        __int64 i = no1wkst + numWeeks * 7;
        if (no1wkst != firstwkst) {
            i -= 7 - firstwkst;
        }
        if (i < yearLen) {
            mark(i);
        }
    }
    if (no1wkst != 0) {
        __int64 lastNumWeeks = -1;
        if (!Contains(x.weekNos, -1)) {
            const __int64 lastJan1 = DaysFromCivil(year - 1, 1, 1);
            const __int64 lastYearWeekDay = Mod(WeekDayFromDays(lastJan1) + 6, 7);
            __int64 lastNo1wkst = Mod(7 - lastYearWeekDay + wkst, 7);
            const __int64 lastYearLen = IsLeapYear(year - 1) ? 366 : 365;
            if (lastNo1wkst >= 4) {
                lastNo1wkst = 0;
                lastNumWeeks = 52 + Mod(lastYearLen + Mod(lastYearWeekDay - wkst, 7), 7) / 4;
            } else {
                lastNumWeeks = 52 + Mod(yearLen - no1wkst, 7) / 4;
            }
        }
        if (lastNumWeeks >= -53 && lastNumWeeks <= 53 && Contains(x.weekNos, static_cast<int>(lastNumWeeks))) {
            for (__int64 i = 0; i < no1wkst; ++i) {
                x.weekNoMask[static_cast<std::size_t>(i)] = 1;
            }
        }
    }
}

void InstancesHelper::BuildNthDays(const std::vector<std::pair<__int64, __int64>>& ranges)
{
    Expansion& x = *run_;
    x.nthDays.clear();
    for (const auto& [first, last] : ranges) {
        for (const auto& [wd, n] : x.nthWeekDays) {
            __int64 day = 0;
            if (n > 0) {
                day = first + (n - 1) * 7LL;
                day += Mod(wd - WeekDayFromDays(day), 7);
            } else {
                day = last + (n + 1) * 7LL;
                day -= Mod(WeekDayFromDays(day) - wd, 7);
            }
            // A missing 5th weekday, or an ordinal beyond the range, gives no day.
            if (day >= first && day <= last) {
                x.nthDays.push_back(day);
            }
        }
    }
    std::sort(x.nthDays.begin(), x.nthDays.end());
}

void InstancesHelper::CollectMonthDays(__int64 year, int month, std::vector<__int64>& days) const
{
    const Expansion& x = *run_;
    const int dim = DaysInMonth(year, month);
    const __int64 first = DaysFromCivil(year, month, 1);
    const std::size_t from = days.size();
    if (!x.monthDays.empty() || !x.nMonthDays.empty()) {
        for (const int d : x.monthDays) {
            if (d <= dim) {
                days.push_back(first + d - 1);
            }
        }
        for (const int d : x.nMonthDays) {
            if (dim + d >= 0) {
                days.push_back(first + dim + d);
            }
        }
    } else if ((x.hasWeekDays || !x.nthWeekDays.empty()) && x.yearDays.empty() && x.weekNos.empty()) {
        if (x.hasWeekDays) {
            const int firstWd = WeekDayFromDays(first);
            for (int wd = 0; wd < 7; ++wd) {
                if (!x.weekDayMask[wd]) {
                    continue;
                }
                for (__int64 d = first + Mod(wd - firstWd, 7); d < first + dim; d += 7) {
                    days.push_back(d);
                }
            }
        }
        for (const __int64 d : x.nthDays) {
            if (d >= first && d < first + dim) {
                days.push_back(d);
            }
        }
    } else {
        for (__int64 d = first; d < first + dim; ++d) {
            days.push_back(d);
        }
    }
    std::sort(days.begin() + static_cast<std::ptrdiff_t>(from), days.end());
    days.erase(std::unique(days.begin() + static_cast<std::ptrdiff_t>(from), days.end()), days.end());
}

bool InstancesHelper::PeriodBeyondEnd(const std::set<__int64>& dates, __int64 firstDay)
{
    const Expansion& x = *run_;
    if (BudgetSpent() || dates.size() >= kMaxInstances || firstDay > kLastDay) {
        return true;
    }
    if (x.er->count >= 1 && x.occurrences >= x.er->count) {
        return true;
    }
    const __int64 start = x.zone->ToUtc(firstDay * 86400) * 1000;
    if (x.hasUntil && start > x.er->untilValue) {
        return true;
    }
    return start > maxInstance_ && start >= Calendar::SatAdd(todayTime_, kTodayHalfWindow);
}

__int64 InstancesHelper::SkipTarget(__int64 day) const
{
    const Expansion& x = *run_;
    if (day > kLastDay) {
        return day;
    }
    const __int64 start = x.zone->ToUtc(day * 86400) * 1000;
    const __int64 windowLow = Calendar::SatSub(minInstance_, x.duration);
    const __int64 todayLow = Calendar::SatSub(Calendar::SatSub(todayTime_, kTodayHalfWindow), x.duration);
    __int64 target = day;
    if (start < windowLow && windowLow <= maxInstance_) {
        target = x.zone->ToLocal(FloorDiv(windowLow, 1000)).days - 1;
    } else if (start > maxInstance_ && start < todayLow) {
        target = x.zone->ToLocal(FloorDiv(todayLow, 1000)).days - 1;
    }
    return std::min(std::max(target, day), kLastDay + 1);
}

// Skips whole periods: s periods of n occurrences each, no more than COUNT
// leaves. n < 0: the periods vary, so only rules without COUNT skip.
static __int64 LimitSkip(__int64 periods, __int64 perPeriod, int count, __int64& occurrences)
{
    if (count < 1) {
        return periods;
    }
    if (perPeriod < 0) {
        return 0;
    }
    if (perPeriod > 0) {
        periods = std::min(periods, (count - occurrences) / perPeriod);
        periods = std::max<__int64>(periods, 0);
        occurrences += periods * perPeriod;
    }
    return periods;
}

EXPAND_RECURRENCE_RET InstancesHelper::SubDailyDay(std::set<__int64>& dates, __int64 day, bool countOnly,
                                                   __int64& counted)
{
    Expansion& x = *run_;
    const __int64 unit = x.freq == 3 ? 3600 : (x.freq == 2 ? 60 : 1);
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
        if (x.freq <= 2 && !x.er->byminute.empty() && !Contains(x.minutes, m)) {
            g = firstGridAtOrAfter(FloorDiv(dayStart + h * 3600LL + (m + 1) * 60LL, unit));
            continue;
        }
        if (x.freq == 1 && !x.er->bysecond.empty() && !Contains(x.seconds, s)) {
            g += I;
            continue;
        }
        times.clear();
        if (x.freq == 3) {
            for (const int mm : x.minutes) {
                for (const int ss : x.seconds) {
                    times.push_back(h * 3600 + mm * 60 + ss);
                }
            }
        } else if (x.freq == 2) {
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

void InstancesHelper::HandleSubDailyRecurrence(const EventRecurrence& er, std::set<__int64>& dates,
                                               const __int64& dtstart, const __int64 duration)
{
    RunScope scope(*this, er, dtstart, duration);
    Expansion& x = *run_;
    LOG_DEBUG("[Calendar:InstancesHelper] enter untilValue:" << er.untilValue << "  interval:" << x.interval);
    const __int64 unitsPerDay = x.freq == 3 ? 24 : (x.freq == 2 ? 1440 : 86400);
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

void InstancesHelper::HandleDailyRecurrence(const EventRecurrence& er, std::set<__int64>& dates,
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

void InstancesHelper::HandleWeeklyRecurrence(const EventRecurrence& er, std::set<__int64>& dates,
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

EXPAND_RECURRENCE_RET InstancesHelper::HandleWeeklyWkdayRe(const EventRecurrence& er, std::set<__int64>& dates,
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

void InstancesHelper::HandleMonthlyRecurrence(const EventRecurrence& er, std::set<__int64>& dates,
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
EXPAND_RECURRENCE_RET InstancesHelper::HandleMonthdayRe(const EventRecurrence& er, std::set<__int64>& dates,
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

EXPAND_RECURRENCE_RET InstancesHelper::HandleMonthlyWkdayRe(const EventRecurrence& er, std::set<__int64>& dates,
                                                            const __int64 dtstart, const int year, const int month,
                                                            const __int64 duration)
{
    if (er.byday.size() != er.bydayNum.size()) {
        LOG_WARN("[Calendar:InstancesHelper] byday:" << er.byday.size() << "  bydayNum:" << er.bydayNum.size());
        return EXPAND_STOP;
    }
    return HandleMonthdayRe(er, dates, dtstart, year, month, duration);
}

EXPAND_RECURRENCE_RET InstancesHelper::HandleMonthlySameDayRe(const EventRecurrence& er, std::set<__int64>& dates,
                                                              const __int64 dtstart, const int year, const int month,
                                                              const __int64 duration)
{
    // DTSTART's day of month; a month without that day has no occurrence.
    return HandleMonthdayRe(er, dates, dtstart, year, month, duration);
}

void InstancesHelper::HandleYearlyRecurrence(const EventRecurrence& er, std::set<__int64>& dates,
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

EXPAND_RECURRENCE_RET InstancesHelper::HandleYearlyMonthdayRe(const EventRecurrence& er, std::set<__int64>& dates,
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

EXPAND_RECURRENCE_RET InstancesHelper::HandleYearlySameDayRe(const EventRecurrence& er, std::set<__int64>& dates,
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

EXPAND_RECURRENCE_RET InstancesHelper::HandleYearlyLunarRe(const EventRecurrence& er, std::set<__int64>& dates,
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
