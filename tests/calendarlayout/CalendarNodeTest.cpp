// Nodes and overlap groups: the time axis, the column state and its pixels,
// the overlap tests, and the division of a day into groups.
#include "LayoutTestSupport.h"

#include "CalendarNode.h"
#include "GroupList.h"

#include <gtest/gtest.h>

#include <functional>
#include <algorithm>
#include <memory>

namespace Lumera::Layout {
namespace {

// Builds nodes and group lists by hand, without the engine, so that a failure points at one stage
// of the calculation. Nodes turns {start, end} minute pairs into heap-allocated nodes, owns them
// and lends out raw pointers, so it must outlive the group lists and links that use them. An
// event's position in the input becomes its calendar id, which the grouping tests rely on. Where a
// test writes Settings() or node fields directly, the writes have to come before the call under
// test.
class Nodes {
public:
    explicit Nodes(const std::vector<std::vector<uint32_t>>& intervals)
    {
        // Growing owned_ moves the unique_ptrs and not the nodes, so the raw pointers already in
        // list_ stay valid.
        for (std::size_t i = 0; i < intervals.size(); ++i) {
            owned_.push_back(std::make_unique<CalendarNode>(intervals[i][0], intervals[i][1], static_cast<uint32_t>(i)));
            list_.push_back(owned_.back().get());
        }
    }
    const std::vector<CalendarNode*>& list() const { return list_; }
    CalendarNode* operator[](std::size_t i) const { return list_[i]; }

private:
    std::vector<std::unique_ptr<CalendarNode>> owned_;
    std::vector<CalendarNode*> list_;
};

using CalendarNodeTest = LayoutTest;

TEST_F(CalendarNodeTest, TimeAxisIsExactOnHalfHoursAndTruncatedElsewhere)
{
    // Initial settings: the view starts at 07:00, 40 units per half hour.
    const CalendarNode node(480, 525, 0);
    // Start 480 gives 640 units and the view start 420 gives 560, so y is 80; the length is 700 -
    // 640.
    EXPECT_EQ(node.y, 80u);
    EXPECT_EQ(node.length, 60u);  // 525 * (40 / 30.0) is exactly 700

    Settings().TIME_BIAS = 0;
    Settings().lengthPer30Min = 22;
    Settings().lengthPerMinute = 22 / 30.0;
    EXPECT_EQ(MinuteToLength(60), 44u);
    EXPECT_EQ(MinuteToLength(75), 54u);  // just below 55 in double precision
    EXPECT_EQ(MinuteToLength(1445), 1059u);

    // Before the top of the view: the 32-bit complement of the distance.
    Settings() = LayoutSettings{};
    // 400 * 40 / 30 is 533.33, cut to 533, which is 27 units before the view start at 560.
    const CalendarNode early(400, 450, 0);
    EXPECT_EQ(early.y, static_cast<uint32_t>(533 - 560));
}

TEST_F(CalendarNodeTest, OverlapIsStrictAndTouchingRangesAreInclusive)
{
    Nodes nodes({{60, 120}, {120, 180}, {100, 130}});
    EXPECT_FALSE(nodes[0]->isOverlap(nodes[1]));
    EXPECT_TRUE(nodes[0]->isOverlap(nodes[2]));
    EXPECT_TRUE(nodes[2]->isOverlap(nodes[1]));
    EXPECT_TRUE(isTimeRangeTouching({60, 120}, {120, 180}));
    EXPECT_FALSE(isTimeRangeTouching({60, 119}, {120, 180}));
    ExpectThrows(MyException::INPUT_TYPE_ERROR, [] { isTimeRangeTouching({60}, {120, 180}); });
    ExpectThrows(MyException::NULLPTR_ERROR, [&] { nodes[0]->isOverlap(static_cast<CalendarNode*>(nullptr)); });
    // A node with equal start and end can be built; the order of its times is checked when it is
    // compared.
    CalendarNode broken(100, 100, 3);
    ExpectThrows(MyException::TIME_ORDER_ERROR, [&] { broken.isOverlap(nodes[0]); });
}

// setColumn takes a fraction, a column boundary and a number of whole columns. With fraction 0 the
// event starts at the boundary; with a larger one, below 1, it starts that far into the column
// before it. So (0.5, 2) is position 1.5, or x 150 at 100 units per column, and (0.5, 0) has no
// column to start in.
TEST_F(CalendarNodeTest, SetColumnAndPixels)
{
    CalendarNode node(0, 60, 0);
    ExpectThrows(MyException::RUN_CONDITION_ERROR, [&] { node.setColumn(0.5, 0, 1); });
    ExpectThrows(MyException::INPUT_TYPE_ERROR, [&] { node.setColumn(1.0, 2, 1); });
    ExpectThrows(MyException::INPUT_TYPE_ERROR, [&] { node.setColumn(-0.1, 2, 1); });
    node.setColumn(0.5, 2, 1);
    EXPECT_EQ(node.startColumn_, 1u);
    node.computeX(100);
    EXPECT_EQ(node.x, 150u);
    node.setColumn(0.0, 2, 1);
    EXPECT_EQ(node.startColumn_, 2u);

    // Three whole columns of 146 make the full width: no margin taken.
    Settings().UXwidth = 438;
    Settings().rightMargin = 7;
    node.setColumn(0.0, 0, 3);
    node.computeX(146);
    EXPECT_EQ(node.width, 438u);
    // Four columns of 109 fall short of it and lose the margin.
    node.setColumn(0.0, 0, 4);
    node.computeX(109);
    EXPECT_EQ(node.width, 436u - 7u);

    // Halves go away from zero: 2.5 columns of 109 start at 273.
    Settings().rightMargin = 0;
    node.setColumn(0.5, 3, 1);
    // colWidth_ is a fraction of a column added to the whole ones: 1 + 0.0 columns here, 0 + 0.5
    // in the next case.
    node.colWidth_ = 0.0;
    node.computeX(109);
    EXPECT_EQ(node.x, 273u);
    EXPECT_EQ(node.width, 109u);
    // [0.5, 1.0) of 219 units: 109.5 and 109.5 round to 110 each, which would
    // reach 220 and cover the first unit of the column after it.
    node.setColumn(0.5, 1, 0);
    node.colWidth_ = 0.5;
    node.computeX(219);
    EXPECT_EQ(node.x, 110u);
    EXPECT_EQ(node.width, 109u);
}

// A link between two events is stored on both sides: the lower node holds the relation and a
// pointer, the upper one lists the lower by kind. The link is built by hand here, and each change
// must update both ends.
TEST_F(CalendarNodeTest, ResetAndTurnToParaKeepTheRelationsConsistent)
{
    Nodes nodes({{0, 100}, {60, 90}});
    CalendarNode* upper = nodes[0];
    CalendarNode* cascade = nodes[1];
    cascade->setColumn(0.3, 1, 1);
    cascade->colWidth_ = 0.7;
    cascade->upperRelation = RELATION_OVERLAP;
    cascade->upperLevelNode_ = upper;
    upper->addDownNode(cascade, RELATION_OVERLAP);

    cascade->turnToPara();
    EXPECT_EQ(cascade->getUpperRelation(), 0);
    EXPECT_EQ(cascade->startColumn_, 1u);
    EXPECT_DOUBLE_EQ(cascade->colStartPos_, 0.0);
    EXPECT_EQ(upper->downLevelOverlapNode.count(cascade), 0u);
    EXPECT_EQ(upper->downLevelParaNode.count(cascade), 1u);

    // Relation 0 was the para link and -1 is no link. The upper node has to drop its entry too, or
    // it would still refer to a detached node.
    cascade->reset();
    EXPECT_EQ(cascade->getUpperRelation(), -1);
    EXPECT_EQ(cascade->upperLevelNode_, nullptr);
    EXPECT_TRUE(upper->isDownParaEmpty());
    EXPECT_EQ(cascade->column_, 1u);
    ExpectThrows(MyException::INPUT_TYPE_ERROR, [&] { cascade->setUpperRelation(2); });
}

// maxConflictTime_ is the latest start among the event itself and the events it overlaps. For {0,
// 60}, {50, 100}, {90, 150} the first meets only the second and gets 50, the middle one gets 90
// from the third, and the third keeps its own 90.
TEST_F(CalendarNodeTest, ConflictCountsAndLatestConflicts)
{
    struct Case {
        std::vector<std::vector<uint32_t>> intervals;
        uint32_t columns;
        std::vector<uint32_t> maxConflictTimes;
    };
    const Case cases[] = {
        {{{60, 120}}, 1, {60}},
        {{{0, 60}, {50, 100}, {90, 150}}, 2, {50, 90, 90}},
        // The two short events never run together.
        {{{0, 100}, {10, 20}, {30, 40}}, 2, {30, 10, 30}},
        {{{0, 100}, {0, 100}, {0, 100}, {99, 200}}, 4, {99, 99, 99, 99}},
    };
    for (const Case& c : cases) {
        Nodes nodes(c.intervals);
        EXPECT_EQ(getMaxConflictNum(nodes.list()), c.columns);
        EXPECT_EQ(getMaxConflictNum(c.intervals), c.columns);
        linkAllConflicts(nodes.list());
        for (std::size_t i = 0; i < c.intervals.size(); ++i) {
            EXPECT_EQ(nodes[i]->maxConflictTime_, c.maxConflictTimes[i]) << i;
        }
    }
    EXPECT_EQ(getMaxConflictNum(std::vector<std::vector<uint32_t>>{}), 0u);
    ExpectThrows(MyException::EMPTY_LIST_ERROR, [] { getMaxConflictNum(std::vector<CalendarNode*>{}); });
}

TEST_F(CalendarNodeTest, GroupsAreChainsOfOverlapsNumberedByLowestIndex)
{
    {
        Nodes nodes({{60, 120}, {120, 180}});
        GroupList groups(nodes.list());
        groups.divideGroup();
        ASSERT_EQ(groups.groupList.size(), 2u);
        EXPECT_EQ(groups.groupList[0].maxConflictNum, 1u);
        EXPECT_EQ(groups.groupList[1].maxConflictNum, 1u);
    }
    {
        // The first and the third do not overlap, the middle one links them.
        Nodes nodes({{0, 60}, {50, 100}, {90, 150}});
        GroupList groups(nodes.list());
        groups.divideGroup();
        ASSERT_EQ(groups.groupList.size(), 1u);
        EXPECT_EQ(groups.groupList[0].maxConflictNum, 2u);
        EXPECT_EQ(nodes[1]->maxConflictTime_, 90u);
        const CalendarGroup& group = groups.groupList[0];
        std::vector<const CalendarNode*> ofFirst;
        // Direct overlaps are visited, not the whole group: the third event is absent although it
        // shares the group.
        group.forEachConflict(nodes[0], [&](const CalendarNode* other) { ofFirst.push_back(other); });
        EXPECT_EQ(ofFirst, std::vector<const CalendarNode*>{nodes[1]});
        std::vector<const CalendarNode*> ofMiddle;
        group.forEachConflict(nodes[1], [&](const CalendarNode* other) { ofMiddle.push_back(other); });
        EXPECT_EQ(ofMiddle, (std::vector<const CalendarNode*>{nodes[0], nodes[2]}));
    }
    {
        // Event 0 runs late in the day but has the lowest index, so its group with event 2 comes
        // first; events 1 and 3 form the second. Inside a group the order is by start, 200 before
        // 220.
        Nodes nodes({{200, 260}, {0, 30}, {220, 240}, {10, 20}});
        GroupList groups(nodes.list());
        groups.divideGroup();
        ASSERT_EQ(groups.groupList.size(), 2u);
        const CalendarGroup& first = groups.groupList[0];
        EXPECT_EQ(first.GroupId, 1u);
        ASSERT_EQ(first.calendarSet.size(), 2u);
        EXPECT_EQ(first.calendarSet.begin()->second, nodes[0]);
        EXPECT_EQ(groups.groupList[1].GroupId, 2u);
        EXPECT_EQ(groups.groupList[1].calendarSet.begin()->second, nodes[1]);
    }
    {
        // Equal starts are ordered by input index.
        Nodes nodes({{100, 160}, {100, 130}, {100, 200}});
        CalendarGroup group(nodes.list(), 1);
        std::vector<uint32_t> order;
        for (const TimedNode& entry : group.calendarSet) {
            order.push_back(entry.second->calendarId_);
        }
        EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 2}));
    }
    // Building an empty list is allowed; the error comes from calculate.
    GroupList none({});
    ExpectThrows(MyException::EMPTY_LIST_ERROR, [&] { none.calculate(); });
}

// The tolerance lies between 0.00009 and 0.0002, and both comparisons treat a smaller difference
// as the same position.
TEST_F(CalendarNodeTest, ColumnPositionComparisons)
{
    EXPECT_TRUE(isNearlyEqual(2.00009, 2));
    EXPECT_FALSE(isNearlyEqual(2.0002, 2));
    EXPECT_TRUE(isGreaterBeyondTolerance(1.0002, 1));
    EXPECT_FALSE(isGreaterBeyondTolerance(1.00009, 1));
}

}  // namespace
}  // namespace Lumera::Layout
