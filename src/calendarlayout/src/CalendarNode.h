// One event of a calculation: its minutes, its place on the time axis, its
// column state and its relations to the events it overlaps. A record shared
// by every layout stage of one calculation, which owns it; single thread.
//
// Column geometry: the left edge is startColumn_ + colStartPos_ columns and
// the width duratonColumn_ + colWidth_ columns. A node placed "para" sits in
// whole columns; a node cascaded ("overlap") over an upper node starts
// inside the column before its own column_.
#pragma once


#include "FlatSet.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Lumera::Layout {

class CalendarNode;

// Node identity order: the input index, so that no order depends on where a
// node happens to live in memory.
struct NodeIdLess {
    bool operator()(const CalendarNode* a, const CalendarNode* b) const;
};
using NodeSet = FlatSet<CalendarNode*, NodeIdLess>;

// (start minute, node), ordered by start and then by identity.
using TimedNode = std::pair<uint32_t, CalendarNode*>;
struct TimedNodeLess {
    bool operator()(const TimedNode& a, const TimedNode& b) const;
};
using TimedNodeSet = FlatSet<TimedNode, TimedNodeLess>;

// Relation of a node to its upper node.
enum UpperRelation : uint32_t { RELATION_PARA = 0, RELATION_OVERLAP = 1, RELATION_NONE = 2 };

// Copy of a node's column state.
struct ColumnInfo {
    uint32_t startColumn = 1;
    uint32_t column = 1;
    uint32_t duratonColumn = 1;
    double colStartPos = 0.0;
    double colWidth = 0.0;
};

// Column positions meet whole columns with this tolerance.
inline constexpr double kColumnTolerance = 0.0001;
bool isNearlyEqual(double d, int32_t i);
bool isGreaterBeyondTolerance(double d, int32_t i);

// Left and right edge of a node, in columns.
inline double LeftEdge(const CalendarNode* node);
inline double RightEdge(const CalendarNode* node);
// Edges closer than this are the same edge.
inline constexpr double kEdgeTolerance = 1e-6;

// Layout units of minute m on the time axis.
uint32_t MinuteToLength(uint32_t minute);

class CalendarNode {
public:
    CalendarNode(uint32_t start, uint32_t end, uint32_t calendarId);
    // Makes the node what the constructor makes from these values, keeping
    // the memory of its lists for the next calculation.
    void assign(uint32_t start, uint32_t end, uint32_t calendarId);
    CalendarNode(const CalendarNode&) = delete;
    CalendarNode& operator=(const CalendarNode&) = delete;
    // Movable only so that a calculation can keep its nodes in one block
    // reserved beforehand; a node that others point to is never moved.
    CalendarNode(CalendarNode&&) noexcept = default;
    CalendarNode& operator=(CalendarNode&&) = delete;

    // Strict overlap: this.start < other.end and this.end > other.start.
    // Throws TIME_ORDER_ERROR when this node's end is not after its start.
    bool isOverlap(const CalendarNode* other) const;
    bool isOverlap(const std::vector<uint32_t>& interval) const;
    // When the two overlap: enter each other's conflictNodes and raise each
    // other's maxConflictTime_ to the other's start.
    void linkConflict(CalendarNode* other);
    bool isLaterConflict(const CalendarNode* other) const;
    uint32_t conflictDistance(const CalendarNode* other) const;

    ColumnInfo getColumnInfo() const;
    // 0 para, 1 overlap, -1 none.
    int32_t getUpperRelation() const;
    // Only 0 and 1 are accepted.
    void setUpperRelation(uint32_t relation);
    void setCoordinateX(uint32_t newX, uint32_t newWidth);
    void addDownNode(CalendarNode* node, uint32_t relation);
    void addConflictNode(CalendarNode* node);
    // colStartPos in [0, 1); a fraction needs a column of at least 1, as the
    // left edge then lies in the column before.
    void setColumn(double colStartPos, uint32_t column, uint32_t duration);
    // x and width from the column state, in units of `unit` layout units.
    void computeX(uint32_t unit);
    // The same from the left and right edge in columns, as the group shares
    // them with the neighbours that meet this node there.
    void computeX(uint32_t unit, double left, double right);
    // Back to the unplaced state, detached from the upper node.
    void reset();
    // Makes a cascaded node a para node in its own column.
    void turnToPara();
    void moveDownNodeToPara(CalendarNode* node);
    void removeDownNode(CalendarNode* node);
    bool isDownParaEmpty() const { return downLevelParaNode.empty(); }

    static bool byMaxConflictTimeDesc(const CalendarNode* a, const CalendarNode* b);

private:
    // The failure of isOverlap: a null other, else this node's time order.
    [[noreturn]] static void failOverlap(const CalendarNode* other);

public:

    uint32_t startTime_;
    uint32_t endTime_;
    uint32_t maxConflictTime_;
    uint32_t startColumn_ = 1;
    uint32_t column_ = 1;
    uint32_t duratonColumn_ = 1;
    double colStartPos_ = 0.0;
    double colWidth_ = 0.0;
    uint32_t y = 0;
    uint32_t x = 0;
    uint32_t length = 0;
    uint32_t width = 0;
    uint32_t upperRelation = RELATION_NONE;
    CalendarNode* upperLevelNode_ = nullptr;
    NodeSet downLevelParaNode;
    NodeSet downLevelOverlapNode;
    int32_t LevelId = -1;
    int32_t GroupId = 0;
    // Every other node that overlaps this one, each once, as linkConflict
    // and linkAllConflicts enter them; a group keeps its conflicts as runs
    // of its start order instead (CalendarGroup::forEachConflict).
    std::vector<CalendarNode*> conflictNodes;
    uint32_t calendarId_;
    // Position in its group's start order, and the end of the run after it
    // of the nodes that start before it ends: exactly the later-starting
    // nodes it overlaps.
    uint32_t startRank_ = 0;
    uint32_t laterConflictsEnd_ = 0;
};

inline bool CalendarNode::isOverlap(const CalendarNode* other) const
{
    if (other == nullptr || endTime_ <= startTime_) {
        failOverlap(other);
    }
    return startTime_ < other->endTime_ && endTime_ > other->startTime_;
}

inline double LeftEdge(const CalendarNode* node)
{
    return node->startColumn_ + node->colStartPos_;
}

inline double RightEdge(const CalendarNode* node)
{
    return LeftEdge(node) + node->duratonColumn_ + node->colWidth_;
}

inline bool NodeIdLess::operator()(const CalendarNode* a, const CalendarNode* b) const
{
    return a->calendarId_ < b->calendarId_;
}

inline bool TimedNodeLess::operator()(const TimedNode& a, const TimedNode& b) const
{
    if (a.first != b.first) {
        return a.first < b.first;
    }
    return a.second->calendarId_ < b.second->calendarId_;
}

// Largest number of the nodes that run at one moment (half-open intervals).
// Throws EMPTY_LIST_ERROR for an empty list.
uint32_t getMaxConflictNum(const std::vector<CalendarNode*>& nodes);
// The same on [start, end] intervals; 0 for none.
uint32_t getMaxConflictNum(const std::vector<std::vector<uint32_t>>& intervals);
// Links every overlapping pair of the list.
void linkAllConflicts(const std::vector<CalendarNode*>& nodes);
// Inclusive: ranges that only touch count.
bool isTimeRangeTouching(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

}  // namespace Lumera::Layout
