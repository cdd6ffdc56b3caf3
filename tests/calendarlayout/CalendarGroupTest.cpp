// The stages of one group: levels and their records, the column matrices,
// the column assignment and the stretching, on the worked examples.
#include "LayoutTestSupport.h"

#include "CalendarGroup.h"

#include <gtest/gtest.h>

#include <memory>

namespace Lumera::Layout {
namespace {

// Nodes of one group, made from intervals in input order.
class GroupFixture {
public:
    explicit GroupFixture(const std::vector<std::vector<uint32_t>>& intervals)
    {
        std::vector<CalendarNode*> list;
        for (std::size_t i = 0; i < intervals.size(); ++i) {
            owned_.push_back(std::make_unique<CalendarNode>(intervals[i][0], intervals[i][1], static_cast<uint32_t>(i)));
            list.push_back(owned_.back().get());
        }
        group_ = std::make_unique<CalendarGroup>(list, 1);
    }
    CalendarGroup& group() { return *group_; }
    CalendarNode* node(std::size_t i) { return owned_[i].get(); }
    std::vector<uint32_t> Ids(const std::vector<CalendarNode*>& nodes) const
    {
        std::vector<uint32_t> ids;
        for (const CalendarNode* n : nodes) {
            ids.push_back(n->calendarId_);
        }
        return ids;
    }
    std::vector<uint32_t> Ids(std::size_t level, LevelNodeClass kind) const
    {
        return Ids(group_->levelList[level].levelNode(kind).calendarList);
    }
    // Left and right edge in columns.
    std::pair<double, double> Span(std::size_t i)
    {
        const CalendarNode* n = node(i);
        const double left = n->startColumn_ + n->colStartPos_;
        return {left, left + n->duratonColumn_ + n->colWidth_};
    }
    // Divides the levels and assigns the columns.
    void Assign()
    {
        group_->divideLevel();
        group_->initColMat();
        group_->calculateFirstLevel();
        group_->calculateGeneralLevels();
    }

private:
    std::vector<std::unique_ptr<CalendarNode>> owned_;
    std::unique_ptr<CalendarGroup> group_;
};

using Ids = std::vector<uint32_t>;
using CalendarGroupTest = LayoutTest;

TEST_F(CalendarGroupTest, LevelRecords)
{
    GroupFixture fixture({{0, 60}, {10, 70}, {20, 80}});
    Level level(0, 1, {fixture.node(0), fixture.node(1), fixture.node(2)});
    EXPECT_EQ(level.getStartTime(), 0u);
    EXPECT_EQ(level.getInnerStart(), -1);
    EXPECT_EQ(level.getLastCrossIndex(), -1);
    level.build({{fixture.node(0)}, {}, {fixture.node(1), fixture.node(2)}});
    EXPECT_EQ(level.getInnerStart(), 1);
    EXPECT_EQ(level.getLastCrossIndex(), 0);
    ExpectThrows(MyException::RUN_CONDITION_ERROR, [&] { level.at(3); });
    ExpectThrows(MyException::RUN_CONDITION_ERROR, [&] { level.levelNode(LEVEL_NODE_CROSS).at(0); });
    ExpectThrows(MyException::INPUT_TYPE_ERROR, [&] { level.build({{}, {}}); });
    ExpectThrows(MyException::EMPTY_LIST_ERROR, [] { Level(0, 1, {}); });
}

TEST_F(CalendarGroupTest, LevelsGatherSlicesAndLiftLaterConflicts)
{
    {
        // [0, 120] crosses into the next level; [60, 90] is not lifted, its
        // latest conflict is no later than that of [0, 120].
        GroupFixture fixture({{0, 120}, {30, 60}, {60, 90}});
        fixture.group().divideLevel();
        const CalendarGroup& group = fixture.group();
        ASSERT_EQ(group.levelNum, 2u);
        EXPECT_EQ(fixture.Ids(0, LEVEL_NODE_PARA), Ids{});
        EXPECT_EQ(fixture.Ids(0, LEVEL_NODE_CROSS), Ids{0});
        EXPECT_EQ(fixture.Ids(0, LEVEL_NODE_INNER), Ids{1});
        EXPECT_EQ(group.levelList[0].getInnerStart(), 1);
        EXPECT_EQ(fixture.Ids(group.levelList[1].calendarList), Ids{2});
        EXPECT_EQ(group.levelTimeList, (std::vector<std::vector<uint32_t>>{{0, 45}, {60, 105}}));
        EXPECT_TRUE(group.levelDivided);
    }
    {
        // [50, 130] is lifted into level 0; [0, 100] then no longer crosses,
        // and the emptied slice is skipped.
        GroupFixture fixture({{0, 100}, {50, 130}, {110, 140}});
        fixture.group().divideLevel();
        const CalendarGroup& group = fixture.group();
        ASSERT_EQ(group.levelNum, 2u);
        EXPECT_EQ(fixture.Ids(0, LEVEL_NODE_PARA), Ids{1});
        EXPECT_EQ(fixture.Ids(0, LEVEL_NODE_CROSS), Ids{});
        EXPECT_EQ(fixture.Ids(0, LEVEL_NODE_INNER), Ids{0});
        EXPECT_EQ(fixture.Ids(group.levelList[1].calendarList), Ids{2});
        EXPECT_EQ(group.levelTimeList, (std::vector<std::vector<uint32_t>>{{0, 45}, {110, 155}}));
        EXPECT_EQ(fixture.node(1)->LevelId, 0);
        EXPECT_EQ(fixture.node(2)->LevelId, 1);
    }
    {
        // The slice bound is inclusive.
        GroupFixture fixture({{0, 100}, {45, 60}});
        fixture.group().divideLevel();
        EXPECT_EQ(fixture.group().levelNum, 1u);
    }
    {
        GroupFixture fixture({{300, 360}});
        fixture.group().divideLevel();
        ASSERT_EQ(fixture.group().levelNum, 1u);
        EXPECT_EQ(fixture.Ids(0, LEVEL_NODE_INNER), Ids{0});
        EXPECT_EQ(fixture.group().levelList[0].getInnerStart(), 0);
    }
}

TEST_F(CalendarGroupTest, ColumnMatrices)
{
    GroupFixture fixture({{100, 150}, {0, 100}, {130, 200}});
    GroupColMat matrix(3, 3, 1, {{0, 45}, {60, 100}, {150, 195}});
    CalendarNode* cascade = fixture.node(0);
    cascade->setColumn(0.5, 2, 1);
    matrix.addToOverlapView(cascade);
    // Every row whose range touches [100, 150], also one ending at 100.
    EXPECT_TRUE(matrix.overlapViewAt(0, 1).empty());
    EXPECT_EQ(matrix.overlapViewAt(1, 1).count(TimedNode(100, cascade)), 1u);
    EXPECT_EQ(matrix.overlapViewAt(2, 1).count(TimedNode(100, cascade)), 1u);
    EXPECT_EQ(matrix.overlapViewFindOverlap(fixture.node(2), 2, 1), cascade);
    EXPECT_FALSE(matrix.overlapViewHasOverlap(fixture.node(1), 1, 1));
    matrix.removeFromOverlapView(cascade);
    EXPECT_TRUE(matrix.overlapViewAt(1, 1).empty());

    // Whole columns and column 0 never enter the overlap view.
    CalendarNode* whole = fixture.node(1);
    whole->setColumn(0.0, 1, 1);
    matrix.addToOverlapView(whole);
    cascade->setColumn(0.0001, 1, 1);
    matrix.addToOverlapView(cascade);
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t c = 0; c < 3; ++c) {
            EXPECT_TRUE(matrix.overlapViewAt(r, c).empty());
        }
    }

    // levelColIsFree looks at row 0 whatever level is at work.
    matrix.addToLevelCol(1, 0, whole);
    EXPECT_TRUE(matrix.levelColIsFree(fixture.node(1), 0));
    matrix.addToLevelCol(0, 0, whole);
    EXPECT_FALSE(matrix.levelColIsFree(fixture.node(1), 0));

    ExpectThrows(MyException::RUN_CONDITION_ERROR, [&] { matrix.levelColAt(3, 0); });
    ExpectThrows(MyException::RUN_CONDITION_ERROR, [&] { matrix.overlapViewAt(0, 3); });
    ExpectThrows(MyException::RUN_CONDITION_ERROR, [&] { matrix.addToLevel(3, whole); });
    matrix.resetFromLevel(3);  // only logs
    matrix.addToLevel(2, fixture.node(2));
    EXPECT_EQ(matrix.findLevel(fixture.node(2)), 2);
    matrix.resetFromLevel(1);
    EXPECT_EQ(matrix.findLevel(fixture.node(2)), -1);
}

TEST_F(CalendarGroupTest, EqualStartsMeetInIdentityOrder)
{
    GroupFixture fixture({{100, 200}, {100, 150}, {120, 180}});
    GroupColMat matrix(1, 2, 1, {{100, 145}});
    fixture.node(1)->setColumn(0.3, 1, 1);
    fixture.node(0)->setColumn(0.3, 1, 1);
    matrix.addToOverlapView(fixture.node(1));
    matrix.addToOverlapView(fixture.node(0));
    EXPECT_EQ(matrix.overlapViewFindOverlap(fixture.node(2), 0, 0), fixture.node(0));
}

TEST_F(CalendarGroupTest, OverlapAncestors)
{
    GroupFixture fixture({{0, 300}, {60, 200}, {120, 180}});
    CalendarGroup& group = fixture.group();
    CalendarNode* root = fixture.node(0);
    CalendarNode* middle = fixture.node(1);
    CalendarNode* leaf = fixture.node(2);
    root->upperRelation = RELATION_PARA;
    middle->upperRelation = RELATION_OVERLAP;
    middle->upperLevelNode_ = root;
    leaf->upperRelation = RELATION_OVERLAP;
    leaf->upperLevelNode_ = middle;
    EXPECT_TRUE(group.isOverlapAncestor(leaf, leaf));
    EXPECT_TRUE(group.isOverlapAncestor(leaf, middle));
    EXPECT_TRUE(group.isOverlapAncestor(leaf, root));
    EXPECT_FALSE(group.isOverlapAncestor(root, leaf));
    middle->upperRelation = RELATION_PARA;
    EXPECT_FALSE(group.isOverlapAncestor(leaf, root));
    EXPECT_TRUE(group.isOverlapAncestor(middle, middle));
    EXPECT_FALSE(group.isOverlapAncestor(middle, root));
}

TEST_F(CalendarGroupTest, FirstLevelTakesColumnsInOrder)
{
    // Three events that all run together: one level, one column each.
    GroupFixture fixture({{0, 40}, {10, 40}, {20, 40}});
    fixture.Assign();
    const Level& level = fixture.group().levelList[0];
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(level.at(i)->column_, i);
    }
}

TEST_F(CalendarGroupTest, CascadeGeometry)
{
    struct Case {
        double bias;
        uint32_t later;  // start of the event placed under [0, 300]
        uint32_t column;
        uint32_t startColumn;
        double fraction;
        double widthFraction;
    };
    const Case cases[] = {
        {0.3, 60, 1, 0, 0.3, 0.7},
        {0.3, 45, 1, 1, 0.0, 0.0},  // overlapTime itself: beside
        // A bias of 1.0 (within tolerance) lands on a whole column.
        {0.99995, 60, 1, 1, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bias);
        Settings() = LayoutSettings{};
        Settings().divLevelTime = 20;
        Settings().overlapBias = c.bias;
        GroupFixture fixture({{0, 300}, {c.later, 200}});
        fixture.Assign();
        const CalendarNode* later = fixture.node(1);
        EXPECT_EQ(later->column_, c.column);
        EXPECT_EQ(later->startColumn_, c.startColumn);
        EXPECT_NEAR(later->colStartPos_, c.fraction, 1e-9);
        EXPECT_NEAR(later->colWidth_, c.widthFraction, 1e-9);
    }
}

// Level 0: one crossing event in column 0 and two inner events that do not
// run together share columns 1 to 3, then each widens where nothing else
// runs at its time.
TEST_F(CalendarGroupTest, FirstLevelEquipartitionAndStretch)
{
    GroupFixture fixture({{0, 200}, {10, 20}, {30, 40}, {100, 200}, {100, 200}, {100, 200}});
    CalendarGroup& group = fixture.group();
    fixture.Assign();
    ASSERT_EQ(group.maxConflictNum, 4u);
    EXPECT_EQ(fixture.Ids(0, LEVEL_NODE_CROSS), Ids{0});
    EXPECT_EQ(fixture.Ids(0, LEVEL_NODE_INNER), (Ids{2, 1}));

    group.levelEquipartition(1, 0.0, group.levelList[0].levelNode(LEVEL_NODE_INNER).calendarList);
    EXPECT_EQ(fixture.Span(2), (std::pair<double, double>{1.0, 2.5}));
    EXPECT_EQ(fixture.Span(1), (std::pair<double, double>{2.5, 4.0}));
    EXPECT_EQ(fixture.node(1)->column_, 3u);
    EXPECT_EQ(fixture.node(1)->startColumn_, 2u);

    group.stretchFirstLevel();
    EXPECT_EQ(fixture.Span(0), (std::pair<double, double>{0.0, 1.0}));
    EXPECT_EQ(fixture.Span(2), (std::pair<double, double>{1.0, 4.0}));
    EXPECT_EQ(fixture.Span(1), (std::pair<double, double>{1.0, 4.0}));
    // The later events: one cascaded over [0, 200], two beside it.
    EXPECT_EQ(fixture.node(3)->getUpperRelation(), 1);
    EXPECT_EQ(fixture.Span(4), (std::pair<double, double>{2.0, 3.0}));
    EXPECT_EQ(fixture.Span(5), (std::pair<double, double>{3.0, 4.0}));

    group.stretchLastLevel();
    group.computeHorizontalPixels();
    EXPECT_TRUE(group.isLayoutSound());
}

// Neighbours share one edge: twelve events sharing 16.4 columns from 3.6 of
// twenty meet without sharing a unit or leaving one free, although each edge
// computed from either side differs in its last bits (13.166666666666666 and
// 13.166666666666664 columns at unit 21 round to 277 and 276).
TEST_F(CalendarGroupTest, NeighboursMeetOnOneEdge)
{
    Settings().UXwidth = 438;
    GroupFixture fixture(std::vector<std::vector<uint32_t>>(20, std::vector<uint32_t>{0, 100}));
    CalendarGroup& group = fixture.group();
    fixture.Assign();
    ASSERT_EQ(group.maxConflictNum, 20u);
    std::vector<CalendarNode*> shared;
    for (std::size_t i = 0; i < 12; ++i) {
        shared.push_back(fixture.node(i));
    }
    group.levelEquipartition(3, 0.6, shared);
    group.computeHorizontalPixels();
    EXPECT_EQ(shared.front()->x, 76u);  // 3.6 columns of 21
    for (std::size_t i = 0; i + 1 < shared.size(); ++i) {
        EXPECT_EQ(shared[i]->x + shared[i]->width, shared[i + 1]->x) << i;
    }
    EXPECT_EQ(shared.back()->x + shared.back()->width, 420u);
}

// Level 0 with a lifted event in column 0 and a crossing one in column 1:
// the crossing event widens under its own cascade.
TEST_F(CalendarGroupTest, CrossingEventWidensUnderItsCascade)
{
    GroupFixture fixture({{0, 200}, {50, 300}, {60, 100}, {250, 300}});
    CalendarGroup& group = fixture.group();
    fixture.Assign();
    ASSERT_EQ(group.maxConflictNum, 3u);
    EXPECT_EQ(fixture.Ids(0, LEVEL_NODE_PARA), Ids{1});
    EXPECT_EQ(fixture.Ids(0, LEVEL_NODE_CROSS), Ids{0});
    EXPECT_EQ(fixture.node(2)->upperLevelNode_, fixture.node(0));
    EXPECT_EQ(fixture.node(2)->getUpperRelation(), 1);
    group.stretchFirstLevel();
    EXPECT_EQ(fixture.Span(0), (std::pair<double, double>{1.0, 3.0}));
    EXPECT_EQ(fixture.Span(1), (std::pair<double, double>{0.0, 1.0}));
}

// Level 0 with two lifted events and two inner events that both run beside
// the lifted ones: the inner events keep to the free columns instead of
// moving under a lifted event.
TEST_F(CalendarGroupTest, InnerEventsBesideLiftedOnesKeepOutOfTheirColumns)
{
    GroupFixture fixture({{0, 200}, {10, 70}, {50, 300}, {60, 300}, {250, 320}});
    CalendarGroup& group = fixture.group();
    fixture.Assign();
    ASSERT_EQ(group.maxConflictNum, 4u);
    EXPECT_EQ(fixture.Ids(0, LEVEL_NODE_PARA), (Ids{2, 3}));
    EXPECT_EQ(fixture.Ids(0, LEVEL_NODE_CROSS), Ids{});
    EXPECT_EQ(fixture.Ids(0, LEVEL_NODE_INNER), (Ids{0, 1}));
    group.stretchFirstLevel();
    group.stretchLastLevel();
    EXPECT_EQ(fixture.Span(2), (std::pair<double, double>{0.0, 1.0}));
    EXPECT_EQ(fixture.Span(3), (std::pair<double, double>{1.0, 2.0}));
    EXPECT_EQ(fixture.Span(0), (std::pair<double, double>{2.0, 3.0}));
    EXPECT_EQ(fixture.Span(1), (std::pair<double, double>{3.0, 4.0}));
    EXPECT_NEAR(fixture.Span(4).first, 1.3, 1e-9);
    EXPECT_TRUE(group.isLayoutSound());
}

// A cascade over a cascade blocks a later event; turned into an event beside
// its upper node it would lie on that node's right part, so it stays
// cascaded over it with its left edge on the column's start.
TEST_F(CalendarGroupTest, FallbackUnderACascadeStaysCascaded)
{
    GroupFixture fixture({{604, 774}, {840, 989}, {884, 1029}, {987, 1066}, {724, 890}});
    CalendarGroup& group = fixture.group();
    fixture.Assign();
    const CalendarNode* blocking = fixture.node(1);
    EXPECT_EQ(blocking->upperLevelNode_, fixture.node(4));
    EXPECT_EQ(blocking->getUpperRelation(), 1);
    EXPECT_EQ(fixture.Span(1), (std::pair<double, double>{1.0, 2.0}));
    EXPECT_NEAR(fixture.Span(4).first, 0.3, 1e-9);
    // The event that needed column 0 got it.
    EXPECT_EQ(fixture.Span(3), (std::pair<double, double>{0.0, 1.0}));
    group.stretchFirstLevel();
    for (uint32_t l = 1; l + 1 < group.levelNum; ++l) {
        group.stretchLevelSpecial(static_cast<int32_t>(l));
    }
    group.stretchLastLevel();
    EXPECT_TRUE(group.isLayoutSound());
}

// A cascade may lie over its upper node, never cover it from the left.
TEST_F(CalendarGroupTest, SoundLayoutKeepsEveryCascadeRightOfItsUpper)
{
    GroupFixture fixture({{0, 300}, {60, 200}});
    CalendarGroup& group = fixture.group();
    fixture.Assign();
    ASSERT_EQ(fixture.node(1)->getUpperRelation(), 1);
    EXPECT_TRUE(group.isLayoutSound());
    CalendarNode* cascade = fixture.node(1);
    cascade->setColumn(0.0, 0, 2);
    cascade->colWidth_ = 0.0;
    EXPECT_FALSE(group.isLayoutSound());
}

// The last resort for a group the column assignment cannot place: each
// event in the lowest column free at its start, widened over free columns.
TEST_F(CalendarGroupTest, SideBySideLayoutTakesTheLowestFreeColumn)
{
    GroupFixture fixture({{836, 960}, {1037, 1176}, {1165, 1230}, {943, 1037}, {986, 1095}});
    CalendarGroup& group = fixture.group();
    ASSERT_EQ(group.maxConflictNum, 2u);
    group.layOutSideBySide();
    const uint32_t expectedColumn[] = {0, 1, 0, 1, 0};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(fixture.Span(i), (std::pair<double, double>{expectedColumn[i], expectedColumn[i] + 1.0})) << i;
        EXPECT_EQ(fixture.node(i)->getUpperRelation(), 0) << i;
    }
    EXPECT_TRUE(group.isLayoutSound());
}

TEST_F(CalendarGroupTest, StageChecks)
{
    GroupFixture fixture({{0, 60}, {30, 90}});
    CalendarGroup& group = fixture.group();
    ExpectThrows(MyException::RUN_CONDITION_ERROR, [&] { group.initColMat(); });
    ExpectThrows(MyException::EMPTY_LIST_ERROR, [&] { group.calculateFirstLevel(); });
    ExpectThrows(MyException::RUN_CONDITION_ERROR, [&] { group.stretchLevelNode(fixture.node(0)); });
    fixture.Assign();
    ExpectThrows(MyException::INPUT_TYPE_ERROR, [&] { group.levelEquipartition(2, 0.0, {}); });
    ExpectThrows(MyException::INPUT_TYPE_ERROR, [&] { group.levelEquipartition(0, 1.0, {}); });
    ExpectThrows(MyException::RUN_CONDITION_ERROR, [&] { group.stretchLevelSpecial(1); });
    ExpectThrows(MyException::RUN_CONDITION_ERROR, [&] { group.canPlaceSpecial(fixture.node(0), 0, 2); });
    ExpectThrows(MyException::RUN_CONDITION_ERROR, [&] { group.canPlaceOverlap(fixture.node(0), 1, 0); });
    CalendarNode* none = nullptr;
    ExpectThrows(MyException::NULLPTR_ERROR, [&] { group.stretchLevelNode(none); });
}

}  // namespace
}  // namespace Lumera::Layout
