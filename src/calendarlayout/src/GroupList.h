// The events of one calculation divided into overlap groups: two events
// share a group exactly when a chain of overlapping events connects them.
// Groups are numbered from 1 in the order of their lowest input index.
// Owned by the engine object during one calculation; single thread.
#pragma once

#include "CalendarGroup.h"

#include <vector>

namespace Lumera::Layout {

class GroupList {
public:
    explicit GroupList(std::vector<CalendarNode*> nodes);
    GroupList(const GroupList&) = delete;
    GroupList& operator=(const GroupList&) = delete;

    void divideGroup();
    // divideGroup, then the layout of every group in order. Throws
    // EMPTY_LIST_ERROR when there is no group.
    void calculate();

    std::vector<CalendarNode*> calendarList;
    std::vector<CalendarGroup> groupList;
};

}  // namespace Lumera::Layout
