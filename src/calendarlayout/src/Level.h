// One level of a group: the events that start within one time slice, with
// events of the next slice lifted into it. Its nodes are kept as lifted
// (PARA), then crossing (CROSS: their conflicts reach a later level), then
// inner (INNER). Made and built once by the level division; single thread.
#pragma once

#include "LevelNode.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Lumera::Layout {

class Level {
public:
    // Throws EMPTY_LIST_ERROR for an empty node list.
    Level(int32_t levelId, int32_t groupId, std::vector<CalendarNode*> nodes);
    // Made from the three lists and built at once, as the constructor and
    // build would, keeping this level's memory.
    void assign(int32_t levelId, int32_t groupId, const std::vector<CalendarNode*>& para,
                const std::vector<CalendarNode*>& cross, const std::vector<CalendarNode*>& inner);

    // parts = [PARA, CROSS, INNER]; throws INPUT_TYPE_ERROR for another count.
    void build(const std::vector<std::vector<CalendarNode*>>& parts);
    // The same from the three lists, each copied once.
    void build(const std::vector<CalendarNode*>& para, const std::vector<CalendarNode*>& cross,
               const std::vector<CalendarNode*>& inner);
    // Throws RUN_CONDITION_ERROR for i >= size.
    CalendarNode* at(std::size_t i) const;
    // Position of the first INNER node; -1 before build.
    int32_t getInnerStart() const { return built ? innerStart : -1; }
    // Position of the last CROSS node; -1 before build.
    int32_t getLastCrossIndex() const { return built ? innerStart - 1 : -1; }
    uint32_t getStartTime() const { return startTime; }
    std::size_t size() const { return calendarList.size(); }
    const LevelNode& levelNode(LevelNodeClass kind) const { return levelNodes[kind]; }

    std::array<LevelNode, 3> levelNodes;
    std::vector<CalendarNode*> calendarList;
    uint32_t startTime = 0;
    int32_t LevelId;
    int32_t GroupId;
    int32_t innerStart = -1;
    bool built = false;

private:
    // startTime from calendarList; throws for an empty or null-holding list.
    void takeStartTime();
};

}  // namespace Lumera::Layout
