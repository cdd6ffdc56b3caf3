// The events of one calculation divided into overlap groups: two events
// share a group exactly when a chain of overlapping events connects them.
// Groups are numbered from 1 in the order of their lowest input index.
// Kept in the working area of a thread and reused by its calculations: the
// groups and lists of one calculation keep their memory for the next.
// Single thread.
#pragma once

#include "CalendarGroup.h"

#include <vector>

namespace Lumera::Layout {

// The groups of one calculation: the first size() of a pool that keeps the
// groups of earlier calculations, so that a group is laid out again in
// place instead of being moved in and out of a spare list.
class GroupPool {
public:
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    CalendarGroup& operator[](std::size_t i) { return groups_[i]; }
    const CalendarGroup& operator[](std::size_t i) const { return groups_[i]; }
    CalendarGroup* begin() { return groups_.data(); }
    CalendarGroup* end() { return groups_.data() + count_; }
    const CalendarGroup* begin() const { return groups_.data(); }
    const CalendarGroup* end() const { return groups_.data() + count_; }
    // No groups; the pool keeps them for later.
    void clear() { count_ = 0; }
    // Appends the group of this cluster.
    void add(const std::vector<CalendarNode*>& cluster, uint32_t groupId)
    {
        if (count_ < groups_.size()) {
            groups_[count_].assign(cluster, groupId);
        } else {
            groups_.emplace_back(cluster, groupId);
        }
        ++count_;
    }

private:
    std::vector<CalendarGroup> groups_;
    std::size_t count_ = 0;
};

class GroupList {
public:
    explicit GroupList(std::vector<CalendarNode*> nodes);
    GroupList(const GroupList&) = delete;
    GroupList& operator=(const GroupList&) = delete;

    // Starts over with these nodes and no groups.
    void assign(const std::vector<CalendarNode*>& nodes);

    void divideGroup();
    // divideGroup, then the layout of every group in order. Throws
    // EMPTY_LIST_ERROR when there is no group.
    void calculate();

    std::vector<CalendarNode*> calendarList;
    GroupPool groupList;

private:
    // Working lists of the division.
    std::vector<std::size_t> order_;
    std::vector<uint32_t> clusterOf_;
    std::vector<uint32_t> number_;
    std::vector<std::size_t> first_;
    std::vector<std::size_t> next_;
    std::vector<CalendarNode*> members_;
    std::vector<CalendarNode*> cluster_;
};

}  // namespace Lumera::Layout
