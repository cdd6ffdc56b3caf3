// The expansion's window, COUNT, EXDATE, durations, daylight saving, lunar
// rules and its bounds. The window is process-wide and only grows, so each
// test sets it once (every test runs in its own process).
#include "InstancesTestSupport.h"

#include "logging/CapturingAppender.h"
#include "logging/Logging.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

namespace Lumera {
namespace {

using Lumera::Test::EventShape;
using Lumera::Test::Expand;
using Lumera::Test::LocalMillis;
using Lumera::Test::Starts;
using Strings = std::vector<std::string>;

// Daily texts at the given time from first for n days.
Strings Days(const std::string& first, int n, const std::string& time = "090000")
{
    Strings out;
    // The walk starts at noon whatever time first carries. Steps of 86400000 ms can drift by an
    // hour when the clocks change, and from noon that gives 11:00 or 13:00 on the right date,
    // while from midnight it could skip or repeat a day.
    __int64 day = LocalMillis(first.substr(0, 8) + "T120000");
    for (int i = 0; i < n; ++i, day += 86400000) {
        // The first 9 characters are the date and the T; the wanted time replaces the noon of the
        // walk.
        out.push_back(Lumera::Test::LocalText(day).substr(0, 9) + time);
    }
    return out;
}

Strings Concat(Strings a, const Strings& b)
{
    // a is the function's own copy, so callers can pass a braced list or a named one that they use
    // again later.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class InstancesHelperTest : public ::testing::Test {
protected:
    // A reference to the one shared helper: its window and today's time outlive the fixture, and
    // nothing here puts them back. Within a test they carry over from case to case.
    InstancesHelper& helper_ = InstancesHelper::GetInstance();
    Lumera::Test::TestEnvironment env_{"Asia/Shanghai"};
    log4cplus::helpers::SharedObjectPtr<Logging::CapturingAppender> log_ = Logging::CapturingAppender::Install();
};

TEST_F(InstancesHelperTest, WindowSettersGrowTheWindow)
{
    EXPECT_TRUE(helper_.SetMaxAndMinOfInstance(1000, 5000));
    // The first range sets both ends: the window does not reach back to 1970.
    EXPECT_EQ(1000, helper_.GetMinInstance());
    EXPECT_EQ(5000, helper_.GetMaxInstance());
    // The result says whether the window grew. The same range again, or one lying inside it,
    // changes nothing and returns false.
    EXPECT_FALSE(helper_.SetMaxAndMinOfInstance(1000, 5000));
    EXPECT_FALSE(helper_.SetMaxAndMinOfInstance(2000, 3000));
    // Each end moves separately: -10 lowers the start, while 10 is below the present end of 5000
    // and leaves it.
    EXPECT_TRUE(helper_.SetMaxAndMinOfInstance(-10, 10));
    EXPECT_EQ(-10, helper_.GetMinInstance());
    EXPECT_EQ(5000, helper_.GetMaxInstance());
    EXPECT_TRUE(helper_.SetMaxAndMinOfInstance(0, 9000));
    EXPECT_EQ(9000, helper_.GetMaxInstance());
    helper_.SetTodayTime(123);
    EXPECT_EQ(123, helper_.GetTodayTime());
}

TEST_F(InstancesHelperTest, WindowNeverSetKeepsTodaysWindowOnly)
{
    helper_.SetTodayTime(LocalMillis("20260215T120000"));
    // Noon on 15 February less and plus 3.5 days runs from midnight on the 12th to midnight on the
    // 19th, which holds 09:00 on seven days. The 1 January entry is DTSTART, which is returned
    // even though it lies outside.
    EXPECT_EQ(Concat({"20260101T090000"}, Days("20260212", 7)), Starts({"20260101T090000", "FREQ=DAILY"}));
}

// One window, [1 January 2026, 1 March 2026), and today's time per case.
TEST_F(InstancesHelperTest, WindowAndTodaysWindow)
{
    ASSERT_TRUE(helper_.SetMaxAndMinOfInstance(LocalMillis("20260101T000000"), LocalMillis("20260301T000000")));
    // 31 days of January and 28 of February; the end of the window, midnight on 1 March, is not
    // part of it.
    const Strings inWindow = Days("20260101", 59);
    struct Case {
        const char* name;
        std::string today;
        EventShape event;
        Strings want;
    };
    // COUNT=70 from 1 December spends 31 occurrences before the window, so 39 remain from 1
    // January. From 1 January 2000 to 1 January 2026 there are 9497 days, so COUNT=9500 leaves
    // three. Today at noon on 27 February reaches to midnight on 3 March and adds 1 and 2 March to
    // the window. UNTIL=20260102T010000Z is 09:00 in Shanghai, and an occurrence exactly at UNTIL
    // is kept. Each expected list begins with DTSTART, inside the window or not.
    const std::vector<Case> cases = {
        {"today inside the window", "20260215T120000", {"20251230T090000", "FREQ=DAILY"},
         Concat({"20251230T090000"}, inWindow)},
        {"today far beyond: its 3.5 days either side", "20260615T120000", {"20251230T090000", "FREQ=DAILY"},
         Concat(Concat({"20251230T090000"}, inWindow), Days("20260612", 7))},
        {"today's window reaching past the end", "20260227T120000", {"20251230T090000", "FREQ=DAILY"},
         Concat(Concat({"20251230T090000"}, inWindow), Days("20260301", 2))},
        {"today's window inside: the end stops", "20260110T000000", {"20251230T090000", "FREQ=DAILY"},
         Concat({"20251230T090000"}, inWindow)},
        {"an occurrence ending inside the window is kept", "20260110T000000",
         {"20251230T233000", "FREQ=DAILY;COUNT=3"}, {"20251230T233000", "20251231T233000", "20260101T233000"}},
        {"COUNT exhausted before the window", "20260110T000000", {"20251101T090000", "FREQ=DAILY;COUNT=10"},
         {"20251101T090000"}},
        {"COUNT counts the occurrences before the window", "20260110T000000",
         {"20251201T090000", "FREQ=DAILY;COUNT=70"}, Concat({"20251201T090000"}, Days("20260101", 39))},
        {"a long series has its instances in the window", "20260110T000000", {"20000101T090000", "FREQ=DAILY"},
         Concat({"20000101T090000"}, inWindow)},
        {"a long series with COUNT ending in the window", "20260110T000000",
         {"20000101T090000", "FREQ=DAILY;COUNT=9500"}, Concat({"20000101T090000"}, Days("20260101", 3))},
        {"a long series with COUNT beyond the window", "20260110T000000",
         {"20000101T090000", "FREQ=DAILY;COUNT=10000"}, Concat({"20000101T090000"}, inWindow)},
        {"monthly from long ago", "20260110T000000", {"19900115T080000", "FREQ=MONTHLY"},
         {"19900115T080000", "20260115T080000", "20260215T080000"}},
        {"yearly from long ago", "20260110T000000", {"19800220T080000", "FREQ=YEARLY;INTERVAL=2"},
         {"19800220T080000", "20260220T080000"}},
        {"UNTIL before the window", "20260110T000000", {"20251201T090000", "FREQ=DAILY;UNTIL=20251231"},
         {"20251201T090000"}},
        {"date-only UNTIL includes its day", "20260110T000000", {"20251201T090000", "FREQ=DAILY;UNTIL=20260102"},
         {"20251201T090000", "20260101T090000", "20260102T090000"}},
        {"UNTIL exactly at an occurrence", "20260110T000000",
         {"20251201T090000", "FREQ=DAILY;UNTIL=20260102T010000Z"},
         {"20251201T090000", "20260101T090000", "20260102T090000"}},
    };
    for (const Case& c : cases) {
        // Only today's time moves between cases, as the window itself cannot shrink back. It is
        // set before Starts, which reads it during the expansion.
        helper_.SetTodayTime(LocalMillis(c.today));
        EXPECT_EQ(c.want, Starts(c.event)) << c.name;
    }
    // A long weekly series with COUNT: every occurrence from DTSTART counts.
    helper_.SetTodayTime(LocalMillis("20260110T000000"));
    // The expected list is built by walking the calendar day by day, without the helper, so it can
    // reveal an error in how the helper skips ahead. DTSTART is the first entry and the first of
    // the count.
    Strings want = {"20000103T090000"};
    int occurrences = 1;
    // From 3 January 2000 to the end of 2025 there are 2713 Mondays and Thursdays, which leaves 27
    // of the 2740. They run on past the end of the window, which cuts the list.
    const int count = 2740;
    for (__int64 day = LocalMillis("20000104T120000"); occurrences < count; day += 86400000) {
        const std::string text = Lumera::Test::LocalText(day);
        // Day 0 of the epoch was a Thursday, so adding 4 makes Sunday 0, Monday 1 and Thursday 4.
        // Noon in Shanghai is 04:00 UTC on the same date, so the division gives the local day.
        const int wd = static_cast<int>(((day / 86400000) + 4) % 7);
        if (wd == 1 || wd == 4) {
            ++occurrences;
            // The texts have a fixed width with the year first, so comparing them as strings
            // compares them in time. "20260101T..." is longer than the bare date and therefore
            // counts as not before it.
            if (text >= "20260101" && text < "20260301") {
                want.push_back(text.substr(0, 9) + "090000");
            }
        }
    }
    // Ensures that the walk found occurrences in the window; otherwise the comparison would pass
    // on DTSTART alone.
    ASSERT_GT(want.size(), 1u);
    EXPECT_EQ(want, Starts({"20000103T090000", "FREQ=WEEKLY;BYDAY=MO,TH;COUNT=" + std::to_string(count)}));

    // At most 1000 instances, DTSTART included.
    const auto seconds = Expand({"20251231T235500", "FREQ=SECONDLY", std::string("PT0S")});
    ASSERT_EQ(1000u, seconds.size());
    // The seconds between 23:55 and midnight lie before the window and do not use up the limit:
    // after DTSTART the list goes straight to 1 January.
    EXPECT_EQ("20260101T000000", seconds[1].begin);
    EXPECT_TRUE(log_->Contains("[Calendar:InstancesHelper] return size :1000"));
}

TEST_F(InstancesHelperTest, SingleAndUnparsableEvents)
{
    helper_.SetMaxAndMinOfInstance(LocalMillis("20240101T000000"), LocalMillis("20250101T000000"));
    auto single = Expand({"20240301T090000", "", std::nullopt});
    ASSERT_EQ(1u, single.size());
    // With neither a duration nor an end the event has no length. The fourth value of the next
    // event is its end, 10:00, which gives the hour checked below.
    EXPECT_EQ(0, single[0].length);
    single = Expand({"20240301T090000", "", std::nullopt, LocalMillis("20240301T100000")});
    ASSERT_EQ(1u, single.size());
    EXPECT_EQ(3600000, single[0].length);

    RowSet<std::any> rows;
    // An event without dtstart is given no row at all, while a bad rule further down still yields
    // one for DTSTART.
    Row<std::any> noStart;
    noStart.Set("rrule", "FREQ=DAILY");
    helper_.UpdateInstances(noStart, rows, 1);
    EXPECT_EQ(0, rows.GetSetSize());
    EXPECT_TRUE(log_->Contains("[Calendar:InstancesHelper] Get DTSTART fail,No need to update instance."));

    // A rule that cannot be parsed keeps the event's first occurrence.
    for (const char* rule : {"FREQ=FORTNIGHTLY", "COUNT=3", "FREQ=DAILY;RDATE=1", "garbage"}) {
        // The rules share one message, so each needs an empty log to show that it caused the
        // message itself.
        log_->Clear();
        EXPECT_EQ((Strings{"20240301T090000"}), Starts({"20240301T090000", rule})) << rule;
        EXPECT_TRUE(log_->Contains("[Calendar:InstancesHelper] er.parse fail")) << rule;
    }
    // Rows come out in ascending order with the event's id and duration.
    RowSet<std::any> weekly;
    helper_.UpdateInstances(Lumera::Test::MakeEvent({"20240301T090000", "FREQ=WEEKLY;COUNT=3", std::string("PT30M")}),
                            weekly, 99);
    ASSERT_EQ(3, weekly.GetSetSize());
    // 0 serves as a lower bound because the occurrences are in 2024, well after the epoch.
    // EXPECT_GT also rules out two equal starts.
    __int64 previous = 0;
    for (int i = 0; i < 3; ++i) {
        __int64 id = 0, begin = 0, end = 0;
        ASSERT_TRUE(weekly.GetValue<__int64>("event_id", i, id));
        ASSERT_TRUE(weekly.GetValue<__int64>("begin", i, begin));
        ASSERT_TRUE(weekly.GetValue<__int64>("end", i, end));
        EXPECT_EQ(99, id);
        EXPECT_EQ(1800000, end - begin);
        EXPECT_GT(begin, previous);
        previous = begin;
    }
}

TEST_F(InstancesHelperTest, Durations)
{
    struct Case {
        const char* text;
        bool ok;
        __int64 ms;
    };
    // Units must come in descending order and at most once, so PT2M1H and PT1H2H are refused, and
    // weeks cannot be mixed with days. Seconds are accepted without the T, as in P3600S, but hours
    // are not. Lower case, a minus sign, fractions and spaces are refused, and so is a day count
    // whose milliseconds would overflow. Zero is a valid length, so PT0S succeeds with 0.
    const std::vector<Case> cases = {
        {"PT1H", true, 3600000},       {"PT90M", true, 5400000},     {"P1DT2H", true, 93600000},
        {"P2W", true, 1209600000},     {"P1D", true, 86400000},      {"P3600S", true, 3600000},
        {"PT1H30M15S", true, 5415000}, {"PT0S", true, 0},            {"P0D", true, 0},
        {"+PT15M", true, 900000},      {"P1DT0H", true, 86400000},   {"PT36H", true, 129600000},
        {"p1d", false, 0},             {"P", false, 0},              {"PT", false, 0},
        {"P1H", false, 0},             {"PT1D", false, 0},           {"-PT1H", false, 0},
        {"P1W2D", false, 0},           {"PT1H2H", false, 0},         {"PT2M1H", false, 0},
        {"P1DT", false, 0},            {"PT1.5H", false, 0},         {"P99999999999999D", false, 0},
        {"", false, 0},                {"PT1H ", false, 0},          {" PT1H", false, 0},
    };
    for (const Case& c : cases) {
        // A value no duration gives, so the check below can tell that a refused text leaves the
        // result untouched from one that writes 0.
        __int64 value = -7;
        Row<std::any> event;
        event.Set("duration", std::string(c.text));
        EXPECT_EQ(c.ok, helper_.ParseDuration(event, value)) << c.text;
        EXPECT_EQ(c.ok ? c.ms : -7, value) << c.text;
    }
    __int64 value = 0;
    // A hundred thousand digits have to be refused like any other overflow, without the length of
    // the text itself causing trouble.
    const std::string longDigits = "PT" + std::string(100000, '9') + "S";
    EXPECT_FALSE(helper_.ParseDurationVal(longDigits, value));

    helper_.SetMaxAndMinOfInstance(LocalMillis("20240101T000000"), LocalMillis("20250101T000000"));
    // Without a usable duration an occurrence lasts dtend - dtstart, or nothing.
    for (const std::optional<std::string>& duration :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("1 hour")}) {
        // All three durations, absent, empty and unreadable, take the same way out: 09:00 to 09:45
        // gives 2700000 ms. The second occurrence is checked because the length must apply to each
        // one, not just to the event's own start.
        const auto withEnd =
            Expand({"20240301T090000", "FREQ=DAILY;COUNT=2", duration, LocalMillis("20240301T094500")});
        ASSERT_EQ(2u, withEnd.size());
        EXPECT_EQ(2700000, withEnd[1].length);
        const auto noEnd = Expand({"20240301T090000", "FREQ=DAILY;COUNT=2", duration});
        ASSERT_EQ(2u, noEnd.size());
        EXPECT_EQ(0, noEnd[1].length);
    }
    EXPECT_TRUE(log_->Contains("[Calendar:InstancesHelper] un support Duration:1 hour"));
    const auto twoWeeks = Expand({"20240301T090000", "FREQ=MONTHLY;COUNT=2", std::string("P2W")});
    ASSERT_EQ(2u, twoWeeks.size());
    // 14 days of 86400000 ms. Shanghai has no clock change in 2024, so calendar days and exact
    // days agree here.
    EXPECT_EQ(1209600000, twoWeeks[1].length);
}

TEST_F(InstancesHelperTest, ExceptionDates)
{
    helper_.SetMaxAndMinOfInstance(LocalMillis("20240101T000000"), LocalMillis("20250101T000000"));
    // Five occurrences, 1 to 5 March at 09:00, from which each case removes some.
    const std::string rule = "FREQ=DAILY;COUNT=5";
    struct Case {
        const char* exdate;
        Strings want;
    };
    // 010000Z is 09:00 in Shanghai and so names the same occurrence as the local text below it.
    // The list with "bad" shows that entries are read one by one: two unreadable ones are passed
    // over and the third still removes 2 March. DTSTART can be excluded too, as 20240301T090000
    // shows, although it is otherwise returned in every case.
    const std::vector<Case> cases = {
        {"20240302T010000Z", {"20240301T090000", "20240303T090000", "20240304T090000", "20240305T090000"}},
        {"20240302T090000", {"20240301T090000", "20240303T090000", "20240304T090000", "20240305T090000"}},
        {"20240303", {"20240301T090000", "20240302T090000", "20240304T090000", "20240305T090000"}},
        // Another time of day names the occurrence of that day.
        {"20240304T180000", {"20240301T090000", "20240302T090000", "20240303T090000", "20240305T090000"}},
        {"20240301T090000,20240305", {"20240302T090000", "20240303T090000", "20240304T090000"}},
        {"bad,2024-03-02,20240302t090000", {"20240301T090000", "20240303T090000", "20240304T090000", "20240305T090000"}},
        {"", {"20240301T090000", "20240302T090000", "20240303T090000", "20240304T090000", "20240305T090000"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.want, Starts({"20240301T090000", rule, std::string("PT1H"), std::nullopt, std::string(c.exdate)}))
            << c.exdate;
    }
    // The entry was written in lower case; the log shows it after conversion to upper case, which
    // is also why the t in 20240302t090000 is accepted.
    EXPECT_TRUE(log_->Contains("[Calendar:InstancesHelper] ParseRFC2445Time fail :BAD"));
    // Several occurrences a day: a date-time removes exactly its own, a date all of that day.
    const std::string twice = "FREQ=DAILY;BYHOUR=9,15;COUNT=4";
    // The four occurrences are 09:00 and 15:00 on 1 and 2 March. Removing 15:00 must leave 09:00
    // of the same day, so the looser match by day that the table above shows does not apply here.
    EXPECT_EQ((Strings{"20240301T090000", "20240302T090000", "20240302T150000"}),
              Starts({"20240301T090000", twice, std::string("PT1H"), std::nullopt, std::string("20240301T150000")}));
    EXPECT_EQ((Strings{"20240302T090000", "20240302T150000"}),
              Starts({"20240301T090000", twice, std::string("PT1H"), std::nullopt, std::string("20240301")}));
    // Excluded occurrences still count toward COUNT.
    EXPECT_EQ(4u, Starts({"20240301T090000", rule, std::string("PT1H"), std::nullopt, std::string("20240302")}).size());
}

TEST_F(InstancesHelperTest, DaylightSavingKeepsTheTimeOfDay)
{
    // The zone has to change before the next line, since LocalMillis turns its text into instants
    // using the current zone.
    env_.SetTimeZone("America/New_York");
    helper_.SetMaxAndMinOfInstance(LocalMillis("20240101T000000"), LocalMillis("20250101T000000"));
    // The clocks go forward on 10 March and, for the line below, back on 3 November. Adding 24
    // hours at a time would give 10:00 from 10 March on and 08:30 from 3 November on.
    EXPECT_EQ(Days("20240308", 5), Starts({"20240308T090000", "FREQ=DAILY;COUNT=5"}));
    EXPECT_EQ(Days("20241101", 4, "093000"), Starts({"20241101T093000", "FREQ=DAILY;COUNT=4"}));
    EXPECT_EQ((Strings{"20240303T090000", "20240310T090000", "20240317T090000"}),
              Starts({"20240303T090000", "FREQ=WEEKLY;COUNT=3"}));
    // A time in the spring gap takes the offset from before it; an
    // ambiguous one in the autumn is its first, daylight-saving instant.
    const auto gap = Expand({"20240309T023000", "FREQ=DAILY;COUNT=3"});
    ASSERT_EQ(3u, gap.size());
    // 02:30 does not exist on 10 March. With the offset in force before the change it becomes
    // 03:30, and the next day must return to 02:30: each occurrence is worked out from the rule's
    // time, not from the one before it.
    EXPECT_EQ("20240310T033000", gap[1].begin);
    EXPECT_EQ("20240311T023000", gap[2].begin);
    RowSet<std::any> rows;
    helper_.UpdateInstances(Lumera::Test::MakeEvent({"20241102T013000", "FREQ=DAILY;COUNT=2"}), rows, 1);
    __int64 second = 0;
    ASSERT_TRUE(rows.GetValue<__int64>("begin", 1, second));
    EXPECT_EQ(LocalMillis("20241102T013000") + 24 * 3600000LL, second);  // 01:30 EDT, 23 hours before 01:30 EST
    // DTSTART in the repeated hour's second pass (01:00 EST): 01:30 of that
    // day is its first pass (EDT), before DTSTART, so not an occurrence.
    const __int64 oneEst = 1730613600000;  // 2024-11-03T06:00:00Z
    for (const char* rule : {"FREQ=HOURLY;BYMINUTE=30;COUNT=3", "FREQ=DAILY;BYHOUR=1,2;BYMINUTE=30;COUNT=3"}) {
        // A local text for 01:00 could not say which of the two passes is meant, so the event is
        // built with a placeholder start and then given the exact instant.
        Row<std::any> event = Lumera::Test::MakeEvent({"20241103T000000", rule});
        event.Set("dtstart", oneEst);
        RowSet<std::any> repeated;
        helper_.UpdateInstances(event, repeated, 2);
        ASSERT_EQ(3, repeated.GetSetSize()) << rule;
        std::vector<__int64> begins(3);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(repeated.GetValue<__int64>("begin", i, begins[static_cast<std::size_t>(i)]));
        }
        EXPECT_EQ(oneEst, begins[0]) << rule;
        // 90 minutes after 01:00 EST. The first pass of 01:30 must neither appear nor use up one
        // of the three.
        EXPECT_EQ(oneEst + 5400000, begins[1]) << rule;  // 02:30 EST
        EXPECT_GT(begins[2], begins[1]) << rule;
    }
    // A monthly rule crossing both changes stays at 09:00.
    for (const std::string& s : Starts({"20240115T090000", "FREQ=MONTHLY;COUNT=12"})) {
        // What follows the eight digits of the date is the T and the time.
        EXPECT_EQ("T090000", s.substr(8)) << s;
    }
}

TEST_F(InstancesHelperTest, DaysOfADurationAreCalendarDays)
{
    // An all-day occurrence on a change day lasts 23 or 25 hours and ends at
    // the next midnight; hours stay exact hours.
    env_.SetTimeZone("America/New_York");
    // The year 2020 has its changes on 8 March and 1 November. The window covers all of it, so no
    // case loses an occurrence to the window.
    helper_.SetMaxAndMinOfInstance(LocalMillis("20200101T000000"), LocalMillis("20210101T000000"));
    struct Case {
        const char* start;
        const char* duration;
        __int64 hours;  // of the second occurrence, which lies on the change day
    };
    // The series starts a day before the one that matters. P1DT2H on 1 November is 25 hours to the
    // next midnight plus two exact hours, 27. The week from 26 October to 2 November contains the
    // change and so has 169 hours instead of 168. PT24H stays at 24 and therefore ends at 23:00. 1
    // April has no change and serves as a control.
    const std::vector<Case> cases = {
        {"20200307T000000", "P1D", 23},    {"20200331T000000", "P1D", 24}, {"20201031T000000", "P1D", 25},
        {"20201031T000000", "PT24H", 24},  {"20201031T000000", "P1DT2H", 27},
        {"20201025T000000", "P1W", 7 * 24 + 1},
    };
    for (const Case& c : cases) {
        const auto instances = Expand({c.start, "FREQ=DAILY;COUNT=2", std::string(c.duration)});
        ASSERT_EQ(2u, instances.size()) << c.start << " " << c.duration;
        EXPECT_EQ(c.hours * 3600000, instances[1].length) << c.start << " " << c.duration;
    }
    // 1 November 2020 from midnight to midnight.
    const auto autumn = Expand({"20201031T000000", "FREQ=DAILY;COUNT=2", std::string("P1D")});
    // If the day were counted as 24 hours, the end would fall at 23:00 on 1 November instead of
    // midnight.
    EXPECT_EQ(LocalMillis("20201102T000000"), LocalMillis(autumn[1].begin) + autumn[1].length);
}

TEST_F(InstancesHelperTest, LunarYearlyRules)
{
    helper_.SetMaxAndMinOfInstance(LocalMillis("20200101T000000"), LocalMillis("20300101T000000"));
    // The final 1 marks the event as lunar, so BYMONTH=1 and BYMONTHDAY=1 mean the first day of
    // the first lunar month, not 1 January. Each year's date therefore differs in the solar
    // calendar while the time stays at 08:00.
    const EventShape newYear{"20200125T080000", "FREQ=YEARLY;BYMONTH=1;BYMONTHDAY=1", std::string("P1D"), std::nullopt,
                            std::nullopt, 1};
    EXPECT_EQ((Strings{"20200125T080000", "20210212T080000", "20220201T080000", "20230122T080000",
                       "20240210T080000", "20250129T080000", "20260217T080000", "20270206T080000",
                       "20280126T080000", "20290213T080000"}),
              Starts(newYear));
    // Mid-autumn: lunar 8/15, never the leap month (2020 has a leap 4th, 2023 a
    // leap 2nd and 2025 a leap 6th month).
    const EventShape midAutumn{"20201001T190000", "FREQ=YEARLY;COUNT=6", std::string("PT2H"), std::nullopt,
                              std::nullopt, 1};
    // This rule names no month or day, so both come from the lunar date of DTSTART. COUNT includes
    // DTSTART, which makes 2025 the sixth and last year although the window runs on to 2030.
    EXPECT_EQ((Strings{"20201001T190000", "20210921T190000", "20220910T190000", "20230929T190000",
                       "20240917T190000", "20251006T190000"}),
              Starts(midAutumn));
    // INTERVAL counts lunar years from DTSTART's: lunar 3/15 of 2022, 2024,
    // 2026, 2028; a DTSTART before the lunar new year (lunar 2021-12-18)
    // steps from lunar 2021.
    EXPECT_EQ((Strings{"20220415T090000", "20240423T090000", "20260501T090000", "20280409T090000"}),
              Starts({"20220415T090000", "FREQ=YEARLY;INTERVAL=2", std::string("PT1H"), std::nullopt, std::nullopt,
                      1}));
    // Stepping by two from lunar 2021 gives lunar 2023, 2025 and 2027, whose 12th months fall in
    // early 2024, 2026 and 2028. Taking the solar year 2022 as the base would give other years.
    EXPECT_EQ((Strings{"20220120T090000", "20240128T090000", "20260205T090000", "20280114T090000"}),
              Starts({"20220120T090000", "FREQ=YEARLY;INTERVAL=2", std::string("PT1H"), std::nullopt, std::nullopt,
                      1}));
    // The 30th of the 12th month exists only in some years: the others are skipped.
    const auto eve = Starts({"20210211T200000", "FREQ=YEARLY;BYMONTH=12;BYMONTHDAY=30", std::string("PT1H"),
                             std::nullopt, std::nullopt, 1});
    // New Year's Eve fell on the 30th in 2021, 2023 and 2024; in 2022 and
    // 2025 to 2029 the 12th month has 29 days.
    EXPECT_EQ((Strings{"20210211T200000", "20230121T200000", "20240209T200000"}), eve);
    // A year without the date is logged and passed over; the 29th does not take its place.
    EXPECT_TRUE(log_->Contains("[Calendar:InstancesHelper] not exit lunar:"));
    // Any other calendar type keeps DTSTART alone.
    EXPECT_EQ((Strings{"20200125T080000"}), Starts({"20200125T080000", "FREQ=YEARLY", std::string("P1D"),
                                                    std::nullopt, std::nullopt, 2}));
}

TEST_F(InstancesHelperTest, CommonRulesGiveTheirOccurrences)
{
    helper_.SetMaxAndMinOfInstance(LocalMillis("20240101T000000"), LocalMillis("20300101T000000"));
    // A plain weekly rule recurs on DTSTART's weekday.
    EXPECT_EQ((Strings{"20240103T090000", "20240110T090000", "20240117T090000"}),
              Starts({"20240103T090000", "FREQ=WEEKLY;COUNT=3"}));
    // 31 January monthly: only the months that have a 31st.
    EXPECT_EQ((Strings{"20240131T090000", "20240331T090000", "20240531T090000", "20240731T090000"}),
              Starts({"20240131T090000", "FREQ=MONTHLY;COUNT=4"}));
    // The last weekday of the month: one a month.
    EXPECT_EQ((Strings{"20240131T090000", "20240229T090000", "20240329T090000"}),
              Starts({"20240131T090000", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=3"}));
    // Every Monday of the month, and a missing 5th Monday skipped.
    EXPECT_EQ((Strings{"20240101T090000", "20240108T090000", "20240115T090000", "20240122T090000",
                       "20240129T090000", "20240205T090000"}),
              Starts({"20240101T090000", "FREQ=MONTHLY;BYDAY=MO;COUNT=6"}));
    // January, April and July 2024 have a fifth Monday. The months between have four and do not
    // use up COUNT.
    EXPECT_EQ((Strings{"20240129T090000", "20240429T090000", "20240729T090000"}),
              Starts({"20240129T090000", "FREQ=MONTHLY;BYDAY=5MO;COUNT=3"}));
    // 29 February yearly: leap years only.
    EXPECT_EQ((Strings{"20240229T090000", "20280229T090000"}),
              Starts({"20240229T090000", "FREQ=YEARLY;COUNT=2"}));
    // An HOURLY rule expands; DTSTART counts though the rule does not match it.
    EXPECT_EQ((Strings{"20240101T090000", "20240101T100000", "20240101T110000"}),
              Starts({"20240101T090000", "FREQ=HOURLY;COUNT=3"}));
    // DTSTART is a Tuesday and does not match BYDAY=FR, yet it is returned and is the first of the
    // three, so only two Fridays follow.
    EXPECT_EQ((Strings{"20240102T090000", "20240105T090000", "20240112T090000"}),
              Starts({"20240102T090000", "FREQ=WEEKLY;BYDAY=FR;COUNT=3"}));
    // BYSETPOS picks from DTSTART's whole week (Sunday to Saturday), then
    // what lies before DTSTART goes: the 2nd of MO, WE, FR is Wednesday.
    EXPECT_EQ((Strings{"20240103T090000", "20240110T090000", "20240117T090000"}),
              Starts({"20240103T090000", "FREQ=WEEKLY;BYDAY=MO,WE,FR;BYSETPOS=2;COUNT=3"}));
    // The first of the three days in DTSTART's week is Monday 1 January. It lies before DTSTART
    // and is dropped, not replaced by Wednesday; 3 January appears only because it is DTSTART, and
    // the Mondays continue from the 8th.
    EXPECT_EQ((Strings{"20240103T090000", "20240108T090000", "20240115T090000"}),
              Starts({"20240103T090000", "FREQ=WEEKLY;BYDAY=MO,WE,FR;BYSETPOS=1;COUNT=3"}));
    // The first period of the other frequencies is whole too: DTSTART's day
    // for a daily rule, its hour for an hourly one.
    EXPECT_EQ((Strings{"20240103T090000", "20240103T120000", "20240104T120000"}),
              Starts({"20240103T090000", "FREQ=DAILY;BYHOUR=8,12,18;BYSETPOS=2;COUNT=3"}));
    // The second choice in each hour is minute 30. For the hour of DTSTART that is 09:30, since
    // minute 0 is still counted as the first although it lies before 09:15.
    EXPECT_EQ((Strings{"20240103T091500", "20240103T093000", "20240103T103000"}),
              Starts({"20240103T091500", "FREQ=HOURLY;BYMINUTE=0,30;BYSETPOS=2;COUNT=3"}));
}

// No rule may make the expansion run unbounded or overflow.
TEST_F(InstancesHelperTest, ExpansionCostIsBounded)
{
    // Only errors are logged from here on, as the many expansions would otherwise fill the log
    // with notices of parts and sizes.
    GetLogger().setLogLevel(log4cplus::ERROR_LOG_LEVEL);
    helper_.SetMaxAndMinOfInstance(LocalMillis("20260101T000000"), LocalMillis("20270101T000000"));
    helper_.SetTodayTime(LocalMillis("20260601T000000"));
    // The rules are costly in different ways: filters that let through few of a huge number of
    // steps, dates that never exist such as 30 February, counts far above the limit on instances,
    // intervals whose step overflows 32-bit arithmetic, and values such as hour 99 that the parser
    // accepts but no time matches. A rule that can never match is the hardest, since no count or
    // limit on results would end the search.
    const std::vector<std::string> rules = {
        "FREQ=SECONDLY;COUNT=2000000000;BYHOUR=3",
        "FREQ=SECONDLY;COUNT=2000000000;INTERVAL=7;BYMONTH=2;BYDAY=MO",
        "FREQ=MINUTELY;COUNT=2000000000;BYYEARDAY=100",
        "FREQ=MONTHLY;BYMONTHDAY=31;BYMONTH=2",
        "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30",
        "FREQ=MONTHLY;INTERVAL=12;BYMONTHDAY=31",
        "FREQ=YEARLY;BYWEEKNO=53;BYDAY=SU;COUNT=2000000000",
        "FREQ=SECONDLY;INTERVAL=2147483647",
        "FREQ=MINUTELY;INTERVAL=2147483647",
        "FREQ=HOURLY;INTERVAL=2147483647",
        "FREQ=DAILY;INTERVAL=2147483647",
        "FREQ=WEEKLY;INTERVAL=2147483647",
        "FREQ=MONTHLY;INTERVAL=2147483647",
        "FREQ=YEARLY;INTERVAL=2147483647",
        "FREQ=DAILY;COUNT=2147483647;BYDAY=MO",
        "FREQ=HOURLY;BYHOUR=99;BYMINUTE=-1",
        "FREQ=DAILY;BYSETPOS=2147483647,-2147483648,0",
        "FREQ=YEARLY;BYDAY=53MO,-53SU;BYMONTH=1",
        "FREQ=YEARLY;UNTIL=30001231T235959Z",
    };
    for (const std::string& rule : rules) {
        // Long before the window, one second before it, and far beyond it. The first forces a skip
        // over 56 years, the last leaves nothing to look for in the window.
        for (const char* start : {"19700101T090000", "20251231T235959", "29991231T120000"}) {
            const auto got = Expand({start, rule});
            // DTSTART is returned even for a rule without a single matching date, so an empty
            // result is an error.
            ASSERT_FALSE(got.empty()) << rule;
            EXPECT_LE(got.size(), 1000u) << rule;
            EXPECT_TRUE(std::is_sorted(got.begin(), got.end(),
                                       [](const auto& a, const auto& b) { return a.begin < b.begin; }))
                << rule;
        }
    }
}

// Rows and callers may hold any value: the widest window, today at the end of
// time, instants at both ends of the range.
TEST_F(InstancesHelperTest, ExtremeValuesAreSafe)
{
    GetLogger().setLogLevel(log4cplus::ERROR_LOG_LEVEL);
    // With the window at both ends of the 64-bit range and today at its maximum, any unchecked
    // step past an end, such as adding 3.5 days to today, would overflow, which is undefined for
    // signed integers.
    helper_.SetMaxAndMinOfInstance(INT64_MIN, INT64_MAX);
    helper_.SetTodayTime(INT64_MAX);
    for (const __int64 dtstart : {INT64_MIN, static_cast<__int64>(-1), static_cast<__int64>(0), INT64_MAX,
                                  static_cast<__int64>(-62135596800000), static_cast<__int64>(32535215999000)}) {
        for (const char* rule : {"FREQ=DAILY", "FREQ=YEARLY;BYDAY=-1SU", "FREQ=SECONDLY;COUNT=3", "FREQ=MONTHLY"}) {
            Row<std::any> event;
            event.Set("dtstart", dtstart);
            // The events carry no duration, so their length has to come from dtend - dtstart. For
            // a start of INT64_MIN that difference does not fit 64 bits.
            event.Set("dtend", INT64_MAX);
            event.Set("rrule", std::string(rule));
            event.Set("exdate", std::string("20240101,99991231T235959Z"));
            RowSet<std::any> rows;
            helper_.UpdateInstances(event, rows, 1);
            ASSERT_GE(rows.GetSetSize(), 1) << rule;
            ASSERT_LE(rows.GetSetSize(), 1000) << rule;
            __int64 begin = 0;
            ASSERT_TRUE(rows.GetValue<__int64>("begin", 0, begin));
            // The first row must hold the very instant given, even where it lies too far out to be
            // expressed as a calendar date.
            EXPECT_EQ(dtstart, begin) << rule;
        }
    }
}

// Generated rules through the parser and the expansion: sorted, bounded,
// never before DTSTART (run it in the sanitizer build).
TEST_F(InstancesHelperTest, GeneratedRulesStaySound)
{
    GetLogger().setLogLevel(log4cplus::ERROR_LOG_LEVEL);
    helper_.SetMaxAndMinOfInstance(LocalMillis("20240101T000000"), LocalMillis("20260101T000000"));
    helper_.SetTodayTime(LocalMillis("20250101T000000"));
    // The seven FREQ parts have to stay at the front, because the first pick below takes its index
    // modulo 7. New parts belong after them.
    const std::vector<std::string> parts = {
        "FREQ=SECONDLY", "FREQ=MINUTELY", "FREQ=HOURLY", "FREQ=DAILY", "FREQ=WEEKLY", "FREQ=MONTHLY",
        "FREQ=YEARLY", "INTERVAL=3", "INTERVAL=100000", "COUNT=5", "COUNT=0", "COUNT=-1", "UNTIL=20250101",
        "UNTIL=19990101T000000Z", "BYDAY=MO,-1FR,2TU", "BYDAY=SU", "BYMONTHDAY=-31,1,31", "BYMONTHDAY=29",
        "BYMONTH=2", "BYMONTH=12,1", "BYYEARDAY=-1,366", "BYWEEKNO=-53,1,53", "BYHOUR=0,23", "BYMINUTE=59",
        "BYSECOND=0,60", "BYSETPOS=1,-1,400", "WKST=MO", "BYHOUR=-5,99", "BYSETPOS=0"};
    // The fixed seed repeats the same rounds on each run of a build, and a failing rule is
    // printed.
    std::mt19937 rng(7);
    for (int round = 0; round < 600; ++round) {
        std::string rule = parts[rng() % 7];
        // Adds 0 to 4 further parts from the whole list, so a rule may hold a second FREQ, a
        // repeated list, or COUNT and UNTIL together.
        for (int k = static_cast<int>(rng() % 5); k > 0; --k) {
            rule += ";" + parts[rng() % parts.size()];
        }
        char start[64];
        // Days stop at 28 so that each date exists in every month. The years 2023 to 2025 put some
        // starts before the window and others inside it.
        std::snprintf(start, sizeof start, "%04d%02d%02dT%02d%02d%02d", 2023 + static_cast<int>(rng() % 3),
                      1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28),
                      static_cast<int>(rng() % 24), static_cast<int>(rng() % 60), static_cast<int>(rng() % 60));
        const auto got = Expand({start, rule, std::string(rng() % 2 == 0 ? "PT1H" : "P1D")});
        ASSERT_FALSE(got.empty()) << rule;
        ASSERT_LE(got.size(), 1000u) << rule;
        // DTSTART comes first whatever the rule says, even with COUNT=0 or an UNTIL in 1999. The
        // texts can be compared directly, as Shanghai has no clock change in these years.
        ASSERT_EQ(start, got.front().begin) << rule;
        // Looks for a neighbouring pair that does not increase. Finding none proves the starts
        // strictly ascending, so duplicates are ruled out as well, which is_sorted alone would let
        // pass.
        ASSERT_TRUE(std::adjacent_find(got.begin(), got.end(), [](const auto& a, const auto& b) {
                        return a.begin >= b.begin;
                    }) == got.end())
            << rule;
    }
}

}  // namespace
}  // namespace Lumera
