// The engine's public face: input refusal, the process-wide settings and
// their setters, the log callback, and whole days laid out end to end.
#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>

namespace Lumera::Layout {
namespace {

using Intervals = std::vector<std::vector<uint32_t>>;

class CalendarInterfaceTest : public LayoutTest {
protected:
    // The day view's shape: 438 units across, 22 per half hour from 00:00.
    void UseDayView() { ASSERT_TRUE(engine_->setUXShape(1056, 438, 22, 0)); }
    bool LaidOutSideBySide() const
    {
        for (const LoggedMessage& message : LoggedMessages()) {
            if (message.text.find("laid out side by side") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    EngineHandle engine_;
};

TEST_F(CalendarInterfaceTest, EmptyInputGivesEmptyResultAndLogsNothing)
{
    ASSERT_TRUE(engine_->setLogCallback(RecordingCallback, nullptr));
    EXPECT_TRUE(engine_->calculateCoordinates({}).empty());
    EXPECT_TRUE(LoggedMessages().empty());
}

TEST_F(CalendarInterfaceTest, OneBadIntervalRefusesTheWholeDay)
{
    ASSERT_TRUE(engine_->setLogCallback(RecordingCallback, nullptr));
    const Intervals bad[] = {{{600, 660}, {600, 600}}, {{600}}, {{540, 600}, {600, 660, 700}}, {{700, 600}}, {{}}};
    for (const Intervals& day : bad) {
        LoggedMessages().clear();
        EXPECT_TRUE(engine_->calculateCoordinates(day).empty());
        EXPECT_TRUE(WasLogged(LOG_ERROR, "the input parameters are error when calculating coordinates, return NULL."));
    }
    // The object stays usable after a refusal.
    EXPECT_EQ(engine_->calculateCoordinates({{600, 660}}).size(), 1u);
}

TEST_F(CalendarInterfaceTest, ResultFollowsTheInputOrderWhateverTheGrouping)
{
    UseDayView();
    const Intervals day{{200, 260}, {0, 30}, {220, 240}, {10, 20}, {600, 660}};
    const std::vector<CalendarCoordinate> result = engine_->calculateCoordinates(day);
    ASSERT_EQ(result.size(), day.size());
    for (std::size_t i = 0; i < day.size(); ++i) {
        EXPECT_EQ(result[i].y, MinuteUnits(day[i][0], 22)) << i;
        EXPECT_EQ(result[i].length, MinuteUnits(day[i][1], 22) - MinuteUnits(day[i][0], 22)) << i;
    }
    // [200, 260] and [220, 240] share one group of two columns; [600, 660]
    // is alone and takes the whole width.
    EXPECT_EQ(result[0], (CalendarCoordinate{0, 4400 / 30, 219, 44}));
    EXPECT_EQ(result[2].x, 219u);
    EXPECT_EQ(result[4], (CalendarCoordinate{0, 440, 438, 44}));
}

TEST_F(CalendarInterfaceTest, SettersCheckTheirInput)
{
    ASSERT_TRUE(engine_->setLogCallback(RecordingCallback, nullptr));
    const LayoutSettings& settings = Settings();

    EXPECT_TRUE(engine_->setUXShape(1056, 438, 22, 1439));
    EXPECT_TRUE(WasLogged(LOG_DEBUG, "setting UXshape succeeds."));
    EXPECT_TRUE(WasLogged(LOG_DEBUG, "[UXlenghth:1056, UXwidth:438, lengthPer30Min:22, TIME_BIAS:1439]"));
    EXPECT_DOUBLE_EQ(settings.lengthPerMinute, 22 / 30.0);
    EXPECT_FALSE(engine_->setUXShape(1200, 960, 40, 1440));
    EXPECT_TRUE(WasLogged(LOG_ERROR, "the input parameters are error when setting UXshape."));
    EXPECT_FALSE(engine_->setUXShape(0, 960, 40, 0));
    EXPECT_FALSE(engine_->setUXShape(1200, 0, 40, 0));
    EXPECT_FALSE(engine_->setUXShape(1200, 960, 0, 0));
    EXPECT_EQ(settings.UXlength, 1056u);
    EXPECT_EQ(settings.UXwidth, 438u);
    EXPECT_EQ(settings.lengthPer30Min, 22u);
    EXPECT_EQ(settings.TIME_BIAS, 1439u);

    EXPECT_TRUE(engine_->setTimeAttribute(45, 90, 45, 0.0));
    EXPECT_TRUE(engine_->setTimeAttribute(30, 60, 20, 0.9999));
    EXPECT_TRUE(WasLogged(LOG_DEBUG, "setting TimeAttribute succeeds."));
    EXPECT_TRUE(WasLogged(LOG_DEBUG, "[divLevelTime:30, paraTime:60, overlapTime:20, overlapBias:0.9999]"));
    EXPECT_FALSE(engine_->setTimeAttribute(45, 90, 45, 1.0));
    EXPECT_FALSE(engine_->setTimeAttribute(45, 90, 45, -0.1));
    EXPECT_FALSE(engine_->setTimeAttribute(0, 90, 45, 0.3));
    EXPECT_FALSE(engine_->setTimeAttribute(45, 0, 45, 0.3));
    EXPECT_FALSE(engine_->setTimeAttribute(45, 90, 0, 0.3));
    EXPECT_TRUE(WasLogged(LOG_ERROR, "the input parameters are error when setting TimeAttribute."));
    EXPECT_EQ(settings.divLevelTime, 30u);
    EXPECT_EQ(settings.paraTime, 60u);
    EXPECT_EQ(settings.overlapTime, 20u);
    EXPECT_DOUBLE_EQ(settings.overlapBias, 0.9999);

    EXPECT_TRUE(engine_->setRightMargin(0));
    EXPECT_TRUE(WasLogged(LOG_DEBUG, "setting RightMargin succeeds."));
    EXPECT_TRUE(WasLogged(LOG_DEBUG, "[rightMargin:0]"));
    EXPECT_TRUE(engine_->setRightMargin(4));
    EXPECT_FALSE(engine_->setRightMargin(-1));
    EXPECT_TRUE(WasLogged(LOG_ERROR, "the input parameters are error when setting rightMargin."));
    EXPECT_EQ(settings.rightMargin, 4);
}

TEST_F(CalendarInterfaceTest, SettingsAreSharedByEveryObject)
{
    EngineHandle earlier;
    ASSERT_TRUE(engine_->setUXShape(1056, 438, 22, 0));
    EngineHandle later;
    const Intervals day{{540, 600}, {570, 630}};
    const std::vector<CalendarCoordinate> expected{{0, 396, 219, 44}, {219, 418, 219, 44}};
    EXPECT_EQ(earlier->calculateCoordinates(day), expected);
    EXPECT_EQ(later->calculateCoordinates(day), expected);
    // A calculation leaves the object idle and ready for the next one.
    EXPECT_EQ(engine_->calculateCoordinates(day), expected);
    EXPECT_EQ(engine_->calculateCoordinates(day), expected);
}

TEST_F(CalendarInterfaceTest, LogCallbackKeepsItsTagAndRefusesNull)
{
    EXPECT_FALSE(engine_->setLogCallback(nullptr, "[Other]"));
    engine_->setRightMargin(-1);  // nothing to log to yet
    EXPECT_TRUE(LoggedMessages().empty());

    ASSERT_TRUE(engine_->setLogCallback(RecordingCallback, nullptr));
    EXPECT_FALSE(engine_->setLogCallback(nullptr, "[Other]"));
    engine_->setRightMargin(-1);
    ASSERT_EQ(LoggedMessages().size(), 1u);
    EXPECT_EQ(LoggedMessages()[0].tag, "[CalendarLayout]");

    ASSERT_TRUE(engine_->setLogCallback(RecordingCallback, "[Day]"));
    engine_->setRightMargin(-1);
    EXPECT_EQ(LoggedMessages().back().tag, "[Day]");

    // A long tag is kept to its first 49 characters.
    const std::string longTag(80, 'T');
    ASSERT_TRUE(engine_->setLogCallback(RecordingCallback, longTag.c_str()));
    engine_->setRightMargin(-1);
    EXPECT_EQ(LoggedMessages().back().tag, std::string(49, 'T'));
}

TEST_F(CalendarInterfaceTest, CalculationLogsSettingsAndOneLinePerEvent)
{
    ASSERT_TRUE(engine_->setLogCallback(RecordingCallback, nullptr));
    const std::vector<CalendarCoordinate> logged = engine_->calculateCoordinates({{480, 540}, {500, 560}, {900, 960}});
    std::vector<LoggedMessage> info;
    for (const LoggedMessage& message : LoggedMessages()) {
        if (message.level == LOG_INFO) {
            info.push_back(message);
        }
    }
    ASSERT_EQ(info.size(), 5u);
    EXPECT_EQ(info[0].text, "[UXlength:1200,  UXwidth:960,  lengthPer30Min:40,  rigthMargin:0");
    EXPECT_EQ(info[1].text, "[levelDivTime:45, overlapTime:45,  paraTime:90,overlapBias:0.3");
    EXPECT_EQ(info[2].text,
              "[id:0,  startTime:480,  endTime:540,  GroupId:1,  LevelId:0,  upperRelation:0,  x:0,  y:80,  "
              "width:480,  length:80");
    EXPECT_EQ(info[4].text,
              "[id:2,  startTime:900,  endTime:960,  GroupId:2,  LevelId:0,  upperRelation:0,  x:0,  y:640,  "
              "width:960,  length:80");
    // Composed texts reach the callback as data, never as a format.
    for (const LoggedMessage& message : info) {
        EXPECT_EQ(message.format, "%s");
    }
    EXPECT_EQ(LoggedMessages().back().level, LOG_DEBUG);
    EXPECT_EQ(LoggedMessages().back().text, "The Calendar layout calculation succeeds, returns coordinates vector.");

    // A percent sign in a composed text stays a percent sign.
    ASSERT_TRUE(engine_->setLogCallback(RecordingCallback, "%s%n"));
    LoggedMessages().clear();
    EXPECT_EQ(engine_->calculateCoordinates({{480, 540}, {500, 560}, {900, 960}}), logged);
    EXPECT_EQ(LoggedMessages().front().tag, "%s%n");
}

TEST_F(CalendarInterfaceTest, WithoutCallbackTheResultIsTheSame)
{
    const Intervals day{{0, 100}, {50, 130}, {110, 140}, {400, 500}};
    const std::vector<CalendarCoordinate> silent = engine_->calculateCoordinates(day);
    ASSERT_TRUE(engine_->setLogCallback(RecordingCallback, nullptr));
    EXPECT_EQ(engine_->calculateCoordinates(day), silent);
}

// Level 0 holds [50, 130] (lifted) beside [0, 100]; [110, 140] starts 60
// minutes after [50, 130] and is cascaded over it.
TEST_F(CalendarInterfaceTest, WholeGroupWithLiftedAndCascadedEvents)
{
    UseDayView();
    ASSERT_TRUE(engine_->setLogCallback(RecordingCallback, nullptr));
    const std::vector<CalendarCoordinate> result = engine_->calculateCoordinates({{0, 100}, {50, 130}, {110, 140}});
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0].x, 219u);
    EXPECT_EQ(result[0].width, 219u);
    EXPECT_EQ(result[1].x, 0u);
    EXPECT_EQ(result[1].width, 219u);
    EXPECT_EQ(result[2].x, 66u);
    EXPECT_EQ(result[2].width, 372u);
    EXPECT_FALSE(LaidOutSideBySide());
}

// An event of a later level that starts within overlapTime of the event it
// overlaps goes beside it; one that starts later is cascaded over it.
TEST_F(CalendarInterfaceTest, SideBySideUpToOverlapTimeCascadedBeyond)
{
    UseDayView();
    ASSERT_TRUE(engine_->setTimeAttribute(20, 90, 45, 0.3));
    ASSERT_TRUE(engine_->setLogCallback(RecordingCallback, nullptr));
    struct Case {
        uint32_t laterStart;
        CalendarCoordinate first;
        CalendarCoordinate later;
    };
    const Case cases[] = {
        // Beside: the long event keeps its column, the later one takes the next.
        {30, {0, 0, 219, 220}, {219, 22, 219, 124}},
        {45, {0, 0, 219, 220}, {219, 33, 219, 113}},
        // Cascaded: shifted by 0.3 of a column, drawn over the long event,
        // which is widened under its own cascade.
        {46, {0, 0, 438, 220}, {66, 33, 372, 113}},
        {60, {0, 0, 438, 220}, {66, 44, 372, 102}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.laterStart);
        LoggedMessages().clear();
        const std::vector<CalendarCoordinate> result = engine_->calculateCoordinates({{0, 300}, {c.laterStart, 200}});
        ASSERT_EQ(result.size(), 2u);
        EXPECT_EQ(result[0], c.first);
        EXPECT_EQ(result[1], c.later);
        EXPECT_FALSE(LaidOutSideBySide());
    }
}

// A cascade whose left part blocks a later event is turned back into an
// event of its own column, and the later event is placed again.
TEST_F(CalendarInterfaceTest, BlockingCascadeFallsBackToItsColumn)
{
    UseDayView();
    ASSERT_TRUE(engine_->setLogCallback(RecordingCallback, nullptr));
    // [100, 180] in its own level, and in the level of [60, 200].
    for (uint32_t divLevelTime : {20u, 45u}) {
        SCOPED_TRACE(divLevelTime);
        ASSERT_TRUE(engine_->setTimeAttribute(divLevelTime, 30, 45, 0.3));
        LoggedMessages().clear();
        const std::vector<CalendarCoordinate> result =
            engine_->calculateCoordinates({{0, 100}, {60, 200}, {100, 180}});
        ASSERT_EQ(result.size(), 3u);
        EXPECT_EQ(result[0].x, 0u);
        EXPECT_EQ(result[0].width, 219u);
        EXPECT_EQ(result[1].x, 219u);
        EXPECT_EQ(result[1].width, 219u);
        EXPECT_EQ(result[2].x, 0u);
        EXPECT_EQ(result[2].width, 219u);
        EXPECT_FALSE(LaidOutSideBySide());
    }
}

// [647, 886] is cascaded over [540, 660] and [585, 776] over it; a later
// event needs the first one's left part, and it keeps its cascade with the
// left edge on its column's start. The cascade over it moves along instead of
// covering it from the left.
TEST_F(CalendarInterfaceTest, CascadesOverAMovedCascadeMoveAlong)
{
    UseDayView();
    ASSERT_TRUE(engine_->setLogCallback(RecordingCallback, nullptr));
    const std::vector<CalendarCoordinate> result = engine_->calculateCoordinates(
        {{585, 776}, {150, 671}, {540, 660}, {825, 840}, {580, 784}, {555, 692}, {647, 886}, {475, 565}, {465, 585},
         {780, 1351}, {480, 570}, {825, 855}});
    ASSERT_EQ(result.size(), 12u);
    EXPECT_FALSE(LaidOutSideBySide());
    EXPECT_EQ(result[6].x, 73u);
    EXPECT_GT(result[0].x, result[6].x);
    EXPECT_GT(result[6].x, result[2].x);
}

// Days on which an event once found no free column, so that the group was
// laid out side by side without cascades: each is now placed by the column
// assignment itself.
TEST_F(CalendarInterfaceTest, EventsThatFoundNoFreeColumnArePlaced)
{
    UseDayView();
    ASSERT_TRUE(engine_->setLogCallback(RecordingCallback, nullptr));
    struct Case {
        const char* why;
        Intervals day;
        uint32_t divLevelTime = 45;
        uint32_t paraTime = 90;
        uint32_t overlapTime = 45;
        double overlapBias = 0.3;
    };
    const Case cases[] = {
        {"a crossing event of level 1 took the column of an inner one that starts before it",
         {{635, 725}, {652, 686}, {600, 690}, {600, 645}, {490, 613}}},
        {"a lifted event took column 0 before an event that starts before it",
         {{836, 960}, {1037, 1176}, {1165, 1230}, {943, 1037}, {986, 1095}}},
        {"a cascade found no room beside the events of level 0",
         {{571, 644}, {520, 581}, {582, 747}, {689, 767}, {543, 648}}},
        {"an event went under the left part of a lifted cascade",
         {{531, 617}, {693, 705}, {611, 682}, {489, 676}, {681, 807}, {675, 862}}},
        {"level 0 shared a width that was not free among more events than columns",
         {{688, 780}, {496, 537}, {607, 786}, {563, 580}, {507, 640}},
         90, 120, 60, 0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(engine_->setTimeAttribute(c.divLevelTime, c.paraTime, c.overlapTime, c.overlapBias));
        LoggedMessages().clear();
        EXPECT_EQ(engine_->calculateCoordinates(c.day).size(), c.day.size());
        EXPECT_FALSE(LaidOutSideBySide());
    }
}

TEST_F(CalendarInterfaceTest, RightMarginNeverWrapsAWidth)
{
    UseDayView();
    ASSERT_TRUE(engine_->setRightMargin(10));
    std::vector<CalendarCoordinate> result = engine_->calculateCoordinates({{540, 600}, {570, 630}, {700, 760}});
    EXPECT_EQ(result[0].width, 209u);
    EXPECT_EQ(result[1].width, 209u);
    EXPECT_EQ(result[2].width, 438u);  // the full width keeps its units
    ASSERT_TRUE(engine_->setRightMargin(500));
    result = engine_->calculateCoordinates({{540, 600}, {570, 630}});
    EXPECT_EQ(result[0].width, 0u);
    EXPECT_EQ(result[1].width, 0u);
}

// Slices and level ranges stop at the largest minute instead of wrapping.
TEST_F(CalendarInterfaceTest, MinutesAtTheEndOfTheRange)
{
    const Intervals day{{4294967200u, 4294967295u}, {4294967250u, 4294967290u}, {4294967000u, 4294967294u}};
    const std::vector<CalendarCoordinate> result = engine_->calculateCoordinates(day);
    ASSERT_EQ(result.size(), 3u);
    for (const CalendarCoordinate& c : result) {
        EXPECT_LE(c.x + c.width, 960u);
        EXPECT_GT(c.width, 0u);
    }
}

TEST_F(CalendarInterfaceTest, ReleaseIgnoresNull)
{
    CalendarInterface::releaseInterface(nullptr);
}

// Days of up to 80 events packed into a few hours, different each round.
std::vector<Intervals> BusyDays(uint32_t seed, int count)
{
    std::mt19937 random(seed);
    std::vector<Intervals> days;
    for (int d = 0; d < count; ++d) {
        Intervals day;
        const uint32_t events = 1 + static_cast<uint32_t>(random() % 80);
        const uint32_t window = 60 + static_cast<uint32_t>(random() % 600);
        for (uint32_t i = 0; i < events; ++i) {
            const uint32_t start = 420 + static_cast<uint32_t>(random() % window);
            day.push_back({start, start + 1 + static_cast<uint32_t>(random() % 240)});
        }
        days.push_back(day);
    }
    return days;
}

// A log callback that lays out another day with another engine.
struct NestingState {
    CalendarInterface* engine = nullptr;
    const Intervals* day = nullptr;
    std::vector<CalendarCoordinate> result;
    int runs = 0;
    bool inside = false;
};

NestingState& Nesting()
{
    static NestingState state;
    return state;
}

void NestingCallback(LogLevel, const char*, const char*, ...)
{
    NestingState& state = Nesting();
    if (!state.inside) {
        state.inside = true;
        state.result = state.engine->calculateCoordinates(*state.day);
        ++state.runs;
        state.inside = false;
    }
}

// The working area a calculation reuses belongs to its thread: engines
// calculating on two threads at once, and a calculation started from the
// log callback of another one, lay out exactly as one engine alone.
TEST_F(CalendarInterfaceTest, CalculationsOnTwoThreadsAndNestedOnesKeepTheirOwnWorkingArea)
{
    UseDayView();
    const std::vector<Intervals> days = BusyDays(4242u, 300);
    std::vector<std::vector<CalendarCoordinate>> alone;
    for (const Intervals& day : days) {
        alone.push_back(engine_->calculateCoordinates(day));
        ASSERT_EQ(alone.back().size(), day.size());
    }

    std::vector<std::vector<CalendarCoordinate>> first(days.size());
    std::vector<std::vector<CalendarCoordinate>> second(days.size());
    auto layOut = [&](std::vector<std::vector<CalendarCoordinate>>& into, bool reversed) {
        EngineHandle own;
        for (std::size_t k = 0; k < days.size(); ++k) {
            const std::size_t i = reversed ? days.size() - 1 - k : k;
            into[i] = own->calculateCoordinates(days[i]);
        }
    };
    std::thread one(layOut, std::ref(first), false);
    std::thread two(layOut, std::ref(second), true);
    one.join();
    two.join();
    EXPECT_EQ(first, alone);
    EXPECT_EQ(second, alone);

    // Every message of an outer calculation starts a nested one on the
    // same thread.
    EngineHandle nested;
    Nesting() = NestingState{nested.get(), &days[1], {}, 0, false};
    ASSERT_TRUE(engine_->setLogCallback(NestingCallback, nullptr));
    const std::vector<CalendarCoordinate> outer = engine_->calculateCoordinates(days[0]);
    Settings().logCallback = nullptr;
    EXPECT_GT(Nesting().runs, 0);
    EXPECT_EQ(outer, alone[0]);
    EXPECT_EQ(Nesting().result, alone[1]);
}

}  // namespace
}  // namespace Lumera::Layout
