// The events of one calculation divided into overlap groups: two events
// share a group exactly when a chain of overlapping events connects them.
// Groups are numbered from 1 in the order of their lowest input index.
// Kept in the working area of a thread and reused by its calculations: the
// groups and lists of one calculation keep their memory for the next.
// Single thread.
#pragma once

#include "CalendarGroup.h"
#include "KeptLists.h"

#include <vector>

namespace Lumera::Layout {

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
    // The groups of this calculation; the pool keeps those of earlier ones.
    KeptPool<CalendarGroup> groupList;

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
