// The column matrices of one group: per level row and column, the nodes
// that occupy the column during the level's time range (LevelColMatrix),
// the cascaded nodes whose left edge lies inside the column
// (overlapViewMat), and per level the nodes placed in it (levelNodeSet).
// Owned by its CalendarGroup; single thread.
#pragma once

#include "CalendarNode.h"
#include "NodeCell.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Lumera::Layout {

class GroupColMat {
public:
    // Throws INPUT_TYPE_ERROR when a level time range does not hold exactly
    // two values.
    GroupColMat(uint32_t rows, uint32_t cols, uint32_t groupId, std::vector<std::vector<uint32_t>> levelTimeList);
    // Empties the matrices and gives them the new shape, as the constructor
    // would, keeping their memory for reuse.
    void assign(uint32_t rows, uint32_t cols, uint32_t groupId, const std::vector<std::vector<uint32_t>>& levelTimeList);

    // Throw RUN_CONDITION_ERROR outside rows x cols.
    const NodeCell& levelColAt(uint32_t r, uint32_t c) const;
    const NodeCell& overlapViewAt(uint32_t r, uint32_t c) const;
    // Enters the node in cell [r][c] of LevelColMatrix; throws like levelColAt.
    void addToLevelCol(uint32_t r, uint32_t c, CalendarNode* node);
    // Enters the node in column c of every row it occupies; throws like
    // levelColAt.
    void addToColumn(uint32_t c, CalendarNode* node);
    // The same for columns first ... first + count - 1, finding the rows once.
    void addToColumns(uint32_t first, uint32_t count, CalendarNode* node);
    // Whether the node occupies row r: its own level's row, and every row
    // whose time range it touches (ends included).
    bool occupiesRow(const CalendarNode* node, uint32_t r) const
    {
        // A lifted event may start after its level's range; it still occupies
        // its columns for the other events of its level, and a cascaded one
        // the column it partly covers.
        const auto& [start, end] = rowRanges_[r];
        return static_cast<uint32_t>(node->LevelId) == r || (node->startTime_ <= end && start <= node->endTime_);
    }

    // Erase the node from every cell of the matrix.
    void removeFromLevelColMatrix(CalendarNode* node);
    void removeFromOverlapView(CalendarNode* node);
    // Enters a cascaded node (fraction > 0.0001) in the column it only partly
    // covers, in every row it occupies.
    void addToOverlapView(CalendarNode* node);
    // Throws RUN_CONDITION_ERROR for a level outside 0 ... rows - 1.
    void addToLevel(int32_t levelId, CalendarNode* node);
    bool overlapViewHasOverlap(CalendarNode* node, int32_t r, int32_t c);
    // The first node of the cell that overlaps node, or null.
    CalendarNode* overlapViewFindOverlap(CalendarNode* node, int32_t r, int32_t c);
    // Whether no node of row 0's cell col overlaps node.
    bool levelColIsFree(CalendarNode* node, int32_t col);
    // First row whose levelNodeSet holds the node, or -1.
    int32_t findLevel(CalendarNode* node) const;
    // Returns the nodes of levelId and every later level to their unplaced
    // state and out of all three structures. Out of range: logs, no change.
    void resetFromLevel(int32_t levelId);
    // The same for one node placed in levelId.
    void resetNode(int32_t levelId, CalendarNode* node);

    uint32_t rows;
    uint32_t cols;
    uint32_t GroupId;
    std::vector<std::vector<uint32_t>> levelTimeList;
    // rows x cols cells, row by row (the vectors may hold more cells, left
    // from a larger group; only the first rows x cols belong to this one).
    std::vector<NodeCell> LevelColMatrix;
    std::vector<NodeCell> overlapViewMat;
    std::vector<NodeSet> levelNodeSet;

private:
    // Per node, by its input index: the rows and columns of the cells it was
    // entered in, as one rectangle, so that taking a node out visits only
    // those cells; taken for this shape only when epoch is the matrix's.
    struct Hull {
        uint32_t epoch = 0;
        uint32_t rowBegin = 0;
        uint32_t rowEnd = 0;
        uint32_t colBegin = 0;
        uint32_t colEnd = 0;
    };
    using Hulls = std::vector<Hull>;
    // Per node, the run of rows its time touches and its own row, found once
    // per shape: a node's rows depend only on its minutes and level.
    struct Rows {
        uint32_t epoch = 0;
        uint32_t begin = 0;
        uint32_t end = 0;
        uint32_t own = 0;  // rows when it lies in the run or outside the matrix
        int32_t level = 0;
        const CalendarNode* node = nullptr;
    };

    // rowRanges_ and rangesAscend_ from levelTimeList.
    void takeRanges();
    const NodeCell& overlapViewChecked(CalendarNode* node, int32_t r, int32_t c) const;
    // Calls visit(r) for every row the node occupies, in no fixed order.
    template <typename Visit>
    void forEachOccupiedRow(const CalendarNode* node, Visit&& visit);
    const Rows& rowsOf(const CalendarNode* node);
    void Enter(std::vector<NodeCell>& matrix, Hulls& hulls, uint32_t r, uint32_t c, CalendarNode* node);
    // Enters the node in columns first ... end - 1 of the rows it occupies.
    void EnterColumns(std::vector<NodeCell>& matrix, Hulls& hulls, uint32_t first, uint32_t end, CalendarNode* node);
    void Remove(std::vector<NodeCell>& matrix, Hulls& hulls, CalendarNode* node);

    // levelTimeList as pairs, checked once.
    std::vector<std::pair<uint32_t, uint32_t>> rowRanges_;
    // Whether the ranges' starts and ends both ascend, as those of a group's
    // levels do: the rows a node's time touches are then one run of rows.
    bool rangesAscend_ = true;
    // Inner lists of shapes with more rows, kept for reuse.
    std::vector<std::vector<uint32_t>> spareTimes_;
    std::vector<NodeSet> spareSets_;
    // Changes with every shape, so that no per-node record need be cleared.
    uint32_t epoch_ = 0;
    std::vector<Rows> rowsOf_;
    Hulls levelColHulls_;
    Hulls overlapViewHulls_;
};

}  // namespace Lumera::Layout
