// One cluster of events that overlap each other directly or through other
// events of the cluster, and the whole layout of that cluster: division
// into levels, column assignment, stretching and pixels. Groups are laid
// out independently of each other. Owned by the GroupList of one
// calculation; single thread.
#pragma once

#include "CalendarNode.h"
#include "GroupColMat.h"
#include "KeptLists.h"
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
    // Starts over as the constructor would with this cluster, keeping the
    // memory of the levels, matrices and lists for reuse.
    void assign(const std::vector<CalendarNode*>& cluster, uint32_t groupId);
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
    // Levels 1 on, with the fallback for a blocking cascade, and the repairs
    // for an event that finds no free column (it moves ahead of the events
    // of its level that start after it; lifted events that took its columns
    // stay in their slice). Bounded: a group that runs out of steps is left
    // unplaced for the side-by-side layout.
    void calculateGeneralLevels();
    // Places the nodes of level levelId, in their placement order, from
    // position first on. False when one cannot be placed, at position
    // failedIndex: fallbackNode is then the cascaded node that blocks it, or
    // null when no column is free for it.
    bool calculateGeneralLevel(int32_t levelId, CalendarNode*& fallbackNode, std::size_t first,
                               std::size_t& failedIndex);
    bool compareCurrentLevel(int32_t levelId, CalendarNode* node, int32_t j, bool& handled,
                             CalendarNode*& fallbackNode);
    bool compareLastLevel(int32_t levelId, CalendarNode* node, bool& found, CalendarNode*& fallbackNode);
    bool handleParaOrOverlap(CalendarNode* node, CalendarNode* upper, int32_t levelId, CalendarNode*& fallbackNode);
    // Places node in the first free column left of limit. False when there is
    // none (fallbackNode null) or a cascaded node blocks it (fallbackNode set).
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
    bool isOverlapAncestor(const CalendarNode* node, const CalendarNode* other) const;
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
    // The same for one node against the nodes it runs with.
    bool isPlacedSoundly(const CalendarNode* node) const;
    // Calls visit(other) for every other node of the group that overlaps
    // node: those that start earlier, then those that start later, each in
    // start order.
    template <typename Visit>
    void forEachConflict(const CalendarNode* node, Visit&& visit) const;
    // Plain layout of the group: each event in the lowest column free at its
    // start, widened right over the columns free for it; no cascades.
    void layOutSideBySide();

    uint32_t GroupId;
    uint32_t levelNum = 0;
    uint32_t maxConflictNum = 0;
    bool levelDivided = false;
    TimedNodeSet calendarSet;
    KeptPool<Level> levelList;
    std::unique_ptr<GroupColMat> groupColmat;
    std::vector<std::vector<uint32_t>> levelTimeList;

private:
    static constexpr std::size_t kRepairStepsPerNode = 8;

    // Matrices of an earlier use of this group, kept for reuse.
    std::unique_ptr<GroupColMat> spareColmat_;
    // Appends a level built from the three lists.
    void appendLevel(int32_t levelId, const std::vector<CalendarNode*>& para, const std::vector<CalendarNode*>& cross,
                     const std::vector<CalendarNode*>& inner);
    // No levels; the pool keeps them for reuse.
    void retireLevels() { levelList.clear(); }

    // The first placementLevels_ hold the orders of this group's levels.
    std::vector<std::vector<CalendarNode*>> placementOrder_;
    std::size_t placementLevels_ = 0;
    // Inner lists of the level times of larger shapes, and working lists
    // of the stretching, kept for reuse.
    struct SpareLists {
        std::vector<std::vector<uint32_t>> times;
        std::vector<ColumnInfo> assigned;
        std::vector<CalendarNode*> parts[4];
    } spareLists_;
    // Working lists of the construction, the level division and the pixels.
    struct Scratch {
        std::vector<TimedNode> byStart;
        std::vector<uint32_t> ends;
        std::vector<CalendarNode*> sliceNodes;                    // every slice, one after the other
        std::vector<std::pair<std::size_t, std::size_t>> slices;  // [begin, end) in sliceNodes
        std::vector<std::pair<uint32_t, uint32_t>> sliceRanges;
        std::vector<CalendarNode*> para;
        std::vector<CalendarNode*> cross;
        std::vector<CalendarNode*> inner;
        std::vector<CalendarNode*> settled;
        std::vector<double> edges;
        std::vector<double> shared;
    } scratch_;
    // The most events of the group that run at one moment.
    uint32_t mostAtOnce();
    // Nodes the level division does not lift into an earlier level.
    NodeSet keptInSlice_;

    struct OverlapPosition {
        double fraction;
        double widthFraction;
        uint32_t column;
    };
    OverlapPosition overlapPosition(const CalendarNode* upper) const;
    // addToLevelColMatrix, and with the front column addToLevelColMatrixWithFront.
    void registerCoveredColumns(CalendarNode* node, bool withFront);
    bool cellFreeFor(int32_t levelId, uint32_t col, CalendarNode* node);
    // Para placement under upper in the first column right of its own that
    // is free for node; placed tells whether there was one. False (with
    // fallbackNode set) when a cascaded node blocks that column.
    bool placeRightOf(int32_t levelId, CalendarNode* node, CalendarNode* upper, bool& placed,
                      CalendarNode*& fallbackNode);
    // Whether node, cascaded over upper with the given fraction, fits in
    // column col (and the column before, which it partly covers).
    bool cascadeFits(CalendarNode* node, CalendarNode* upper, double fraction, int32_t levelId, uint32_t col);
    // False (with fallbackNode set) when a cascaded node in the column
    // overlaps node.
    bool overlapViewAllows(CalendarNode* node, int32_t levelId, uint32_t col, CalendarNode*& fallbackNode);
    // Per level, the order in which its nodes are placed: the level's own
    // order, changed only where a node found no free column.
    void initPlacementOrder();
    // Moves the node at index ahead of the first node placed before it in
    // its level that starts after it and runs with it, to movedTo; false
    // when none does.
    bool moveAheadOfLaterNodes(int32_t levelId, std::size_t index, std::size_t& movedTo);
    // Marks the lifted nodes of earlier levels that start after node and run
    // with it to stay in their own slice; false when there was none to mark.
    bool keepLiftedNodesInTheirSlice(int32_t levelId, CalendarNode* node);
    // Divides the levels again and places level 0 again.
    void divideLevelsAgain();
    // Position in level levelId's placement order of its first node cascaded
    // over upper, or the level's size.
    std::size_t firstCascadeOver(const CalendarNode* upper, int32_t levelId) const;
    void placePara(CalendarNode* node, uint32_t col, CalendarNode* upper, int32_t levelId);
    void placeOverlap(CalendarNode* node, const OverlapPosition& position, uint32_t col, CalendarNode* upper,
                      int32_t levelId);
    void checkColumnTestArguments(int32_t levelId, int32_t col) const;
    // Start ranks, the later conflicts' runs and maxConflictTime_ of every
    // node, from calendarSet.
    void linkConflictsInStartOrder();
    // The edge and cascade tests of isPlacedSoundly, without the conflicts.
    bool isPlacedInside(const CalendarNode* node) const;
    // Whether two events that run at the same time share a part of a column
    // without one being cascaded over the other.
    bool clash(const CalendarNode* a, const CalendarNode* b) const;
    // Whether one of the two is cascaded over the other, directly or through
    // a chain of cascades.
    bool areCascadeRelatives(const CalendarNode* a, const CalendarNode* b) const;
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
    // The stretching cases of level 0 with inner nodes.
    void stretchFirstLevelInner(const std::vector<CalendarNode*>& inner);
};

template <typename Visit>
void CalendarGroup::forEachConflict(const CalendarNode* node, Visit&& visit) const
{
    const TimedNode* order = calendarSet.begin();
    for (uint32_t k = 0; k < node->startRank_; ++k) {
        if (order[k].second->laterConflictsEnd_ > node->startRank_) {
            visit(order[k].second);
        }
    }
    for (uint32_t k = node->startRank_ + 1; k < node->laterConflictsEnd_; ++k) {
        visit(order[k].second);
    }
}

}  // namespace Lumera::Layout
