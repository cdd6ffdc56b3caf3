// The skip-ahead arithmetic: where no candidate of a period can be kept,
// how far whole periods may be skipped, and the expansion's work bound.
#include "recurrence/InstancesHelper.h"

#include "InstancesExpansion.h"
#include "LocalCalendar.h"
#include "logging/Logging.h"

#include <algorithm>

namespace Lumera {

using Calendar::FloorDiv;
using ExpansionDetail::kLastDay;
using ExpansionDetail::kWorkBudget;
using ExpansionDetail::LimitSkip;

bool InstancesHelper::BudgetSpent()
{
    if (run_->work <= kWorkBudget) {
        return false;
    }
    if (!run_->budgetSpent) {
        run_->budgetSpent = true;
        lastLimited_ = true;
        LOG_WARN("[Calendar:InstancesHelper] expansion work bound reached, stop at occurrence:" << run_->occurrences);
    }
    return true;
}

bool InstancesHelper::PeriodBeyondEnd(const DateSet& dates, __int64 firstDay)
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

__int64 ExpansionDetail::LimitSkip(__int64 periods, __int64 perPeriod, int count, __int64& occurrences)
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

}  // namespace Lumera
