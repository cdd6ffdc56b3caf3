#include "GroupList.h"

#include "LayoutLog.h"

#include <algorithm>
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
    std::vector<std::vector<std::size_t>> clusters;
    uint32_t clusterEnd = 0;
    for (std::size_t index : order) {
        const CalendarNode* node = calendarList[index];
        if (node->endTime_ <= node->startTime_) {
            LayoutFail(MyException::TIME_ORDER_ERROR, kTimeOrderText, kTimeOrderText);
        }
        if (clusters.empty() || node->startTime_ >= clusterEnd) {
            clusters.emplace_back();
            clusterEnd = node->endTime_;
        } else {
            clusterEnd = std::max(clusterEnd, node->endTime_);
        }
        clusters.back().push_back(index);
    }
    // Numbered by lowest input index; inside a cluster in input order.
    for (auto& cluster : clusters) {
        std::sort(cluster.begin(), cluster.end());
    }
    std::sort(clusters.begin(), clusters.end(),
              [](const auto& a, const auto& b) { return a.front() < b.front(); });
    groupList.reserve(clusters.size());
    for (const auto& cluster : clusters) {
        std::vector<CalendarNode*> members;
        members.reserve(cluster.size());
        for (std::size_t index : cluster) {
            members.push_back(calendarList[index]);
        }
        groupList.emplace_back(members, static_cast<uint32_t>(groupList.size() + 1));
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
