// One class of a level's nodes (lifted, crossing or inner). Part of a Level;
// single thread.
#pragma once

#include "CalendarNode.h"

#include <cstddef>
#include <vector>

namespace Lumera::Layout {

enum LevelNodeClass : std::size_t { LEVEL_NODE_PARA = 0, LEVEL_NODE_CROSS = 1, LEVEL_NODE_INNER = 2 };

class LevelNode {
public:
    // Throws RUN_CONDITION_ERROR for i >= size.
    CalendarNode* at(std::size_t i) const;
    std::size_t size() const { return calendarList.size(); }

    std::vector<CalendarNode*> calendarList;
};

}  // namespace Lumera::Layout
