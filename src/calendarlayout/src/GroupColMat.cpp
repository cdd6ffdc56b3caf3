/*
 * Enters calendar nodes into per-row, per-column cells and takes them out again without scanning
 * the whole matrix. takeRanges turns the level times into row ranges and starts a new epoch;
 * rowsOf then works out, by binary search where the ranges allow it, which rows a node occupies.
 * Entering a node also widens a rectangle kept under its calendarId_, separately for each of the
 * two matrices, and Remove walks just that rectangle. Records of rows and rectangles count only
 * while their epoch equals epoch_, so a new shape voids them without clearing. The level sets are
 * filled and searched independently of the matrices, and resetNode brings all three together.
 */
#include "GroupColMat.h"

#include "KeptLists.h"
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
    // Lists that survive the resize still hold the previous group's times, so each one is
    // overwritten below.
    ResizeKeeping(levelTimeList, spareTimes_, levelTimes.size());
    for (std::size_t i = 0; i < levelTimes.size(); ++i) {
        levelTimeList[i].assign(levelTimes[i].begin(), levelTimes[i].end());
    }
    // Never shrunk, so that the cells keep their memory for larger groups.
    const std::size_t cells = static_cast<std::size_t>(rowCount) * colCount;
    for (std::vector<NodeCell>* matrix : {&LevelColMatrix, &overlapViewMat}) {
        if (matrix->size() < cells) {
            matrix->resize(cells);
        }
        // Only the new shape's cells are emptied. Cells beyond them may keep old nodes, but r *
        // cols + c cannot reach them until a larger assign clears them here.
        for (std::size_t cell = 0; cell < cells; ++cell) {
            (*matrix)[cell].clear();
        }
    }
    ResizeKeeping(levelNodeSet, spareSets_, rowCount);
    for (NodeSet& set : levelNodeSet) {
        set.clear();
    }
    // Comes last because it reads rows and levelTimeList. The epoch it starts voids the rectangles
    // of the previous shape, whose cells were just emptied.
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
    // Epoch 0 is reserved for "no record": it is the default of new records and what Remove
    // writes, so epoch_ must never stay at 0.
    if (++epoch_ == 0) {
        // Wrapped: records of long ago would count as this shape's.
        rowsOf_.clear();
        levelColHulls_.clear();
        overlapViewHulls_.clear();
        epoch_ = 1;
    }
    // Equal neighbours still count as ascending, but {0, 60}, {30, 50} does not, since 50 < 60.
    // Both ends must ascend because rowsOf searches by range end and then by range start. A {1, 0}
    // filler after a range such as {0, 60} also turns this off.
    rangesAscend_ = true;
    for (std::size_t r = 1; r < rowRanges_.size(); ++r) {
        if (rowRanges_[r].first < rowRanges_[r - 1].first || rowRanges_[r].second < rowRanges_[r - 1].second) {
            rangesAscend_ = false;
        }
    }
}

// With ranges {0, 60}, {50, 120}, {130, 200}, a node from 55 to 125 gets begin 0 and end 2. On
// level 2 its own row lies outside that run, so own is 2; on level 1 it is already inside, so own
// becomes rows (3), meaning no extra row. The reference holds until a later call grows rowsOf_.
const GroupColMat::Rows& GroupColMat::rowsOf(const CalendarNode* node)
{
    if (node->calendarId_ >= rowsOf_.size()) {
        rowsOf_.resize(static_cast<std::size_t>(node->calendarId_) + 1);
    }
    Rows& found = rowsOf_[node->calendarId_];
    // The node's times are not compared, so they must not change while a shape is in use. A
    // changed level is noticed, because it moves the own row.
    if (found.epoch == epoch_ && found.node == node && found.level == node->LevelId) {
        return found;
    }
    // The rows that end at or after the node's start, up to the first that
    // starts after its end; and its own level's row.
    const auto first = std::partition_point(rowRanges_.begin(), rowRanges_.end(),
                                            [&](const auto& range) { return range.second < node->startTime_; });
    const auto last = std::partition_point(first, rowRanges_.end(),
                                           [&](const auto& range) { return range.first <= node->endTime_; });
    found.begin = static_cast<uint32_t>(first - rowRanges_.begin());
    found.end = static_cast<uint32_t>(last - rowRanges_.begin());
    // A negative level becomes a huge unsigned value, fails own < rows, and so adds no row.
    const uint32_t own = static_cast<uint32_t>(node->LevelId);
    found.own = own < rows && (own < found.begin || own >= found.end) ? own : rows;
    found.node = node;
    found.level = node->LevelId;
    found.epoch = epoch_;
    return found;
}

// Visits each row at most once, which EnterColumns relies on when it appends without looking for
// duplicates. The own row comes after the run, even if its number is lower.
template <typename Visit>
void GroupColMat::forEachOccupiedRow(const CalendarNode* node, Visit&& visit)
{
    if (!rangesAscend_) {
        for (uint32_t r = 0; r < rows; ++r) {
            if (occupiesRow(node, r)) {
                visit(r);
            }
        }
        return;
    }
    const Rows& found = rowsOf(node);
    for (uint32_t r = found.begin; r < found.end; ++r) {
        visit(r);
    }
    if (found.own < rows) {
        visit(found.own);
    }
}

void GroupColMat::addToColumn(uint32_t c, CalendarNode* node)
{
    addToColumns(c, 1, node);
}

// Columns inside the matrix are entered before the bounds failure is raised. With cols 4, first 2
// and count 3, columns 2 and 3 are filled, then levelColAt(r, 4) throws. A node that occupies no
// row does not throw.
void GroupColMat::addToColumns(uint32_t first, uint32_t count, CalendarNode* node)
{
    CheckNotNull(node);
    if (count == 0) {
        return;
    }
    const uint32_t end = first + count;
    EnterColumns(LevelColMatrix, levelColHulls_, std::min(first, cols), std::min(end, cols), node);
    if (end > cols) {
        forEachOccupiedRow(node, [&](uint32_t r) { levelColAt(r, std::max(first, cols)); });  // fails with the matrix's message
    }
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
    // Called only for its bounds check; Enter indexes the matrix unchecked.
    levelColAt(r, c);
    Enter(LevelColMatrix, levelColHulls_, r, c, node);
}

namespace {

// Columns and rows are half-open. A rectangle of an older epoch is replaced, not merged. Cells
// [0][1] and [2][3] give rows 0 to 3 and columns 1 to 4, nine cells in all, so the rectangle may
// cover cells that never received the node.
template <typename Hull>
void Widen(Hull& hull, uint32_t epoch, uint32_t rowBegin, uint32_t rowEnd, uint32_t colBegin, uint32_t colEnd)
{
    if (hull.epoch != epoch) {
        hull = Hull{epoch, rowBegin, rowEnd, colBegin, colEnd};
        return;
    }
    hull.rowBegin = std::min(hull.rowBegin, rowBegin);
    hull.rowEnd = std::max(hull.rowEnd, rowEnd);
    hull.colBegin = std::min(hull.colBegin, colBegin);
    hull.colEnd = std::max(hull.colEnd, colEnd);
}

}  // namespace

// Rectangles are found by calendarId_ alone, so nodes entered in one matrix need distinct ids;
// otherwise removing one would void the record of the other.
void GroupColMat::Enter(std::vector<NodeCell>& matrix, Hulls& hulls, uint32_t r, uint32_t c, CalendarNode* node)
{
    if (!matrix[r * cols + c].insert(node)) {
        return;
    }
    if (node->calendarId_ >= hulls.size()) {
        hulls.resize(static_cast<std::size_t>(node->calendarId_) + 1);
    }
    Widen(hulls[node->calendarId_], epoch_, r, r + 1, c, c + 1);
}

void GroupColMat::EnterColumns(std::vector<NodeCell>& matrix, Hulls& hulls, uint32_t first, uint32_t end,
                               CalendarNode* node)
{
    if (first >= end) {
        return;
    }
    if (node->calendarId_ >= hulls.size()) {
        hulls.resize(static_cast<std::size_t>(node->calendarId_) + 1);
    }
    // Taken after the resize, which could move the records. rowsOf may grow its own list later,
    // but not this one.
    Hull& hull = hulls[node->calendarId_];
    // Outside the node's rectangle the cells cannot hold it yet: most
    // registrations are a node's first since it was placed again.
    const bool unseen = hull.epoch != epoch_ || end <= hull.colBegin || first >= hull.colEnd;
    if (unseen && rangesAscend_) {
        const Rows& found = rowsOf(node);
        for (uint32_t r = found.begin; r < found.end; ++r) {
            NodeCell* cell = &matrix[r * cols + first];
            for (uint32_t c = first; c < end; ++c, ++cell) {
                cell->append(node);
            }
        }
        uint32_t rowBegin = found.begin;
        uint32_t rowEnd = found.end;
        if (found.own < rows) {
            NodeCell* cell = &matrix[found.own * cols + first];
            for (uint32_t c = first; c < end; ++c, ++cell) {
                cell->append(node);
            }
            // The rectangle also spans the rows between the own row and the run: run 3 to 5 with
            // own row 1 gives rows 1 to 5.
            rowBegin = std::min(rowBegin, found.own);
            rowEnd = std::max(rowEnd, found.own + 1);
        }
        if (rowBegin < rowEnd) {
            Widen(hull, epoch_, rowBegin, rowEnd, first, end);
        }
        return;
    }
    // Starts as an empty interval, so that rowBegin < rowEnd holds only if some cell took the
    // node.
    uint32_t rowBegin = rows;
    uint32_t rowEnd = 0;
    forEachOccupiedRow(node, [&](uint32_t r) {
        bool entered = false;
        for (uint32_t c = first; c < end; ++c) {
            NodeCell& cell = matrix[r * cols + c];
            if (unseen) {
                cell.append(node);
                entered = true;
            } else {
                // insert stands first so that it runs for every column; the other way round, ||
                // would skip it once entered is true.
                entered = cell.insert(node) || entered;
            }
        }
        if (entered) {
            rowBegin = std::min(rowBegin, r);
            rowEnd = std::max(rowEnd, r + 1);
        }
    });
    if (rowBegin < rowEnd) {
        Widen(hull, epoch_, rowBegin, rowEnd, first, end);
    }
}

// Works from the recorded rectangle, not from the node's present level or column, so it still
// finds the cells after those have changed. A node without a current record is left alone, so a
// second call does nothing.
void GroupColMat::Remove(std::vector<NodeCell>& matrix, Hulls& hulls, CalendarNode* node)
{
    if (node->calendarId_ >= hulls.size()) {
        return;
    }
    Hull& hull = hulls[node->calendarId_];
    if (hull.epoch != epoch_) {
        return;
    }
    for (uint32_t r = hull.rowBegin; r < hull.rowEnd; ++r) {
        for (uint32_t c = hull.colBegin; c < hull.colEnd; ++c) {
            matrix[r * cols + c].erase(node);
        }
    }
    // No longer matches any epoch, so the next entry starts a fresh rectangle and may append
    // directly.
    hull.epoch = 0;
}

void GroupColMat::removeFromLevelColMatrix(CalendarNode* node)
{
    CheckNotNull(node);
    Remove(LevelColMatrix, levelColHulls_, node);
}

void GroupColMat::removeFromOverlapView(CalendarNode* node)
{
    CheckNotNull(node);
    Remove(overlapViewMat, overlapViewHulls_, node);
}

void GroupColMat::addToOverlapView(CalendarNode* node)
{
    CheckNotNull(node);
    if (!(node->colStartPos_ > kColumnTolerance)) {
        return;
    }
    // Column 3 becomes index 2. Column 0 wraps to the largest uint32_t and is dropped by the check
    // below, silently, unlike in addToColumns.
    const uint32_t c = node->column_ - 1;
    if (c >= cols) {
        return;
    }
    EnterColumns(overlapViewMat, overlapViewHulls_, c, c + 1, node);
}

// Touches only the level set; the two matrices have to be filled by their own calls.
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
    // Without a row offset, index col is a cell of row 0. The rows == 0 check above is needed
    // because a matrix without rows has no such cell.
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
    // r is signed so that the loop can end at levelId 0 by reaching -1.
    for (int32_t r = static_cast<int32_t>(rows) - 1; r >= levelId; --r) {
        // resetNode erases the node from this very set, so the first element is fetched anew each
        // time and the loop ends when none is left.
        while (!levelNodeSet[r].empty()) {
            resetNode(r, *levelNodeSet[r].begin());
        }
    }
}

// The level is passed in rather than read from the node, which has already been reset when the set
// is updated. With a level out of range the node still leaves both matrices, but no level set.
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
