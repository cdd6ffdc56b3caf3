/*
 * Checks conversion between milliseconds and calendar fields, month and weekday arithmetic, and
 * the parsing of date text. Each test runs under a fixture whose TestEnvironment sets TZ first:
 * Asia/Shanghai for a plain offset, America/New_York for daylight saving. Expected times are built
 * with Utc, whose timegm ignores TZ, so a zone mistake in the code under test cannot cancel out in
 * the expectation. Some tests that expect a refusal also check the logged text.
 */
#include "time/CustTimeUtils.h"

#include "logging/CapturingAppender.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <string>

using Lumera::CustTimeUtils;

namespace {

constexpr __int64 kHour = 3600000;
constexpr __int64 kDay = 24 * kHour;

// Milliseconds of a UTC wall-clock time.
__int64 Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return static_cast<__int64>(timegm(&t)) * 1000;
}

// Milliseconds of a wall-clock time in Asia/Shanghai (UTC+8 all year).
__int64 Shanghai(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return Utc(year, month, day, hour, minute, second) - 8 * kHour;
}

struct Ymd {
    int year, month, day, hour, minute, second;
};

// Reads the fields from a fresh object, so a check through this helper tests the milliseconds
// alone and not fields an earlier setter left in the object under test.
Ymd FieldsOf(__int64 ms)
{
    CustTimeUtils t(ms);
    return {t.GetYear(), t.GetMonth(), t.GetMonthDay(), t.GetHour(), t.GetMinute(), t.GetSecond()};
}

bool operator==(const Ymd& a, const Ymd& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

std::ostream& operator<<(std::ostream& os, const Ymd& v)
{
    return os << v.year << '-' << v.month << '-' << v.day << ' ' << v.hour << ':' << v.minute << ':' << v.second;
}

// gtest builds a new fixture for every test, so TZ is set before the body runs and put back
// afterwards.
class CustTimeUtilsTest : public ::testing::Test {
protected:
    Lumera::Test::TestEnvironment env_{"Asia/Shanghai"};
};

}  // namespace

TEST_F(CustTimeUtilsTest, DefaultRecordIsUnconvertedZero)
{
    // All fields are zero and no conversion has run: a year counted from 1900 reads 1900, a month
    // counted from 0 reads 1, and the day reads 0, a date that does not exist. Set(0) gives 1
    // January 1970 instead.
    CustTimeUtils t;
    EXPECT_EQ(t.GetAsMillis(), 0);
    EXPECT_EQ(t.GetYear(), 1900);
    EXPECT_EQ(t.GetMonth(), 1);
    EXPECT_EQ(t.GetMonthDay(), 0);
}

TEST_F(CustTimeUtilsTest, FieldsFollowMillisInLocalTimeOrUtc)
{
    const __int64 ms = Shanghai(2024, 1, 3, 10, 30, 15) + 250;
    CustTimeUtils t(ms);
    EXPECT_EQ(t.GetAsMillis(), ms);
    EXPECT_EQ(FieldsOf(ms), (Ymd{2024, 1, 3, 10, 30, 15}));
    EXPECT_EQ(t.GetWeekDay(), 3);

    CustTimeUtils utc;
    utc.SetTimeZone("UTC");
    utc.Set(ms);
    EXPECT_EQ(utc.GetHour(), 2);
    utc.Set(0, 0, 0, 1, 1, 1970);
    EXPECT_EQ(utc.GetAsMillis(), 0);
    // Only the exact text selects UTC.
    CustTimeUtils other;
    other.SetTimeZone("utc");
    other.Set(0, 0, 0, 1, 1, 1970);
    // Read as local time, midnight in Shanghai falls eight hours before the epoch. The six-field
    // Set can thus yield a negative value, though Set with milliseconds refuses one.
    EXPECT_EQ(other.GetAsMillis(), -8 * kHour);
}

TEST_F(CustTimeUtilsTest, SetMillisRefusesNegativeAndKeepsMillisecondPart)
{
    auto capture = Lumera::Logging::CapturingAppender::Install();
    CustTimeUtils t(Shanghai(2024, 5, 6, 7, 8, 9));
    t.Set(-1);
    EXPECT_TRUE(capture->Contains("[Calendar:CustTimeUtils] millis<0 return"));
    EXPECT_EQ(FieldsOf(t.GetAsMillis()), (Ymd{2024, 5, 6, 7, 8, 9}));
    EXPECT_EQ(t.GetYear(), 2024);

    t.Set(0);
    EXPECT_EQ(t.GetAsMillis(), 0);
    EXPECT_EQ(t.GetYear(), 1970);
    EXPECT_EQ(t.GetHour(), 8);

    t.Set(1500);
    EXPECT_EQ(t.GetAsMillis(), 1500);
    EXPECT_EQ(t.GetSecond(), 1);
    t.SetMonthDay(2);
    // A field setter rebuilds the time from whole seconds: 1500 ms shows second 1, so moving from
    // 1 to 2 January gives 1000 plus a day and the 500 ms are gone.
    EXPECT_EQ(t.GetAsMillis(), 1000 + kDay);
}

TEST_F(CustTimeUtilsTest, SixFieldSetTakesSecondsFirstAndRollsOver)
{
    // Fields beyond their range carry into the next one. In the fifth row 30 February 2023 becomes
    // 2 March and hour 24 adds a day, giving 3 March; in the fourth, day 0 of March is the last
    // day of February.
    struct Case {
        int sec, min, hour, day, month, year;
        Ymd expected;
    } cases[] = {
        {59, 58, 23, 31, 12, 2023, {2023, 12, 31, 23, 58, 59}},
        {0, 0, 0, 31, 4, 2024, {2024, 5, 1, 0, 0, 0}},
        {0, 0, 0, 1, 13, 2024, {2025, 1, 1, 0, 0, 0}},
        {0, 0, 0, 0, 3, 2024, {2024, 2, 29, 0, 0, 0}},
        {0, 0, 24, 30, 2, 2023, {2023, 3, 3, 0, 0, 0}},
        {61, 0, 0, 1, 1, 2024, {2024, 1, 1, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        CustTimeUtils t;
        t.Set(c.sec, c.min, c.hour, c.day, c.month, c.year);
        EXPECT_EQ(FieldsOf(t.GetAsMillis()), c.expected) << c.year << '-' << c.month << '-' << c.day;
        EXPECT_EQ(t.GetAsMillis() % 1000, 0);
        EXPECT_EQ(t.GetYear(), c.expected.year);
        EXPECT_EQ(t.GetMonthDay(), c.expected.day);
    }
}

TEST_F(CustTimeUtilsTest, FieldSettersNormaliseAtOnce)
{
    CustTimeUtils t(Shanghai(2024, 1, 31, 9, 0, 0));
    t.SetMonth(2);  // 31 February 2024 is 2 March
    EXPECT_EQ(t.GetMonth(), 3);
    EXPECT_EQ(t.GetMonthDay(), 2);

    CustTimeUtils u(Shanghai(2024, 2, 29, 9, 0, 0));
    u.SetYear(2023);
    EXPECT_EQ(FieldsOf(u.GetAsMillis()), (Ymd{2023, 3, 1, 9, 0, 0}));
}

TEST_F(CustTimeUtilsTest, ExtremeFieldsAreRefusedWithoutChange)
{
    CustTimeUtils t(Shanghai(2024, 1, 1));
    const __int64 before = t.GetAsMillis();
    // INT_MIN cannot be turned into a tm_year, since subtracting 1900 leaves the range of int.
    t.SetYear(INT_MIN);
    t.SetMonth(INT_MIN);
    // INT_MAX years come to about 6.8e16 seconds, which 64 bits can hold, but the factor 1000 for
    // milliseconds goes past the 9.2e18 limit of __int64.
    t.SetYear(INT_MAX);
    t.Set(0, 0, 0, INT_MAX, INT_MAX, INT_MAX);
    EXPECT_EQ(t.GetAsMillis(), before);
    EXPECT_EQ(t.GetYear(), 2024);
}

TEST_F(CustTimeUtilsTest, MonthLengthsIncludingCenturyLeapYears)
{
    // A century year is a leap year only when 400 divides it: 2000 and 2400 have 29 days in
    // February, 1900 and 2100 have 28.
    struct Case {
        int year, month, days;
    } cases[] = {
        {2024, 2, 29}, {2023, 2, 28}, {2000, 2, 29}, {1900, 2, 28}, {2100, 2, 28}, {2400, 2, 29},
        {2023, 12, 31}, {2024, 4, 30}, {2024, 1, 31},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CustTimeUtils::GetLastDayOfMonth(c.year, c.month), c.days) << c.year << '-' << c.month;
    }
}

TEST_F(CustTimeUtilsTest, NthWeekdayFromStartAndEndOfMonth)
{
    // Counting from the start, n moves on from the first match by whole weeks: the first Thursday
    // of February 2023 is the 2nd, and four weeks later is 2 March. Counting from the end, the
    // last Thursday is the 23rd, and n = -5 goes back four weeks to 26 January.
    struct Case {
        int year, month, n, weekday;
        bool fromEnd;
        Ymd expected;
    } cases[] = {
        {2024, 1, 1, 1, false, {2024, 1, 1, 0, 0, 0}},    // the 1st itself
        {2024, 1, 1, 0, false, {2024, 1, 7, 0, 0, 0}},
        {2024, 1, 2, 2, false, {2024, 1, 9, 0, 0, 0}},
        {2024, 2, 5, 4, false, {2024, 2, 29, 0, 0, 0}},   // leap day
        {2023, 2, 5, 4, false, {2023, 3, 2, 0, 0, 0}},    // not clamped to the month
        {2023, 12, 5, 0, false, {2023, 12, 31, 0, 0, 0}}, // month's last day
        {2024, 1, -1, 3, true, {2024, 1, 31, 0, 0, 0}},   // the month's last day
        {2024, 1, -1, 4, true, {2024, 1, 25, 0, 0, 0}},   // weekday of 1 February: 7 days back
        {2024, 1, -2, 3, true, {2024, 1, 24, 0, 0, 0}},
        {2024, 1, 1, 5, true, {2024, 1, 26, 0, 0, 0}},    // sign of n does not matter
        {2023, 12, -1, 0, true, {2023, 12, 31, 0, 0, 0}}, // through 1 January
        {2024, 2, -1, 4, true, {2024, 2, 29, 0, 0, 0}},
        {2024, 2, -5, 4, true, {2024, 2, 1, 0, 0, 0}},
        {2023, 2, -5, 4, true, {2023, 1, 26, 0, 0, 0}},   // previous month
    };
    for (const auto& c : cases) {
        const __int64 ms = c.fromEnd ? CustTimeUtils::GetLastWeekDayInMonth(c.year, c.month, c.n, c.weekday)
                                     : CustTimeUtils::GetWeekDayInMonth(c.year, c.month, c.n, c.weekday);
        EXPECT_EQ(FieldsOf(ms), c.expected) << c.year << '-' << c.month << " n=" << c.n << " wd=" << c.weekday;
        // Guards the table as well: an expected date typed on the wrong weekday fails here.
        EXPECT_EQ(CustTimeUtils(ms).GetWeekDay(), c.weekday);
    }
}

TEST_F(CustTimeUtilsTest, StartOfWeekIsSundayAtSameTimeOfDay)
{
    const __int64 wednesday = Shanghai(2024, 1, 3, 10, 30, 0) + 123;
    EXPECT_EQ(CustTimeUtils::GetStartOfWeek(wednesday), Shanghai(2023, 12, 31, 10, 30, 0) + 123);
    const __int64 sunday = Shanghai(2024, 1, 7, 23, 59, 59) + 999;
    EXPECT_EQ(CustTimeUtils::GetStartOfWeek(sunday), sunday);
    const __int64 saturday = Shanghai(2024, 3, 2, 0, 0, 0);
    EXPECT_EQ(CustTimeUtils::GetStartOfWeek(saturday), Shanghai(2024, 2, 25));
}

TEST_F(CustTimeUtilsTest, ParsesUtcLocalAndDateOnlyValues)
{
    struct Case {
        const char* text;
        __int64 expected;
    } cases[] = {
        {"20240131T235959Z", Utc(2024, 1, 31, 23, 59, 59)},
        {"20240131T235959", Shanghai(2024, 1, 31, 23, 59, 59)},
        {"20240131", Shanghai(2024, 1, 31)},
        {"20240229T120000Z", Utc(2024, 2, 29, 12)},
        {"19700101T000000Z", 0},
    };
    for (const auto& c : cases) {
        std::string value = c.text;
        // Starts at a value no case expects, so that the epoch case, whose result is 0, proves
        // that out was written.
        __int64 out = -7;
        EXPECT_TRUE(CustTimeUtils::ParseRFC2445Time(value, out)) << c.text;
        EXPECT_EQ(out, c.expected) << c.text;
        EXPECT_EQ(value, c.text);  // the caller's text stays as it was
    }
}

TEST_F(CustTimeUtilsTest, RefusesMalformedAndOutOfRangeValues)
{
    auto capture = Lumera::Logging::CapturingAppender::Install();
    std::string empty;
    __int64 out = 42;
    EXPECT_FALSE(CustTimeUtils::ParseRFC2445Time(empty, out));
    EXPECT_TRUE(capture->Contains("[EventRecurrence] value is empty"));

    const char* malformed[] = {
        "20240131t235959z", "20240131T235959z", "2024013", "20240131T", "20240131T2359", "20240131T235959ZZ",
        "2024-01-31", "20240131X235959", " 20240131", "20240131T23595aZ", "+0240131", "20240131Z",
    };
    for (const char* text : malformed) {
        capture->Clear();
        std::string value = text;
        EXPECT_FALSE(CustTimeUtils::ParseRFC2445Time(value, out)) << text;
        EXPECT_TRUE(capture->Contains("[EventRecurrence] regex_match no match")) << text;
        EXPECT_EQ(value, text);
    }
    // The shape is right here but a field is out of range. Hour 24 and 30 February, which the
    // six-field Set carries over, are refused.
    const char* outOfRange[] = {
        "20241301T000000Z", "20240001T000000Z", "20240230T000000", "20230229", "20240100", "20240431",
        "20240131T240000Z", "20240131T236000", "20240131T235961Z",
    };
    for (const char* text : outOfRange) {
        capture->Clear();
        std::string value = text;
        EXPECT_FALSE(CustTimeUtils::ParseRFC2445Time(value, out)) << text;
        EXPECT_TRUE(capture->Contains("[EventRecurrence] field out of range:")) << text;
    }
    // out is not reset in the loops, so this one check covers every refused text.
    EXPECT_EQ(out, 42);
}

// Daylight saving: 2024-03-10 02:00 EST -> 03:00 EDT, 2024-11-03 02:00 EDT -> 01:00 EST.
class CustTimeUtilsNewYorkTest : public ::testing::Test {
protected:
    Lumera::Test::TestEnvironment env_{"America/New_York"};
};

TEST_F(CustTimeUtilsNewYorkTest, FieldChangesKeepWallClockAcrossDaylightSaving)
{
    CustTimeUtils spring;
    spring.Set(0, 0, 10, 9, 3, 2024);
    EXPECT_EQ(spring.GetAsMillis(), Utc(2024, 3, 9, 15));
    // From 10:00 EST to 10:00 EDT is 23 hours, not 24. Rebuilding with the daylight-saving flag of
    // 9 March would show 11:00.
    spring.SetMonthDay(10);
    EXPECT_EQ(spring.GetHour(), 10);
    EXPECT_EQ(spring.GetAsMillis(), Utc(2024, 3, 10, 14));

    CustTimeUtils autumn;
    autumn.Set(0, 30, 9, 2, 11, 2024);
    EXPECT_EQ(autumn.GetAsMillis(), Utc(2024, 11, 2, 13, 30));
    // The reverse change makes this step 25 hours; a kept summer flag would show 08:30.
    autumn.SetMonthDay(3);
    EXPECT_EQ(autumn.GetHour(), 9);
    EXPECT_EQ(autumn.GetAsMillis(), Utc(2024, 11, 3, 14, 30));
    autumn.SetMonth(12);
    EXPECT_EQ(autumn.GetHour(), 9);

    // A time in the spring gap exists only after the change.
    CustTimeUtils gap;
    gap.Set(0, 30, 2, 10, 3, 2024);
    // 02:30 is read with the winter offset of five hours, giving 07:30 UTC, which the clock shows
    // as 03:30 EDT.
    EXPECT_EQ(gap.GetAsMillis(), Utc(2024, 3, 10, 7, 30));
    EXPECT_EQ(gap.GetHour(), 3);
}

TEST_F(CustTimeUtilsNewYorkTest, CalendarHelpersStayAtMidnightAcrossDaylightSaving)
{
    // Second Sunday of November 2024: the month starts in EDT, the day is in EST.
    EXPECT_EQ(CustTimeUtils::GetWeekDayInMonth(2024, 11, 2, 0), Utc(2024, 11, 10, 5));
    EXPECT_EQ(CustTimeUtils::GetWeekDayInMonth(2024, 3, 3, 0), Utc(2024, 3, 17, 4));
    // Counting back from 31 March, the fourth Sunday is the 10th, whose midnight is still EST
    // although the month ends in EDT.
    EXPECT_EQ(CustTimeUtils::GetLastWeekDayInMonth(2024, 3, -4, 0), Utc(2024, 3, 10, 5));
    EXPECT_EQ(CustTimeUtils::GetLastWeekDayInMonth(2024, 10, -1, 5), Utc(2024, 10, 25, 4));
    // March is an hour short here, so its length cut down to whole 24-hour days would give 30.
    EXPECT_EQ(CustTimeUtils::GetLastDayOfMonth(2024, 3), 31);
    EXPECT_EQ(CustTimeUtils::GetLastDayOfMonth(2024, 11), 30);
    // Wednesday 01:30 EDT -> Sunday 01:30 EST, before the change.
    EXPECT_EQ(CustTimeUtils::GetStartOfWeek(Utc(2024, 3, 13, 5, 30)), Utc(2024, 3, 10, 6, 30));

    std::string local = "20240310T120000";
    __int64 out = 0;
    ASSERT_TRUE(CustTimeUtils::ParseRFC2445Time(local, out));
    EXPECT_EQ(out, Utc(2024, 3, 10, 16));
    std::string date = "20241103";
    ASSERT_TRUE(CustTimeUtils::ParseRFC2445Time(date, out));
    EXPECT_EQ(out, Utc(2024, 11, 3, 4));
}
