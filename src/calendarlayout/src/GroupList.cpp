#include "GroupList.h"

#include "LayoutLog.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

namespace Lumera::Layout {

GroupList::GroupList(std::vector<CalendarNode*> nodes) : calendarList(std::move(nodes)) {}

void GroupList::divideGroup()
{
    groupList.clear();
    for (const CalendarNode* node : calendarList) {
        CheckNotNull(node);
    }
    // Sweep by start: an event joins the running cluster while it starts
    // before the cluster's latest end (strict overlap chains).
    std::vector<std::size_t> order(calendarList.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return calendarList[a]->startTime_ < calendarList[b]->startTime_;
    });
    std::vector<uint32_t> clusterOf(calendarList.size());
    uint32_t clusterCount = 0;
    uint32_t clusterEnd = 0;
    for (std::size_t index : order) {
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
        clusterOf[index] = clusterCount - 1;
    }
    // Numbered by lowest input index; inside a cluster in input order: one
    // pass in input order numbers the clusters, a second one lays their
    // members out one cluster after the other.
    constexpr uint32_t kUnnumbered = std::numeric_limits<uint32_t>::max();
    std::vector<uint32_t> number(clusterCount, kUnnumbered);
    std::vector<std::size_t> first(clusterCount + 1, 0);
    uint32_t numbered = 0;
    for (const uint32_t cluster : clusterOf) {
        if (number[cluster] == kUnnumbered) {
            number[cluster] = numbered++;
        }
        ++first[number[cluster] + 1];
    }
    for (uint32_t g = 0; g < clusterCount; ++g) {
        first[g + 1] += first[g];
    }
    std::vector<CalendarNode*> members(calendarList.size());
    std::vector<std::size_t> next(first.begin(), first.end() - 1);
    for (std::size_t index = 0; index < calendarList.size(); ++index) {
        members[next[number[clusterOf[index]]]++] = calendarList[index];
    }
    groupList.reserve(clusterCount);
    std::vector<CalendarNode*> cluster;
    for (uint32_t g = 0; g < clusterCount; ++g) {
        cluster.assign(members.begin() + static_cast<std::ptrdiff_t>(first[g]),
                       members.begin() + static_cast<std::ptrdiff_t>(first[g + 1]));
        groupList.emplace_back(cluster, g + 1);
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
