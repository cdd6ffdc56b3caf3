#include "GroupList.h"

#include "LayoutLog.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

namespace Lumera::Layout {

GroupList::GroupList(std::vector<CalendarNode*> nodes) : calendarList(std::move(nodes)) {}

void GroupList::assign(const std::vector<CalendarNode*>& nodes)
{
    calendarList.assign(nodes.begin(), nodes.end());
    groupList.clear();
}

void GroupList::divideGroup()
{
    groupList.clear();
    for (const CalendarNode* node : calendarList) {
        CheckNotNull(node);
    }
    // Sweep by start: an event joins the running cluster while it starts
    // before the cluster's latest end (strict overlap chains). Equal starts
    // keep input order.
    const std::size_t n = calendarList.size();
    order_.resize(n);
    std::iota(order_.begin(), order_.end(), 0);
    std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
        const uint32_t sa = calendarList[a]->startTime_;
        const uint32_t sb = calendarList[b]->startTime_;
        return sa != sb ? sa < sb : a < b;
    });
    clusterOf_.resize(n);
    uint32_t clusterCount = 0;
    uint32_t clusterEnd = 0;
    for (std::size_t index : order_) {
        const CalendarNode* node = calendarList[index];
        if (node->endTime_ <= node->startTime_) {
            LayoutFail(MyException::TIME_ORDER_ERROR, kTimeOrderText, kTimeOrderText);
        }
        if (clusterCount == 0 || node->startTime_ >= clusterEnd) {
            ++clusterCount;
            clusterEnd = node->endTime_;
        } else {
            clusterEnd = std::max(clusterEnd, node->endTime_);
        }
        clusterOf_[index] = clusterCount - 1;
    }
    // Numbered by lowest input index; inside a cluster in input order: one
    // pass in input order numbers the clusters, a second one lays their
    // members out one cluster after the other.
    constexpr uint32_t kUnnumbered = std::numeric_limits<uint32_t>::max();
    number_.assign(clusterCount, kUnnumbered);
    first_.assign(clusterCount + 1, 0);
    uint32_t numbered = 0;
    for (const uint32_t cluster : clusterOf_) {
        if (number_[cluster] == kUnnumbered) {
            number_[cluster] = numbered++;
        }
        ++first_[number_[cluster] + 1];
    }
    for (uint32_t g = 0; g < clusterCount; ++g) {
        first_[g + 1] += first_[g];
    }
    members_.resize(n);
    next_.assign(first_.begin(), first_.end() - 1);
    for (std::size_t index = 0; index < n; ++index) {
        members_[next_[number_[clusterOf_[index]]]++] = calendarList[index];
    }
    for (uint32_t g = 0; g < clusterCount; ++g) {
        cluster_.assign(members_.begin() + static_cast<std::ptrdiff_t>(first_[g]),
                        members_.begin() + static_cast<std::ptrdiff_t>(first_[g + 1]));
        if (CalendarGroup* kept = groupList.reuse()) {
            kept->assign(cluster_, g + 1);
        } else {
            groupList.add(CalendarGroup(cluster_, g + 1));
        }
    }
}

void GroupList::calculate()
{
    divideGroup();
    if (groupList.empty()) {
        LayoutFail(MyException::EMPTY_LIST_ERROR, kEmptyListText, "the group list is empty.");
    }
    for (CalendarGroup& group : groupList) {
        group.calculate();
    }
}

}  // namespace Lumera::Layout
