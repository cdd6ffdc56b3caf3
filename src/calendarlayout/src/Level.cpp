#include "Level.h"

#include "LayoutLog.h"

#include <algorithm>
#include <utility>

namespace Lumera::Layout {

CalendarNode* LevelNode::at(std::size_t i) const
{
    if (i >= calendarList.size()) {
        LayoutFail(MyException::RUN_CONDITION_ERROR, kOutOfBoundsText, kOutOfBoundsText);
    }
    return calendarList[i];
}

Level::Level(int32_t levelId, int32_t groupId, std::vector<CalendarNode*> nodes)
    : calendarList(std::move(nodes)), LevelId(levelId), GroupId(groupId)
{
    takeStartTime();
}

void Level::assign(int32_t levelId, int32_t groupId, const std::vector<CalendarNode*>& para,
                   const std::vector<CalendarNode*>& cross, const std::vector<CalendarNode*>& inner)
{
    LevelId = levelId;
    GroupId = groupId;
    innerStart = -1;
    built = false;
    calendarList.clear();
    calendarList.insert(calendarList.end(), para.begin(), para.end());
    calendarList.insert(calendarList.end(), cross.begin(), cross.end());
    calendarList.insert(calendarList.end(), inner.begin(), inner.end());
    takeStartTime();
    build(para, cross, inner);
}

void Level::takeStartTime()
{
    if (calendarList.empty()) {
        LayoutFail(MyException::EMPTY_LIST_ERROR, "when building the Level, the incoming list is empty",
                   "when %dst group building the %dst Level, the incoming list is empty", GroupId, LevelId);
    }
    for (const CalendarNode* node : calendarList) {
        CheckNotNull(node);
    }
    startTime = (*std::min_element(calendarList.begin(), calendarList.end(),
                                   [](const CalendarNode* a, const CalendarNode* b) {
                                       return a->startTime_ < b->startTime_;
                                   }))->startTime_;
}

void Level::build(const std::vector<std::vector<CalendarNode*>>& parts)
{
    if (parts.size() != 3) {
        LayoutFail(MyException::INPUT_TYPE_ERROR, kInputTypeText, "the function input type is error, %dst group, %dst Level",
                   GroupId, LevelId);
    }
    build(parts[LEVEL_NODE_PARA], parts[LEVEL_NODE_CROSS], parts[LEVEL_NODE_INNER]);
}

void Level::build(const std::vector<CalendarNode*>& para, const std::vector<CalendarNode*>& cross,
                  const std::vector<CalendarNode*>& inner)
{
    innerStart = static_cast<int32_t>(para.size() + cross.size());
    levelNodes[LEVEL_NODE_PARA].calendarList.assign(para.begin(), para.end());
    levelNodes[LEVEL_NODE_CROSS].calendarList.assign(cross.begin(), cross.end());
    levelNodes[LEVEL_NODE_INNER].calendarList.assign(inner.begin(), inner.end());
    built = true;
}

CalendarNode* Level::at(std::size_t i) const
{
    if (i >= calendarList.size()) {
        LayoutFail(MyException::RUN_CONDITION_ERROR, kOutOfBoundsText,
                   "subscript index %d is out of bounds, %dst group, %dst Level", static_cast<int32_t>(i), GroupId,
                   LevelId);
    }
    return calendarList[i];
}

}  // namespace Lumera::Layout
