// Rule normalisation: a parsed rule read the way RFC 5545 reads it (what
// the rule leaves open taken from DTSTART, weeks starting on Sunday) into
// the state of one expansion.
#include "recurrence/InstancesHelper.h"

#include "InstancesExpansion.h"
#include "LocalCalendar.h"
#include "logging/Logging.h"

#include <algorithm>

namespace Lumera {

using Calendar::CivilFromDays;
using Calendar::FloorDiv;
using Calendar::WeekDayFromDays;
using ExpansionDetail::SortedIn;
using ExpansionDetail::SortedTime;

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
        if (hasNum && (x.freq == FREQ_MONTHLY || x.freq == FREQ_YEARLY)) {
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
        if (x.freq == FREQ_YEARLY) {
            if (x.months.empty() && er.bymonth.empty()) {
                x.months.push_back(x.startDate.month);
            }
            x.monthDays.push_back(x.startDate.day);
        } else if (x.freq == FREQ_MONTHLY) {
            x.monthDays.push_back(x.startDate.day);
        } else if (x.freq == FREQ_WEEKLY) {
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
    if (er.byhour.empty() && x.freq >= FREQ_DAILY) {
        x.hours.push_back(startHour);
    }
    x.minutes = !er.byminute.empty() ? SortedTime(er.byminute, 59) : std::vector<int>{};
    if (er.byminute.empty() && x.freq >= FREQ_HOURLY) {
        x.minutes.push_back(startMinute);
    }
    x.seconds = !er.bysecond.empty() ? SortedTime(er.bysecond, 59) : std::vector<int>{};
    if (er.bysecond.empty() && x.freq >= FREQ_MINUTELY) {
        x.seconds.push_back(startSecond);
    }
    x.setPos = er.bysetpos;
    if (x.freq >= FREQ_DAILY) {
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

}  // namespace Lumera
