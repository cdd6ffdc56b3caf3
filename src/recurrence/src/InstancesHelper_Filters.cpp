// The BY-filter engine: which local days of a period pass the rule's day
// filters, and the emission of one period's candidates in time order with
// BYSETPOS applied.
#include "recurrence/InstancesHelper.h"

#include "InstancesExpansion.h"
#include "LocalCalendar.h"
#include "logging/Logging.h"

#include <algorithm>

namespace Lumera {

using Calendar::CivilFromDays;
using Calendar::DaysFromCivil;
using Calendar::DaysInMonth;
using Calendar::IsLeapYear;
using Calendar::WeekDayFromDays;
using ExpansionDetail::Contains;
using ExpansionDetail::Mod;

// Combines each day with each time of day and offers the results to IsGenerateTimeValid. Both
// lists must be ascending, because BYSETPOS counts by position and a stop drops all that follows.
// run_ must be set. EXPAND_NOTHING means the period held no candidate after DTSTART.
EXPAND_RECURRENCE_RET InstancesHelper::EmitPeriod(DateSet& dates, const std::vector<__int64>& days,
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
    // The extra 1 makes a period without candidates count as work too.
    x.work += static_cast<__int64>(all.size()) + 1;
    const std::vector<__int64>* list = &all;
    // Positions are taken before candidates up to DTSTART are dropped, so they count through the
    // whole period even when DTSTART lies in the middle of it.
    if (!x.setPos.empty()) {
        x.picked.clear();
        const __int64 n = static_cast<__int64>(all.size());
        for (const int pos : x.setPos) {
            // With five candidates, position 1 is index 0, -1 is index 4, and 6 falls outside and
            // picks nothing.
            const __int64 index = pos > 0 ? static_cast<__int64>(pos) - 1 : n + pos;
            if (pos != 0 && index >= 0 && index < n) {
                x.picked.push_back(all[static_cast<std::size_t>(index)]);
            }
        }
        // Positions come in the rule's order, not in time order, and 1 and -1 name the same entry
        // when there is a single candidate.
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
        // Up to here times are local wall-clock seconds. The conversion to UTC comes last so that
        // occurrences keep their local hour across clock changes, and msPart restores DTSTART's
        // milliseconds.
        const __int64 t = x.zone->ToUtc(local) * 1000 + x.msPart;
        // When DTSTART lies in the second pass of a repeated hour, a later
        // wall-clock time of that hour maps to its first pass, before DTSTART.
        if (t <= x.dtstart) {
            continue;
        }
        // Set before the window test: a period whose candidates all lie outside the window is
        // still not an empty one.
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

// Each kind of filter present must pass, while within one kind a single match is enough.
// SetBaseYear and BuildNthDays must have prepared the week mask and nthDays for the period first.
bool InstancesHelper::DayPasses(__int64 day) const
{
    const Expansion& x = *run_;
    const Calendar::CivilDate c = CivilFromDays(day);
    if (x.hasMonths && !x.monthMask[c.month]) {
        return false;
    }
    if (!x.weekNos.empty()) {
        // The mask counts days from January 1 of the base year, so a day outside its span is
        // refused.
        const __int64 index = day - x.weekNoJan1;
        if (index < 0 || index >= static_cast<__int64>(x.weekNoMask.size()) ||
            x.weekNoMask[static_cast<std::size_t>(index)] == 0) {
            return false;
        }
    }
    if (x.hasWeekDays || !x.nthWeekDays.empty()) {
        // Plain and numbered weekdays are alternatives: BYDAY=MO,1FR takes every Monday and also
        // the first Friday. The binary search needs nthDays sorted.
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
        // The second test counts from the month's end: the 31st of a 31-day month gives 31 - 31 -
        // 1 = -1.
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
    // The mask depends on the year alone, so it is kept until the year changes.
    if (x.weekNos.empty() || x.weekNoYear == year) {
        return;
    }
    x.weekNoYear = year;
    x.weekNoJan1 = DaysFromCivil(year, 1, 1);
    const __int64 yearLen = IsLeapYear(year) ? 366 : 365;
    // Weekdays counted from Monday = 0, the week start (Sunday) is 6.
    constexpr __int64 wkst = 6;
    // WeekDayFromDays has Sunday as 0; adding 6 modulo 7 turns that into 6 and Monday into 0.
    auto weekDayOf = [&](__int64 index) { return Mod(WeekDayFromDays(x.weekNoJan1 + index) + 6, 7); };
    const __int64 yearWeekDay = weekDayOf(0);
    // Seven extra days leave room for a last week that runs on into January.
    x.weekNoMask.assign(static_cast<std::size_t>(yearLen + 7), 0);
    // Marks from i up to the day before the next Sunday, so a start in the middle of a week marks
    // only the rest of that week.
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
    // Index of the first Sunday. In 2024 January 1 is a Monday, which gives 6, January 7.
    __int64 no1wkst = Mod(7 - yearWeekDay + wkst, 7);
    const __int64 firstwkst = no1wkst;
    __int64 wyearLen = 0;
    // With four or more days before that Sunday, those days form week 1, which then starts at
    // index 0. Otherwise week 1 starts on the Sunday itself.
    if (no1wkst >= 4) {
        no1wkst = 0;
        wyearLen = yearLen + Mod(yearWeekDay - wkst, 7);
    } else {
        wyearLen = yearLen - no1wkst;
    }
    // Four or more leftover days make one more week. For 2024 the length is 366 + 1 = 367, which
    // gives 52 weeks with 3 days over.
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
            // Week 1 was cut short by January 1, so later weeks start earlier than full sevens
            // would put them: week 2 of 2024 is 7 - 1 = 6, January 7.
            if (no1wkst != firstwkst) {
                i -= 7 - firstwkst;
            }
        }
        mark(i);
    }
    // Week 1 of the next year can begin in late December: for 2024 the index is 364 - 1 = 363,
    // December 29.
    if (Contains(x.weekNos, 1)) {
        __int64 i = no1wkst + numWeeks * 7;
        if (no1wkst != firstwkst) {
            i -= 7 - firstwkst;
        }
        if (i < yearLen) {
            mark(i);
        }
    }
    // Days before the first Sunday belong to the previous year's last week. If the rule names -1,
    // lastNumWeeks stays -1 and matches without working out that week's number.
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

// Turns numbered weekdays into actual days within each range, both of whose ends are inclusive.
void InstancesHelper::BuildNthDays(const std::vector<std::pair<__int64, __int64>>& ranges)
{
    Expansion& x = *run_;
    x.nthDays.clear();
    for (const auto& [first, last] : ranges) {
        for (const auto& [wd, n] : x.nthWeekDays) {
            __int64 day = 0;
            if (n > 0) {
                // If the range starts on a Thursday, the second Monday is first + 7, again a
                // Thursday, plus 4 days.
                day = first + (n - 1) * 7LL;
                day += Mod(wd - WeekDayFromDays(day), 7);
            } else {
                // Counts back from the end: if the last day is a Wednesday, -1 for Friday steps
                // back 5 days.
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

// Appends the month's candidate days, using the month-day or weekday filters to avoid listing
// every day. When month days are given, weekdays are not looked at here and remain for DayPasses.
void InstancesHelper::CollectMonthDays(__int64 year, int month, std::vector<__int64>& days) const
{
    const Expansion& x = *run_;
    const int dim = DaysInMonth(year, month);
    const __int64 first = DaysFromCivil(year, month, 1);
    const std::size_t from = days.size();
    if (!x.monthDays.empty() || !x.nMonthDays.empty()) {
        for (const int d : x.monthDays) {
            // Day 31 gives nothing in April; it does not slip into May.
            if (d <= dim) {
                days.push_back(first + d - 1);
            }
        }
        for (const int d : x.nMonthDays) {
            // In a 30-day month -1 is the 30th and -30 the 1st, while -31 is dropped.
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
            // nthDays may have been built for a range wider than this month.
            if (d >= first && d < first + dim) {
                days.push_back(d);
            }
        }
    } else {
        for (__int64 d = first; d < first + dim; ++d) {
            days.push_back(d);
        }
    }
    // Sorts only what this call added, leaving earlier months in place. Duplicates arise when,
    // say, 31 and -1 both name the last day of January.
    std::sort(days.begin() + static_cast<std::ptrdiff_t>(from), days.end());
    days.erase(std::unique(days.begin() + static_cast<std::ptrdiff_t>(from), days.end()), days.end());
}

}  // namespace Lumera
