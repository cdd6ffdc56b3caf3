// One cluster of events that overlap each other directly or through other
// events of the cluster, and the whole layout of that cluster: division
// into levels, column assignment, stretching and pixels. Groups are laid
// out independently of each other. Owned by the GroupList of one
// calculation; single thread.
#pragma once

#include "CalendarNode.h"
#include "GroupColMat.h"
#include "Level.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Lumera::Layout {

class CalendarGroup {
public:
    // Sorts the cluster by start, counts its columns and links every
    // overlapping pair of its nodes.
    CalendarGroup(const std::vector<CalendarNode*>& cluster, uint32_t groupId);
    CalendarGroup(const CalendarGroup&) = delete;
    CalendarGroup& operator=(const CalendarGroup&) = delete;
    CalendarGroup(CalendarGroup&&) = default;
    CalendarGroup& operator=(CalendarGroup&&) = default;

    // Every stage, in order: levels, columns, stretching, pixels.
    void calculate();

    // Level division.
    void divideLevel();

    // Column assignment.
    void initColMat();
    void calculateFirstLevel();
    void calculateGeneralLevels();
    // Places the nodes of level levelId from position first on. False when a
    // cascaded node blocks one: fallbackNode is then that cascaded node and
    // failedIndex the position of the node that could not be placed.
    bool calculateGeneralLevel(int32_t levelId, CalendarNode*& fallbackNode, std::size_t first,
                               std::size_t& failedIndex);
    bool compareCurrentLevel(int32_t levelId, CalendarNode* node, int32_t j, bool& handled,
                             CalendarNode*& fallbackNode);
    bool compareLastLevel(int32_t levelId, CalendarNode* node, bool& found, CalendarNode*& fallbackNode);
    bool handleParaOrOverlap(CalendarNode* node, CalendarNode* upper, int32_t levelId, CalendarNode*& fallbackNode);
    bool placeFromLeft(int32_t levelId, CalendarNode* node, int32_t limit, CalendarNode*& fallbackNode);
    // Registers the node in the columns it covers, in every row it touches.
    void addToLevelColMatrix(CalendarNode* node);
    // The same plus the partly covered column on its left.
    void addToLevelColMatrixWithFront(CalendarNode* node);

    // Column tests on cell [levelId][col].
    bool isColumnCoveredByOverlapChildren(CalendarNode* node, int32_t levelId, int32_t col);
    bool canPlaceOverlap(CalendarNode* node, int32_t levelId, int32_t col);
    bool canPlaceSpecial(CalendarNode* node, int32_t levelId, int32_t col);
    // Whether other is node or one of the nodes node is cascaded over.
    bool isOverlapAncestor(CalendarNode* node, CalendarNode* other) const;
    int32_t findLevelOfNode(CalendarNode* node) const;

    // Stretching and pixels.
    void stretchFirstLevel();
    void stretchLevelSpecial(int32_t levelId);
    void stretchLastLevel();
    void computeHorizontalPixels();
    void stretchLevelNode(CalendarNode* node);
    void stretchLevelNodeSpecial(CalendarNode* node);
    void stretchLevelNodeSpecialLeft(CalendarNode* node);
    void levelEquipartition(uint32_t startColumn, double startPos, const std::vector<CalendarNode*>& nodes);

    // Whether every event lies inside the group's columns, every cascade's
    // left edge lies right of its upper node's, and no two events that run at
    // the same time, neither cascaded over the other, share a part of a
    // column.
    bool isLayoutSound() const;
    // Plain layout of the group: each event in the lowest column free at its
    // start, widened right over the columns free for it; no cascades.
    void layOutSideBySide();

    uint32_t GroupId;
    uint32_t levelNum = 0;
    uint32_t maxConflictNum = 0;
    bool levelDivided = false;
    TimedNodeSet calendarSet;
    std::vector<Level> levelList;
    std::unique_ptr<GroupColMat> groupColmat;
    std::vector<std::vector<uint32_t>> levelTimeList;

private:
    struct OverlapPosition {
        double fraction;
        double widthFraction;
        uint32_t column;
    };
    OverlapPosition overlapPosition(const CalendarNode* upper) const;
    void registerInColumn(CalendarNode* node, uint32_t column);
    bool cellFreeFor(int32_t levelId, uint32_t col, CalendarNode* node);
    // False (with fallbackNode set) when a cascaded node in the column
    // overlaps node.
    bool overlapViewAllows(CalendarNode* node, int32_t levelId, uint32_t col, CalendarNode*& fallbackNode);
    // Position in level levelId of its first node cascaded over upper, or the
    // level's size.
    std::size_t firstCascadeOver(const CalendarNode* upper, int32_t levelId) const;
    void placePara(CalendarNode* node, uint32_t col, CalendarNode* upper, int32_t levelId);
    void placeOverlap(CalendarNode* node, const OverlapPosition& position, uint32_t col, CalendarNode* upper,
                      int32_t levelId);
    void checkColumnTestArguments(int32_t levelId, int32_t col) const;
    // Whether one of the two is cascaded over the other, directly or through
    // a chain of cascades.
    bool areCascadeRelatives(CalendarNode* a, CalendarNode* b) const;
    // Whether column col holds, in any row, a node other than node that runs
    // at the same time and is no cascade relative of it.
    bool hasForeignOverlap(CalendarNode* node, uint32_t col) const;
    // Free column for the stretching stages: row 0 holds no node that
    // overlaps node (node itself included unless ignoreSelf) and no row
    // holds a foreign overlapping node.
    bool isFreeForStretch(CalendarNode* node, uint32_t col, bool ignoreSelf);
    // First column counted from 0 that is free for node, or -1.
    int32_t firstFreeColumn(CalendarNode* node);
    void moveToWholeColumn(CalendarNode* node, uint32_t col);
    void widenRight(CalendarNode* node, uint32_t fromColumn, uint32_t duration);
    void checkLevelsForStretch(const char* format) const;
};

}  // namespace Lumera::Layout
