// Stretching: widens events into columns nothing else needs at their time,
// shares the free width of level 0 among its inner events, and turns the
// column state of every event into pixels.
#include "CalendarGroup.h"

#include "LayoutLog.h"

#include <algorithm>
#include <cmath>

namespace Lumera::Layout {

namespace {

const char* const kBiasLog = "the Calendar %d bias %f is error in %dst group";
const char* const kRearAddcolLog = "the Calendar %d curColInfo.rearAddcol %f is error in %dst group";

}  // namespace

// Walks the column through the rows of both matrices, so a node of any level counts, not only one
// of the level being stretched. The node itself and its cascade relatives are passed over:
// relatives may lie on one another, so they do not stop a stretch.
bool CalendarGroup::hasForeignOverlap(CalendarNode* node, uint32_t col) const
{
    // Both the nodes that occupy the column and the cascaded nodes whose left
    // edge lies inside it.
    for (const auto* matrix : {&groupColmat->LevelColMatrix, &groupColmat->overlapViewMat}) {
        const std::size_t cells = static_cast<std::size_t>(groupColmat->rows) * groupColmat->cols;
        // The matrices are flat, row after row, so adding cols moves to the same column one level
        // further. With 3 rows and 4 columns, col 1 visits the cells 1, 5 and 9.
        for (std::size_t cell = col; cell < cells; cell += groupColmat->cols) {
            for (const NodeCell::Entry& entry : (*matrix)[cell]) {
                CalendarNode* other = entry.second;
                if (other != node && entry.overlaps(node) && !areCascadeRelatives(node, other)) {
                    return true;
                }
            }
        }
    }
    return false;
}

// Tests the level 0 cell first, then the column through all levels. ignoreSelf serves a column the
// node already covers in part, where its own entry must not count against it; any other level 0
// entry at its time still blocks there, even a cascade relative.
bool CalendarGroup::isFreeForStretch(CalendarNode* node, uint32_t col, bool ignoreSelf)
{
    if (ignoreSelf) {
        for (const NodeCell::Entry& entry : groupColmat->levelColAt(0, col)) {
            if (entry.second != node && entry.overlaps(node)) {
                return false;
            }
        }
    } else if (!groupColmat->levelColIsFree(node, static_cast<int32_t>(col))) {
        return false;
    }
    return !hasForeignOverlap(node, col);
}

// Searches from the left and returns -1 when no column is free, so the result has to be tested
// before it is cast to an unsigned column.
int32_t CalendarGroup::firstFreeColumn(CalendarNode* node)
{
    for (uint32_t c = 0; c < maxConflictNum; ++c) {
        if (isFreeForStretch(node, c, false)) {
            return static_cast<int32_t>(c);
        }
    }
    return -1;
}

// Clears the width fraction along with the start fraction, so the node covers exactly one column.
// It only adds the new registration: the callers take the node out of its old cells first, and
// they answer for the choice of col, which is not tested here.
void CalendarGroup::moveToWholeColumn(CalendarNode* node, uint32_t col)
{
    node->setColumn(0.0, col, 1);
    node->colWidth_ = 0.0;
    addToLevelColMatrixWithFront(node);
}

// The callers work on level 0, so one existing level is enough. The format has to take two
// integers, the level, which is 0 here, and the group.
void CalendarGroup::checkLevelsForStretch(const char* format) const
{
    if (levelNum == 0) {
        LayoutFail(MyException::RUN_CONDITION_ERROR, kOutOfBoundsText, format, 0, static_cast<int32_t>(GroupId));
    }
}

namespace {

// Shares `share` columns to each node, side by side from column a + q.
void Spread(CalendarGroup& group, uint32_t a, double q, double share, const std::vector<CalendarNode*>& nodes)
{
    // The share splits into whole columns and a fraction for colWidth_. Two nodes over 3 columns
    // with a = 0 and q = 0 get 1.5 each: the first starts at 0, the second has v = 1.5, so k = 1
    // and p = 0.5. With more nodes than columns whole is 0 and the fraction alone gives the width.
    const uint32_t whole = static_cast<uint32_t>(std::trunc(share));
    const double fraction = share - whole;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        CalendarNode* node = nodes[i];
        CheckNotNull(node);
        const double v = static_cast<double>(i) * share + q;
        const uint32_t k = static_cast<uint32_t>(std::trunc(v));
        const double p = v - k;
        // The old registration goes before the columns change, so that no cell outside the new run
        // keeps the node.
        group.groupColmat->removeFromLevelColMatrix(node);
        // With p above 0 the node begins inside column a + k, and its column is the first one
        // after that partly covered one, as in overlapPosition(). The second node of two sharing 3
        // columns gets column 2, and its right edge is 1 + 0.5 + 1 + 0.5 = 3.
        node->setColumn(p, p > 0.0 ? a + k + 1 : a + k, whole);
        node->colWidth_ = fraction;
        group.addToLevelColMatrixWithFront(node);
    }
}

}  // namespace

void CalendarGroup::levelEquipartition(uint32_t startColumn, double startPos, const std::vector<CalendarNode*>& nodes)
{
    checkLevelsForStretch("error levelId %d is out of bounds when levelEquipartition in %dst group");
    // The start is checked before the list, so a bad start fails even when there is nothing to
    // share.
    if (static_cast<int32_t>(startColumn) < 0 || startColumn >= maxConflictNum || startPos < 0.0 || startPos >= 1.0) {
        LayoutFail(MyException::INPUT_TYPE_ERROR, kInputTypeText, "the function input data is error");
    }
    if (nodes.empty()) {
        return;
    }
    // Divides everything from the start point to the end of the last column. With maxConflictNum
    // 5, startColumn 1, startPos 0 and 3 nodes the share is 4 / 3, one whole column and a third.
    const double share = (static_cast<double>(maxConflictNum - startColumn) - startPos) / nodes.size();
    Spread(*this, startColumn, startPos, share, nodes);
}

// duration is the number of whole columns the node has on entry. The walk ends at the first column
// that is taken, so the node stays one unbroken run. Start and width fractions are left alone, so
// a step moves the right edge by exactly one column.
void CalendarGroup::widenRight(CalendarNode* node, uint32_t fromColumn, uint32_t duration)
{
    for (uint32_t c = fromColumn; c < maxConflictNum; ++c) {
        if (!isFreeForStretch(node, c, false)) {
            break;
        }
        ++duration;
        node->setColumn(node->colStartPos_, node->column_, duration);
        // Registered at each step, so that nodes stretched later find the column taken.
        addToLevelColMatrixWithFront(node);
    }
}

void CalendarGroup::stretchLevelNode(CalendarNode* node)
{
    checkLevelsForStretch("error levelId %d is out of bounds when stretch LevelNode in %dst group");
    CheckNotNull(node);
    widenRight(node, node->column_ + 1, node->duratonColumn_);
}

// For nodes whose edges may lie inside a column, as Spread() leaves them. The right edge is at
// startColumn_ + p + duration + w; it is first moved to the next column border, then the node
// grows by whole columns. If the partly covered column is not free, the node does not grow at all.
void CalendarGroup::stretchLevelNodeSpecial(CalendarNode* node)
{
    checkLevelsForStretch("error levelId %d is out of bounds when stretch LevelNode_special in %dst group");
    CheckNotNull(node);
    const int32_t groupId = static_cast<int32_t>(GroupId);
    const double p = node->colStartPos_;
    const double w = node->colWidth_;
    if (p < 0.0 || p >= 1.0) {
        LayoutFail(MyException::INPUT_TYPE_ERROR, kInputTypeText, kBiasLog, node->calendarId_, p, groupId);
    }
    if (w < 0.0 || w >= 1.0) {
        LayoutFail(MyException::INPUT_TYPE_ERROR, kInputTypeText, kRearAddcolLog, node->calendarId_, w, groupId);
    }
    // Up to p + w = 1, e is the column that holds the right edge. A node of whole columns ends on
    // a border, where the sum names the column after its last one, hence the step back: column 2
    // with duration 1 gives 3, then 2.
    uint32_t e = node->startColumn_ + node->duratonColumn_;
    if (std::fabs(p) < kColumnTolerance && std::fabs(w) < kColumnTolerance) {
        e = e - 1;
    }
    const double s = p + w;
    // A sum above 1 carries the right edge one column further. Start column 1, duration 1, p =
    // 0.75 and w = 0.75 end at 3.5, so e is 2 and r is 3.
    const uint32_t r = s > 1.0 + kColumnTolerance ? e + 1 : e;
    if (r >= maxConflictNum) {
        return;
    }
    uint32_t d = node->duratonColumn_;
    // A sum of 0 or 1 means that the right edge is on a column border already and nothing has to
    // be completed.
    if (std::fabs(s - 1.0) >= kColumnTolerance && std::fabs(s) >= kColumnTolerance) {
        // The right edge lies inside column r: complete it to the column's end.
        if (!isFreeForStretch(node, r, true)) {
            return;
        }
        // The carried column now counts as a whole one, and the rest is chosen so that p + rest is
        // 1. The node that ended at 3.5 gets duration 2 and rest 0.25, which ends at 4.
        if (s > 1.0 + kColumnTolerance) {
            ++d;
        }
        double rest = 1.0 - p;
        // Without a start fraction the rest would be a full 1, but colWidth_ has to stay below 1,
        // so it becomes one more whole column: p = 0, w = 0.5 and duration 1 turn into duration 2
        // and w = 0.
        if (std::fabs(rest - 1.0) < kColumnTolerance) {
            ++d;
            rest = 0.0;
        }
        node->setColumn(p, node->column_, d);
        node->colWidth_ = rest;
    }
    if (r == maxConflictNum - 1) {
        return;
    }
    widenRight(node, r + 1, d);
}

// The counterpart to the left: the right edge stays in place while the left edge moves to the
// start of its column and then over free columns before it. If the partly covered column is not
// free, the node is left unchanged.
void CalendarGroup::stretchLevelNodeSpecialLeft(CalendarNode* node)
{
    checkLevelsForStretch("error levelId %d is out of bounds when stretch LevelNode_special_left in %dst group");
    CheckNotNull(node);
    const int32_t groupId = static_cast<int32_t>(GroupId);
    double p = node->colStartPos_;
    const double w = node->colWidth_;
    if (p < 0.0 || p >= 1.0) {
        LayoutFail(MyException::INPUT_TYPE_ERROR, kInputTypeText, kBiasLog, node->calendarId_, p, groupId);
    }
    if (w < 0.0 || w >= 1.0) {
        LayoutFail(MyException::INPUT_TYPE_ERROR, kInputTypeText, kRearAddcolLog, node->calendarId_, w, groupId);
    }
    if (node->startColumn_ >= maxConflictNum) {
        LayoutFail(MyException::INPUT_TYPE_ERROR, kInputTypeText, "the Calendar %d curColInfo.startCol %f is error in %dst group",
                   node->calendarId_, static_cast<double>(node->startColumn_), groupId);
    }
    const uint32_t b = node->startColumn_;
    uint32_t d = node->duratonColumn_;
    if (p > kColumnTolerance) {
        // The left edge lies inside column b: move it back to the column's start.
        if (!isFreeForStretch(node, b, true)) {
            return;
        }
        // Counted from the start of column b, the right edge lies at duration + p + w. With p
        // gone, p + w becomes the new rest, and a full 1 in it becomes a column. Duration 1, p =
        // 0.75 and w = 0.75 turn into duration 2 and w = 0.5, so with b = 1 the edge is at 3.5
        // before and after.
        const double s = p + w;
        double rest = s;
        if (std::fabs(s - 1.0) < kColumnTolerance) {
            ++d;
            rest = 0.0;
        } else if (s > 1.0 + kColumnTolerance) {
            ++d;
            rest = s - 1.0;
        }
        node->setColumn(0.0, b, d);
        node->colWidth_ = rest;
        p = 0.0;
    }
    if (levelTimeList.empty() || levelTimeList[0].size() != 2) {
        LayoutFail(MyException::INPUT_TYPE_ERROR, kInputTypeText, "the function input vector size is error");
    }
    // A node that ends after the second time of level 0 does not grow to the left, but a left edge
    // already moved back above stays moved.
    if (node->endTime_ > levelTimeList[0][1]) {
        return;
    }
    // The counter is signed, so that b = 0 starts at -1 and skips the loop.
    for (int32_t c = static_cast<int32_t>(b) - 1; c >= 0; --c) {
        if (!isFreeForStretch(node, static_cast<uint32_t>(c), false)) {
            break;
        }
        // One more column and a start one column earlier cancel out at the right edge, which
        // therefore stays in place.
        ++d;
        node->setColumn(p, static_cast<uint32_t>(c), d);
        addToLevelColMatrixWithFront(node);
    }
}

// Lifted events keep their columns here, and crossing ones are widened only when there is no inner
// event. Otherwise just the inner events move: stretchFirstLevelInner() tries a sharing, and if a
// single one of them ends up unsound it is undone for all of them.
void CalendarGroup::stretchFirstLevel()
{
    const int32_t groupId = static_cast<int32_t>(GroupId);
    if (levelList.empty()) {
        LayoutFail(MyException::EMPTY_LIST_ERROR, kEmptyListText, "the %dst group is empty", groupId);
    }
    if (!groupColmat || groupColmat->rows == 0 || groupColmat->cols == 0) {
        LayoutFail(MyException::EMPTY_LIST_ERROR, kEmptyListText, "the %dst group %dst LevelColMatrix is empty", groupId, 0);
    }
    const Level& level = levelList.front();
    if (level.size() == 0) {
        LayoutFail(MyException::EMPTY_LIST_ERROR, kEmptyListText, "the %dst group %dst Level is empty", groupId, 0);
    }
    const std::vector<CalendarNode*>& crossNodes = level.levelNode(LEVEL_NODE_CROSS).calendarList;
    const std::vector<CalendarNode*>& inner = level.levelNode(LEVEL_NODE_INNER).calendarList;
    const uint32_t M = maxConflictNum;

    if (inner.empty()) {
        // Crossing events alone: widen each as far as nothing but its own
        // cascades needs the columns.
        for (CalendarNode* node : crossNodes) {
            uint32_t d = node->duratonColumn_;
            for (uint32_t c = node->column_ + 1; c < M; ++c) {
                // Any entry in the level 0 cell, even one at another time, stops a node that has
                // para nodes below it. Without such nodes hasForeignOverlap() alone decides.
                if (!groupColmat->levelColAt(0, c).empty() && !node->isDownParaEmpty()) {
                    break;
                }
                if (hasForeignOverlap(node, c)) {
                    break;
                }
                ++d;
                node->setColumn(node->colStartPos_, node->column_, d);
                addToLevelColMatrixWithFront(node);
            }
        }
        return;
    }

    // The cases below share the free width as if the inner events ran beside
    // the lifted and crossing ones only; where that width is not free for
    // them, they keep the columns the assignment gave them and widen only
    // into columns free for them.
    std::vector<ColumnInfo>& assigned = spareLists_.assigned;
    assigned.clear();
    for (const CalendarNode* node : inner) {
        // Saved before the sharing overwrites the columns in the nodes; entry i belongs to
        // inner[i].
        assigned.push_back(node->getColumnInfo());
    }
    stretchFirstLevelInner(inner);
    if (std::all_of(inner.begin(), inner.end(), [&](const CalendarNode* node) { return isPlacedSoundly(node); })) {
        return;
    }
    // All nodes are put back before the first one is widened, else a node would be tested against
    // trial placements of the others. The assignment of level 0 starts on whole columns, so there
    // is no front column to register.
    for (std::size_t i = 0; i < inner.size(); ++i) {
        CalendarNode* node = inner[i];
        groupColmat->removeFromLevelColMatrix(node);
        node->setColumn(assigned[i].colStartPos, assigned[i].column, assigned[i].duratonColumn);
        node->colWidth_ = assigned[i].colWidth;
        addToLevelColMatrix(node);
    }
    // All nodes grow to the right before any grows to the left, so the left pass gets only what
    // the right pass left over.
    for (CalendarNode* node : inner) {
        stretchLevelNode(node);
    }
    for (CalendarNode* node : inner) {
        stretchLevelNodeSpecialLeft(node);
    }
}

void CalendarGroup::stretchFirstLevelInner(const std::vector<CalendarNode*>& inner)
{
    const Level& level = levelList.front();
    const std::vector<CalendarNode*>& paraNodes = level.levelNode(LEVEL_NODE_PARA).calendarList;
    const std::vector<CalendarNode*>& crossNodes = level.levelNode(LEVEL_NODE_CROSS).calendarList;
    const uint32_t M = maxConflictNum;
    const int64_t P = static_cast<int64_t>(paraNodes.size());
    const int64_t C = static_cast<int64_t>(crossNodes.size());
    const int64_t I = static_cast<int64_t>(inner.size());
    const uint32_t innerStartColumn = inner.front()->startColumn_;
    const double innerStartPos = inner.front()->colStartPos_;
    // Widens the special nodes, then the plain ones, then lets every one of
    // them grow to the left, in that order.
    auto stretchNodes = [&](const std::vector<CalendarNode*>& special, const std::vector<CalendarNode*>& plain) {
        for (CalendarNode* node : special) {
            stretchLevelNodeSpecial(node);
        }
        for (CalendarNode* node : plain) {
            stretchLevelNode(node);
        }
        for (CalendarNode* node : special) {
            stretchLevelNodeSpecialLeft(node);
        }
        for (CalendarNode* node : plain) {
            stretchLevelNodeSpecialLeft(node);
        }
    };
    auto equipartitionThenSpecial = [&](const std::vector<CalendarNode*>& nodes) {
        levelEquipartition(innerStartColumn, innerStartPos, nodes);
        stretchNodes(nodes, {});
    };
    // Only an inner event that runs beside no lifted event may move into the
    // lifted events' columns.
    auto overlapsNoPara = [&](CalendarNode* node) {
        return std::none_of(paraNodes.begin(), paraNodes.end(),
                            [&](const CalendarNode* para) { return para->isOverlap(node); });
    };
    auto moveToFreeColumn = [&](CalendarNode* node) {
        // Taken out first, so that its old entry cannot count against the columns it tries.
        groupColmat->removeFromLevelColMatrix(node);
        const int32_t c = firstFreeColumn(node);
        if (c >= 0) {
            moveToWholeColumn(node, static_cast<uint32_t>(c));
        }
    };

    if (P == 0) {
        // There are more free columns than inner events, so each gets more than one. M = 4, C = 1
        // and I = 2 with the inner events starting at column 1 give 3 / 2 = 1.5 columns each.
        if (static_cast<uint32_t>(I) < M - static_cast<uint32_t>(C)) {
            equipartitionThenSpecial(inner);  // A1
            return;
        }
        // A2: as many as there are free columns share them, the others take
        // the first free column.
        const std::size_t split = static_cast<std::size_t>(std::clamp<int64_t>(static_cast<int64_t>(M) - C, 0, I));
        std::vector<CalendarNode*>& first = spareLists_.parts[0];
        std::vector<CalendarNode*>& rest = spareLists_.parts[1];
        first.assign(inner.begin(), inner.begin() + split);
        rest.assign(inner.begin() + split, inner.end());
        if (!first.empty()) {
            levelEquipartition(first.front()->startColumn_, first.front()->colStartPos_, first);
        }
        for (CalendarNode* node : rest) {
            moveToFreeColumn(node);
        }
        stretchNodes({}, inner);
        return;
    }

    // The columns beside the lifted and crossing events. Signed, because it can fall below 0; M =
    // 5, P = 2 and C = 1 leave 2.
    const int64_t F = static_cast<int64_t>(M) - P - C;
    if (F < I) {
        const std::size_t over = static_cast<std::size_t>(std::min<int64_t>(I - F, I));
        std::vector<CalendarNode*>& head = spareLists_.parts[0];
        std::vector<CalendarNode*>& tail = spareLists_.parts[1];
        head.assign(inner.begin(), inner.begin() + over);
        tail.assign(inner.begin() + over, inner.end());
        if (I - F <= P) {
            // B1: the overflow shares the lifted events' columns.
            std::vector<CalendarNode*>& moved = spareLists_.parts[2];
            std::vector<CalendarNode*>& kept = spareLists_.parts[3];
            moved.clear();
            kept.clear();
            for (CalendarNode* node : inner) {
                // A head event that runs beside a lifted one cannot move and joins the kept ones,
                // which then share more narrowly: three nodes over 2 columns get 2 / 3 each.
                // Walking inner keeps both lists in its order.
                const bool inHead = std::find(head.begin(), head.end(), node) != head.end();
                (inHead && overlapsNoPara(node) ? moved : kept).push_back(node);
            }
            levelEquipartition(innerStartColumn, innerStartPos, kept);
            // The moved events divide the columns 0 to P - 1 among themselves, so a single one
            // gets them all. The test also keeps a zero count out of the division.
            if (!moved.empty()) {
                Spread(*this, 0, 0.0, static_cast<double>(P) / moved.size(), moved);
            }
            stretchNodes(moved, kept);
            return;
        }
        // B2: one overflowing event under each lifted event's column, the
        // others in the first free column.
        levelEquipartition(innerStartColumn, innerStartPos, tail);
        uint32_t paraColumn = 0;
        for (CalendarNode* node : head) {
            // The counter moves on only when a node takes the column, so no two head events are
            // sent to the same lifted column.
            if (paraColumn < static_cast<uint32_t>(P) && overlapsNoPara(node)) {
                groupColmat->removeFromLevelColMatrix(node);
                moveToWholeColumn(node, paraColumn++);
            } else {
                moveToFreeColumn(node);
            }
        }
        std::vector<CalendarNode*>& placed = spareLists_.parts[2];
        placed.assign(head.begin(), head.end());
        placed.insert(placed.end(), tail.begin(), tail.end());
        stretchNodes({}, placed);
        return;
    }

    if (F < P * I) {
        // B3: one inner event moves to column 0, the others share the free width.
        const auto lead = std::find_if(inner.begin(), inner.end(), overlapsNoPara);
        if (lead == inner.end()) {
            equipartitionThenSpecial(inner);
            return;
        }
        CalendarNode* leadNode = *lead;
        std::vector<CalendarNode*>& rest = spareLists_.parts[0];
        rest.clear();
        for (CalendarNode* node : inner) {
            if (node != leadNode) {
                rest.push_back(node);
            }
        }
        levelEquipartition(innerStartColumn, innerStartPos, rest);
        groupColmat->removeFromLevelColMatrix(leadNode);
        moveToWholeColumn(leadNode, 0);
        // Widened before the others, so that it gets the lifted events' columns before they can
        // grow into them from the right.
        stretchLevelNode(leadNode);
        stretchNodes(rest, {});
        return;
    }

    // F is at least P * I: with P = 1, I = 3 and F = 4 each event gets 4 / 3 columns beside the
    // lifted one.
    equipartitionThenSpecial(inner);  // B4
}

// Events of this level grow to the right only, by whole columns; no width is shared out among them
// as in level 0. Inner events go first, and crossing ones then take what is left.
void CalendarGroup::stretchLevelSpecial(int32_t levelId)
{
    const int32_t groupId = static_cast<int32_t>(GroupId);
    if (levelId < 0 || static_cast<uint32_t>(levelId) >= levelNum) {
        LayoutFail(MyException::RUN_CONDITION_ERROR, kOutOfBoundsText,
                   "error levelId %d is out of bounds when stretch LevelNode_special in %dst group", levelId, groupId);
    }
    const uint32_t l = static_cast<uint32_t>(levelId);
    const Level& level = levelList[l];
    for (CalendarNode* node : level.levelNode(LEVEL_NODE_INNER).calendarList) {
        uint32_t d = node->duratonColumn_;
        for (uint32_t c = node->column_ + 1; c < maxConflictNum; ++c) {
            bool blocked = false;
            for (const NodeCell::Entry& entry : groupColmat->levelColAt(l, c)) {
                const CalendarNode* other = entry.second;
                // Only a para node that begins in column c blocks here, cascade relative or not.
                // The node's own entry cannot match, since c lies right of its column. Nodes that
                // merely reach into c are left to the tests below.
                if (entry.overlaps(node) && other->upperRelation == RELATION_PARA && other->column_ == c) {
                    blocked = true;
                    break;
                }
            }
            if (blocked || groupColmat->overlapViewHasOverlap(node, levelId, static_cast<int32_t>(c)) ||
                hasForeignOverlap(node, c)) {
                break;
            }
            ++d;
            node->setColumn(node->colStartPos_, node->column_, d);
            addToLevelColMatrixWithFront(node);
        }
    }
    for (CalendarNode* node : level.levelNode(LEVEL_NODE_CROSS).calendarList) {
        uint32_t d = node->duratonColumn_;
        for (uint32_t c = node->column_ + 1; c < maxConflictNum; ++c) {
            const bool emptyCell = groupColmat->levelColAt(l, c).empty() &&
                                   !groupColmat->overlapViewHasOverlap(node, levelId, static_cast<int32_t>(c));
            // An empty cell with no cascade in the way can be taken at once, an occupied one only
            // by a node without para nodes below it and with the consent of canPlaceSpecial().
            // hasForeignOverlap() can still refuse either.
            const bool take =
                emptyCell || (node->isDownParaEmpty() && canPlaceSpecial(node, levelId, static_cast<int32_t>(c)));
            if (!take || hasForeignOverlap(node, c)) {
                break;
            }
            ++d;
            node->setColumn(node->colStartPos_, node->column_, d);
            addToLevelColMatrixWithFront(node);
        }
    }
}

// Applies the rule for inner events from stretchLevelSpecial() to the last level, whose crossing
// events keep their width here. levelNum must be at least 1, as the unsigned l would wrap at 0.
void CalendarGroup::stretchLastLevel()
{
    const uint32_t l = levelNum - 1;
    const Level& level = levelList[l];
    for (CalendarNode* node : level.levelNode(LEVEL_NODE_INNER).calendarList) {
        uint32_t d = node->duratonColumn_;
        for (uint32_t c = node->column_ + 1; c < maxConflictNum; ++c) {
            bool blocked = false;
            for (const NodeCell::Entry& entry : groupColmat->levelColAt(l, c)) {
                const CalendarNode* other = entry.second;
                if (entry.overlaps(node) && other->upperRelation == RELATION_PARA && other->column_ == c) {
                    blocked = true;
                    break;
                }
            }
            if (blocked || groupColmat->overlapViewHasOverlap(node, static_cast<int32_t>(l), static_cast<int32_t>(c)) ||
                hasForeignOverlap(node, c)) {
                break;
            }
            ++d;
            node->setColumn(node->colStartPos_, node->column_, d);
            addToLevelColMatrixWithFront(node);
        }
    }
}

void CalendarGroup::computeHorizontalPixels()
{
    if (maxConflictNum == 0) {
        LayoutFail(MyException::EMPTY_LIST_ERROR, kEmptyListText, "the %dst group is empty", static_cast<int32_t>(GroupId));
    }
    // The unit is a whole number, so the columns may not fill the width: 1000 over 3 columns gives
    // 333 and leaves 1 over.
    const uint32_t unit = Settings().UXwidth / maxConflictNum;
    // An edge where two events meet is computed from either side and may
    // differ in its last bits, enough to round to neighbouring units. Edges
    // closer than the tolerance are one edge, taken at its first value.
    std::vector<double>& edges = scratch_.edges;
    std::vector<double>& shared = scratch_.shared;
    edges.clear();
    for (const TimedNode& entry : calendarSet) {
        edges.push_back(LeftEdge(entry.second));
        edges.push_back(RightEdge(entry.second));
    }
    std::sort(edges.begin(), edges.end());
    shared.resize(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i) {
        // An edge is compared with its direct neighbour, not with the first of the run, so a chain
        // of close edges gets one value even if its ends are further apart than the tolerance.
        // This relies on the sorting above.
        shared[i] = i > 0 && edges[i] - edges[i - 1] < kEdgeTolerance ? shared[i - 1] : edges[i];
    }
    auto sharedEdge = [&](double edge) {
        // Finds the edge by its exact value, so it has to be computed from the same column state
        // as when it was collected; a value above all collected ones would index past the end.
        // Equal edges share one value, so the first hit will do.
        return shared[static_cast<std::size_t>(std::lower_bound(edges.begin(), edges.end(), edge) - edges.begin())];
    };
    for (const TimedNode& entry : calendarSet) {
        CalendarNode* node = entry.second;
        node->computeX(unit, sharedEdge(LeftEdge(node)), sharedEdge(RightEdge(node)));
    }
}

}  // namespace Lumera::Layout
