// Construction of a group, its level division, the group calculation and
// the column tests shared by the column assignment and the stretching.
#include "CalendarGroup.h"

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
    levelTimeList.clear();
    placementOrder_.clear();
    keptInSlice_.clear();
    static thread_local std::vector<TimedNode> byStart;
    byStart.clear();
    for (CalendarNode* node : cluster) {
        CheckNotNull(node);
        byStart.emplace_back(node->startTime_, node);
    }
    calendarSet.assignFrom(byStart);
    maxConflictNum = getMaxConflictNum(cluster);
    linkAllConflicts(cluster);
}

void CalendarGroup::retireLevels()
{
    while (!levelList.empty()) {
        spareLevels_.push_back(std::move(levelList.back()));
        levelList.pop_back();
    }
}

void CalendarGroup::appendLevel(int32_t levelId, const std::vector<CalendarNode*>& para,
                                const std::vector<CalendarNode*>& cross, const std::vector<CalendarNode*>& inner)
{
    if (spareLevels_.empty()) {
        std::vector<CalendarNode*> all;
        all.reserve(para.size() + cross.size() + inner.size());
        all.insert(all.end(), para.begin(), para.end());
        all.insert(all.end(), cross.begin(), cross.end());
        all.insert(all.end(), inner.begin(), inner.end());
        Level level(levelId, static_cast<int32_t>(GroupId), std::move(all));
        level.build(para, cross, inner);
        levelList.push_back(std::move(level));
        return;
    }
    levelList.push_back(std::move(spareLevels_.back()));
    spareLevels_.pop_back();
    levelList.back().assign(levelId, static_cast<int32_t>(GroupId), para, cross, inner);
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
    // The group's conflict lists hold every pair both ways, so each pair is
    // tested once, from its lower input index.
    const bool sound = std::all_of(calendarSet.begin(), calendarSet.end(),
                                   [&](const TimedNode& entry) { return isPlacedSoundly(entry.second, true); });
    if (!sound) {
        // The column assignment cannot place every event of some groups in
        // their columns; such a group gets columns that always fit.
        LayoutLog(LOG_DEBUG, "the %dst group is laid out side by side", static_cast<int32_t>(GroupId));
        layOutSideBySide();
    }
    computeHorizontalPixels();
}

namespace {

// Working lists of the level division, kept per thread so that the
// divisions of one calculation and of later ones reuse their memory.
struct DivisionScratch {
    std::vector<CalendarNode*> sliceNodes;               // every slice, one after the other
    std::vector<std::pair<std::size_t, std::size_t>> slices;  // [begin, end) in sliceNodes
    std::vector<std::pair<uint32_t, uint32_t>> sliceRanges;
    std::vector<CalendarNode*> para;
    std::vector<CalendarNode*> cross;
    std::vector<CalendarNode*> inner;
    std::vector<CalendarNode*> settled;
};

// Not inlined: the compiler would then look the thread's copy up again at
// every use instead of once per division.
[[gnu::noinline]] DivisionScratch& Scratch()
{
    static thread_local DivisionScratch scratch;
    return scratch;
}

}  // namespace

void CalendarGroup::divideLevel()
{
    const LayoutSettings& settings = Settings();
    const int32_t groupId = static_cast<int32_t>(GroupId);
    DivisionScratch& scratch = Scratch();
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
    levelList.reserve(slices.size());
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
                const bool reachesLater =
                    std::any_of(node->conflictNodes.begin(), node->conflictNodes.end(), [&](const CalendarNode* z) {
                        return z->LevelId != -1 && z->LevelId > levelCounter;
                    });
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
    levelTimeList.resize(levelList.size());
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


bool CalendarGroup::isPlacedSoundly(const CalendarNode* node) const
{
    return isPlacedSoundly(node, false);
}

bool CalendarGroup::isPlacedSoundly(const CalendarNode* node, bool laterOnly) const
{
    const double left = LeftEdge(node);
    const double right = RightEdge(node);
    if (left < -kEdgeTolerance || right > maxConflictNum + kEdgeTolerance || right < left + kEdgeTolerance) {
        return false;
    }
    // A cascade shows the event under it to its left.
    const CalendarNode* upper = node->upperLevelNode_;
    if (node->upperRelation == RELATION_OVERLAP && upper != nullptr && !(left > LeftEdge(upper) + kEdgeTolerance)) {
        return false;
    }
    for (CalendarNode* other : node->conflictNodes) {
        if (laterOnly && other->calendarId_ < node->calendarId_) {
            continue;
        }
        if (left < RightEdge(other) - kEdgeTolerance && LeftEdge(other) < right - kEdgeTolerance &&
            !areCascadeRelatives(node, other)) {
            return false;
        }
    }
    return true;
}

bool CalendarGroup::isLayoutSound() const
{
    return std::all_of(calendarSet.begin(), calendarSet.end(),
                       [&](const TimedNode& entry) { return isPlacedSoundly(entry.second); });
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
