#include "GroupColMat.h"

#include "LayoutLog.h"

#include <algorithm>
#include <utility>

namespace Lumera::Layout {

namespace {

const char* const kOverlapViewLog = "when using the %dst group overlapViewMat, subscript index is out of bounds";
const char* const kLevelIdLog = "the %dst groupColmat input levelId %d is out of bounds";

}  // namespace

GroupColMat::GroupColMat(uint32_t rowCount, uint32_t colCount, uint32_t groupId,
                         std::vector<std::vector<uint32_t>> levelTimes)
    : rows(rowCount),
      cols(colCount),
      GroupId(groupId),
      levelTimeList(std::move(levelTimes)),
      LevelColMatrix(static_cast<std::size_t>(rowCount) * colCount),
      overlapViewMat(static_cast<std::size_t>(rowCount) * colCount),
      levelNodeSet(rowCount)
{
    takeRanges();
}

void GroupColMat::assign(uint32_t rowCount, uint32_t colCount, uint32_t groupId,
                         const std::vector<std::vector<uint32_t>>& levelTimes)
{
    rows = rowCount;
    cols = colCount;
    GroupId = groupId;
    levelTimeList.resize(levelTimes.size());
    for (std::size_t i = 0; i < levelTimes.size(); ++i) {
        levelTimeList[i].assign(levelTimes[i].begin(), levelTimes[i].end());
    }
    // Never shrunk, so that the cells keep their memory for larger groups.
    const std::size_t cells = static_cast<std::size_t>(rowCount) * colCount;
    for (std::vector<NodeCell>* matrix : {&LevelColMatrix, &overlapViewMat}) {
        if (matrix->size() < cells) {
            matrix->resize(cells);
        }
        for (std::size_t cell = 0; cell < cells; ++cell) {
            (*matrix)[cell].clear();
        }
    }
    levelNodeSet.resize(rowCount);
    for (NodeSet& set : levelNodeSet) {
        set.clear();
    }
    for (CellsOfNode* cellsOf : {&levelColCells_, &overlapViewCells_}) {
        for (auto& cellSet : *cellsOf) {
            cellSet.clear();
        }
    }
    takeRanges();
}

void GroupColMat::takeRanges()
{
    rowRanges_.clear();
    for (const std::vector<uint32_t>& range : levelTimeList) {
        if (range.size() != 2) {
            LayoutFail(MyException::INPUT_TYPE_ERROR, kInputTypeText, "the function input vector size is error");
        }
        rowRanges_.emplace_back(range[0], range[1]);
    }
    rowRanges_.resize(rows, {1, 0});  // rows without a range hold nobody else
    rangesAscend_ = true;
    for (std::size_t r = 1; r < rowRanges_.size(); ++r) {
        if (rowRanges_[r].first < rowRanges_[r - 1].first || rowRanges_[r].second < rowRanges_[r - 1].second) {
            rangesAscend_ = false;
        }
    }
}

template <typename Visit>
void GroupColMat::forEachOccupiedRow(const CalendarNode* node, Visit&& visit) const
{
    if (!rangesAscend_) {
        for (uint32_t r = 0; r < rows; ++r) {
            if (occupiesRow(node, r)) {
                visit(r);
            }
        }
        return;
    }
    // The rows that end at or after the node's start, up to the first that
    // starts after its end; and its own level's row.
    const auto first = std::partition_point(rowRanges_.begin(), rowRanges_.end(),
                                            [&](const auto& range) { return range.second < node->startTime_; });
    const auto last = std::partition_point(first, rowRanges_.end(),
                                           [&](const auto& range) { return range.first <= node->endTime_; });
    const uint32_t begin = static_cast<uint32_t>(first - rowRanges_.begin());
    const uint32_t end = static_cast<uint32_t>(last - rowRanges_.begin());
    for (uint32_t r = begin; r < end; ++r) {
        visit(r);
    }
    const uint32_t own = static_cast<uint32_t>(node->LevelId);
    if (own < rows && (own < begin || own >= end)) {
        visit(own);
    }
}

void GroupColMat::addToColumn(uint32_t c, CalendarNode* node)
{
    CheckNotNull(node);
    forEachOccupiedRow(node, [&](uint32_t r) {
        if (c >= cols) {
            levelColAt(r, c);  // fails with the matrix's message
        }
        Enter(LevelColMatrix, levelColCells_, r * cols + c, node);
    });
}

void GroupColMat::addToColumns(uint32_t first, uint32_t count, CalendarNode* node)
{
    CheckNotNull(node);
    if (count == 0) {
        return;
    }
    if (first + count > cols) {
        // fails with the matrix's message, as addToColumn would
        for (uint32_t c = first; c < first + count; ++c) {
            addToColumn(c, node);
        }
        return;
    }
    forEachOccupiedRow(node, [&](uint32_t r) {
        for (uint32_t c = first; c < first + count; ++c) {
            Enter(LevelColMatrix, levelColCells_, r * cols + c, node);
        }
    });
}

const NodeCell& GroupColMat::levelColAt(uint32_t r, uint32_t c) const
{
    if (r >= rows || c >= cols) {
        LayoutFail(MyException::RUN_CONDITION_ERROR, kOutOfBoundsText,
                   "when using the %dst group LevelColMatrix, subscript index is out of bounds",
                   static_cast<int32_t>(GroupId));
    }
    return LevelColMatrix[r * cols + c];
}

const NodeCell& GroupColMat::overlapViewAt(uint32_t r, uint32_t c) const
{
    if (r >= rows || c >= cols) {
        LayoutFail(MyException::RUN_CONDITION_ERROR, kOutOfBoundsText, kOverlapViewLog, static_cast<int32_t>(GroupId));
    }
    return overlapViewMat[r * cols + c];
}

void GroupColMat::addToLevelCol(uint32_t r, uint32_t c, CalendarNode* node)
{
    CheckNotNull(node);
    levelColAt(r, c);
    Enter(LevelColMatrix, levelColCells_, r * cols + c, node);
}

void GroupColMat::Enter(std::vector<NodeCell>& matrix, CellsOfNode& cellsOf, CellIndex cell, CalendarNode* node)
{
    if (matrix[cell].insert(node)) {
        if (node->calendarId_ >= cellsOf.size()) {
            cellsOf.resize(static_cast<std::size_t>(node->calendarId_) + 1);
        }
        cellsOf[node->calendarId_].push_back(cell);
    }
}

void GroupColMat::Remove(std::vector<NodeCell>& matrix, CellsOfNode& cellsOf, CalendarNode* node)
{
    if (node->calendarId_ >= cellsOf.size()) {
        return;
    }
    auto& cells = cellsOf[node->calendarId_];
    for (const CellIndex cell : cells) {
        matrix[cell].erase(node);
    }
    cells.clear();
}

void GroupColMat::removeFromLevelColMatrix(CalendarNode* node)
{
    CheckNotNull(node);
    Remove(LevelColMatrix, levelColCells_, node);
}

void GroupColMat::removeFromOverlapView(CalendarNode* node)
{
    CheckNotNull(node);
    Remove(overlapViewMat, overlapViewCells_, node);
}

void GroupColMat::addToOverlapView(CalendarNode* node)
{
    CheckNotNull(node);
    if (!(node->colStartPos_ > kColumnTolerance)) {
        return;
    }
    const uint32_t c = node->column_ - 1;
    if (c >= cols) {
        return;
    }
    forEachOccupiedRow(node, [&](uint32_t r) { Enter(overlapViewMat, overlapViewCells_, r * cols + c, node); });
}

void GroupColMat::addToLevel(int32_t levelId, CalendarNode* node)
{
    CheckNotNull(node);
    if (levelId < 0 || static_cast<uint32_t>(levelId) >= rows) {
        LayoutFail(MyException::RUN_CONDITION_ERROR, kOutOfBoundsText, kLevelIdLog, static_cast<int32_t>(GroupId),
                   levelId);
    }
    levelNodeSet[levelId].insert(node);
}

const NodeCell& GroupColMat::overlapViewChecked(CalendarNode* node, int32_t r, int32_t c) const
{
    CheckNotNull(node);
    if (r < 0 || c < 0 || static_cast<uint32_t>(r) >= rows || static_cast<uint32_t>(c) >= cols) {
        LayoutFail(MyException::RUN_CONDITION_ERROR, kOutOfBoundsText, kOverlapViewLog, static_cast<int32_t>(GroupId));
    }
    return overlapViewMat[r * cols + c];
}

bool GroupColMat::overlapViewHasOverlap(CalendarNode* node, int32_t r, int32_t c)
{
    return overlapViewFindOverlap(node, r, c) != nullptr;
}

CalendarNode* GroupColMat::overlapViewFindOverlap(CalendarNode* node, int32_t r, int32_t c)
{
    return overlapViewChecked(node, r, c).FirstOverlapping(node);
}

bool GroupColMat::levelColIsFree(CalendarNode* node, int32_t col)
{
    CheckNotNull(node);
    if (rows == 0 || col < 0 || static_cast<uint32_t>(col) >= cols) {
        LayoutFail(MyException::RUN_CONDITION_ERROR, kOutOfBoundsText,
                   "when using the %dst group LevelColumnMatrix, subscript index is out of bounds",
                   static_cast<int32_t>(GroupId));
    }
    for (const NodeCell::Entry& entry : LevelColMatrix[col]) {
        if (entry.overlaps(node)) {
            return false;
        }
    }
    return true;
}

int32_t GroupColMat::findLevel(CalendarNode* node) const
{
    for (uint32_t r = 0; r < rows; ++r) {
        if (levelNodeSet[r].count(node) != 0) {
            return static_cast<int32_t>(r);
        }
    }
    return -1;
}

void GroupColMat::resetFromLevel(int32_t levelId)
{
    if (levelId < 0 || static_cast<uint32_t>(levelId) >= rows) {
        LayoutLog(LOG_ERROR, kLevelIdLog, static_cast<int32_t>(GroupId), levelId);
        return;
    }
    for (int32_t r = static_cast<int32_t>(rows) - 1; r >= levelId; --r) {
        while (!levelNodeSet[r].empty()) {
            resetNode(r, *levelNodeSet[r].begin());
        }
    }
}

void GroupColMat::resetNode(int32_t levelId, CalendarNode* node)
{
    CheckNotNull(node);
    node->reset();
    removeFromLevelColMatrix(node);
    removeFromOverlapView(node);
    if (levelId >= 0 && static_cast<uint32_t>(levelId) < rows) {
        levelNodeSet[levelId].erase(node);
    }
}

}  // namespace Lumera::Layout
