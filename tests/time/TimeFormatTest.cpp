/*
 * Checks the time formatting functions against known instants under a fixed time zone, so the
 * results don't depend on the machine's own zone. The field formats take milliseconds, while the
 * date-time and pattern formats take seconds or a filled std::tm. The Shanghai tests share one
 * fixture that sets the zone; the New York test builds its own environment instead. Long patterns,
 * an unconvertible time and parallel calls cover the limits.
 */
#include "time/TimeFormat.h"

#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

// 2024-03-05 09:07:59.750 in Asia/Shanghai.
constexpr __int64 kSeconds = 1709600879;
// The extra 750 ms must vanish from the text: 09:07:59.750 is expected as 09:07:59, not rounded up
// to 09:08:00.
constexpr __int64 kMillis = kSeconds * 1000 + 750;

class TimeFormatTest : public ::testing::Test {
protected:
    Lumera::Test::TestEnvironment env_{"Asia/Shanghai"};
};

}  // namespace

TEST_F(TimeFormatTest, FieldFormatsTakeMilliseconds)
{
    EXPECT_EQ(Lumera::FormatHourMinute(kMillis, ':'), "09:07");
    EXPECT_EQ(Lumera::FormatHourMinuteSecond(kMillis, ':'), "09:07:59");
    EXPECT_EQ(Lumera::FormatYearMonthDay(kMillis, '-'), "2024-03-05");
    EXPECT_EQ(Lumera::FormatYearMonthDay(kMillis, '/'), "2024/03/05");
    // Zero is a valid time, not a missing one: the epoch is 00:00 UTC, which is 08:00 in Shanghai.
    EXPECT_EQ(Lumera::FormatHourMinute(0, '.'), "08.00");
    // A separator is literal, '%' included.
    EXPECT_EQ(Lumera::FormatHourMinute(kMillis, '%'), "09%07");
    // The alert content text.
    EXPECT_EQ(Lumera::FormatHourMinute(kMillis, ':') + " - " + Lumera::FormatHourMinute(kMillis + 3600000, ':'),
              "09:07 - 10:07");
}

TEST_F(TimeFormatTest, DateTimeAndPatternFormatsTakeSeconds)
{
    EXPECT_EQ(Lumera::FormatDateTime(kSeconds, '/', ':'), "2024/03/05 09:07:59");
    EXPECT_EQ(Lumera::FormatByPattern(kSeconds, "%Y%m%dT%H%M%S"), "20240305T090759");
    // The order is month, day, hour, minute, then the two-digit year, so the final 24 is 2024 and
    // not the seconds, which are 59.
    EXPECT_EQ(Lumera::FormatDashedStamp(kSeconds), "03-05-09-07-24");

    // std::tm counts years from 1900 and months from 0, so 123 and 11 mean December 2023.
    std::tm fields{};
    fields.tm_year = 123;
    fields.tm_mon = 11;
    fields.tm_mday = 31;
    fields.tm_hour = 23;
    fields.tm_min = 5;
    fields.tm_sec = 1;
    EXPECT_EQ(Lumera::FormatDateTime(fields, '-', '.'), "2023-12-31 23.05.01");
    EXPECT_EQ(Lumera::FormatByPattern(fields, "%d/%m"), "31/12");
    EXPECT_EQ(Lumera::FormatByPattern(fields, ""), "");
}

TEST_F(TimeFormatTest, LongTextsAreNotCut)
{
    std::string pattern;
    std::string expected;
    // Forty rounds of 11 output characters give 440, so a short fixed output buffer would show up
    // here.
    for (int i = 0; i < 40; ++i) {
        pattern += "%Y-%m-%d ";
        expected += "2024-03-05 ";
    }
    EXPECT_EQ(Lumera::FormatByPattern(kSeconds, pattern), expected);
}

TEST_F(TimeFormatTest, UnconvertibleTimeGivesEmptyText)
{
    // A year this far ahead doesn't fit the int field of std::tm.
    EXPECT_EQ(Lumera::FormatByPattern(static_cast<__int64>(INT64_MAX), "%Y"), "");
}

TEST_F(TimeFormatTest, ConcurrentCallsAgree)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, with one element per thread, so the counters need no lock.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &mismatches] {
            for (int i = 0; i < 2000; ++i) {
                // Whole-day steps keep the clock at 09:07:59 and give the days 5 to 8, which fit
                // the single digit after the 0.
                const __int64 seconds = kSeconds + t * 86400;
                const std::string expected = "2024/03/0" + std::to_string(5 + t) + " 09:07:59";
                if (Lumera::FormatDateTime(seconds, '/', ':') != expected) {
                    ++mismatches[t];
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(TimeFormatNewYorkTest, FollowsDaylightSaving)
{
    Lumera::Test::TestEnvironment env("America/New_York");
    // 2024-03-10 06:59:00Z is 01:59 EST, 07:00:00Z is 03:00 EDT.
    EXPECT_EQ(Lumera::FormatHourMinute(1710053940000, ':'), "01:59");
    EXPECT_EQ(Lumera::FormatHourMinute(1710054000000, ':'), "03:00");
    EXPECT_EQ(Lumera::FormatByPattern(static_cast<__int64>(1710054000), "%Z"), "EDT");
}
