/*
 * Checks how rule text becomes the fields of an EventRecurrence, which values are refused and what
 * is logged about them. The table tests build an expected Fields with F, parse each rule into a
 * fresh record and let ExpectFields compare the two. A refused value costs only its own part and
 * Parse still returns true; it returns false for an unknown or malformed part and for a rule left
 * without a frequency. The fixture fixes the time zone, on which UNTIL values without a Z depend,
 * and captures the log. Other tests reuse one record or call the free functions directly, to show
 * what a failure or a second parse leaves behind.
 */
#include "recurrence/EventRecurrence.h"

#include "logging/CapturingAppender.h"
#include "testsupport/LocalTime.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <string>
#include <vector>

namespace Lumera {
namespace {

using Ints = std::vector<int>;
using Test::LocalMillis;

// The expected state of a record. The defaults are what the parser leaves for a part that is
// absent, so a case sets just the fields its rule changes. The UNTIL fields and bydayHasNum are
// not here; tests of their own compare them.
struct Fields {
    int freq = 0;
    int count = 0;
    int interval = 0;
    int wkst = 0;
    Ints bysecond, byminute, byhour, byday, bydayNum, bymonthday, byyearday, byweekno, bymonth, bysetpos;
};

void ExpectFields(const Fields& want, const EventRecurrence& er, const std::string& rule)
{
    // Adds the rule to each failure below, which would otherwise show two values without telling
    // which table entry they belong to.
    SCOPED_TRACE(rule);
    EXPECT_EQ(want.freq, er.freq);
    EXPECT_EQ(want.count, er.count);
    EXPECT_EQ(want.interval, er.interval);
    EXPECT_EQ(want.wkst, er.wkst);
    EXPECT_EQ(want.bysecond, er.bysecond);
    EXPECT_EQ(want.byminute, er.byminute);
    EXPECT_EQ(want.byhour, er.byhour);
    EXPECT_EQ(want.byday, er.byday);
    EXPECT_EQ(want.bydayNum, er.bydayNum);
    EXPECT_EQ(want.bymonthday, er.bymonthday);
    EXPECT_EQ(want.byyearday, er.byyearday);
    EXPECT_EQ(want.byweekno, er.byweekno);
    EXPECT_EQ(want.bymonth, er.bymonth);
    EXPECT_EQ(want.bysetpos, er.bysetpos);
}

class EventRecurrenceTest : public ::testing::Test {
protected:
    Lumera::Test::TestEnvironment env_{"Asia/Shanghai"};
    log4cplus::helpers::SharedObjectPtr<Logging::CapturingAppender> log_ = Logging::CapturingAppender::Install();
};

// want is compared when ok is false too, because parts read before the failing one stay stored:
// "FREQ=DAILY;RDATE=20240101" is refused but leaves freq at 4. A null log means that the log is
// not checked, not that nothing may be logged.
struct ParseCase {
    const char* rule;
    bool ok;
    Fields want;
    const char* log;  // a text the parse must log, or nullptr
};

Fields F(int freq) { Fields f; f.freq = freq; return f; }

TEST_F(EventRecurrenceTest, RulesToFields)
{
    auto daily5 = F(4); daily5.count = 5;
    // Days are numbered from Sunday as 0, so MO, WE and FR are 1, 3 and 5. Each has the ordinal 1
    // although the rule gives none.
    auto weekly = F(5); weekly.byday = {1, 3, 5}; weekly.bydayNum = {1, 1, 1};
    auto lastFri = F(6); lastFri.byday = {5}; lastFri.bydayNum = {-1};
    auto plusTu = F(6); plusTu.byday = {2}; plusTu.bydayNum = {2};
    auto monthDays = F(6); monthDays.bymonthday = {1, 15, -1};
    // A repeated number list adds to the earlier one, so BYMONTH=3 and then BYMONTH=4 give both
    // months. A repeated BYDAY replaces the earlier days instead: see replaced below, which holds
    // only Tuesday.
    auto months = F(7); months.bymonth = {3, 4};
    // INTERVAL=0 and INTERVAL=-3 both end as 1, while a rule without INTERVAL leaves 0. Code that
    // steps by the interval has to treat 0 as not given.
    auto interval1 = F(4); interval1.interval = 1;
    auto daily2 = F(4); daily2.count = 2;
    auto lists = F(7);
    // The parser stores an hour of 99, and likewise a BYSETPOS of 0 and a COUNT of -4, without
    // objection. Whoever uses the record has to cope with such values.
    lists.bysecond = {0, 30}; lists.byminute = {0}; lists.byhour = {99}; lists.byyearday = {1, -366};
    lists.byweekno = {53, -1}; lists.bysetpos = {0, -1}; lists.wkst = 1; lists.interval = 2; lists.count = -4;
    auto plusSigns = F(6); plusSigns.bymonthday = {5, 7}; plusSigns.count = 3; plusSigns.interval = 4;
    auto replaced = F(5); replaced.byday = {2}; replaced.bydayNum = {1};
    auto secondly = F(1); secondly.interval = 2147483647;

    // COUNT=12AB stores 12, as reading stops at the first character that is not a digit, but
    // COUNT=99999999999 does not fit an int and is dropped. Empty parts between, before or after
    // semicolons are skipped, and so are X- parts.
    const std::vector<ParseCase> cases = {
        {"FREQ=DAILY;COUNT=5", true, daily5, nullptr},
        {"freq=daily;count=5", true, daily5, nullptr},
        {"FREQ=WEEKLY;BYDAY=MO,WE,FR", true, weekly, nullptr},
        {"FREQ=MONTHLY;BYDAY=-1FR", true, lastFri, nullptr},
        {"FREQ=MONTHLY;BYDAY=+2TU", true, plusTu, nullptr},
        {"FREQ=MONTHLY;BYMONTHDAY=1,15,-1", true, monthDays, nullptr},
        {"FREQ=MONTHLY;BYMONTHDAY=0", true, F(6), "[EventRecurrence] ParseNumberList fail"},
        {"FREQ=MONTHLY;BYMONTHDAY=32", true, F(6), "[EventRecurrence] invaild val"},
        {"FREQ=YEARLY;BYMONTH=3;BYMONTH=4", true, months, "[EventRecurrence] (parseFlags & flag) != 0"},
        {"FREQ=DAILY;FREQ=WEEKLY", true, F(5), "[EventRecurrence] (parseFlags & flag) != 0"},
        {"FREQ=WEEKLY;BYDAY=MO;BYDAY=TU", true, replaced, "[EventRecurrence] (parseFlags & flag) != 0"},
        {"FREQ=DAILY;INTERVAL=0", true, interval1, "Invalid Interval. Forcing INTERVAL to 1 from 0"},
        {"FREQ=DAILY;INTERVAL=-3", true, interval1, "Invalid Interval. Forcing INTERVAL to 1 from -3"},
        {"FREQ=DAILY;X-NAME=VALUE", true, F(4), nullptr},
        {"FREQ=DAILY;;COUNT=2;", true, daily2, nullptr},
        {";FREQ=DAILY;COUNT=2", true, daily2, nullptr},
        {"FREQ=DAILY;COUNT=", true, F(4), "[EventRecurrence] ParseIntRange fail"},
        {"FREQ=DAILY;COUNT=12AB", true, [] { auto f = F(4); f.count = 12; return f; }(), nullptr},
        {"FREQ=DAILY;COUNT=99999999999", true, F(4), "[EventRecurrence] invaild val"},
        {"FREQ=DAILY;INTERVAL=2147483648", true, F(4), "[EventRecurrence] invaild val"},
        {"FREQ=SECONDLY;INTERVAL=2147483647", true, secondly, nullptr},
        {"FREQ=MONTHLY;BYMONTHDAY=+5,+7;COUNT=+3;INTERVAL=+4", true, plusSigns, nullptr},
        {"FREQ=YEARLY;BYSECOND=0,30;BYMINUTE=0;BYHOUR=99;BYYEARDAY=1,-366;BYWEEKNO=53,-1;BYSETPOS=0,-1;"
         "WKST=MO;INTERVAL=2;COUNT=-4",
         true, lists, "[EventRecurrence] wkst:1"},
        {"FREQ=DAILY;WKST=XX", true, F(4), "[EventRecurrence] not find :XX"},
        {"FREQ=DAILY;RDATE=20240101", false, F(4), "[EventRecurrence] not find:RDATE"},
        {"FREQ=DAILY;COUNT", false, F(4), "[EventRecurrence] error format part:COUNT"},
        {"FREQ=DAILY;A=B=C", false, F(4), "[EventRecurrence] error format part:A=B=C"},
        {"COUNT=5", false, [] { auto f = F(0); f.count = 5; return f; }(), "[EventRecurrence] no freq"},
        {"FREQ=FORTNIGHTLY;COUNT=2", false, [] { auto f = F(0); f.count = 2; return f; }(),
         "[EventRecurrence] no value:FORTNIGHTLY"},
        {"", false, F(0), "[EventRecurrence] no freq"},
    };
    for (const ParseCase& c : cases) {
        // Several cases expect the same text, so a message left from an earlier rule could satisfy
        // the check below.
        log_->Clear();
        EventRecurrence er;
        EXPECT_EQ(c.ok, er.Parse(c.rule)) << c.rule;
        ExpectFields(c.want, er, c.rule);
        if (c.log != nullptr) {
            EXPECT_TRUE(log_->Contains(c.log)) << c.rule << " should log " << c.log;
        }
    }
}

TEST_F(EventRecurrenceTest, BydayOrdinalsAreMarked)
{
    EventRecurrence er;
    ASSERT_TRUE(er.Parse("FREQ=MONTHLY;BYDAY=MO,1TU,-2WE,+3TH"));
    EXPECT_EQ((Ints{1, 2, 3, 4}), er.byday);
    // MO and 1TU both store the ordinal 1. bydayHasNum is what tells "Mondays" from "the first
    // Tuesday".
    EXPECT_EQ((Ints{1, 1, -2, 3}), er.bydayNum);
    EXPECT_EQ((std::vector<bool>{false, true, true, true}), er.bydayHasNum);
}

// Every list part at both ends of its range, and one step beyond each end.
TEST_F(EventRecurrenceTest, RangeLimits)
{
    // The pointer to member lets one loop check every list; er.*l.list picks the list that belongs
    // to the keyword.
    struct Limit {
        const char* keyword;
        int min;
        int max;
        bool allowZero;
        std::vector<int> EventRecurrence::*list;
    };
    const std::vector<Limit> limits = {
        {"BYMONTHDAY", -31, 31, false, &EventRecurrence::bymonthday},
        {"BYYEARDAY", -366, 366, false, &EventRecurrence::byyearday},
        {"BYWEEKNO", -53, 53, false, &EventRecurrence::byweekno},
        {"BYMONTH", 1, 12, false, &EventRecurrence::bymonth},
        {"BYSECOND", INT_MIN, INT_MAX, true, &EventRecurrence::bysecond},
        {"BYMINUTE", INT_MIN, INT_MAX, true, &EventRecurrence::byminute},
        {"BYHOUR", INT_MIN, INT_MAX, true, &EventRecurrence::byhour},
        {"BYSETPOS", INT_MIN, INT_MAX, true, &EventRecurrence::bysetpos},
    };
    for (const Limit& l : limits) {
        const std::string head = std::string("FREQ=YEARLY;") + l.keyword + "=";
        {
            EventRecurrence er;
            const std::string rule = head + std::to_string(l.min) + "," + std::to_string(l.max);
            ASSERT_TRUE(er.Parse(rule)) << rule;
            EXPECT_EQ((Ints{l.min, l.max}), er.*l.list) << rule;
        }
        // Widened before the step, since INT_MIN - 1 and INT_MAX + 1 do not fit an int. For
        // BYSECOND the refused values are -2147483649 and 2147483648, for BYMONTH 0 and 13.
        const long long below = static_cast<long long>(l.min) - 1;
        const long long above = static_cast<long long>(l.max) + 1;
        for (long long bad : {below, above}) {
            EventRecurrence er;
            const std::string rule = head + std::to_string(l.min) + "," + std::to_string(bad);
            ASSERT_TRUE(er.Parse(rule)) << rule;
            // The first number of the rule is valid, so an empty list shows that a part is stored
            // whole or not at all: BYMONTH=1,13 does not leave the 1.
            EXPECT_TRUE((er.*l.list).empty()) << rule;
        }
        EventRecurrence er;
        ASSERT_TRUE(er.Parse(head + "0"));
        EXPECT_EQ(l.allowZero ? Ints{0} : Ints{}, er.*l.list) << l.keyword;
    }
    // BYDAY ordinals: -53 and 53 taken, 0, 54 and -54 refused.
    EventRecurrence er;
    ASSERT_TRUE(er.Parse("FREQ=YEARLY;BYDAY=-53MO,53SU"));
    EXPECT_EQ((Ints{-53, 53}), er.bydayNum);
    // MO,XX starts with a valid day and still leaves both lists empty. "1" is an ordinal without a
    // day code.
    for (const char* bad : {"0MO", "54MO", "-54MO", "XX", "MO,XX", "1", ""}) {
        EventRecurrence refused;
        ASSERT_TRUE(refused.Parse(std::string("FREQ=YEARLY;BYDAY=") + bad)) << bad;
        EXPECT_TRUE(refused.byday.empty()) << bad;
        EXPECT_TRUE(refused.bydayNum.empty()) << bad;
    }
    // COUNT and INTERVAL take the whole int range.
    EventRecurrence counts;
    ASSERT_TRUE(counts.Parse("FREQ=DAILY;COUNT=-2147483648;INTERVAL=2147483647"));
    EXPECT_EQ(INT_MIN, counts.count);
    EXPECT_EQ(INT_MAX, counts.interval);
}

// A part that fails leaves everything an earlier part stored.
TEST_F(EventRecurrenceTest, FailedPartLeavesRecordUnchanged)
{
    struct Case {
        const char* rule;
        Fields want;
    };
    // In its cases a valid BYDAY=SU is followed by a bad BYDAY. The replacement happens only once
    // the new list has been read in full, so Sunday stays.
    auto sunday = F(5); sunday.byday = {0}; sunday.bydayNum = {1};
    auto monthDays = F(6); monthDays.bymonthday = {1, 2};
    auto count = F(4); count.count = 7; count.interval = 3;
    const std::vector<Case> cases = {
        {"FREQ=WEEKLY;BYDAY=MO,XX", F(5)},
        {"FREQ=WEEKLY;BYDAY=SU;BYDAY=MO,XX", sunday},
        {"FREQ=WEEKLY;BYDAY=SU;BYDAY=2MO,0TU", sunday},
        {"FREQ=MONTHLY;BYMONTHDAY=1,2;BYMONTHDAY=3,40", monthDays},
        {"FREQ=DAILY;COUNT=7;COUNT=X;INTERVAL=3;INTERVAL=Y", count},
        {"FREQ=DAILY;FREQ=NEVER", F(4)},
    };
    for (const Case& c : cases) {
        EventRecurrence er;
        EXPECT_TRUE(er.Parse(c.rule)) << c.rule;
        ExpectFields(c.want, er, c.rule);
    }
    EventRecurrence er;
    // The second UNTIL has dashes and is refused. The text and its value must both stay from the
    // first one, or they would name different instants.
    ASSERT_TRUE(er.Parse("FREQ=DAILY;UNTIL=20240131T000000Z;UNTIL=2024-02-01"));
    EXPECT_EQ("20240131T000000Z", er.until);
    EXPECT_EQ(1706659200000, er.untilValue);
}

TEST_F(EventRecurrenceTest, UntilForms)
{
    {
        EventRecurrence er;
        ASSERT_TRUE(er.Parse("FREQ=DAILY;UNTIL=20240131T000000Z"));
        EXPECT_EQ(1706659200000, er.untilValue);  // UTC
    }
    {
        EventRecurrence er;
        ASSERT_TRUE(er.Parse("freq=daily;until=20240131t235959"));
        // Without a Z the text is read in the fixture's zone, eight hours earlier than the same
        // digits in UTC. Lower-case keywords, values and the t are accepted.
        EXPECT_EQ(LocalMillis(2024, 1, 31, 23, 59, 59), er.untilValue);  // local time
    }
    {
        EventRecurrence er;
        ASSERT_TRUE(er.Parse("FREQ=DAILY;UNTIL=20240131"));
        EXPECT_EQ("20240131", er.until);
        // Midnight of 1 February less one millisecond, so that an occurrence at any time on 31
        // January still falls within UNTIL.
        EXPECT_EQ(LocalMillis(2024, 2, 1, 0, 0, 0) - 1, er.untilValue);  // the whole local day
    }
    // In order: a digit short, a day February lacks, month 13, hour 25, a wrong separator, and
    // nothing at all.
    for (const char* bad : {"2024013", "20240231", "20241301T000000Z", "20240131T250000", "20240131X000000Z", ""}) {
        log_->Clear();
        EventRecurrence er;
        ASSERT_TRUE(er.Parse(std::string("FREQ=DAILY;UNTIL=") + bad)) << bad;
        EXPECT_EQ(0, er.untilValue) << bad;
        EXPECT_TRUE(er.until.empty()) << bad;
        EXPECT_TRUE(log_->Contains("[EventRecurrence] ParseUntilField fail")) << bad;
    }
    EventRecurrence both;
    ASSERT_TRUE(both.Parse("FREQ=DAILY;COUNT=3;UNTIL=20240131T000000Z"));
    // Both limits are kept and only a warning is logged; the parser does not choose between them.
    EXPECT_EQ(3, both.count);
    EXPECT_EQ(1706659200000, both.untilValue);
    EXPECT_TRUE(log_->Contains("[EventRecurrence] Warning: rrule has both UNTIL and COUNT"));
}

TEST_F(EventRecurrenceTest, FreeFunctions)
{
    int out = 77;
    std::string text = "+12AB";
    EXPECT_TRUE(ParseIntRange(text, 1, 20, false, out));
    // The leading plus is removed from the caller's own string, which is why the argument has to
    // be a modifiable variable.
    EXPECT_EQ("12AB", text);
    EXPECT_EQ(12, out);
    text = "  -7";
    EXPECT_TRUE(ParseIntRange(text, -10, 10, false, out));
    EXPECT_EQ(-7, out);
    text = "40";
    EXPECT_FALSE(ParseIntRange(text, 1, 31, false, out));
    EXPECT_EQ(40, out);  // read, but out of range
    // Text that holds no number, or one too big for int, leaves out alone, unlike the 40 above,
    // which was written before the range check failed. After a false result the caller cannot
    // assume out is unchanged.
    out = 5;
    for (const char* bad : {"", "+", "-", "AB", "+-+1", "2147483648", "-2147483649"}) {
        text = bad;
        EXPECT_FALSE(ParseIntRange(text, INT_MIN, INT_MAX, true, out)) << bad;
        EXPECT_EQ(5, out) << bad;
    }

    std::vector<int> list = {9};
    text = "1,2,x,4";
    EXPECT_FALSE(ParseNumberList(text, 0, 10, true, list));
    // Numbers are appended as they are read, so a failure at x leaves 1 and 2 behind the existing
    // 9. A caller that wants all or nothing has to pass a temporary list.
    EXPECT_EQ((Ints{9, 1, 2}), list);
    text = "1,,2";
    EXPECT_FALSE(ParseNumberList(text, 0, 10, true, list));

    // ParseWeekDay writes by index and does not grow the lists, so they are given their size
    // first. An index outside them still returns true.
    std::vector<int> days(1, -1);
    std::vector<int> nums(1, -1);
    std::string item = "-1FR";
    EXPECT_TRUE(ParseWeekDay(item, days, nums, 0));
    EXPECT_EQ((Ints{5}), days);
    EXPECT_EQ((Ints{-1}), nums);
    item = "MO";
    EXPECT_TRUE(ParseWeekDay(item, days, nums, 3));  // outside the lists: nothing written
    EXPECT_TRUE(ParseWeekDay(item, days, nums, -1));
    EXPECT_EQ((Ints{5}), days);
}

TEST_F(EventRecurrenceTest, ParseResetsButKeepsUntilValue)
{
    EventRecurrence er;
    ASSERT_TRUE(er.Parse("FREQ=WEEKLY;BYDAY=MO;WKST=MO;UNTIL=20240131T000000Z"));
    // The second parse uses the same record, so the day, week start and UNTIL text of the first
    // rule must be cleared for the record to be reusable.
    ASSERT_TRUE(er.Parse("FREQ=DAILY"));
    EXPECT_EQ(4, er.freq);
    EXPECT_TRUE(er.byday.empty());
    EXPECT_TRUE(er.until.empty());
    EXPECT_EQ(0, er.wkst);
    // One entry for each keyword the parser knows, still 14 after two parses. Supporting another
    // keyword changes this number.
    EXPECT_EQ(14u, er.partParserMap.size());
    EXPECT_EQ(1, FreqMap.at("SECONDLY"));
    EXPECT_EQ(7, FreqMap.at("YEARLY"));
    EXPECT_EQ(6, WeekDayMap.at("SA"));
}

}  // namespace
}  // namespace Lumera
