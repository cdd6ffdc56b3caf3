// Differential test of the expansion against python-dateutil (weeks starting
// on Sunday, the same local time zone): the RFC 5545 examples and a few
// hundred generated rules must give the same instance start lists.
#include "recurrence/InstancesHelper.h"

#include "testsupport/LocalTime.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace Lumera {
namespace {

using Test::LocalMillis;
using Test::LocalText;

// Instances are compared up to here (and at most 1000 per rule).
constexpr __int64 kEndSeconds = 2208988800;  // 2040-01-01T00:00:00Z

// One row of a comparison. RunOracle writes both strings tab-separated on a single line, so
// neither may hold a tab or a line break. The rule is the bare value, without an "RRULE:" prefix.
struct OracleCase {
    std::string dtstart;  // local YYYYMMDDTHHMMSS
    std::string rule;
};

// Expands one case through the helper and joins the local start times with single spaces, the
// layout CompareWithOracle matches character by character against the oracle's text. No rows give
// an empty string. The instance range is not set here: CompareWithOracle must have set it on the
// shared helper first.
std::string Expand(const OracleCase& c)
{
    Row<std::any> event;
    event.Set("dtstart", LocalMillis(c.dtstart));
    event.Set("rrule", c.rule);
    event.Set("duration", "PT1H");
    RowSet<std::any> rows;
    InstancesHelper::GetInstance().UpdateInstances(event, rows, 7);
    std::string out;
    for (int i = 0; i < rows.GetSetSize(); ++i) {
        __int64 begin = 0;
        rows.GetValue<__int64>("begin", i, begin);
        out += i > 0 ? " " : "";
        out += LocalText(begin);
    }
    return out;
}

// Importing dateutil tests the interpreter and the package at once: the shell's exit status is
// non-zero if either is missing. The output is discarded so a missing package doesn't clutter the
// test log.
bool OracleAvailable()
{
    return std::system("python3 -c 'import dateutil' >/dev/null 2>&1") == 0;
}

// Runs the oracle over the cases; an empty map when it could not run.
std::map<int, std::string> RunOracle(const std::vector<OracleCase>& cases, const std::filesystem::path& dir,
                                     const std::string& zone)
{
    const std::filesystem::path input = dir / "oracle-in.txt";
    const std::filesystem::path output = dir / "oracle-out.txt";
    {
        // The inner scope closes the stream, which flushes the file before the command below reads
        // it. The index leads each line so that answers can be matched by number rather than by
        // order.
        std::ofstream in(input);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            in << i << '\t' << cases[i].dtstart << '\t' << cases[i].rule << '\t' << kEndSeconds << '\n';
        }
    }
    // LUMERA_RECURRENCE_ORACLE must expand to a string literal, since it is joined to its
    // neighbours at compile time. TZ applies to this one command only and gives the script the
    // zone the caller uses.
    const std::string command = "TZ='" + zone + "' python3 '" LUMERA_RECURRENCE_ORACLE "' < '" + input.string() +
                                "' > '" + output.string() + "'";
    std::map<int, std::string> result;
    if (std::system(command.c_str()) != 0) {
        return result;
    }
    std::ifstream out(output);
    std::string line;
    while (std::getline(out, line)) {
        // Text after the first tab is kept as it is, so a rule without instances is stored as an
        // empty string and still counts as answered. Lines without a tab are ignored; where there
        // is a tab, the part before it must be a number or stoi throws.
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos) {
            result[std::stoi(line.substr(0, tab))] = line.substr(tab + 1);
        }
    }
    return result;
}

// Skips or fails by returning from this function alone, which is why the tests call it as their
// last statement. It has to return void for GTEST_SKIP and ASSERT_EQ to compile.
void CompareWithOracle(const std::vector<OracleCase>& cases, const std::string& zone)
{
    if (!OracleAvailable()) {
        GTEST_SKIP() << "python3-dateutil is not installed";
    }
    // Must outlive the loop, because its root directory holds the oracle's input and output files.
    Lumera::Test::TestEnvironment env(zone);
    InstancesHelper& helper = InstancesHelper::GetInstance();
    // The helper takes milliseconds while the oracle gets kEndSeconds in seconds; both must
    // describe the same end, or open-ended rules would differ in length. The constant is 64-bit,
    // so the product 2208988800000 does not overflow.
    helper.SetMaxAndMinOfInstance(0, kEndSeconds * 1000);
    const std::map<int, std::string> expected = RunOracle(cases, env.Root(), zone);
    // Every case needs an answer, even an empty one. This also catches the empty map of a failed
    // run, and stops before the lookups by index below.
    ASSERT_EQ(cases.size(), expected.size()) << "the oracle did not run";
    int mismatches = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string& want = expected.at(static_cast<int>(i));
        // The oracle can answer a case with text starting with ERROR instead of a list; there is
        // then nothing to compare, and the case counts neither as a match nor as a mismatch.
        if (want.rfind("ERROR", 0) == 0) {
            continue;
        }
        const std::string got = Expand(cases[i]);
        // The counter rises only when the texts differ, and only the first ten differences are
        // printed. With 14 mismatches, ten are shown in detail and the final check reports the
        // total of 14.
        if (got != want && ++mismatches <= 10) {
            ADD_FAILURE() << "DTSTART " << cases[i].dtstart << " RRULE " << cases[i].rule << "\n  want: " << want
                          << "\n  got:  " << got;
        }
    }
    EXPECT_EQ(0, mismatches);
}

TEST(InstancesOracleTest, RfcExamples)
{
    const std::string s = "19970902T090000";  // a Tuesday
    // Some starts fall on dates that not every period has. Monthly from 31 January 1997 skips the
    // shorter months, so its twelfth instance is 31 August 1998; yearly from 29 February 1996
    // gives 1996, 2000, 2004 and 2008.
    const std::vector<OracleCase> cases = {
        {s, "FREQ=DAILY;COUNT=10"},
        {s, "FREQ=DAILY;UNTIL=19971224T000000"},
        {s, "FREQ=DAILY;INTERVAL=2"},
        {s, "FREQ=DAILY;INTERVAL=10;COUNT=5"},
        {"19980101T090000", "FREQ=YEARLY;UNTIL=20000131T140000;BYMONTH=1;BYDAY=SU,MO,TU,WE,TH,FR,SA"},
        {"19980101T090000", "FREQ=DAILY;UNTIL=20000131T140000;BYMONTH=1"},
        {s, "FREQ=WEEKLY;COUNT=10"},
        {s, "FREQ=WEEKLY;UNTIL=19971224T000000"},
        {s, "FREQ=WEEKLY;INTERVAL=2;WKST=SU"},
        {s, "FREQ=WEEKLY;UNTIL=19971007T000000;WKST=SU;BYDAY=TU,TH"},
        {s, "FREQ=WEEKLY;COUNT=10;WKST=SU;BYDAY=TU,TH"},
        {"19970901T090000", "FREQ=WEEKLY;INTERVAL=2;UNTIL=19971224T000000;WKST=SU;BYDAY=MO,WE,FR"},
        {s, "FREQ=WEEKLY;INTERVAL=2;COUNT=8;WKST=SU;BYDAY=TU,TH"},
        {"19970905T090000", "FREQ=MONTHLY;COUNT=10;BYDAY=1FR"},
        {"19970905T090000", "FREQ=MONTHLY;UNTIL=19971224T000000;BYDAY=1FR"},
        {"19970907T090000", "FREQ=MONTHLY;INTERVAL=2;COUNT=10;BYDAY=1SU,-1SU"},
        {"19970922T090000", "FREQ=MONTHLY;COUNT=6;BYDAY=-2MO"},
        {"19970928T090000", "FREQ=MONTHLY;BYMONTHDAY=-3"},
        {s, "FREQ=MONTHLY;COUNT=10;BYMONTHDAY=2,15"},
        {"19970930T090000", "FREQ=MONTHLY;COUNT=10;BYMONTHDAY=1,-1"},
        {"19970910T090000", "FREQ=MONTHLY;INTERVAL=18;COUNT=10;BYMONTHDAY=10,11,12,13,14,15"},
        {s, "FREQ=MONTHLY;INTERVAL=2;BYDAY=TU"},
        {"19970610T090000", "FREQ=YEARLY;COUNT=10;BYMONTH=6,7"},
        {"19970310T090000", "FREQ=YEARLY;INTERVAL=2;COUNT=10;BYMONTH=1,2,3"},
        {"19970101T090000", "FREQ=YEARLY;INTERVAL=3;COUNT=10;BYYEARDAY=1,100,200"},
        {"19970519T090000", "FREQ=YEARLY;BYDAY=20MO"},
        {"19970512T090000", "FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO"},
        {"19970313T090000", "FREQ=YEARLY;BYMONTH=3;BYDAY=TH"},
        {"19970605T090000", "FREQ=YEARLY;BYDAY=TH;BYMONTH=6,7,8"},
        {"19980213T090000", "FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13"},
        {"19970913T090000", "FREQ=MONTHLY;BYDAY=SA;BYMONTHDAY=7,8,9,10,11,12,13"},
        {"19961105T090000", "FREQ=YEARLY;INTERVAL=4;BYMONTH=11;BYDAY=TU;BYMONTHDAY=2,3,4,5,6,7,8"},
        {"19970904T090000", "FREQ=MONTHLY;COUNT=3;BYDAY=TU,WE,TH;BYSETPOS=3"},
        {"19970929T090000", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-2"},
        {s, "FREQ=HOURLY;INTERVAL=3;UNTIL=19970902T170000"},
        {s, "FREQ=MINUTELY;INTERVAL=15;COUNT=6"},
        {s, "FREQ=MINUTELY;INTERVAL=90;COUNT=4"},
        {s, "FREQ=DAILY;BYHOUR=9,10,11,12,13,14,15,16;BYMINUTE=0,20,40"},
        {s, "FREQ=MINUTELY;INTERVAL=20;BYHOUR=9,10,11,12,13,14,15,16"},
        {"19970805T090000", "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=SU"},
        {"20070115T090000", "FREQ=MONTHLY;BYMONTHDAY=15,30;COUNT=5"},
        {"19970131T090000", "FREQ=MONTHLY;COUNT=12"},
        {"19960229T090000", "FREQ=YEARLY;COUNT=4"},
    };
    CompareWithOracle(cases, "America/New_York");
}

// Families the generated rules reach rarely: several and negative BYSETPOS
// values, negative BYWEEKNO and BYYEARDAY, the month's last day with BYDAY,
// weekly intervals across year ends, late and month-end starts, UNTIL
// exactly at an occurrence.
TEST(InstancesOracleTest, HarderRuleFamilies)
{
    // UNTIL is inclusive: 1 March 2024 is a Friday, so the MO,FR rule ending at 09:00 that day
    // must still list it. Negative year days count from the year's end: -306 is 1 March in leap
    // years (366 - 306 + 1 = 61) and in common years (365 - 306 + 1 = 60).
    const std::vector<OracleCase> cases = {
        {"20240105T090000", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=1,-1,2,-2;COUNT=30"},
        {"20240131T233000", "FREQ=MONTHLY;BYDAY=SA,SU;BYSETPOS=-1,-3,10;COUNT=20"},
        {"20231231T233000", "FREQ=YEARLY;BYMONTH=2,11;BYDAY=TU,TH;BYSETPOS=-1,1,3"},
        {"20241229T090000", "FREQ=WEEKLY;BYDAY=SU,WE,SA;BYSETPOS=-1,2;COUNT=20"},
        {"20241230T090000", "FREQ=DAILY;BYHOUR=8,12,18;BYMINUTE=0,30;BYSETPOS=-1,1,-6;COUNT=25"},
        {"20200101T090000", "FREQ=YEARLY;BYWEEKNO=-1,1,53;BYDAY=SU,SA"},
        {"20200101T090000", "FREQ=YEARLY;BYWEEKNO=-2,52"},
        {"20191231T233000", "FREQ=YEARLY;BYYEARDAY=-1,-366,60,366"},
        {"20200101T090000", "FREQ=YEARLY;BYYEARDAY=-306,100;BYMONTH=3,4"},
        {"20240131T090000", "FREQ=MONTHLY;BYMONTHDAY=-1;BYDAY=FR,SA,SU"},
        {"20240131T090000", "FREQ=MONTHLY;BYMONTHDAY=-1,-2,1;BYDAY=-1FR,1MO"},
        {"20240229T233000", "FREQ=MONTHLY;INTERVAL=5;BYMONTHDAY=29,30,-1;COUNT=30"},
        {"20231227T233000", "FREQ=WEEKLY;INTERVAL=3;BYDAY=SU,MO,SA;UNTIL=20280115"},
        {"20241231T000000", "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH;COUNT=40"},
        {"20240831T235900", "FREQ=MONTHLY;COUNT=15"},
        {"20240930T090000", "FREQ=MONTHLY;BYDAY=5MO,-5FR,5SU;COUNT=15"},
        {"20240101T090000", "FREQ=YEARLY;BYDAY=-53MO,53SU,-1SU,20WE;COUNT=12"},
        {"20240101T090000", "FREQ=WEEKLY;BYDAY=MO,FR;UNTIL=20240301T090000"},
        {"20240101T090000", "FREQ=MONTHLY;BYDAY=-1FR;UNTIL=20240628T090000"},
        {"20240115T233000", "FREQ=HOURLY;INTERVAL=7;BYDAY=MO,FR;BYHOUR=0,13,23;COUNT=40"},
    };
    CompareWithOracle(cases, "America/New_York");
}

// Builds n random cases from one seeded generator. Each draw advances the shared sequence, so
// adding, removing or reordering a pick changes all the cases after it.
std::vector<OracleCase> GeneratedCases(std::uint32_t seed, int n)
{
    std::mt19937 rng(seed);
    // Returns 0 to k - 1; k must be positive. A plain remainder is used because the standard fixes
    // the output of mt19937 but not that of its distributions.
    auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<std::uint32_t>(k)); };
    const char* days[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    // The order matters: the conditions below test the index, with 0 and 1 for yearly and monthly,
    // 2 for weekly, and 4 and up for hourly and minutely.
    const char* freqs[] = {"YEARLY", "MONTHLY", "WEEKLY", "DAILY", "HOURLY", "MINUTELY"};
    std::vector<OracleCase> cases;
    for (int i = 0; i < n; ++i) {
        char start[64];
        // Whole minutes away from 02:00, so no start falls in a DST gap.
        std::snprintf(start, sizeof start, "%04d%02d%02dT%02d%02d00", 2019 + pick(6), 1 + pick(12), 1 + pick(28),
                      pick(2) == 0 ? 9 : 5 + pick(18), pick(4) * 15);
        // Nine in ten rules use one of the first four frequencies; the rest are hourly or
        // minutely.
        const int f = pick(10) < 9 ? pick(4) : 4 + pick(2);
        std::string rule = std::string("FREQ=") + freqs[f];
        if (pick(2) == 0) {
            rule += ";INTERVAL=" + std::to_string(1 + pick(4));
        }
        const bool monthlyOrYearly = f <= 1;
        if (pick(3) == 0 && f != 2) {
            std::string months;
            // Values are drawn independently, so a list may be unsorted or repeat itself, as in
            // BYMONTH=7,3,3. The expansion must still give each instance once and in order.
            for (int k = 1 + pick(3); k > 0; --k) {
                months += months.empty() ? "" : ",";
                months += std::to_string(1 + pick(12));
            }
            rule += ";BYMONTH=" + months;
        }
        // Chooses at most one kind of day part. Kind 0, or a kind the frequency doesn't take, adds
        // none: RFC 5545 forbids BYMONTHDAY with WEEKLY and allows BYWEEKNO only with YEARLY.
        const int dayKind = pick(5);
        if (dayKind == 1 || dayKind == 2) {
            std::string list;
            for (int k = 1 + pick(3); k > 0; --k) {
                std::string item = days[pick(7)];
                // Ordinals only alone: dateutil intersects mixed lists.
                if (dayKind == 2 && monthlyOrYearly) {
                    // Every month has at least four of each weekday, so monthly ordinals always
                    // exist. A yearly rule with BYMONTH counts within the month, so 10MO there
                    // matches nothing and both sides must return an empty list.
                    int ordinal = 1 + pick(f == 0 ? 10 : 4);
                    if (pick(2) == 0) {
                        ordinal = -ordinal;
                    }
                    item = std::to_string(ordinal) + item;
                }
                list += (list.empty() ? "" : ",") + item;
            }
            rule += ";BYDAY=" + list;
        } else if (dayKind == 3 && f != 2) {
            std::string list;
            for (int k = 1 + pick(3); k > 0; --k) {
                int d = 1 + pick(31);
                if (pick(3) == 0) {
                    d = -d;
                }
                list += list.empty() ? "" : ",";
                list += std::to_string(d);
            }
            rule += ";BYMONTHDAY=" + list;
        } else if (dayKind == 4 && f == 0) {
            if (pick(2) == 0) {
                rule += ";BYYEARDAY=" + std::to_string(1 + pick(366)) + ",-" + std::to_string(1 + pick(30));
            } else {
                rule += ";BYWEEKNO=" + std::to_string(pick(2) == 0 ? 1 + pick(53) : -(1 + pick(3))) + ";BYDAY=" +
                        days[pick(7)];
            }
        }
        if (f <= 3 && pick(4) == 0) {
            rule += ";BYHOUR=" + std::to_string(pick(24)) + "," + std::to_string(pick(24));
            if (pick(2) == 0) {
                rule += ";BYMINUTE=0,30";
            }
        }
        // BYSETPOS selects from the set the other parts produce. The search also finds the BYDAY
        // added after BYWEEKNO, but not BYMONTHDAY or BYYEARDAY, whose names don't contain that
        // text.
        if (f <= 2 && rule.find("BYDAY") != std::string::npos && pick(3) == 0) {
            rule += ";BYSETPOS=" + std::to_string(pick(2) == 0 ? 1 : -1);
        }
        // A third of the rules get a COUNT, a third an UNTIL, and the rest run to the common end
        // of the range. Hourly and minutely rules get a COUNT in every case.
        const int end = pick(3);
        if (end == 0) {
            rule += ";COUNT=" + std::to_string(1 + pick(f >= 4 ? 40 : 25));
        } else if (end == 1 || f >= 4) {
            char until[64];
            // Both forms of UNTIL are drawn, date only and date with time. The year starts at 2020
            // while starts reach 2024, so UNTIL may precede the start and the list be empty.
            if (pick(2) == 0) {
                std::snprintf(until, sizeof until, ";UNTIL=%04d%02d%02d", 2020 + pick(8), 1 + pick(12), 1 + pick(28));
            } else {
                std::snprintf(until, sizeof until, ";UNTIL=%04d%02d%02dT%02d0000", 2020 + pick(8), 1 + pick(12),
                              1 + pick(28), pick(24));
            }
            rule += f >= 4 ? ";COUNT=" + std::to_string(1 + pick(60)) : std::string(until);
        }
        cases.push_back({start, rule});
    }
    return cases;
}

// This zone has no clock changes in the years covered, so a mismatch here points to the rule
// arithmetic rather than to daylight saving.
TEST(InstancesOracleTest, GeneratedRulesShanghai)
{
    CompareWithOracle(GeneratedCases(1, 300), "Asia/Shanghai");
}

// Another seed, in a zone with daylight saving: a 09:00 start must stay at 09:00 local time while
// its UTC offset moves between -5 and -4 hours.
TEST(InstancesOracleTest, GeneratedRulesNewYork)
{
    CompareWithOracle(GeneratedCases(2, 200), "America/New_York");
}

}  // namespace
}  // namespace Lumera
