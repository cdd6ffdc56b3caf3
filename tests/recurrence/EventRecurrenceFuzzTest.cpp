// Generated-input test of the rule parser: random rules built from the
// grammar's pieces and random bytes must parse or be refused, never crash
// (run it in the sanitizer build). Inputs that once mattered are kept.
#include "recurrence/EventRecurrence.h"

#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace Lumera {
namespace {

TEST(EventRecurrenceFuzzTest, KeptInputs)
{
    Lumera::Test::TestEnvironment env("Asia/Shanghai");
    // The explicit length 19 on the COUNT=1 entry keeps its trailing NUL, as the visible text has
    // 18 characters; without the length the string would end before it. The two long entries, of
    // 5000 digits and 3000 commas, try overflow and a long run of empty items.
    const std::vector<std::string> inputs = {
        "FREQ=WEEKLY;BYDAY=",            // empty BYDAY item
        "FREQ=WEEKLY;BYDAY=,",           // two empty items
        "FREQ=WEEKLY;BYDAY=1",           // item shorter than a day code
        "FREQ=WEEKLY;BYDAY=+",           // sign only
        "FREQ=WEEKLY;BYDAY=-99999999999MO",
        "FREQ=DAILY;COUNT=-",            // sign without digits
        "FREQ=DAILY;COUNT=+",            // "+" removed, nothing left
        "FREQ=DAILY;INTERVAL=-2147483648",
        "FREQ=DAILY;UNTIL=99991231T235959Z",
        "FREQ=DAILY;UNTIL=00000101",
        "FREQ=DAILY;UNTIL=1",
        "=",
        ";;;;",
        "X-=",
        std::string("FREQ=DAILY;COUNT=1\0", 19),
        "FREQ=DAILY;BYMONTHDAY=" + std::string(5000, '9'),
        "FREQ=DAILY;BYHOUR=" + std::string(3000, ','),
    };
    for (const std::string& rule : inputs) {
        EventRecurrence er;
        er.Parse(rule);
        // The result of Parse is ignored, because accepting and refusing are both fine here. What
        // must hold either way is that the three BYDAY lists stay parallel, with one entry in each
        // per day.
        EXPECT_EQ(er.byday.size(), er.bydayNum.size()) << rule;
        EXPECT_EQ(er.byday.size(), er.bydayHasNum.size()) << rule;
    }
}

TEST(EventRecurrenceFuzzTest, GeneratedRules)
{
    Lumera::Test::TestEnvironment env("Asia/Shanghai");
    const std::vector<std::string> keywords = {"FREQ", "UNTIL", "COUNT", "INTERVAL", "BYSECOND", "BYMINUTE",
                                               "BYHOUR", "BYDAY", "BYMONTHDAY", "BYYEARDAY", "BYWEEKNO",
                                               "BYMONTH", "BYSETPOS", "WKST", "X-A", "RDATE", "", "freq"};
    const std::vector<std::string> values = {"DAILY", "weekly", "YEARLY", "SECONDLY", "MO", "-1FR", "+2TU", "53SU",
                                             "0MO", "1", "-1", "+", "-", "0", "366", "-367", "2147483647",
                                             "2147483648", "20240131", "20240131T000000", "20240131T000000Z",
                                             "20240230", "", ",", "1,2,3", "MO,TU,XX", "=", "12AB", " 5"};
    // The last two bytes lie outside ASCII and are negative where char is signed, which matters to
    // character classification and table lookups.
    const std::string bytes = "=;,+-0123456789TZXMOFRSU \t\xff\x80";
    // The fixed seed makes each run produce the same rules, so a failure can be repeated from the
    // rule text it prints.
    std::mt19937 rng(20240131);
    // Gives 0 to n - 1, so n must not be 0.
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    for (int round = 0; round < 20000; ++round) {
        std::string rule;
        // Between 0 and 6 parts; 0 leaves the rule empty.
        const std::size_t parts = pick(7);
        for (std::size_t p = 0; p < parts; ++p) {
            if (p > 0) {
                rule += ';';
            }
            // About one part in ten is 0 to 11 random bytes instead of a keyword and a value.
            if (pick(10) == 0) {
                for (std::size_t k = pick(12); k > 0; --k) {
                    rule += bytes[pick(bytes.size())];
                }
                continue;
            }
            rule += keywords[pick(keywords.size())];
            rule += '=';
            // One or two values. With two, v is 2 after the first, which adds the comma, and 1
            // after the second, which adds none.
            for (std::size_t v = 1 + pick(2); v > 0; --v) {
                rule += values[pick(values.size())];
                if (v > 1) {
                    rule += ',';
                }
            }
        }
        EventRecurrence er;
        const bool ok = er.Parse(rule);
        ASSERT_EQ(er.byday.size(), er.bydayNum.size()) << rule;
        if (ok) {
            ASSERT_GE(er.freq, 1) << rule;
            ASSERT_LE(er.freq, 7) << rule;
            // 0 stands for an INTERVAL that is absent or was refused; a given 0 or negative is
            // forced to 1, so a negative never remains.
            ASSERT_TRUE(er.interval == 0 || er.interval >= 1) << rule;
            for (int m : er.bymonth) {
                ASSERT_TRUE(m >= 1 && m <= 12) << rule;
            }
            for (int n : er.bydayNum) {
                // A day without an ordinal is stored with 1, so 0 cannot occur even for a plain
                // MO.
                ASSERT_TRUE(n != 0 && n >= -53 && n <= 53) << rule;
            }
        }
    }
}

}  // namespace
}  // namespace Lumera
