// Generated days: whatever the events, a calculation succeeds, every
// rectangle lies inside the view, y and length follow the minutes, a cascade
// starts right of the event it is cascaded over, and two events that run at
// the same time never share horizontal pixels unless one is cascaded over
// the other.
#include "LayoutTestSupport.h"

#include "CalendarGroup.h"
#include "GroupList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>

namespace Lumera::Layout {
namespace {

// Checks generated days in two ways. The property test sends each day through the engine and then
// through GroupList by hand, because the nodes tell which overlaps are allowed, and compares the
// rectangles pair by pair. The rate tests record the engine's log and count the days whose
// messages report the side-by-side layout. Settings() and LoggedMessages() are shared between
// tests, so the first is reset around each test and the second cleared before each counted day.
// Seeds are fixed, so a run repeats with the same standard library.
struct Day {
    std::vector<std::vector<uint32_t>> intervals;
};

// Lengths are at least 1, so start < end holds for every event, and ends may pass midnight: a
// start of 1439 with 600 minutes ends at 2039. Changing the order or number of draws changes the
// days that follow from a seed.
Day GenerateDay(std::mt19937& random)
{
    std::uniform_int_distribution<int> countDist(2, 30);
    const int count = countDist(random);
    // Busy days pack their events into a short window, so that groups,
    // levels, cascades and fallbacks all occur.
    std::uniform_int_distribution<int> windowDist(60, 1440);
    const uint32_t window = static_cast<uint32_t>(windowDist(random));
    std::uniform_int_distribution<uint32_t> startDist(0, window - 1);
    std::uniform_int_distribution<int> shapeDist(0, 3);
    Day day;
    for (int i = 0; i < count; ++i) {
        const uint32_t start = startDist(random);
        uint32_t length = 0;
        switch (shapeDist(random)) {
        case 0: length = std::uniform_int_distribution<uint32_t>(1, 30)(random); break;
        case 1: length = std::uniform_int_distribution<uint32_t>(25, 90)(random); break;
        case 2: length = std::uniform_int_distribution<uint32_t>(60, 240)(random); break;
        default: length = std::uniform_int_distribution<uint32_t>(1, 600)(random); break;
        }
        day.intervals.push_back({start, start + length});
    }
    return day;
}

// Writes the day in the brace form of the interval lists, so that a failing day can be pasted into
// a test.
std::string Describe(const Day& day)
{
    std::ostringstream out;
    for (const auto& interval : day.intervals) {
        out << "{" << interval[0] << ", " << interval[1] << "}, ";
    }
    return out.str();
}

struct PropertyCase {
    const char* name;
    uint32_t UXwidth;
    uint32_t lengthPer30Min;
    uint32_t timeBias;
    int32_t rightMargin;
    // Defaults for the views that give only the first five fields. The initializers are
    // positional, so a new field belongs at the end.
    uint32_t divLevelTime = 45;
    uint32_t paraTime = 90;
    uint32_t overlapTime = 45;
    double overlapBias = 0.3;
};

class LayoutPropertyTest : public ::testing::TestWithParam<PropertyCase> {
protected:
    void SetUp() override { Settings() = LayoutSettings{}; }
    void TearDown() override { Settings() = LayoutSettings{}; }
};

TEST_P(LayoutPropertyTest, GeneratedDaysKeepTheLayoutInvariants)
{
    const PropertyCase& setup = GetParam();
    EngineHandle engine;
    ASSERT_TRUE(engine->setUXShape(1056, setup.UXwidth, setup.lengthPer30Min, setup.timeBias));
    ASSERT_TRUE(engine->setRightMargin(setup.rightMargin));
    ASSERT_TRUE(engine->setTimeAttribute(setup.divLevelTime, setup.paraTime, setup.overlapTime, setup.overlapBias));

    // DayView and WithMargin add up to the same seed, 20261226 + 438 + 45, and so lay out the same
    // days without and with a margin.
    std::mt19937 random(20261226u + setup.UXwidth + setup.divLevelTime);
    int failures = 0;
    // The loop ends after five days that break a geometric rule, which bounds the output.
    for (int round = 0; round < 3000 && failures < 5; ++round) {
        const Day day = GenerateDay(random);
        SCOPED_TRACE(Describe(day));

        // The public face gives one rectangle per event.
        const std::vector<CalendarCoordinate> result = engine->calculateCoordinates(day.intervals);
        ASSERT_EQ(result.size(), day.intervals.size());

        // The same day through the stages, to see the cascade relations.
        std::vector<std::unique_ptr<CalendarNode>> owned;
        std::vector<CalendarNode*> nodes;
        for (std::size_t i = 0; i < day.intervals.size(); ++i) {
            owned.push_back(std::make_unique<CalendarNode>(day.intervals[i][0], day.intervals[i][1],
                                                           static_cast<uint32_t>(i)));
            nodes.push_back(owned.back().get());
        }
        GroupList groups(nodes);
        groups.calculate();
        std::vector<CalendarGroup*> groupOf(nodes.size(), nullptr);
        // Each group is taken by reference because groupOf keeps its address; groupList must not
        // change size from here on.
        for (CalendarGroup& group : groups.groupList) {
            for (const auto& entry : group.calendarSet) {
                groupOf[entry.second->calendarId_] = &group;
            }
        }

        bool dayOk = true;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const CalendarNode& node = *nodes[i];
            // Ties the two runs together: the checks below mix the engine's rectangles with the
            // relations of these nodes.
            EXPECT_EQ(result[i], (CalendarCoordinate{node.x, node.y, node.width, node.length})) << "event " << i;
            const uint32_t top = MinuteUnits(day.intervals[i][0], setup.lengthPer30Min);
            EXPECT_EQ(result[i].y, top - MinuteUnits(setup.timeBias, setup.lengthPer30Min)) << "event " << i;
            // Start and end are converted separately and then subtracted. At 40 units per half
            // hour, 400 to 450 gives 600 - 533 = 67, while 50 minutes converted alone would give
            // 66.
            EXPECT_EQ(result[i].length, MinuteUnits(day.intervals[i][1], setup.lengthPer30Min) - top) << "event " << i;
            // Added in 64 bits, so that a huge x cannot wrap round and pass.
            if (static_cast<uint64_t>(result[i].x) + result[i].width > setup.UXwidth) {
                ADD_FAILURE() << "event " << i << " leaves the view: x " << result[i].x << " width " << result[i].width;
                dayOk = false;
            }
            if (node.upperRelation == RELATION_OVERLAP && node.upperLevelNode_ != nullptr &&
                result[i].x <= node.upperLevelNode_->x) {
                ADD_FAILURE() << "cascade " << i << " at x " << result[i].x << " is not right of its upper event "
                              << node.upperLevelNode_->calendarId_ << " at x " << node.upperLevelNode_->x;
                dayOk = false;
            }
            for (std::size_t j = i + 1; j < nodes.size(); ++j) {
                if (!nodes[i]->isOverlap(nodes[j])) {
                    continue;
                }
                // Two overlapping events must be in one group; the ancestor lookup below asks that
                // group, so a mismatch ends the test.
                ASSERT_EQ(groupOf[i], groupOf[j]);
                CalendarGroup& group = *groupOf[i];
                // Asked in both directions, since either event may be the one cascaded over.
                if (group.isOverlapAncestor(nodes[i], nodes[j]) || group.isOverlapAncestor(nodes[j], nodes[i])) {
                    continue;
                }
                const uint64_t leftI = result[i].x;
                const uint64_t rightI = leftI + result[i].width;
                const uint64_t leftJ = result[j].x;
                const uint64_t rightJ = leftJ + result[j].width;
                // Half-open ranges: [0, 109) and [109, 218) meet at 109 but share no pixel.
                if (leftI < rightJ && leftJ < rightI) {
                    ADD_FAILURE() << "events " << i << " [" << leftI << ", " << rightI << ") and " << j << " ["
                                  << leftJ << ", " << rightJ << ") run together and share pixels";
                    dayOk = false;
                }
            }
        }
        if (!dayOk) {
            ++failures;
        }
    }
}

// Most busy days are laid out by the column assignment itself; only the few
// groups it cannot fit into their columns fall back to side by side.
TEST(LayoutFallbackRateTest, FewDaysNeedTheSideBySideFallback)
{
    Settings() = LayoutSettings{};
    EngineHandle engine;
    ASSERT_TRUE(engine->setUXShape(1056, 438, 22, 0));
    ASSERT_TRUE(engine->setLogCallback(RecordingCallback, nullptr));
    std::mt19937 random(5u);
    const int days = 3000;
    int fallbacks = 0;
    for (int round = 0; round < days; ++round) {
        Day day = GenerateDay(random);
        // Generated days have at least 2 events, so this leaves 2 to 5; without the min, resize
        // would add empty intervals to shorter days.
        day.intervals.resize(std::min<std::size_t>(day.intervals.size(), 5));
        LoggedMessages().clear();
        ASSERT_EQ(engine->calculateCoordinates(day.intervals).size(), day.intervals.size());
        for (const LoggedMessage& message : LoggedMessages()) {
            // The match is on the wording of the engine's message, so the two have to change
            // together. The break counts a day once, however many of its messages match.
            if (message.text.find("laid out side by side") != std::string::npos) {
                ++fallbacks;
                break;
            }
        }
    }
    RecordProperty("fallbacks", fallbacks);
    // Fewer than 60 of the 3000 days, that is under 2 percent.
    EXPECT_LT(fallbacks, days / 50);
    Settings() = LayoutSettings{};
}

// Days of 1 to 60 events, and whole days of 200 events between 07:00 and
// 22:00, over several views: the column assignment places nearly every
// group itself, so a busy day keeps its cascades and shared widths like a
// quiet one. The rate of days that need the side-by-side layout is reported
// per size.
TEST(LayoutFallbackRateTest, BusyDaysRarelyNeedTheSideBySideLayout)
{
    struct View {
        const char* name;
        uint32_t UXwidth;
        uint32_t divLevelTime;
        uint32_t paraTime;
        uint32_t overlapTime;
        double overlapBias;
    };
    const View views[] = {{"DayView", 438, 45, 90, 45, 0.3},
                          {"ShortLevels", 438, 20, 30, 15, 0.25},
                          {"LongLevels", 700, 90, 120, 60, 0.6},
                          {"Wide", 960, 45, 90, 30, 0.5}};
    constexpr int kDaysPerView = 1500;
    constexpr int kWholeDaysPerView = 100;
    constexpr int kBuckets = 6;  // 1-10, 11-20, ... 51-60 events
    int days[kBuckets] = {};
    int needed[kBuckets] = {};
    int wholeDays = 0;
    int wholeNeeded = 0;
    Settings() = LayoutSettings{};
    EngineHandle engine;
    ASSERT_TRUE(engine->setLogCallback(RecordingCallback, nullptr));
    // Clears the log, lays out the day and searches what was logged. EXPECT is used because a
    // failing ASSERT returns without a value, which a lambda returning bool does not allow.
    auto neededSideBySide = [&](const Day& day) {
        LoggedMessages().clear();
        EXPECT_EQ(engine->calculateCoordinates(day.intervals).size(), day.intervals.size());
        return std::any_of(LoggedMessages().begin(), LoggedMessages().end(), [](const LoggedMessage& message) {
            return message.text.find("laid out side by side") != std::string::npos;
        });
    };
    for (const View& view : views) {
        ASSERT_TRUE(engine->setUXShape(1056, view.UXwidth, 22, 0));
        ASSERT_TRUE(engine->setTimeAttribute(view.divLevelTime, view.paraTime, view.overlapTime, view.overlapBias));
        std::mt19937 random(20261229u + view.UXwidth + view.divLevelTime);
        for (int round = 0; round < kDaysPerView; ++round) {
            const int count = std::uniform_int_distribution<int>(1, 60)(random);
            Day day = GenerateDay(random);
            // Days are stacked until there are enough events and then cut: for a count of 45, days
            // of 30 and 20 events give 50, of which the first 45 stay. Each adds at least 2
            // events, so the loop ends.
            while (static_cast<int>(day.intervals.size()) < count) {
                const Day more = GenerateDay(random);
                day.intervals.insert(day.intervals.end(), more.intervals.begin(), more.intervals.end());
            }
            day.intervals.resize(static_cast<std::size_t>(count));
            // 10 events give (10 - 1) / 10 = 0 and 11 give 1, so 60 falls in the last bucket, 5.
            const int bucket = (count - 1) / 10;
            ++days[bucket];
            needed[bucket] += neededSideBySide(day) ? 1 : 0;
        }
        std::uniform_int_distribution<uint32_t> start(420, 1320);
        std::uniform_int_distribution<uint32_t> length(15, 180);
        for (int round = 0; round < kWholeDaysPerView; ++round) {
            Day day;
            for (int i = 0; i < 200; ++i) {
                const uint32_t s = start(random);
                day.intervals.push_back({s, s + length(random)});
            }
            ++wholeDays;
            wholeNeeded += neededSideBySide(day) ? 1 : 0;
        }
    }
    int allDays = 0;
    int allNeeded = 0;
    for (int b = 0; b < kBuckets; ++b) {
        // The 6000 days of the four views put about 1000 in each bucket, so the divisor is not
        // zero.
        const double rate = 100.0 * needed[b] / days[b];
        std::printf("side-by-side layout on %d-%d events: %.2f%% of %d days\n", b * 10 + 1, b * 10 + 10, rate, days[b]);
        RecordProperty("sideBySidePercent" + std::to_string(b * 10 + 1) + "to" + std::to_string(b * 10 + 10),
                       std::to_string(rate));
        allDays += days[b];
        allNeeded += needed[b];
    }
    // Weighted by days, not the mean of the bucket rates.
    const double allRate = 100.0 * allNeeded / allDays;
    const double wholeRate = 100.0 * wholeNeeded / wholeDays;
    std::printf("side-by-side layout on 1-60 events: %.2f%%; on whole days of 200 events: %.2f%% of %d days\n",
                allRate, wholeRate, wholeDays);
    RecordProperty("sideBySidePercent1to60", std::to_string(allRate));
    RecordProperty("sideBySidePercentWhole200", std::to_string(wholeRate));
    // At most 29 of the 6000 days may need it, and at most 19 of the 400 whole days.
    EXPECT_LT(allRate, 0.5);
    EXPECT_LT(wholeRate, 5.0);
    Settings() = LayoutSettings{};
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Views, LayoutPropertyTest,
                         ::testing::Values(PropertyCase{"DayView", 438, 22, 0, 0},
                                           PropertyCase{"InitialSettings", 960, 40, 0, 0},
                                           PropertyCase{"WithMargin", 438, 22, 0, 6},
                                           // Short levels and a bias whose fourth cascade lands on a whole column.
                                           PropertyCase{"ShortLevels", 438, 22, 0, 0, 20, 30, 15, 0.25},
                                           PropertyCase{"LongLevels", 700, 30, 0, 0, 90, 120, 60, 0.6}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Lumera::Layout
