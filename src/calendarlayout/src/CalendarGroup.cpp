// Construction of a group, its level division, the group calculation and
// the column tests shared by the column assignment and the stretching.
#include "CalendarGroup.h"

#include "KeptLists.h"
#include "LayoutLog.h"

#include <algorithm>
#include <limits>

namespace Lumera::Layout {

namespace {

// s + length, kept at the largest minute instead of wrapping, so that a
// slice or a level range always holds its own first event.
uint32_t AddMinutes(uint32_t s, uint32_t length)
{
    const uint32_t room = std::numeric_limits<uint32_t>::max() - s;
    return length > room ? std::numeric_limits<uint32_t>::max() : s + length;
}

}  // namespace

CalendarGroup::CalendarGroup(const std::vector<CalendarNode*>& cluster, uint32_t groupId) : GroupId(groupId)
{
    assign(cluster, groupId);
}

void CalendarGroup::assign(const std::vector<CalendarNode*>& cluster, uint32_t groupId)
{
    GroupId = groupId;
    levelNum = 0;
    levelDivided = false;
    retireLevels();
    if (groupColmat) {
        spareColmat_ = std::move(groupColmat);
    }
    ResizeKeeping(levelTimeList, spareLists_.times, 0);
    placementLevels_ = 0;
    keptInSlice_.clear();
    std::vector<TimedNode>& byStart = scratch_.byStart;
    byStart.clear();
    for (CalendarNode* node : cluster) {
        CheckNotNull(node);
        byStart.emplace_back(node->startTime_, node);
    }
    calendarSet.assignFrom(byStart);
    maxConflictNum = cluster.size() == 1 ? 1 : mostAtOnce();
    linkConflictsInStartOrder();
}

uint32_t CalendarGroup::mostAtOnce()
{
    if (calendarSet.empty()) {
        return getMaxConflictNum(std::vector<CalendarNode*>{});  // fails as for any empty list
    }
    // Starts in set order against the sorted ends; at equal minutes ends
    // come first, so events that only touch never count as simultaneous.
    std::vector<uint32_t>& ends = scratch_.ends;
    ends.clear();
    for (const TimedNode& entry : calendarSet) {
        if (entry.second->startTime_ < entry.second->endTime_) {
            ends.push_back(entry.second->endTime_);
        }
    }
    std::sort(ends.begin(), ends.end());
    uint32_t running = 0;
    uint32_t best = 0;
    std::size_t ended = 0;
    for (const TimedNode& entry : calendarSet) {
        const CalendarNode* node = entry.second;
        if (!(node->startTime_ < node->endTime_)) {
            continue;
        }
        for (; ended < ends.size() && ends[ended] <= node->startTime_; ++ended) {
            --running;
        }
        best = std::max(best, ++running);
    }
    return best;
}

void CalendarGroup::linkConflictsInStartOrder()
{
    const TimedNode* order = calendarSet.begin();
    const uint32_t n = static_cast<uint32_t>(calendarSet.size());
    for (uint32_t p = 0; p < n; ++p) {
        CalendarNode* node = order[p].second;
        if (n > 1 && node->endTime_ <= node->startTime_) {
            LayoutFail(MyException::TIME_ORDER_ERROR, kTimeOrderText, kTimeOrderText);
        }
        node->startRank_ = p;
    }
    // In start order a node overlaps exactly the later nodes that start
    // before it ends, one run of them; the latest start among its conflicts
    // is that of the run's last node, as earlier nodes start no later.
    for (uint32_t p = 0; p < n; ++p) {
        CalendarNode* node = order[p].second;
        const uint32_t end = node->endTime_;
        const TimedNode* last = std::partition_point(order + p + 1, order + n,
                                                     [end](const TimedNode& entry) { return entry.first < end; });
        node->laterConflictsEnd_ = static_cast<uint32_t>(last - order);
        node->maxConflictTime_ = last - order > p + 1 ? (last - 1)->first : node->startTime_;
    }
}

void CalendarGroup::appendLevel(int32_t levelId, const std::vector<CalendarNode*>& para,
                                const std::vector<CalendarNode*>& cross, const std::vector<CalendarNode*>& inner)
{
    if (Level* kept = levelList.reuse()) {
        kept->assign(levelId, static_cast<int32_t>(GroupId), para, cross, inner);
        return;
    }
    std::vector<CalendarNode*> all;
    all.reserve(para.size() + cross.size() + inner.size());
    all.insert(all.end(), para.begin(), para.end());
    all.insert(all.end(), cross.begin(), cross.end());
    all.insert(all.end(), inner.begin(), inner.end());
    Level level(levelId, static_cast<int32_t>(GroupId), std::move(all));
    level.build(para, cross, inner);
    levelList.add(std::move(level));
}

void CalendarGroup::calculate()
{
    if (calendarSet.size() == 1) {
        // An event that runs beside no other is the whole of level 0 and its
        // one column, as the stages below would make it.
        CalendarNode* node = calendarSet.begin()->second;
        node->LevelId = 0;
        node->GroupId = static_cast<int32_t>(GroupId);
        node->upperRelation = RELATION_PARA;
        node->upperLevelNode_ = nullptr;
        node->setColumn(0.0, 0, 1);
        node->colWidth_ = 0.0;
        node->computeX(Settings().UXwidth / maxConflictNum);
        return;
    }
    divideLevel();
    initColMat();
    calculateFirstLevel();
    if (levelNum > 1) {
        calculateGeneralLevels();
    }
    stretchFirstLevel();
    for (uint32_t l = 1; l + 1 < levelNum; ++l) {
        stretchLevelSpecial(static_cast<int32_t>(l));
    }
    if (levelNum > 1) {
        stretchLastLevel();
    }
    if (!isLayoutSound()) {
        // The column assignment cannot place every event of some groups in
        // their columns; such a group gets columns that always fit.
        LayoutLog(LOG_DEBUG, "the %dst group is laid out side by side", static_cast<int32_t>(GroupId));
        layOutSideBySide();
    }
    computeHorizontalPixels();
}

void CalendarGroup::divideLevel()
{
    const LayoutSettings& settings = Settings();
    const int32_t groupId = static_cast<int32_t>(GroupId);
    Scratch& scratch = scratch_;
    std::vector<CalendarNode*>& sliceNodes = scratch.sliceNodes;
    auto& slices = scratch.slices;
    auto& sliceRanges = scratch.sliceRanges;
    sliceNodes.clear();
    slices.clear();
    sliceRanges.clear();

    // Slices of divLevelTime minutes, each sorted by latest conflict first.
    // The set is ordered by start, so every slice is a run of it.
    int32_t sliceCounter = 0;
    for (auto it = calendarSet.begin(); it != calendarSet.end();) {
        const uint32_t s = it->first;
        const uint32_t e = AddMinutes(s, settings.divLevelTime);
        const std::size_t begin = sliceNodes.size();
        for (; it != calendarSet.end() && it->first <= e; ++it) {
            it->second->LevelId = sliceCounter;
            it->second->GroupId = groupId;
            sliceNodes.push_back(it->second);
        }
        // Insertion sort: stable, and slices are short.
        for (std::size_t k = begin + 1; k < sliceNodes.size(); ++k) {
            CalendarNode* node = sliceNodes[k];
            std::size_t at = k;
            for (; at > begin && CalendarNode::byMaxConflictTimeDesc(node, sliceNodes[at - 1]); --at) {
                sliceNodes[at] = sliceNodes[at - 1];
            }
            sliceNodes[at] = node;
        }
        slices.emplace_back(begin, sliceNodes.size());
        sliceRanges.emplace_back(s, e);
        ++sliceCounter;
    }

    std::vector<CalendarNode*>& para = scratch.para;
    std::vector<CalendarNode*>& cross = scratch.cross;
    std::vector<CalendarNode*>& inner = scratch.inner;
    std::vector<CalendarNode*>& settled = scratch.settled;
    int32_t levelCounter = 0;
    std::size_t i = 0;
    while (i < slices.size()) {
        const uint32_t e = sliceRanges[i].second;
        para.clear();
        cross.clear();
        inner.clear();
        for (std::size_t k = slices[i].first; k < slices[i].second; ++k) {
            CalendarNode* node = sliceNodes[k];
            (node->maxConflictTime_ > e ? cross : inner).push_back(node);
            node->LevelId = levelCounter;
        }
        const bool hasNext = i + 1 < slices.size();
        if (!cross.empty() && hasNext) {
            // Events of the next slice that start soon after the leading
            // crossing event and conflict later still join this level; the
            // others stay in their slice, in their order.
            const CalendarNode* lead = cross.front();
            auto& [nextBegin, nextEnd] = slices[i + 1];
            std::size_t keptEnd = nextBegin;
            for (std::size_t k = nextBegin; k < nextEnd; ++k) {
                CalendarNode* candidate = sliceNodes[k];
                if (keptInSlice_.count(candidate) == 0 && lead->isOverlap(candidate) && candidate->maxConflictTime_ > lead->maxConflictTime_ &&
                    candidate->startTime_ - lead->startTime_ < settings.paraTime) {
                    candidate->LevelId = levelCounter;
                    para.push_back(candidate);
                } else {
                    sliceNodes[keptEnd++] = candidate;
                }
            }
            nextEnd = keptEnd;
        }
        if (!cross.empty()) {
            // Only events that conflict with an event still waiting for a
            // later level keep crossing; the others go ahead of the inner ones.
            settled.clear();
            std::size_t stillCrossing = 0;
            for (CalendarNode* node : cross) {
                // Nodes that start no later than this one lie in this slice
                // or an earlier one, never waiting for a later level: only
                // its later conflicts can.
                bool reachesLater = false;
                const TimedNode* order = calendarSet.begin();
                for (uint32_t k = node->laterConflictsEnd_; k > node->startRank_ + 1 && !reachesLater; --k) {
                    const int32_t level = order[k - 1].second->LevelId;
                    reachesLater = level != -1 && level > levelCounter;
                }
                if (reachesLater) {
                    cross[stillCrossing++] = node;
                } else {
                    settled.push_back(node);
                }
            }
            cross.resize(stillCrossing);
            inner.insert(inner.begin(), settled.begin(), settled.end());
        }
        appendLevel(levelCounter, para, cross, inner);
        ++levelCounter;
        i += (hasNext && slices[i + 1].first == slices[i + 1].second) ? 2 : 1;
    }

    if (slices.size() != sliceRanges.size() || static_cast<std::size_t>(levelCounter) != levelList.size()) {
        LayoutFail(MyException::INPUT_TYPE_ERROR, kInputTypeText,
                   "when the %dst group dividing level,level list vector size is error", groupId);
    }
    ResizeKeeping(levelTimeList, spareLists_.times, levelList.size());
    for (std::size_t l = 0; l < levelList.size(); ++l) {
        const uint32_t start = levelList[l].startTime;
        levelTimeList[l].assign({start, AddMinutes(start, settings.divLevelTime)});
    }
    levelNum = static_cast<uint32_t>(levelList.size());
    levelDivided = true;
}

void CalendarGroup::checkColumnTestArguments(int32_t levelId, int32_t col) const
{
    const int32_t groupId = static_cast<int32_t>(GroupId);
    if (levelId < 0 || static_cast<uint32_t>(levelId) >= levelNum) {
        LayoutFail(MyException::RUN_CONDITION_ERROR, kOutOfBoundsText, "error levelId %d is out of bounds when in %dst group",
                   levelId, groupId);
    }
    if (col < 0 || static_cast<uint32_t>(col) >= maxConflictNum) {
        LayoutFail(MyException::RUN_CONDITION_ERROR, kOutOfBoundsText,
                   "error col index %d is out of bounds when in %dst group", col, groupId);
    }
    if (!groupColmat) {
        LayoutFail(MyException::NULLPTR_ERROR, kNullptrText, kNullptrText);
    }
}

bool CalendarGroup::isColumnCoveredByOverlapChildren(CalendarNode* node, int32_t levelId, int32_t col)
{
    CheckNotNull(node);
    checkColumnTestArguments(levelId, col);
    for (const NodeCell::Entry& entry : groupColmat->levelColAt(levelId, col)) {
        if (node->downLevelOverlapNode.count(entry.second) == 0) {
            return false;
        }
    }
    return true;
}

bool CalendarGroup::canPlaceOverlap(CalendarNode* node, int32_t levelId, int32_t col)
{
    CheckNotNull(node);
    checkColumnTestArguments(levelId, col);
    for (const NodeCell::Entry& entry : groupColmat->levelColAt(levelId, col)) {
        if (entry.overlaps(node) && !isOverlapAncestor(node, entry.second)) {
            return false;
        }
    }
    return !groupColmat->overlapViewHasOverlap(node, levelId, col);
}

bool CalendarGroup::canPlaceSpecial(CalendarNode* node, int32_t levelId, int32_t col)
{
    CheckNotNull(node);
    checkColumnTestArguments(levelId, col);
    for (const NodeCell::Entry& entry : groupColmat->levelColAt(levelId, col)) {
        const CalendarNode* other = entry.second;
        if (other->isOverlap(node) && other->upperRelation == RELATION_PARA &&
            other->column_ == static_cast<uint32_t>(col)) {
            return false;
        }
    }
    return !groupColmat->overlapViewHasOverlap(node, levelId, col);
}

bool CalendarGroup::isOverlapAncestor(const CalendarNode* node, const CalendarNode* other) const
{
    CheckNotNull(node);
    CheckNotNull(other);
    for (const CalendarNode* current = node; current != nullptr; current = current->upperLevelNode_) {
        if (current->upperRelation != RELATION_OVERLAP) {
            return current == other;
        }
        if (current == other) {
            return true;
        }
    }
    return false;
}

int32_t CalendarGroup::findLevelOfNode(CalendarNode* node) const
{
    for (std::size_t l = 0; l < levelList.size(); ++l) {
        const auto& nodes = levelList[l].calendarList;
        if (std::find(nodes.begin(), nodes.end(), node) != nodes.end()) {
            return static_cast<int32_t>(l);
        }
    }
    return -1;
}

bool CalendarGroup::areCascadeRelatives(const CalendarNode* a, const CalendarNode* b) const
{
    return isOverlapAncestor(a, b) || isOverlapAncestor(b, a);
}


bool CalendarGroup::isPlacedInside(const CalendarNode* node) const
{
    const double left = LeftEdge(node);
    const double right = RightEdge(node);
    if (left < -kEdgeTolerance || right > maxConflictNum + kEdgeTolerance || right < left + kEdgeTolerance) {
        return false;
    }
    // A cascade shows the event under it to its left.
    const CalendarNode* upper = node->upperLevelNode_;
    return !(node->upperRelation == RELATION_OVERLAP && upper != nullptr && !(left > LeftEdge(upper) + kEdgeTolerance));
}

bool CalendarGroup::clash(const CalendarNode* a, const CalendarNode* b) const
{
    return LeftEdge(a) < RightEdge(b) - kEdgeTolerance && LeftEdge(b) < RightEdge(a) - kEdgeTolerance &&
           !areCascadeRelatives(a, b);
}

bool CalendarGroup::isPlacedSoundly(const CalendarNode* node) const
{
    if (!isPlacedInside(node)) {
        return false;
    }
    bool sound = true;
    forEachConflict(node, [&](const CalendarNode* other) { sound = sound && !clash(node, other); });
    return sound;
}

bool CalendarGroup::isLayoutSound() const
{
    // Each overlapping pair once, from the node that starts first.
    const TimedNode* order = calendarSet.begin();
    for (const TimedNode& entry : calendarSet) {
        const CalendarNode* node = entry.second;
        if (!isPlacedInside(node)) {
            return false;
        }
        for (uint32_t k = node->startRank_ + 1; k < node->laterConflictsEnd_; ++k) {
            if (clash(node, order[k].second)) {
                return false;
            }
        }
    }
    return true;
}

void CalendarGroup::layOutSideBySide()
{
    std::vector<CalendarNode*> nodes;
    for (const TimedNode& entry : calendarSet) {
        CalendarNode* node = entry.second;
        node->reset();
        nodes.push_back(node);
    }
    // In start order the lowest free column never needs more columns than
    // events run at once.
    std::vector<std::vector<CalendarNode*>> columns(maxConflictNum);
    auto columnFree = [&](uint32_t c, const CalendarNode* node) {
        return std::none_of(columns[c].begin(), columns[c].end(),
                            [&](const CalendarNode* other) { return other->isOverlap(node); });
    };
    for (CalendarNode* node : nodes) {
        uint32_t c = 0;
        while (c + 1 < maxConflictNum && !columnFree(c, node)) {
            ++c;
        }
        node->setColumn(0.0, c, 1);
        node->upperRelation = RELATION_PARA;
        columns[c].push_back(node);
    }
    for (CalendarNode* node : nodes) {
        uint32_t d = 1;
        while (node->column_ + d < maxConflictNum && columnFree(node->column_ + d, node)) {
            columns[node->column_ + d].push_back(node);
            ++d;
        }
        node->duratonColumn_ = d;
    }
}

}  // namespace Lumera::Layout
