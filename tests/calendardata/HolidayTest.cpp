// Holiday data: the document to row and back, the yearly renewal test and
// the facade's year query with the HTTPS transport replaced and the clock
// fixed.
#include "brindle/HttpUtil.h"
#include "calendardata/DataBaseProxy4Cal.h"
#include "calendardata/HolidayInfoEntity.h"
#include "calendardata/HolidayServiceSettings.h"
#include "common/CalendarServiceUtils.h"
#include "logging/CapturingAppender.h"
#include "storage/DataManagerFactory.h"
#include "storage/Row.h"
#include "storage/RowSet.h"
#include "testsupport/LocalTime.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Lumera {
namespace {

using Days = std::vector<__int64>;
using Test::LocalMillis;

// Takes holiday documents through parsing, storage as a row, decoding into day lists and the
// renewal decision, first on the entity alone and then through the facade's year query. Time comes
// from a clock the tests fix, and downloads come from FakeHolidayService, which replaces the HTTP
// transport and counts requests. Both are process-wide, so the fixtures' TearDown and the fake's
// destructor remove them again. The facade tests set the clock before each query, because the age
// of the stored row against that clock decides whether a download is tried.
const std::string kHost = "holiday.test";
// The double slash after the host is part of the expected value; the URL is compared as a whole
// string.
const std::string kUrl =
    "https://holiday.test//servicesupport/updateserver/data/com.velmont.configplatform_calendar_holidayInfo";

// The lists are pasted in as raw JSON and nothing is escaped, so callers pass complete arrays.
// Document(2026, "v1", "[1]", "[2]") gives
// {"year":2026,"version":"v1","workday":[1],"freeday":[2]}.
std::string Document(int year, const std::string& version, const std::string& work, const std::string& free)
{
    return "{\"year\":" + std::to_string(year) + ",\"version\":\"" + version + "\",\"workday\":" + work +
           ",\"freeday\":" + free + "}";
}

// Freezes the service clock at one instant. It stays frozen until the next call or until it is
// replaced by nullptr.
void SetClock(__int64 millis)
{
    CalendarServiceUtils::SetClock([millis] { return millis; });
}

// ---- the entity --------------------------------------------------------

class HolidayEntityTest : public ::testing::Test {
protected:
    // Runs even when an assertion ends the test early, so a frozen time does not leak into the
    // next test.
    void TearDown() override { CalendarServiceUtils::SetClock(nullptr); }

    // Declared before entity_ so that the environment is in place when the entity singleton is
    // fetched; members are initialised in order of declaration.
    Lumera::Test::TestEnvironment env_{"Asia/Shanghai"};
    HolidayInfoEntity& entity_ = HolidayInfoEntity::GetInstance();
};

TEST_F(HolidayEntityTest, DocumentBecomesTheStoredRowAndDecodesInStoredOrder)
{
    SetClock(LocalMillis(2026, 6, 3, 8));
    JsonNode node;
    __int64 year = 0;
    std::string version;
    ASSERT_TRUE(entity_.ParseHolidayInfoStrToJson(
        "{\"year\":2026,\"version\":\"v7\",\"workday\":[300,5,17],\"freeday\":[33],\"note\":null}", node, year,
        version));
    EXPECT_EQ(year, 2026);
    EXPECT_EQ(version, "v7");

    Row<std::any> row;
    ASSERT_TRUE(entity_.ParseHolidayInfoData2Map(node, row));
    std::string text;
    __int64 number = 0;
    EXPECT_TRUE(row.GetValue("workday", text));
    // The list keeps the order of the document and is not sorted.
    EXPECT_EQ(text, "300,5,17");
    EXPECT_TRUE(row.GetValue("freeday", text));
    EXPECT_EQ(text, "33");
    EXPECT_TRUE(row.GetValue("version", text));
    EXPECT_EQ(text, "v7");
    EXPECT_TRUE(row.GetValue("note", text));
    // A null member does not fail the document; it becomes an empty text in the row.
    EXPECT_EQ(text, "");
    EXPECT_TRUE(row.GetValue("year", number));
    EXPECT_EQ(number, 2026);
    // creationTime is not in the document. It is taken from the clock when the row is built, and
    // the renewal test later depends on it.
    EXPECT_TRUE(row.GetValue("creationTime", number));
    EXPECT_EQ(number, LocalMillis(2026, 6, 3, 8));

    RowSet<std::any> rows;
    rows.AddRow(row);
    Days work{1};  // appended to, never cleared
    Days free;
    ASSERT_TRUE(entity_.GetHolidayInfo(rows, work, free));
    EXPECT_EQ(work, (Days{1, 300, 5, 17}));
    EXPECT_EQ(free, (Days{33}));
}

TEST_F(HolidayEntityTest, EmptyArrayIsStoredAndReadBackAsAnEmptyList)
{
    JsonNode node;
    ASSERT_TRUE(node.Parse(Document(2027, "v1", "[]", "[1,2]")));
    Row<std::any> row;
    ASSERT_TRUE(entity_.ParseHolidayInfoData2Map(node, row));
    // Starts non-empty so that the empty result shows the value was really written, not just left
    // alone.
    std::string text = "x";
    EXPECT_TRUE(row.GetValue("workday", text));
    EXPECT_EQ(text, "");

    RowSet<std::any> rows;
    rows.AddRow(row);
    Days work;
    Days free;
    ASSERT_TRUE(entity_.GetHolidayInfo(rows, work, free));
    EXPECT_TRUE(work.empty());
    EXPECT_EQ(free, (Days{1, 2}));
}

TEST_F(HolidayEntityTest, MalformedDocumentsAreRefusedWithTheirReason)
{
    // Cases with parses = false fail while the text is read: empty or broken JSON, or a missing or
    // wrongly typed year or version. The others fail only when the row is built, where both lists
    // must be arrays of integers that fit __int64; 18446744073709551615 is the largest unsigned
    // 64-bit value and does not fit.
    const struct {
        std::string text;
        std::string log;
        bool parses;  // passes ParseHolidayInfoStrToJson, fails the row
    } cases[] = {
        {"", "[Calendar:HolidayInfoEntity] str is empty.", false},
        {"{\"year\":2026,", "[Calendar:HolidayInfoEntity] Parse fail.", false},
        {"{\"year\":\"2026\",\"version\":\"v\",\"workday\":[1],\"freeday\":[2]}",
         "[Calendar:HolidayInfoEntity] GetValue YAER fail.", false},
        {"{\"year\":2026,\"workday\":[1],\"freeday\":[2]}", "[Calendar:HolidayInfoEntity] GetValue VERSION fail.",
         false},
        {"[2026]", "[Calendar:HolidayInfoEntity] GetValue YAER fail.", false},
        {"{\"year\":2026,\"version\":\"v\",\"freeday\":[2]}", "ParseVactor2Sting fail:WORKDAY", true},
        {"{\"year\":2026,\"version\":\"v\",\"workday\":[1,\"2\"],\"freeday\":[2]}", "ParseVactor2Sting fail:WORKDAY",
         true},
        {"{\"year\":2026,\"version\":\"v\",\"workday\":[1],\"freeday\":\"2\"}", "ParseVactor2Sting fail:FREEDAY",
         true},
        {"{\"year\":2026,\"version\":\"v\",\"workday\":[1],\"freeday\":[18446744073709551615]}",
         "ParseVactor2Sting fail:FREEDAY", true},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so that the reason logged for one cannot satisfy the check
        // of the next.
        auto cap = Logging::CapturingAppender::Install();
        JsonNode node;
        __int64 year = 0;
        std::string version;
        const bool parsed = entity_.ParseHolidayInfoStrToJson(c.text, node, year, version);
        EXPECT_EQ(parsed, c.parses) << c.text;
        if (parsed) {
            Row<std::any> row;
            EXPECT_FALSE(entity_.ParseHolidayInfoData2Map(node, row)) << c.text;
        }
        EXPECT_TRUE(cap->Contains(c.log)) << c.text;
    }
}

TEST_F(HolidayEntityTest, ListTextDecodingKeepsOrderAndSkipsWhatIsNoNumber)
{
    // Empty parts are dropped silently, so "1,,2," gives 1 and 2. Parts that are not a plain
    // number are dropped with a warning: in "x,3,12abc, 7" only 3 survives, since trailing letters
    // and a leading space both disqualify a part. "0" is a value but "00" is not.
    // 9223372036854775808 is one above the __int64 maximum.
    const struct {
        std::string text;
        Days values;
        bool warns;
    } cases[] = {
        {"5,17,300", {5, 17, 300}, false},
        {"0", {0}, false},
        {"-3,0,9223372036854775807", {-3, 0, 9223372036854775807LL}, false},
        {"", {}, false},
        {"1,,2,", {1, 2}, false},
        {"00,4", {4}, true},
        {"x,3,12abc, 7", {3}, true},
        {"9223372036854775808", {}, true},
    };
    for (const auto& c : cases) {
        auto cap = Logging::CapturingAppender::Install();
        Row<std::any> row;
        row.Set("workday", c.text);
        Days values;
        // True even when parts were dropped; a bad part costs only itself, not the list.
        EXPECT_TRUE(entity_.ParseString2Vector(row, values, "workday")) << c.text;
        EXPECT_EQ(values, c.values) << c.text;
        EXPECT_EQ(cap->Contains("[Calendar:HolidayInfoEntity] stoll fail:"), c.warns) << c.text;
    }

    Row<std::any> row;
    row.Set("workday", static_cast<__int64>(5));  // not a list text
    Days values;
    // A column of another type, here a number, is a failure, and so is the absent column checked
    // next. An empty text is not: it is a valid empty list.
    EXPECT_FALSE(entity_.ParseString2Vector(row, values, "workday"));
    EXPECT_FALSE(entity_.ParseString2Vector(row, values, "freeday"));
}

TEST_F(HolidayEntityTest, RenewalThresholdIsMidnightOfFirstJune)
{
    const __int64 threshold = LocalMillis(2026, 6, 1);
    // A renewal is needed when the clock has reached 1 June 00:00 local time of the current year
    // and the row was created at or before that moment. Both edges count as due: a clock exactly
    // at the threshold, and a row created exactly at it. A row from 2 June 2026 therefore lasts
    // until 1 June 2027, because on 31 May 2027 the new threshold is still ahead.
    const struct {
        const char* what;
        __int64 created;
        __int64 now;
        bool need;
    } cases[] = {
        {"last year's row on 31 May 23:59:59", LocalMillis(2025, 6, 2), LocalMillis(2026, 5, 31, 23, 59, 59), false},
        {"last year's row at 1 June 00:00:00", LocalMillis(2025, 6, 2), threshold, true},
        {"15 May row on 2 June", LocalMillis(2026, 5, 15), LocalMillis(2026, 6, 2, 9), true},
        {"row stored at the threshold itself", threshold, LocalMillis(2026, 6, 1, 0, 0, 1), true},
        {"row stored 1 June 09:00, queried 10:00", LocalMillis(2026, 6, 1, 9), LocalMillis(2026, 6, 1, 10), false},
        {"row stored 1 June 00:00:01, queried 23:59", LocalMillis(2026, 6, 1, 0, 0, 1), LocalMillis(2026, 6, 1, 23, 59), false},
        {"2 June row on 31 July", LocalMillis(2026, 6, 2), LocalMillis(2026, 7, 31, 12), false},
        {"2 June row on 31 August", LocalMillis(2026, 6, 2), LocalMillis(2026, 8, 31, 12), false},
        {"2 June row on 31 October", LocalMillis(2026, 6, 2), LocalMillis(2026, 10, 31, 12), false},
        {"2 June row on 31 December", LocalMillis(2026, 6, 2), LocalMillis(2026, 12, 31, 23, 59, 59), false},
        {"2 June row on next 31 May", LocalMillis(2026, 6, 2), LocalMillis(2027, 5, 31, 12), false},
        {"2 June row on next 1 June", LocalMillis(2026, 6, 2), LocalMillis(2027, 6, 1, 0, 0, 0), true},
    };
    for (const auto& c : cases) {
        // The current time is not a parameter; the entity reads it from the clock, so it must be
        // set before the call.
        SetClock(c.now);
        bool need = false;
        EXPECT_TRUE(entity_.IsNeedSyncHolidayInfo(c.created, need)) << c.what;
        EXPECT_EQ(need, c.need) << c.what;
    }
    // Only the year of the input matters; day, time and milliseconds fall away. 31 January is a
    // telling input, as June has no 31st and a month changed on its own would slip into July.
    EXPECT_EQ(HolidayInfoEntity::GetRenewalThreshold(LocalMillis(2026, 1, 31, 17, 45, 3) + 999), threshold);
    EXPECT_EQ(HolidayInfoEntity::GetRenewalThreshold(LocalMillis(2026, 12, 31, 23, 59, 59)), threshold);

    // need is only ever raised; an empty set needs the data.
    SetClock(LocalMillis(2026, 7, 1));
    // By the dates alone this row is current, yet the flag stays true. Callers must set it to
    // false themselves before asking.
    bool need = true;
    EXPECT_TRUE(entity_.IsNeedSyncHolidayInfo(LocalMillis(2026, 6, 2), need));
    EXPECT_TRUE(need);
    RowSet<std::any> none;
    need = false;
    EXPECT_TRUE(entity_.IsNeedSyncHolidayInfo(none, need));
    EXPECT_TRUE(need);
}

TEST(HolidayEntityNewYork, ThresholdIsLocalMidnightAcrossDaylightSaving)
{
    Lumera::Test::TestEnvironment env("America/New_York");
    // From January (standard time) the threshold is still midnight of
    // 1 June in daylight time: 04:00 UTC.
    const __int64 expected = 1780286400000LL;  // 2026-06-01T04:00:00Z
    // New York is at UTC-5 in January and UTC-4 in June. Keeping the January offset would give
    // 05:00 UTC, or 1780290000000, one hour too late.
    EXPECT_EQ(HolidayInfoEntity::GetRenewalThreshold(1768500000000LL), expected);  // 2026-01-15
    EXPECT_EQ(HolidayInfoEntity::GetRenewalThreshold(1796000000000LL), expected);  // 2026-12-01
}

TEST_F(HolidayEntityTest, RowWithoutCreationTimeIsAFailedTest)
{
    auto cap = Logging::CapturingAppender::Install();
    Row<std::any> row;
    row.Set("workday", std::string("1"));
    RowSet<std::any> rows;
    rows.AddRow(row);
    bool need = false;
    EXPECT_FALSE(entity_.IsNeedSyncHolidayInfo(rows, need));
    // The flag is left alone on failure, so callers must look at the return value to tell "no
    // renewal" from "could not decide".
    EXPECT_FALSE(need);
    EXPECT_TRUE(cap->Contains("[Calendar:HolidayInfoEntity] Get CREATION_TIME fail"));
}

// ---- the host setting ---------------------------------------------------

TEST(HolidayServiceSettings, HostComesFromTheSettingAndMustBeAPlainHost)
{
    Lumera::Test::TestEnvironment env;
    // A marker that shows whether a failed call wrote to its output.
    std::string url = "untouched";
    // Without the variable the default host is reported, but no URL can be built from it.
    env.SetEnv(HolidayServiceSettings::kHostVariable, std::nullopt);
    EXPECT_EQ(HolidayServiceSettings::GetHost(), HolidayServiceSettings::kDefaultHost);
    EXPECT_FALSE(HolidayServiceSettings::GetHolidayUrl(url));  // no built-in host
    EXPECT_EQ(url, "untouched");

    env.SetEnv(HolidayServiceSettings::kHostVariable, kHost);
    ASSERT_TRUE(HolidayServiceSettings::GetHolidayUrl(url));
    EXPECT_EQ(url, kUrl);

    // A name or an IPv4 address passes, with an optional port.
    for (const char* good : {"cfg.example.test", "10.0.0.1", "cfg-1.example.test:8443"}) {
        EXPECT_TRUE(HolidayServiceSettings::IsValidHost(good)) << good;
    }
    // Besides malformed names and ports, this refuses characters that have a meaning of their own
    // in a URL, since the host is pasted into one: "evil.test?" would turn the fixed path into a
    // query. A port must be digits only, and six of them are too many.
    for (const char* bad : {"", "evil.test/x", "user@evil.test", "evil.test?", "evil.test#", "a b", ".x", "-x",
                            "host:", "host:80:81", "host:12a", "host:123456", "h\tost"}) {
        EXPECT_FALSE(HolidayServiceSettings::IsValidHost(bad)) << bad;
    }
}

// ---- the facade ---------------------------------------------------------

// One document per call, or a failure code when the text is empty.
class FakeHolidayService {
public:
    // Installs itself as the transport on construction. The lambda holds this, so the object must
    // stay alive and in place for as long as requests can arrive.
    explicit FakeHolidayService(std::vector<std::string> replies) : replies_(std::move(replies))
    {
        HttpUtil::SetTransport([this](const HttpUtil::Request& request, std::string& body, std::string& error) {
            urls_.push_back(request.url);
            // The URL has just been added, so the first request has index 0. With the replies {"",
            // document} it gets a failure and the second gets the document; requests beyond the
            // list fail as well.
            const std::size_t i = urls_.size() - 1;
            const std::string reply = i < replies_.size() ? replies_[i] : std::string();
            // Runs while the request is still open from the caller's point of view, which is what
            // the lock test needs.
            if (onRequest_) {
                onRequest_();
            }
            // Zero reports success and any other value is the failure code. The body is not
            // touched on failure.
            if (reply.empty()) {
                error = "HTTP status 503";
                return 503;
            }
            body = reply;
            return 0;
        });
    }
    // The transport is removed in the destructor body, before the members that the lambda uses are
    // destroyed.
    ~FakeHolidayService() { HttpUtil::SetTransport(nullptr); }
    // A copy would never see a request, and its destructor would remove the transport that the
    // original still relies on.
    FakeHolidayService(const FakeHolidayService&) = delete;
    FakeHolidayService& operator=(const FakeHolidayService&) = delete;

    int Calls() const { return static_cast<int>(urls_.size()); }
    const std::vector<std::string>& Urls() const { return urls_; }
    void OnRequest(std::function<void()> f) { onRequest_ = std::move(f); }

private:
    std::vector<std::string> replies_;
    std::vector<std::string> urls_;
    std::function<void()> onRequest_;
};

class HolidayFacadeTest : public ::testing::Test {
protected:
    HolidayFacadeTest()
    {
        // env_ is declared further down but is already built here, because members are initialised
        // before the constructor body runs.
        env_.SetEnv(HolidayServiceSettings::kHostVariable, kHost);
    }
    void TearDown() override { CalendarServiceUtils::SetClock(nullptr); }

    DataBaseProxy4Cal& Facade() { return DataBaseProxy4Cal::GetInstance(); }

    // Stores a document as if it had been downloaded at time created.
    void Store(const std::string& document, __int64 created)
    {
        SetClock(created);
        // A failed ASSERT leaves only this helper, not the calling test. The clock also stays at
        // the creation time, so a test has to set its own "now" afterwards.
        ASSERT_TRUE(Facade().InsertHolidayInfo(document));
    }

    // Counts through the storage engine and not through the facade, so that the count itself
    // cannot start a download.
    int StoredRows()
    {
        RowSet<std::any> rows;
        auto engine = DataManagerFactory::GetInstance().Create("/config/calendarDBconf.xml");
        EXPECT_EQ(engine->QueryList("HolidayInfoData", "*", "", rows), QUERY_OK);
        return rows.GetSetSize();
    }

    Lumera::Test::TestEnvironment env_{"Asia/Shanghai"};
};

TEST_F(HolidayFacadeTest, NoRowDownloadsStoresAndHandsOutTheLists)
{
    auto cap = Logging::CapturingAppender::Install();
    FakeHolidayService service({Document(2026, "v1", "[11,22]", "[33]")});
    SetClock(LocalMillis(2026, 3, 10, 9));
    Days work{7};
    Days free;
    bool updated = false;
    EXPECT_TRUE(Facade().QueryHolidayInfo(2026, work, free, updated));
    EXPECT_TRUE(updated);
    // The lists are appended to, so the 7 put in beforehand stays in front.
    EXPECT_EQ(work, (Days{7, 11, 22}));
    EXPECT_EQ(free, (Days{33}));
    ASSERT_EQ(service.Calls(), 1);
    EXPECT_EQ(service.Urls()[0], kUrl);
    // The final count is the number of failed attempts: 0 here, 1 after a single retry and 2 when
    // both attempts fail.
    EXPECT_TRUE(cap->Contains("return count:0"));
    EXPECT_EQ(cap->Count("return code: "), 0);

    // Fresh now: the next query, whatever year it names, reads the row.
    updated = false;
    work.clear();
    free.clear();
    // One second before the 1 June threshold, so a row stored on 10 March still counts as current.
    SetClock(LocalMillis(2026, 5, 31, 23, 59, 59));
    // The year does not choose the row or cause a download; 1999 gets the lists of 2026.
    EXPECT_TRUE(Facade().QueryHolidayInfo(1999, work, free, updated));
    EXPECT_FALSE(updated);
    EXPECT_EQ(work, (Days{11, 22}));
    EXPECT_EQ(free, (Days{33}));
    EXPECT_EQ(service.Calls(), 1);
}

TEST_F(HolidayFacadeTest, StaleRowIsReplacedByTheNewYearsData)
{
    Store(Document(2025, "v1", "[1]", "[2]"), LocalMillis(2025, 6, 5));
    // The second document must never be fetched. If a current row were renewed again, its 9s would
    // show up in the lists.
    FakeHolidayService service({Document(2026, "v2", "[]", "[3,4]"), Document(2026, "v3", "[9]", "[9]")});
    SetClock(LocalMillis(2026, 6, 1, 10));
    Days work;
    Days free;
    bool updated = false;
    EXPECT_TRUE(Facade().QueryHolidayInfo(2026, work, free, updated));
    EXPECT_TRUE(updated);
    EXPECT_EQ(service.Calls(), 1);
    EXPECT_TRUE(work.empty());  // a year without make-up working days
    // The old row's 1 and 2 are missing, so the lists are filled only after the replacement and
    // not once before and once after it.
    EXPECT_EQ(free, (Days{3, 4}));

    // Later the same day and the day after: current, no download.
    for (const __int64 now : {LocalMillis(2026, 6, 1, 18), LocalMillis(2026, 6, 2, 9)}) {
        SetClock(now);
        work.clear();
        free.clear();
        updated = false;
        EXPECT_TRUE(Facade().QueryHolidayInfo(2026, work, free, updated));
        EXPECT_FALSE(updated);
        EXPECT_TRUE(work.empty());
        EXPECT_EQ(free, (Days{3, 4}));
    }
    EXPECT_EQ(service.Calls(), 1);
}

TEST_F(HolidayFacadeTest, SecondAttemptFollowsAFailedFirst)
{
    auto cap = Logging::CapturingAppender::Install();
    FakeHolidayService service({"", Document(2026, "v1", "[5]", "[6]")});
    SetClock(LocalMillis(2026, 7, 1));
    Days work;
    Days free;
    bool updated = false;
    EXPECT_TRUE(Facade().QueryHolidayInfo(2026, work, free, updated));
    EXPECT_TRUE(updated);
    EXPECT_EQ(service.Calls(), 2);
    // The log counts attempts from 0, so the first failure reads "count:0".
    EXPECT_EQ(cap->Count("return code: 503 count:0"), 1);
    EXPECT_EQ(cap->Count("return code: "), 1);
    EXPECT_TRUE(cap->Contains("return count:1"));
    EXPECT_EQ(work, (Days{5}));
    EXPECT_EQ(free, (Days{6}));
}

TEST_F(HolidayFacadeTest, FailedDownloadKeepsTheRowAndReportsFalse)
{
    Store(Document(2025, "v1", "[1]", "[2]"), LocalMillis(2025, 6, 5));
    auto cap = Logging::CapturingAppender::Install();
    FakeHolidayService service({"", ""});
    SetClock(LocalMillis(2026, 6, 2));
    Days work;
    Days free;
    bool updated = false;
    // False means that the renewal failed, not that the lists are empty; they still carry the old
    // row's data.
    EXPECT_FALSE(Facade().QueryHolidayInfo(2026, work, free, updated));
    EXPECT_FALSE(updated);
    EXPECT_EQ(service.Calls(), 2);
    EXPECT_EQ(cap->Count("return code: "), 2);
    EXPECT_TRUE(cap->Contains("return count:2"));
    EXPECT_TRUE(cap->Contains("[Calendar:DataBaseProxy4Cal] UpdateHolidayInfo fail"));
    // Last year's lists are still what there is to show.
    EXPECT_EQ(work, (Days{1}));
    EXPECT_EQ(free, (Days{2}));
    EXPECT_EQ(StoredRows(), 1);

    // Still stale, so the next query tries again.
    updated = false;
    EXPECT_FALSE(Facade().QueryHolidayInfo(2026, work, free, updated));
    // Two attempts for each query, so 4 after the second. The failure is not remembered as a
    // reason to wait.
    EXPECT_EQ(service.Calls(), 4);
}

TEST_F(HolidayFacadeTest, MalformedDocumentIsNotStored)
{
    const std::string malformed[] = {
        "not json",
        "{\"year\":\"2026\",\"version\":\"v\",\"workday\":[1],\"freeday\":[2]}",
        "{\"year\":2026,\"version\":\"v\",\"workday\":[1]}",
    };
    Store(Document(2025, "v1", "[1]", "[2]"), LocalMillis(2025, 6, 5));
    // The stored row stays outdated through the whole loop, so each pass really tries a download.
    for (const std::string& text : malformed) {
        FakeHolidayService service({text});
        SetClock(LocalMillis(2026, 6, 2));
        Days work;
        Days free;
        bool updated = false;
        EXPECT_FALSE(Facade().QueryHolidayInfo(2026, work, free, updated)) << text;
        EXPECT_FALSE(updated) << text;
        // A second request follows only a failed transfer. A document that arrived but is refused
        // is not fetched again.
        EXPECT_EQ(service.Calls(), 1) << text;
        EXPECT_EQ(work, (Days{1})) << text;
        EXPECT_EQ(free, (Days{2})) << text;
    }
    EXPECT_EQ(StoredRows(), 1);
}

TEST_F(HolidayFacadeTest, NoDataAndNoHostMeansNoRequestAndFalse)
{
    env_.SetEnv(HolidayServiceSettings::kHostVariable, std::nullopt);
    // A reply is ready, so a request made by mistake would succeed and be seen in the result as
    // well as in the count.
    FakeHolidayService service({Document(2026, "v1", "[1]", "[2]")});
    SetClock(LocalMillis(2026, 7, 1));
    Days work;
    Days free;
    bool updated = false;
    EXPECT_FALSE(Facade().QueryHolidayInfo(2026, work, free, updated));
    EXPECT_FALSE(updated);
    EXPECT_EQ(service.Calls(), 0);
    EXPECT_TRUE(work.empty());
}

TEST_F(HolidayFacadeTest, DownloadDoesNotHoldTheFacadeLock)
{
    FakeHolidayService service({Document(2026, "v2", "[8]", "[9]")});
    SetClock(LocalMillis(2026, 7, 1));
    // While the request is out, another thread's locked write goes through.
    bool otherThreadStored = false;
    // The hook runs inside the download and starts a write that needs the facade lock. If the
    // query held the lock meanwhile, the write could not finish before the wait runs out.
    service.OnRequest([&] {
        // Detached, so that a held lock fails the test instead of hanging it.
        auto done = std::make_shared<std::promise<bool>>();
        // The thread owns a share of the promise and may outlive this hook. A future taken from a
        // promise does not block when destroyed, so a timeout really ends the wait.
        std::future<bool> stored = done->get_future();
        std::thread([done] { done->set_value(DataBaseProxy4Cal::GetInstance().InsertHolidayInfo(
                                 Document(2026, "v1", "[1]", "[2]"))); })
            .detach();
        // get() is reached only once the result is ready; otherwise it would block without limit.
        otherThreadStored =
            stored.wait_for(std::chrono::seconds(20)) == std::future_status::ready && stored.get();
    });
    Days work;
    Days free;
    bool updated = false;
    EXPECT_TRUE(Facade().QueryHolidayInfo(2026, work, free, updated));
    EXPECT_TRUE(otherThreadStored);
    // The download still counts as an update, although another thread stored a document in the
    // meantime.
    EXPECT_TRUE(updated);
}

}  // namespace
}  // namespace Lumera
