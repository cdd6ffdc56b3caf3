/*
 * Turns event minutes into positions along the time axis and column state into horizontal
 * positions, and works out which events overlap. A node gets its vertical place on construction or
 * through assign; linkConflict or linkAllConflicts then enters its overlaps. setColumn and
 * turnToPara change only column state, so computeX has to run after them for x and width to
 * follow. Upper and lower nodes point at each other, and reset and turnToPara update the upper
 * node's sets along with the node. The counting and linking functions share per-thread working
 * lists.
 */
#include "CalendarNode.h"

#include "LayoutLog.h"

#include <algorithm>
#include <cmath>

namespace Lumera::Layout {

namespace {

const char* const kInputTypeLog = "the function input type is error";
const char* const kRunConditionLog = "the run condition is error";
const char* const kVectorSizeLog = "the function input vector size is error";

// Nearest integer, halves away from zero, wrapped to 32 bits like every
// other layout value.
uint32_t RoundToUnits(double value)
{
    const double rounded = std::round(value);
    if (!(rounded >= 0.0)) {
        // A negative double goes through a signed type because converting it straight to unsigned
        // is undefined. For example -2.5 rounds to -3 and becomes 4294967293.
        return static_cast<uint32_t>(static_cast<int64_t>(std::max(rounded, -2147483648.0)));
    }
    // The cap lies just below 2^64, which keeps the conversion to uint64_t defined for huge
    // values.
    return static_cast<uint32_t>(static_cast<uint64_t>(std::min(rounded, 1.8e19)));
}

}  // namespace

bool isNearlyEqual(double d, int32_t i)
{
    return std::fabs(d - i) < kColumnTolerance;
}

bool isGreaterBeyondTolerance(double d, int32_t i)
{
    // Complements isNearlyEqual: 2.00005 against 2 is nearly equal and not greater, while 2.0002
    // is greater.
    return d > i + kColumnTolerance;
}

uint32_t MinuteToLength(uint32_t minute)
{
    const LayoutSettings& settings = Settings();
    if (minute % 30 == 0) {
        return (minute / 30) * settings.lengthPer30Min;
    }
    // Truncated toward zero; the product stays far below 2^64 for every
    // accepted setting, and wraps to 32 bits like the whole-half-hour case.
    const double units = minute * settings.lengthPerMinute;
    return static_cast<uint32_t>(static_cast<uint64_t>(units));
}

CalendarNode::CalendarNode(uint32_t start, uint32_t end, uint32_t calendarId)
    : startTime_(start), endTime_(end), maxConflictTime_(start), calendarId_(calendarId)
{
    const uint32_t top = MinuteToLength(start);
    y = top - MinuteToLength(Settings().TIME_BIAS);
    // The length is the difference of two converted positions, not the converted duration, so an
    // event ends exactly where one starting at that minute begins. At 1.5 units per minute,
    // minutes 31 to 32 run from 46 to 48, a length of 2, although one minute alone truncates to 1.
    length = MinuteToLength(end) - top;
}

// The member initialisers run only on construction, so a field added to the class needs its line
// here as well. Unlike reset, this does not take the node out of its upper node's sets.
void CalendarNode::assign(uint32_t start, uint32_t end, uint32_t calendarId)
{
    startTime_ = start;
    endTime_ = end;
    maxConflictTime_ = start;
    startColumn_ = 1;
    column_ = 1;
    duratonColumn_ = 1;
    colStartPos_ = 0.0;
    colWidth_ = 0.0;
    const uint32_t top = MinuteToLength(start);
    y = top - MinuteToLength(Settings().TIME_BIAS);
    x = 0;
    length = MinuteToLength(end) - top;
    width = 0;
    upperRelation = RELATION_NONE;
    upperLevelNode_ = nullptr;
    downLevelParaNode.clear();
    downLevelOverlapNode.clear();
    LevelId = -1;
    GroupId = 0;
    conflictNodes.clear();
    calendarId_ = calendarId;
    startRank_ = 0;
    laterConflictsEnd_ = 0;
}

void CalendarNode::failOverlap(const CalendarNode* other)
{
    // The inline isOverlap comes here for either cause, so null is tested first; otherwise a null
    // other would be reported as a time order error.
    CheckNotNull(other);
    LayoutFail(MyException::TIME_ORDER_ERROR, kTimeOrderText, kTimeOrderText);
}

bool CalendarNode::isOverlap(const std::vector<uint32_t>& interval) const
{
    if (interval.size() != 2) {
        LayoutFail(MyException::INPUT_TYPE_ERROR, kInputTypeText, kVectorSizeLog);
    }
    if (endTime_ <= startTime_) {
        LayoutFail(MyException::TIME_ORDER_ERROR, kTimeOrderText, kTimeOrderText);
    }
    // Both comparisons are strict: 540-600 does not overlap 600-660, because 600 > 600 is false.
    return startTime_ < interval[1] && endTime_ > interval[0];
}

void CalendarNode::linkConflict(CalendarNode* other)
{
    if (!isOverlap(other)) {
        return;
    }
    // Only this node's list is searched, which relies on links being entered on both sides. A node
    // passed to itself is not listed.
    if (other != this && std::find(conflictNodes.begin(), conflictNodes.end(), other) == conflictNodes.end()) {
        conflictNodes.push_back(other);
        other->conflictNodes.push_back(this);
    }
    // Taking the maximum makes a repeated link harmless. For 540-600 and 570-630 the first rises
    // from 540 to 570 and the second stays at 570.
    maxConflictTime_ = std::max(maxConflictTime_, other->startTime_);
    other->maxConflictTime_ = std::max(other->maxConflictTime_, startTime_);
}

bool CalendarNode::isLaterConflict(const CalendarNode* other) const
{
    CheckNotNull(other);
    return maxConflictTime_ > other->maxConflictTime_;
}

uint32_t CalendarNode::conflictDistance(const CalendarNode* other) const
{
    CheckNotNull(other);
    // The smaller value is taken from the larger, since an unsigned difference the other way would
    // wrap.
    return maxConflictTime_ > other->maxConflictTime_ ? maxConflictTime_ - other->maxConflictTime_
                                                      : other->maxConflictTime_ - maxConflictTime_;
}

ColumnInfo CalendarNode::getColumnInfo() const
{
    return ColumnInfo{startColumn_, column_, duratonColumn_, colStartPos_, colWidth_};
}

int32_t CalendarNode::getUpperRelation() const
{
    if (upperRelation == RELATION_PARA) {
        return 0;
    }
    return upperRelation == RELATION_OVERLAP ? 1 : -1;
}

void CalendarNode::setUpperRelation(uint32_t relation)
{
    // RELATION_NONE is refused here; reset and assign are what bring a node back to it.
    if (relation != RELATION_PARA && relation != RELATION_OVERLAP) {
        LayoutFail(MyException::INPUT_TYPE_ERROR, kInputTypeText, kInputTypeLog);
    }
    upperRelation = relation;
}

void CalendarNode::setCoordinateX(uint32_t newX, uint32_t newWidth)
{
    x = newX;
    width = newWidth;
}

void CalendarNode::addDownNode(CalendarNode* node, uint32_t relation)
{
    CheckNotNull(node);
    // Every relation other than para lands in the overlap set. The node's own upperLevelNode_ and
    // upperRelation are not set here, yet reset and turnToPara depend on them to find this set
    // again.
    if (relation != RELATION_PARA) {
        downLevelOverlapNode.insert(node);
    } else {
        downLevelParaNode.insert(node);
    }
}

void CalendarNode::addConflictNode(CalendarNode* node)
{
    CheckNotNull(node);
    // One-sided, unlike linkConflict: the other node's list and both maxConflictTime_ values stay
    // as they are.
    if (std::find(conflictNodes.begin(), conflictNodes.end(), node) == conflictNodes.end()) {
        conflictNodes.push_back(node);
    }
}

void CalendarNode::setColumn(double colStartPos, uint32_t column, uint32_t duration)
{
    if (colStartPos < 0.0 || colStartPos >= 1.0 || colStartPos_ < 0.0) {
        LayoutFail(MyException::INPUT_TYPE_ERROR, kInputTypeText, kInputTypeLog);
    }
    // A fraction makes startColumn_ one less than the column, which would wrap for column 0.
    if (column == 0 && colStartPos > 0.0) {
        LayoutFail(MyException::RUN_CONDITION_ERROR, kRunConditionText, kRunConditionLog);
    }
    column_ = column;
    colStartPos_ = colStartPos;
    // Column 3 with a fraction of 0.5 gives startColumn_ 2 and a left edge of 2.5. Column 3 with
    // 0.0 starts at 3. colWidth_ keeps its earlier value either way.
    startColumn_ = colStartPos == 0.0 ? column : column - 1;
    duratonColumn_ = duration;
}

void CalendarNode::computeX(uint32_t unit)
{
    const double left = startColumn_ + colStartPos_;
    computeX(unit, left, left + duratonColumn_ + colWidth_);
}

void CalendarNode::computeX(uint32_t unit, double left, double right)
{
    const LayoutSettings& settings = Settings();
    // Both edges are rounded, never the width on its own, so that an event
    // ends on the unit where the event beside it begins.
    x = RoundToUnits(left * unit);
    // With unit 101, an event over columns 1 to 1.5 gets x 101 and right edge 152; its neighbour
    // from 1.5 to 2 starts at 152 and ends at 202. Their widths are 51 and 50, whereas rounding
    // each 50.5 alone would overshoot by one.
    const uint32_t rightUnits = RoundToUnits(right * unit);
    width = rightUnits >= x ? rightUnits - x : 0;
    // A width equal to UXwidth is kept whole; any other gives up the margin on its right, so x
    // does not move.
    if (width != settings.UXwidth) {
        // A margin wider than the event leaves it no width, never a wrapped one.
        const uint32_t margin = static_cast<uint32_t>(settings.rightMargin);
        width = width > margin ? width - margin : 0;
    }
}

// Times, y, length, group and level numbers and conflict links survive, so the node can be placed
// again without relinking.
void CalendarNode::reset()
{
    x = 0;
    width = 0;
    colStartPos_ = 0.0;
    colWidth_ = 0.0;
    startColumn_ = 1;
    column_ = 1;
    duratonColumn_ = 1;
    upperRelation = RELATION_NONE;
    if (upperLevelNode_ != nullptr) {
        // This has to happen while upperLevelNode_ is still set, or the upper node would keep
        // listing this one.
        upperLevelNode_->removeDownNode(this);
    }
    upperLevelNode_ = nullptr;
    downLevelParaNode.clear();
    downLevelOverlapNode.clear();
}

void CalendarNode::turnToPara()
{
    upperRelation = RELATION_PARA;
    colStartPos_ = 0.0;
    colWidth_ = 0.0;
    // Undoes the step back made by setColumn: a node of column 3 starting at 2.5 now starts at
    // 3.0. Its duration and upper node stay.
    startColumn_ = column_;
    if (upperLevelNode_ != nullptr) {
        upperLevelNode_->moveDownNodeToPara(this);
    }
}

void CalendarNode::moveDownNodeToPara(CalendarNode* node)
{
    CheckNotNull(node);
    downLevelOverlapNode.erase(node);
    downLevelParaNode.insert(node);
}

void CalendarNode::removeDownNode(CalendarNode* node)
{
    CheckNotNull(node);
    // Both sets are tried because reset has already cleared the relation that would tell which one
    // holds the node.
    downLevelOverlapNode.erase(node);
    downLevelParaNode.erase(node);
}

bool CalendarNode::byMaxConflictTimeDesc(const CalendarNode* a, const CalendarNode* b)
{
    // Strict, as std::sort requires; nodes with equal times have no defined order between them.
    return a->maxConflictTime_ > b->maxConflictTime_;
}

namespace {

// Working lists of the conflict counts, kept per thread.
struct ConflictScratch {
    // Kept apart from points because getMaxConflictNum passes this list to MaxSimultaneous, which
    // clears and refills points while reading it.
    std::vector<std::pair<uint32_t, uint32_t>> intervals;
    std::vector<std::pair<uint32_t, int>> points;
    std::vector<std::pair<uint32_t, std::size_t>> byStart;  // (start, position in the list)
};

[[gnu::noinline]] ConflictScratch& Scratch()
{
    static thread_local ConflictScratch scratch;
    return scratch;
}

uint32_t MaxSimultaneous(const std::vector<std::pair<uint32_t, uint32_t>>& intervals)
{
    // Sweep over start and end points; at equal minutes ends come first, so
    // intervals that only touch never count as simultaneous.
    std::vector<std::pair<uint32_t, int>>& points = Scratch().points;
    points.clear();
    for (const auto& [start, end] : intervals) {
        // Empty or reversed intervals add no points, so a list of nothing else yields 0.
        if (start < end) {
            points.emplace_back(start, 1);
            points.emplace_back(end, -1);
        }
    }
    // Pairs sort by minute and then by sign, which puts -1 before 1. For 540-600, 570-630 and
    // 600-660 the running count goes 1, 2, 1, 2, 1, 0, so the result is 2.
    std::sort(points.begin(), points.end());
    uint32_t running = 0;
    uint32_t best = 0;
    for (const auto& point : points) {
        // Adding the converted -1 wraps round to subtracting one. The count cannot drop below
        // zero, as each start sorts before its own end.
        running += static_cast<uint32_t>(point.second);
        best = std::max(best, running);
    }
    return best;
}

}  // namespace

uint32_t getMaxConflictNum(const std::vector<CalendarNode*>& nodes)
{
    if (nodes.empty()) {
        LayoutFail(MyException::EMPTY_LIST_ERROR, "the incoming list is empty", "the incoming list is empty");
    }
    std::vector<std::pair<uint32_t, uint32_t>>& intervals = Scratch().intervals;
    intervals.clear();
    for (const CalendarNode* node : nodes) {
        CheckNotNull(node);
        intervals.emplace_back(node->startTime_, node->endTime_);
    }
    // Tested after the loop, so that a single null node is still checked.
    if (nodes.size() == 1) {
        return 1;
    }
    return MaxSimultaneous(intervals);
}

uint32_t getMaxConflictNum(const std::vector<std::vector<uint32_t>>& intervals)
{
    if (intervals.empty()) {
        return 0;
    }
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    pairs.reserve(intervals.size());
    for (const auto& interval : intervals) {
        if (interval.size() != 2) {
            LayoutFail(MyException::INPUT_TYPE_ERROR, kInputTypeText, kVectorSizeLog);
        }
        pairs.emplace_back(interval[0], interval[1]);
    }
    if (pairs.size() == 1) {
        return 1;
    }
    return MaxSimultaneous(pairs);
}

// Expects nodes whose conflictNodes are still empty, as assign leaves them: pairs are appended
// without a search, so a second run would enter them twice.
void linkAllConflicts(const std::vector<CalendarNode*>& nodes)
{
    for (const CalendarNode* node : nodes) {
        CheckNotNull(node);
    }
    if (nodes.size() == 1) {
        nodes[0]->maxConflictTime_ = nodes[0]->startTime_;
        return;
    }
    // In start order only the nodes that start before a node ends can
    // overlap it, and each of those does. Equal starts keep list order.
    ConflictScratch& scratch = Scratch();
    auto& byStart = scratch.byStart;
    byStart.clear();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        byStart.emplace_back(nodes[i]->startTime_, i);
    }
    std::sort(byStart.begin(), byStart.end());
    auto at = [&](std::size_t k) { return nodes[byStart[k].second]; };
    // All time orders are checked before the first link, so a failure here leaves every node
    // unchanged.
    for (std::size_t k = 0; k < byStart.size(); ++k) {
        if (at(k)->endTime_ <= at(k)->startTime_) {
            LayoutFail(MyException::TIME_ORDER_ERROR, kTimeOrderText, kTimeOrderText);
        }
    }
    // Every overlapping pair once. The lists keep their memory from earlier
    // calculations, so they rarely grow.
    for (std::size_t i = 0; i < byStart.size(); ++i) {
        CalendarNode* node = at(i);
        const uint32_t end = node->endTime_;
        // Starts ascend, so the first one at or past the end closes the run. With 540-600, 570-630
        // and 600-660, the first node links only the second, and the second links the third.
        for (std::size_t j = i + 1; j < byStart.size() && byStart[j].first < end; ++j) {
            CalendarNode* other = at(j);
            // A node listed twice would otherwise become its own conflict.
            if (other == node) {
                continue;
            }
            node->conflictNodes.push_back(other);
            other->conflictNodes.push_back(node);
            node->maxConflictTime_ = std::max(node->maxConflictTime_, other->startTime_);
            other->maxConflictTime_ = std::max(other->maxConflictTime_, node->startTime_);
        }
    }
}

bool isTimeRangeTouching(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != 2 || b.size() != 2) {
        LayoutFail(MyException::INPUT_TYPE_ERROR, kInputTypeText, kVectorSizeLog);
    }
    // 540-600 and 600-660 touch here, though isOverlap says no for the same times.
    return a[0] <= b[1] && a[1] >= b[0];
}

}  // namespace Lumera::Layout
