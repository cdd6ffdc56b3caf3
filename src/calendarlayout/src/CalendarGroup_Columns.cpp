// Column assignment: level 0 in column order, then every later level node
// by node against the nodes already placed, side by side ("para") or
// cascaded over an upper node ("overlap"), with the fallback that turns a
// blocking cascade back into a para node.
#include "CalendarGroup.h"

#include "KeptLists.h"
#include "LayoutLog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Lumera::Layout {

namespace {

const char* const kRearAddcolLog = "the Calendar %d curColInfo.rearAddcol %f is error in %dst group";

uint32_t StartDistance(const CalendarNode* a, const CalendarNode* b)
{
    const int32_t difference = static_cast<int32_t>(a->startTime_ - b->startTime_);
    return static_cast<uint32_t>(std::llabs(static_cast<int64_t>(difference)));
}

}  // namespace

void CalendarGroup::initColMat()
{
    if (!levelDivided) {
        LayoutFail(MyException::RUN_CONDITION_ERROR, kRunConditionText,
                   "the run condition is error,called first initColMat() in %dst group ", static_cast<int32_t>(GroupId));
    }
    if (!groupColmat && spareColmat_) {
        groupColmat = std::move(spareColmat_);
    }
    if (groupColmat) {
        groupColmat->assign(levelNum, maxConflictNum, GroupId, levelTimeList);
    } else {
        groupColmat = std::make_unique<GroupColMat>(levelNum, maxConflictNum, GroupId, levelTimeList);
    }
}

void CalendarGroup::addToLevelColMatrix(CalendarNode* node)
{
    registerCoveredColumns(node, false);
}

void CalendarGroup::addToLevelColMatrixWithFront(CalendarNode* node)
{
    registerCoveredColumns(node, true);
}

void CalendarGroup::registerCoveredColumns(CalendarNode* node, bool withFront)
{
    CheckNotNull(node);
    const uint32_t c = node->column_;
    const uint32_t d = node->duratonColumn_;
    const double p = node->colStartPos_;
    const double w = node->colWidth_;
    // Its own columns, the partly covered front column and a spilled rear
    // column are one run of columns, registered at once; a run cut at the
    // group's last column ends the registration there.
    if (c >= maxConflictNum) {
        return;
    }
    const uint32_t own = std::min(d, maxConflictNum - c);
    uint32_t first = c;
    bool cut = own < d;
    if (!cut && withFront && p > kColumnTolerance) {
        if (c - 1 >= maxConflictNum) {
            cut = true;
        } else {
            first = c - 1;
        }
    }
    const uint32_t end = c + own;
    if (cut || w < 0.0 || w >= 1.0) {
        groupColmat->addToColumns(first, end - first, node);
        if (cut) {
            return;
        }
        LayoutFail(MyException::INPUT_TYPE_ERROR, kInputTypeText, kRearAddcolLog, node->calendarId_, w,
                   static_cast<int32_t>(GroupId));
    }
    const bool spills =
        w > 0.0 && (std::fabs(p) < kColumnTolerance || p + w > 1.0 + kColumnTolerance) && c + d < maxConflictNum;
    groupColmat->addToColumns(first, end - first + (spills ? 1 : 0), node);
}

CalendarGroup::OverlapPosition CalendarGroup::overlapPosition(const CalendarNode* upper) const
{
    double q = upper->colStartPos_ + Settings().overlapBias;
    uint32_t k = upper->startColumn_;
    if (std::fabs(q - 1.0) < kColumnTolerance) {
        q = 0.0;
        k = k + 1;
    }
    if (q > 1.0 + kColumnTolerance) {
        q = q - 1.0;
        k = k + 1;
    }
    double w = 0.0;
    if (q > 0.0) {
        w = 1.0 - q;
        k = k + 1;
    }
    return OverlapPosition{q, w, k};
}

bool CalendarGroup::cellFreeFor(int32_t levelId, uint32_t col, CalendarNode* node)
{
    for (const NodeCell::Entry& entry : groupColmat->levelColAt(static_cast<uint32_t>(levelId), col)) {
        if (entry.overlaps(node)) {
            return false;
        }
    }
    return true;
}

bool CalendarGroup::overlapViewAllows(CalendarNode* node, int32_t levelId, uint32_t col, CalendarNode*& fallbackNode)
{
    CalendarNode* blocking = groupColmat->overlapViewFindOverlap(node, levelId, static_cast<int32_t>(col));
    if (blocking != nullptr) {
        fallbackNode = blocking;
        return false;
    }
    return true;
}

void CalendarGroup::placePara(CalendarNode* node, uint32_t col, CalendarNode* upper, int32_t levelId)
{
    node->setColumn(0.0, col, 1);
    node->colWidth_ = 0.0;
    node->upperRelation = RELATION_PARA;
    node->upperLevelNode_ = upper;
    if (upper != nullptr) {
        upper->downLevelParaNode.insert(node);
    }
    addToLevelColMatrix(node);
    groupColmat->addToLevel(levelId, node);
}

void CalendarGroup::placeOverlap(CalendarNode* node, const OverlapPosition& position, uint32_t col,
                                 CalendarNode* upper, int32_t levelId)
{
    CheckNotNull(upper);
    node->setColumn(position.fraction, col, 1);
    node->upperLevelNode_ = upper;
    node->colWidth_ = position.widthFraction;
    node->upperRelation = RELATION_OVERLAP;
    upper->downLevelOverlapNode.insert(node);
    addToLevelColMatrix(node);
    groupColmat->addToLevel(levelId, node);
    groupColmat->addToOverlapView(node);
}

void CalendarGroup::calculateFirstLevel()
{
    if (levelList.empty()) {
        LayoutFail(MyException::EMPTY_LIST_ERROR, kEmptyListText, "the %dst group %dst Level is empty",
                   static_cast<int32_t>(GroupId), 0);
    }
    const Level& level = levelList.front();
    CalendarNode* first = level.at(0);
    first->upperRelation = RELATION_PARA;
    first->upperLevelNode_ = nullptr;

    // The lifted and crossing events form a chain of para relations.
    const int32_t innerStart = level.getInnerStart();
    for (int32_t i = 1; i < innerStart; ++i) {
        CalendarNode* node = level.at(i);
        CalendarNode* previous = level.at(i - 1);
        node->upperRelation = RELATION_PARA;
        node->upperLevelNode_ = previous;
        previous->downLevelParaNode.insert(node);
    }

    const std::size_t n = level.size();
    for (std::size_t i = 0; i < n; ++i) {
        CalendarNode* node = level.at(i);
        if (i < maxConflictNum) {
            node->setColumn(0.0, static_cast<uint32_t>(i), 1);
            addToLevelColMatrix(node);
            continue;
        }
        // The inner columns first; a lifted or crossing event's column is
        // taken only when no inner column is free, never none at all.
        const uint32_t firstInner = std::min(static_cast<uint32_t>(std::max(innerStart, 0)), maxConflictNum);
        for (uint32_t step = 0; step < maxConflictNum; ++step) {
            const uint32_t c = (firstInner + step) % maxConflictNum;
            if (groupColmat->levelColIsFree(node, static_cast<int32_t>(c))) {
                node->setColumn(0.0, c, 1);
                addToLevelColMatrix(node);
                break;
            }
        }
    }
}

void CalendarGroup::calculateGeneralLevels()
{
    if (levelNum < 2) {
        return;
    }
    initPlacementOrder();
    // Every pass that does not finish a level spends one step; a group that
    // runs out of them is left to the side-by-side layout.
    std::size_t steps = kRepairStepsPerNode * calendarSet.size() + kRepairStepsPerNode;
    int32_t l = 1;
    std::size_t first = 0;
    while (static_cast<uint32_t>(l) < levelNum) {
        CalendarNode* fallbackNode = nullptr;
        std::size_t failedIndex = 0;
        if (calculateGeneralLevel(l, fallbackNode, first, failedIndex)) {
            ++l;
            first = 0;
            continue;
        }
        if (steps-- == 0) {
            LayoutLog(LOG_DEBUG, "the %dst group stops placing its levels", static_cast<int32_t>(GroupId));
            return;
        }
        if (fallbackNode == nullptr) {
            // No column is free for the node. Nodes placed before it that
            // start after it took the columns it needs: it goes first.
            CalendarNode* node = placementOrder_[l][failedIndex];
            std::size_t movedTo = 0;
            if (moveAheadOfLaterNodes(l, failedIndex, movedTo)) {
                // The nodes ahead of its new place keep theirs.
                const std::vector<CalendarNode*>& nodes = placementOrder_[l];
                for (std::size_t j = movedTo; j < nodes.size(); ++j) {
                    groupColmat->resetNode(l, nodes[j]);
                }
                first = movedTo;
                continue;
            }
            // Lifted into an earlier level, later nodes took them there: they
            // stay in their own time slice, and the levels are divided again.
            if (keepLiftedNodesInTheirSlice(l, node)) {
                divideLevelsAgain();
                l = 1;
                first = 0;
                continue;
            }
            first = failedIndex + 1;
            continue;
        }
        // The blocking cascade becomes a para node in its own column; every
        // placement after its level is undone and placed again.
        groupColmat->removeFromOverlapView(fallbackNode);
        const int32_t k = groupColmat->findLevel(fallbackNode);
        CalendarNode* upper = fallbackNode->upperLevelNode_;
        if (upper != nullptr && upper->upperRelation == RELATION_OVERLAP && upper->column_ == fallbackNode->column_ &&
            upper->isOverlap(fallbackNode)) {
            // Its upper node is itself cascaded into this column: beside it
            // the node would lie on it, so it stays cascaded over it, with its
            // left edge back on the column's start.
            fallbackNode->colStartPos_ = 0.0;
            fallbackNode->colWidth_ = 0.0;
            fallbackNode->startColumn_ = fallbackNode->column_;
        } else {
            fallbackNode->turnToPara();
        }
        // The nodes cascaded over it took their left edge from its former
        // one: those of its own level are placed again from the first of them
        // on, those of later levels with their levels.
        const std::size_t again = firstCascadeOver(fallbackNode, k);
        if (k == l) {
            // The cascade lies in the level being placed: that level goes on
            // from the node that failed; later levels hold no placement yet.
            first = std::min(failedIndex, again);
        } else {
            groupColmat->resetFromLevel(k + 1);
            l = again < placementOrder_[k].size() ? k : k + 1;
            first = again < placementOrder_[k].size() ? again : 0;
        }
        if (static_cast<uint32_t>(l) < levelNum) {
            const std::vector<CalendarNode*>& nodes = placementOrder_[l];
            for (std::size_t j = first; j < nodes.size(); ++j) {
                groupColmat->resetNode(l, nodes[j]);
            }
        }
    }
}

void CalendarGroup::initPlacementOrder()
{
    // Never shrunk, so that the orders keep their memory for later groups.
    if (placementOrder_.size() < levelList.size()) {
        placementOrder_.resize(levelList.size());
    }
    placementLevels_ = levelList.size();
    for (std::size_t l = 0; l < levelList.size(); ++l) {
        placementOrder_[l].assign(levelList[l].calendarList.begin(), levelList[l].calendarList.end());
    }
}

bool CalendarGroup::moveAheadOfLaterNodes(int32_t levelId, std::size_t index, std::size_t& movedTo)
{
    std::vector<CalendarNode*>& order = placementOrder_[levelId];
    CalendarNode* node = order[index];
    for (std::size_t i = 0; i < index; ++i) {
        if (order[i]->startTime_ > node->startTime_ && order[i]->isOverlap(node)) {
            order.erase(order.begin() + static_cast<std::ptrdiff_t>(index));
            order.insert(order.begin() + static_cast<std::ptrdiff_t>(i), node);
            movedTo = i;
            return true;
        }
    }
    return false;
}

bool CalendarGroup::keepLiftedNodesInTheirSlice(int32_t levelId, CalendarNode* node)
{
    bool kept = false;
    for (int32_t k = 0; k < levelId; ++k) {
        for (CalendarNode* lifted : levelList[k].levelNode(LEVEL_NODE_PARA).calendarList) {
            if (lifted->startTime_ > node->startTime_ && lifted->isOverlap(node) &&
                keptInSlice_.insert(lifted).second) {
                kept = true;
            }
        }
    }
    return kept;
}

void CalendarGroup::divideLevelsAgain()
{
    for (const TimedNode& entry : calendarSet) {
        entry.second->reset();
        entry.second->LevelId = -1;
    }
    retireLevels();
    ResizeKeeping(levelTimeList, spareLists_.times, 0);
    levelNum = 0;
    levelDivided = false;
    divideLevel();
    initColMat();
    calculateFirstLevel();
    initPlacementOrder();
}

std::size_t CalendarGroup::firstCascadeOver(const CalendarNode* upper, int32_t levelId) const
{
    const std::vector<CalendarNode*>& nodes = placementOrder_[levelId];
    for (std::size_t j = 0; j < nodes.size(); ++j) {
        if (upper->downLevelOverlapNode.count(nodes[j]) != 0) {
            return j;
        }
    }
    return nodes.size();
}

bool CalendarGroup::calculateGeneralLevel(int32_t levelId, CalendarNode*& fallbackNode, std::size_t first,
                                          std::size_t& failedIndex)
{
    if (levelId < 1 || static_cast<uint32_t>(levelId) >= levelNum) {
        LayoutFail(MyException::RUN_CONDITION_ERROR, kOutOfBoundsText,
                   "error levelId %d is out of bounds when calculate general level in %dst group", levelId,
                   static_cast<int32_t>(GroupId));
    }
    if (placementLevels_ != levelList.size()) {
        initPlacementOrder();
    }
    const std::vector<CalendarNode*>& order = placementOrder_[levelId];
    for (std::size_t j = first; j < order.size(); ++j) {
        CalendarNode* node = order[j];
        failedIndex = j;
        if (j > 0) {
            bool handled = false;
            const bool placed = compareCurrentLevel(levelId, node, static_cast<int32_t>(j), handled, fallbackNode);
            if (handled) {
                if (!placed) {
                    return false;
                }
                continue;
            }
        }
        bool found = false;
        const bool placed = compareLastLevel(levelId, node, found, fallbackNode);
        if (found) {
            if (!placed) {
                return false;
            }
            continue;
        }
        // Nothing placed earlier runs at the same time as this event.
        node->upperRelation = RELATION_PARA;
        node->upperLevelNode_ = nullptr;
        node->setColumn(0.0, 0, 1);
        addToLevelColMatrix(node);
        groupColmat->addToLevel(levelId, node);
    }
    return true;
}

bool CalendarGroup::compareCurrentLevel(int32_t levelId, CalendarNode* node, int32_t j, bool& handled,
                                        CalendarNode*& fallbackNode)
{
    CheckNotNull(node);
    const int32_t groupId = static_cast<int32_t>(GroupId);
    if (levelId < 0 || static_cast<uint32_t>(levelId) >= levelNum) {
        LayoutFail(MyException::RUN_CONDITION_ERROR, kOutOfBoundsText,
                   "levelId %d is out of bounds when compare CurrentLevel in %dst group", levelId, groupId);
    }
    const Level& level = levelList[levelId];
    if (j < 1 || static_cast<std::size_t>(j) >= level.size()) {
        LayoutFail(MyException::RUN_CONDITION_ERROR, kOutOfBoundsText,
                   "Level index j %d is out of bounds when compare CurrentLevel in %dst group", j, groupId);
    }
    CalendarNode* previous = nullptr;
    // The nodes of the level placed before it.
    const std::vector<CalendarNode*>& order = placementOrder_[levelId];
    for (int32_t i = j - 1; i >= 0; --i) {
        if (node->isOverlap(order[i])) {
            previous = order[i];
            break;
        }
    }
    if (previous == nullptr) {
        handled = false;
        return true;
    }
    handled = true;
    bool placed = false;
    if (!placeRightOf(levelId, node, previous, placed, fallbackNode) || placed) {
        return placed;
    }
    return placeFromLeft(levelId, node, static_cast<int32_t>(previous->column_), fallbackNode);
}

bool CalendarGroup::placeRightOf(int32_t levelId, CalendarNode* node, CalendarNode* upper, bool& placed,
                                 CalendarNode*& fallbackNode)
{
    placed = false;
    for (uint32_t c = upper->column_ + 1; c < maxConflictNum; ++c) {
        if (cellFreeFor(levelId, c, node)) {
            if (!overlapViewAllows(node, levelId, c, fallbackNode)) {
                return false;
            }
            placePara(node, c, upper, levelId);
            placed = true;
            return true;
        }
    }
    return true;
}

bool CalendarGroup::cascadeFits(CalendarNode* node, CalendarNode* upper, double fraction, int32_t levelId,
                                uint32_t col)
{
    // The upper node and the nodes it is cascaded over do not block.
    auto blocks = [&](const NodeCell& cell) {
        for (const NodeCell::Entry& entry : cell) {
            if (entry.overlaps(node) && !isOverlapAncestor(upper, entry.second)) {
                return true;
            }
        }
        return false;
    };
    const uint32_t l = static_cast<uint32_t>(levelId);
    if (col >= maxConflictNum || blocks(groupColmat->levelColAt(l, col))) {
        return false;
    }
    // With a fraction the cascade also covers the right part of the column before.
    return !(fraction > 0.0 && (blocks(groupColmat->levelColAt(l, col - 1)) ||
                                blocks(groupColmat->overlapViewAt(l, col - 1))));
}

bool CalendarGroup::compareLastLevel(int32_t levelId, CalendarNode* node, bool& found, CalendarNode*& fallbackNode)
{
    CheckNotNull(node);
    if (levelId < 0 || static_cast<uint32_t>(levelId) >= levelNum) {
        LayoutFail(MyException::RUN_CONDITION_ERROR, kOutOfBoundsText,
                   "levelId %d is out of bounds when compare LastLevel in %dst group", levelId,
                   static_cast<int32_t>(GroupId));
    }
    for (int32_t k = levelId - 1; k >= 0; --k) {
        const Level& level = levelList[k];
        for (int32_t i = level.getInnerStart() - 1; i >= 0; --i) {
            CalendarNode* upper = level.at(i);
            if (node->isOverlap(upper)) {
                found = true;
                return handleParaOrOverlap(node, upper, levelId, fallbackNode);
            }
        }
    }
    found = false;
    return true;
}

bool CalendarGroup::handleParaOrOverlap(CalendarNode* node, CalendarNode* upper, int32_t levelId,
                                        CalendarNode*& fallbackNode)
{
    CheckNotNull(node);
    CheckNotNull(upper);
    const int32_t groupId = static_cast<int32_t>(GroupId);
    if (!node->isOverlap(upper)) {
        LayoutFail(MyException::RUN_CONDITION_ERROR, kRunConditionText,
                   "the run condition is error when handle Para Or Overlap in %dst level %dst group", levelId, groupId);
    }
    if (levelId < 0 || static_cast<uint32_t>(levelId) >= levelNum) {
        LayoutFail(MyException::RUN_CONDITION_ERROR, kOutOfBoundsText,
                   "levelId %d is out of bounds when handle Para Or Overlap in %dst group", levelId, groupId);
    }
    bool placed = false;
    if (StartDistance(upper, node) <= Settings().overlapTime) {
        if (!placeRightOf(levelId, node, upper, placed, fallbackNode) || placed) {
            return placed;
        }
        return placeFromLeft(levelId, node, static_cast<int32_t>(upper->column_), fallbackNode);
    }

    const OverlapPosition position = overlapPosition(upper);
    for (uint32_t c = position.column; c < maxConflictNum; ++c) {
        if (cascadeFits(node, upper, position.fraction, levelId, c)) {
            if (!overlapViewAllows(node, levelId, c, fallbackNode)) {
                return false;
            }
            placeOverlap(node, position, c, upper, levelId);
            return true;
        }
    }
    // No room for the cascade: beside the upper node in a whole free column,
    // as a node that starts close to it would be.
    if (!placeRightOf(levelId, node, upper, placed, fallbackNode) || placed) {
        return placed;
    }
    return placeFromLeft(levelId, node, static_cast<int32_t>(position.column), fallbackNode);
}

bool CalendarGroup::placeFromLeft(int32_t levelId, CalendarNode* node, int32_t limit, CalendarNode*& fallbackNode)
{
    CheckNotNull(node);
    fallbackNode = nullptr;
    if (limit < 1) {
        return false;
    }
    int32_t chosen = -1;
    for (int32_t c = 0; c < limit; ++c) {
        if (cellFreeFor(levelId, static_cast<uint32_t>(c), node)) {
            chosen = c;
            break;
        }
    }
    if (chosen < 0) {
        return false;
    }
    const uint32_t c = static_cast<uint32_t>(chosen);
    if (!overlapViewAllows(node, levelId, c, fallbackNode)) {
        return false;
    }
    if (c == 0) {
        placePara(node, 0, nullptr, levelId);
        return true;
    }
    CalendarNode* upper = groupColmat->levelColAt(static_cast<uint32_t>(levelId), c - 1).LastOverlapping(node);
    CheckNotNull(upper);
    if (StartDistance(upper, node) > Settings().overlapTime) {
        // The cascade's own column need not be c; it is taken only when it
        // fits there, else the node stays beside in column c.
        const OverlapPosition position = overlapPosition(upper);
        if (cascadeFits(node, upper, position.fraction, levelId, position.column) &&
            !groupColmat->overlapViewHasOverlap(node, levelId, static_cast<int32_t>(position.column))) {
            placeOverlap(node, position, position.column, upper, levelId);
            return true;
        }
    }
    placePara(node, c, upper, levelId);
    return true;
}

}  // namespace Lumera::Layout
