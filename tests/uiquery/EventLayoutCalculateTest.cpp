// The day layout adapter: all-day split, clipping to the day, the minute
// pairs handed to the engine, the layout written back, and a list left
// exactly as given whenever the calculation fails.
#include "uiquery/EventLayoutCalculate.h"

#include "logging/CapturingAppender.h"
#include "testsupport/LocalTime.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Lumera {
namespace {

constexpr __int64 kMinute = 60000;
constexpr __int64 kDay = 86400000;

// Gives the tests one day, 10 March 2030, and the means to place records relative to its start.
// Members are built in declaration order, so the environment is in place before the log appender
// is installed and before the day start is worked out in local time.
class EventLayoutCalculateTest : public ::testing::Test {
protected:
    // Offsets are milliseconds from the day start and may be negative or beyond kDay, which places
    // a record partly or wholly outside the day.
    EventInstance Timed(__int64 id, __int64 beginOffset, __int64 endOffset) const
    {
        return EventInstance(day_ + beginOffset, day_ + endOffset, id, L"event");
    }
    // The list is both input and output: on success its records are reordered and carry the
    // layout, on failure they stay as they were.
    bool Calculate(std::vector<EventInstance>& instances) { return layout_.PerformCalculate(instances, day_); }

    Lumera::Test::TestEnvironment env_;
    log4cplus::helpers::SharedObjectPtr<Logging::CapturingAppender> log_ = Logging::CapturingAppender::Install();
    // A reference to the one shared instance, so the same calculator serves all the tests in this
    // fixture.
    EventLayoutCalculate& layout_ = EventLayoutCalculate::GetInstance();
    const __int64 day_ = Lumera::Test::LocalMillis(2030, 3, 10);
};

TEST_F(EventLayoutCalculateTest, TimedRecordsBecomeClippedMinutePairsOfAtLeast25Minutes)
{
    struct Case {
        const char* name;
        __int64 begin, end;  // ms from the day start
        __int64 displayBegin, displayEnd;
        const char* pair;
    };
    // The display times are clipped to the day, but the 25-minute minimum applies only to the
    // minute pair. An event from 1420 to 1430 keeps its display end at 1430, while the engine gets
    // 1420 + 25 = 1445, which may pass 1440. Minutes are cut, not rounded: 540 minutes and 59
    // seconds gives 540, and a millisecond short of the day gives 1439.
    const Case cases[] = {
        {"from the evening before", -2 * 60 * kMinute, 9 * 60 * kMinute, 0, 9 * 60 * kMinute, "{0,540}"},
        {"into the next morning", 23 * 60 * kMinute, 31 * 60 * kMinute, 23 * 60 * kMinute, kDay, "{1380,1440}"},
        {"short late event past midnight", 1420 * kMinute, 1430 * kMinute, 1420 * kMinute, 1430 * kMinute,
         "{1420,1445}"},
        {"seconds dropped", 540 * kMinute + 59000, 570 * kMinute, 540 * kMinute + 59000, 570 * kMinute,
         "{540,570}"},
        {"zero length", 600 * kMinute, 600 * kMinute, 600 * kMinute, 600 * kMinute, "{600,625}"},
        {"24 minutes", 600 * kMinute, 624 * kMinute, 600 * kMinute, 624 * kMinute, "{600,625}"},
        {"25 minutes", 600 * kMinute, 625 * kMinute, 600 * kMinute, 625 * kMinute, "{600,625}"},
        {"one millisecond short of the day", 0, kDay - 1, 0, kDay - 1, "{0,1439}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a pair logged by an earlier case, such as {600,625}, would satisfy a later
        // one.
        log_->Clear();
        std::vector<EventInstance> instances{Timed(1, c.begin, c.end)};
        ASSERT_TRUE(Calculate(instances));
        ASSERT_EQ(instances.size(), 1u);
        EXPECT_EQ(instances[0].displayBeginTime, day_ + c.displayBegin);
        EXPECT_EQ(instances[0].displayEndTime, day_ + c.displayEnd);
        EXPECT_TRUE(log_->Contains(std::string("[CalendarService] input para:") + c.pair));
        // A lone event gets the full width of 438 from the left edge.
        EXPECT_EQ(instances[0].leftOffset, 0);
        EXPECT_EQ(instances[0].width, 438);
    }
}

TEST_F(EventLayoutCalculateTest, AllDayRecordsComeFirstUntouchedAndTimedOnesAreLaidOut)
{
    // The flag alone makes the record all-day for the calculation. It stands second in the input
    // so that its move to the front can be seen.
    EventInstance allDay = Timed(2, 0, kDay);
    allDay.allDay = 1;
    // Two overlapping timed events share the width side by side.
    std::vector<EventInstance> instances{Timed(1, 540 * kMinute, 600 * kMinute), allDay,
                                         Timed(3, 545 * kMinute, 600 * kMinute)};
    ASSERT_TRUE(Calculate(instances));
    ASSERT_EQ(instances.size(), 3u);
    // Compares the whole record, so display times, offset and width must still hold what they had
    // before the call.
    EXPECT_EQ(instances[0], allDay);
    EXPECT_EQ(instances[1].instanceId, 1);
    EXPECT_EQ(instances[2].instanceId, 3);
    EXPECT_EQ(instances[1].leftOffset, 0);
    // Two columns halve the width: 438 / 2 = 219, and the second column starts where the first
    // ends.
    EXPECT_EQ(instances[1].width, 219);
    EXPECT_EQ(instances[2].leftOffset, 219);
    EXPECT_EQ(instances[2].width, 219);
}

TEST_F(EventLayoutCalculateTest, AllDayMeansFlagOneOrCoveringTheWholeDay)
{
    struct Case {
        const char* name;
        __int64 allDay, begin, end;
        bool expected;
    };
    // A flag of 1 decides by itself. With another value the record must begin at or before the day
    // start and end at or after the day end, so one millisecond missing on either side makes it a
    // timed event. A flag of 2 has no meaning of its own: it counts as all-day only when the times
    // cover the day.
    const Case cases[] = {
        {"flag 1, short", 1, 600 * kMinute, 660 * kMinute, true},
        {"flag 0, exactly the day", 0, 0, kDay, true},
        {"flag 0, from the day before to the day after", 0, -kMinute, kDay + kMinute, true},
        {"flag 0, a millisecond short", 0, 0, kDay - 1, false},
        {"flag 0, begins a millisecond late", 0, 1, kDay, false},
        {"flag 2, covering", 2, 0, kDay, true},
        {"flag 2, short", 2, 600 * kMinute, 660 * kMinute, false},
    };
    for (const Case& c : cases) {
        EventInstance instance = Timed(1, c.begin, c.end);
        instance.allDay = c.allDay;
        EXPECT_EQ(layout_.IsAllDayInstance(instance, day_), c.expected) << c.name;
    }
}

TEST_F(EventLayoutCalculateTest, FailuresLeaveTheListExactlyAsGiven)
{
    // The flag stays 0 here; the record is all-day because it runs from the day before to the end
    // of the day after.
    EventInstance allDay = Timed(9, -kDay, 2 * kDay);
    struct Case {
        const char* name;
        std::vector<EventInstance> instances;
        __int64 dayStart;
        const char* logged;
    };
    // The list can be empty, hold nothing but all-day records, or hold no timed record that can be
    // placed. In the last case the day starts at 0, in 1970, so a record from 2030 lies far after
    // it.
    const Case cases[] = {
        {"empty", {}, day_, "[CalendarService] empty input, no need to calculate"},
        {"only all-day records", {allDay, allDay}, day_,
         "[CalendarService] no normal event instance, no need to calculate"},
        {"only an end before its start", {Timed(2, 700 * kMinute, 650 * kMinute)}, day_,
         "[CalendarService] this event ends before it begins in the day, instance id:2"},
        {"a record wholly after the day", {Timed(1, kDay + 60 * kMinute, kDay + 120 * kMinute)}, day_,
         "[CalendarService] error when calculate layout"},
        {"a record wholly before the day", {Timed(1, -120 * kMinute, -60 * kMinute)}, day_,
         "[CalendarService] error when calculate layout"},
        {"day start 0 with present-day records", {Timed(1, 600 * kMinute, 660 * kMinute)}, 0,
         "[CalendarService] error when calculate layout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_->Clear();
        // The call gets a copy, so the untouched original is there to compare with.
        std::vector<EventInstance> instances = c.instances;
        EXPECT_FALSE(layout_.PerformCalculate(instances, c.dayStart));
        EXPECT_EQ(instances, c.instances);
        EXPECT_TRUE(log_->Contains(c.logged));
    }
}

TEST_F(EventLayoutCalculateTest, RecordThatCannotBePlacedIsLeftOutAndTheOthersKeepTheirColumns)
{
    // Two overlapping events share the width; a third ends before it
    // begins, or before the day.
    for (const EventInstance& bad : {Timed(3, 700 * kMinute, 650 * kMinute), Timed(3, -kDay, -kDay + kMinute)}) {
        log_->Clear();
        // The bad record sits between the good ones, so a layout written back by position without
        // allowing for the gap would land on the wrong record.
        std::vector<EventInstance> instances{Timed(1, 540 * kMinute, 600 * kMinute), bad,
                                             Timed(2, 545 * kMinute, 600 * kMinute)};
        ASSERT_TRUE(Calculate(instances));
        ASSERT_EQ(instances.size(), 3u);
        EXPECT_EQ(instances[0].leftOffset, 0);
        EXPECT_EQ(instances[0].width, 219);
        EXPECT_EQ(instances[1].instanceId, 3);
        EXPECT_EQ(instances[1].leftOffset, 0);
        // The record without a column is still shown, over the full 438, and doesn't narrow the
        // other two, which share the width as if it were absent.
        EXPECT_EQ(instances[1].width, 438);
        // A reversed record must not leave with a reversed display range.
        EXPECT_GE(instances[1].displayEndTime, instances[1].displayBeginTime);
        EXPECT_EQ(instances[2].leftOffset, 219);
        EXPECT_EQ(instances[2].width, 219);
        EXPECT_TRUE(log_->Contains("[CalendarService] left out of the layout, shown at full width at its start, "
                                   "instance id:3"));
    }
}

TEST_F(EventLayoutCalculateTest, DayOfAClockChangeEndsAtTheNextMidnight)
{
    // The zone changes after the fixture worked out day_, so this test computes its own day start
    // and passes it directly.
    env_.SetTimeZone("America/New_York");
    // 1 November 2020 has 25 hours: 23:15 to 23:45 is inside it, and an
    // event to the next midnight covers the whole day.
    const __int64 day = Lumera::Test::LocalMillis(2020, 11, 1);
    const __int64 next = Lumera::Test::LocalMillis(2020, 11, 2);
    ASSERT_EQ(next - day, 25 * 60 * kMinute);
    // These times are minutes 1455 to 1485 of the day. A day taken as 24 hours would end at minute
    // 1440 and leave the event outside.
    std::vector<EventInstance> instances{EventInstance(next - 45 * kMinute, next - 15 * kMinute, 1, L"late")};
    ASSERT_TRUE(layout_.PerformCalculate(instances, day));
    EXPECT_EQ(instances[0].displayBeginTime, next - 45 * kMinute);
    EXPECT_EQ(instances[0].displayEndTime, next - 15 * kMinute);
    EXPECT_TRUE(layout_.IsAllDayInstance(EventInstance(day, next, 2, L"whole"), day));
    // Twenty-four hours are not enough on this day: the event ends one hour before midnight.
    EXPECT_FALSE(layout_.IsAllDayInstance(EventInstance(day, next - 60 * kMinute, 3, L"24 hours"), day));
}

TEST_F(EventLayoutCalculateTest, EngineMessagesReachTheLogAtTheirLevel)
{
    const auto logged = [&](const std::string& text) { return log_->Contains(text); };
    // The message is a printf-style format with its arguments, joined directly after the tag with
    // no space between.
    LogCallBack(LOG_WARN, "[CalendarLayout]", "group %dst laid out", 3);
    EXPECT_TRUE(logged("[CalendarService] [CalendarLayout]group 3st laid out"));
    log_->Clear();
    // The value 7 is cast in from outside the named levels. The message is replaced by a notice,
    // so its own text must not appear.
    LogCallBack(static_cast<LogLevel>(7), "[CalendarLayout]", "hidden");
    EXPECT_TRUE(logged("[CalendarService] invalid log type from calculator."));
    EXPECT_FALSE(logged("hidden"));
    LogCallBack(LOG_INFO, nullptr, "x");
    LogCallBack(LOG_INFO, "tag", nullptr);
    // A null tag and a null message are both caught before formatting, with one notice for each
    // call.
    EXPECT_EQ(log_->Count("[CalendarService] Invalid log from calculator."), 2);

    // A tag that is too long and an empty tag end in the same notice, hence the count of 2.
    LogCallBack(LOG_INFO, std::string(600, 't').c_str(), "x");
    LogCallBack(LOG_INFO, "", "x");
    EXPECT_EQ(log_->Count("Calculator log tag info too much"), 2);
    // A message that does not fit is cut short and still logged.
    log_->Clear();
    LogCallBack(LOG_ERROR, "[T]", "%s", std::string(600, 'm').c_str());
    EXPECT_TRUE(logged("Calculator log info too much"));
    // The tag takes 3 characters and 508 letters follow, 511 in all; the next check shows that the
    // cut falls exactly there.
    EXPECT_TRUE(logged("[CalendarService] [T]" + std::string(508, 'm')));
    EXPECT_FALSE(logged(std::string(509, 'm')));
}

TEST_F(EventLayoutCalculateTest, CalculationMessagesOfTheEngineArriveTagged)
{
    // One valid event is enough to make the engine log during a real calculation, which shows that
    // its messages reach the callback without a direct call.
    std::vector<EventInstance> instances{Timed(1, 540 * kMinute, 600 * kMinute)};
    ASSERT_TRUE(Calculate(instances));
    EXPECT_TRUE(log_->Contains("[CalendarService] [CalendarLayout]"));
}

}  // namespace
}  // namespace Lumera
