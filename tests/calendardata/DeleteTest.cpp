// Deleting events, clearing the calendar data and listing ids.
#include "CalendarTestSupport.h"

#include "logging/CapturingAppender.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Lumera;
using namespace Lumera::Test;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Checks that deleting events removes their rows from every event table, or from none if a step
// fails. The fixture's tests insert events that have child rows, delete through the id list, the
// JSON document or the full clear, and read the tables back; Remaining gives the ids left per
// table and All builds the expected value in the same shape. The last test stands apart because it
// must change the schema file before the facade is first fetched.
class DeleteTest : public ::testing::Test {
protected:
    // Each event gets two reminders, one attendee, one instance and two alerts, so all five tables
    // hold its id. A failed ASSERT_TRUE leaves only this helper, not the calling test.
    void InsertEvents(const std::vector<__int64>& ids)
    {
        for (const __int64 id : ids) {
            __int64 eventId = 0;
            ASSERT_TRUE(facade_.InsertCalendarEventData(
                EventRecord(id, begin_, begin_ + kHour).Reminders({{5, 1}, {10, 1}}).Attendees({"a"}).Text(),
                eventId));
        }
    }
    // The event ids that still have rows, per table.
    Rows Remaining()
    {
        DbReader db(env_);
        Rows rows;
        // Every table gets an entry even when it has no rows, so the result always has five lists,
        // as All does: All({"8"}) is five times {"8"}.
        rows.push_back({});
        for (const auto& r : db.Select("select id from Events order by id")) {
            rows.back().push_back(r[0]);
        }
        for (const char* table : {"Reminders", "EventInstances", "CalendarAlerts", "Attendees"}) {
            rows.push_back({});
            for (const auto& r :
                 db.Select(std::string("select distinct event_id from ") + table + " order by event_id")) {
                rows.back().push_back(r[0]);
            }
        }
        return rows;
    }
    static Rows All(const std::vector<std::string>& ids) { return Rows(5, ids); }

    // Members are initialized in the order they are declared, so env_ must stay first: GetInstance
    // and LocalMillis then run with the environment in place.
    TestEnvironment env_{"Asia/Shanghai"};
    DataBaseProxy4Cal& facade_ = DataBaseProxy4Cal::GetInstance();
    const __int64 begin_ = LocalMillis(2030, 4, 1, 9);
};

TEST_F(DeleteTest, IdListDeletesEveryRowOfTheEvents)
{
    InsertEvents({7, 8, 9});
    EXPECT_TRUE(facade_.DeleteCalendarEventData(std::vector<__int64>{7, 9}));
    EXPECT_EQ(Remaining(), All({"8"}));
    EXPECT_TRUE(facade_.DeleteCalendarEventData(std::vector<__int64>{}));
    EXPECT_TRUE(facade_.DeleteCalendarEventData(std::vector<__int64>{12345}));
    EXPECT_EQ(Remaining(), All({"8"}));
    EXPECT_TRUE(facade_.DeleteCalendarEventData(std::vector<__int64>{8}));
    EXPECT_EQ(Remaining(), All({}));
}

TEST_F(DeleteTest, DocumentFormReadsWholeIds)
{
    // 5000000000 doesn't fit 32 bits, so deleting it shows that ids are read at full width.
    InsertEvents({7, 8, 9, 5000000000LL});
    auto capture = Logging::CapturingAppender::Install();
    const std::string document = R"([{"localId":"7"},{"localId":12},{"localId":"0"},{"localId":"abc"},
        {"localId":"8x"},{"localId":"99999999999999999999"},{"other":"9"},{"localId":"5000000000"}])";
    // Succeeds although only 7 and 5000000000 are usable. The number 12 and the entry without
    // localId give the two GetValue messages; "0", "abc", "8x" and the twenty nines give the four
    // cast messages. Event 8 survives because "8x" isn't read as 8.
    EXPECT_TRUE(facade_.DeleteCalendarEventData(document));
    EXPECT_EQ(capture->Count("[Calendar:DataBaseProxy4Cal] GetValue LOCAL_ID fail."), 2);
    EXPECT_EQ(capture->Count("[Calendar:DataBaseProxy4Cal] can not cast to int:"), 4);
    EXPECT_EQ(Remaining(), All({"8", "9"}));

    std::vector<std::string> ids;
    // Parsing returns the texts untouched, leading space and sign included; turning them into
    // numbers is a separate step.
    EXPECT_TRUE(facade_.ParseDeleteData(R"([{"localId":" 42"},{"localId":"-3"}])", ids));
    EXPECT_EQ(ids, (std::vector<std::string>{" 42", "-3"}));
    EXPECT_FALSE(facade_.DeleteCalendarEventData(std::string(R"({"localId":"8"})")));
    EXPECT_TRUE(capture->Contains("[Calendar:DataBaseProxy4Cal] Parse deleteStr fail."));
    EXPECT_FALSE(facade_.DeleteCalendarEventData(std::string()));
    EXPECT_EQ(Remaining(), All({"8", "9"}));
}

TEST_F(DeleteTest, TableIds)
{
    // The stale 99 shows that the list is cleared even when the call returns false for an empty
    // table.
    std::vector<__int64> ids = {99};
    EXPECT_FALSE(facade_.GetTableIDs("Events", ids));
    EXPECT_TRUE(ids.empty());
    InsertEvents({3, 1, 2});
    EXPECT_TRUE(facade_.GetTableIDs("Events", ids));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<__int64>{1, 2, 3}));
}

TEST_F(DeleteTest, ClearingLeavesTheWindowAndHolidayData)
{
    __int64 accountId = 0;
    ASSERT_TRUE(facade_.InsertCalendarAccountData(AccountRecord(1), accountId));
    InsertEvents({1, 2});
    ASSERT_TRUE(facade_.UpdateOrInsertMeta(LocalMillis(2030, 1, 1), LocalMillis(2030, 2, 1), false));
    Row<std::any> holiday;
    holiday.Set("year", 2030);
    holiday.Set("version", "1");
    holiday.Set("workday", "1,2");
    holiday.Set("freeday", "3");
    holiday.Set("creationTime", 5);
    ASSERT_TRUE(SharedEngine()->InsertOrUpdate("HolidayInfoData", holiday));

    EXPECT_TRUE(facade_.DeleteAllCalendarData());
    DbReader db(env_);
    for (const char* table : {"CalendarsAccounts", "ExtendedProperties", "Events", "Reminders", "EventInstances",
                              "CalendarAlerts", "Attendees"}) {
        EXPECT_EQ(db.Rows(table), 0) << table;
    }
    EXPECT_EQ(db.Rows("CalendarMetaData"), 1);
    EXPECT_EQ(db.Rows("HolidayInfoData"), 1);
    // The key sequences start again.
    InsertEvents({5});
    // Events 1 and 2 took two reminders each before the clear, so a sequence that ran on would
    // give 5 and 6 here.
    EXPECT_EQ(db.Ints("select id from Reminders order by id"), (std::vector<__int64>{1, 2}));
    EXPECT_EQ(db.Ints("select id from EventInstances"), (std::vector<__int64>{1}));
    EXPECT_EQ(db.Ints("select id from CalendarAlerts order by id"), (std::vector<__int64>{1, 2}));
}

// A delete that fails half way (the reminders refuse to go) leaves every
// row in place, in both forms and when clearing all data.
TEST(FailingDeleteTest, DeleteFailingHalfWayLeavesEverything)
{
    TestEnvironment env("Asia/Shanghai");
    // Has to come after the environment and before the first GetInstance, because it rewrites the
    // schema file.
    RefuseDeletes(env, "Reminders");
    DataBaseProxy4Cal& facade = DataBaseProxy4Cal::GetInstance();
    const __int64 begin = LocalMillis(2030, 4, 1, 9);
    for (const __int64 id : {7, 9}) {
        __int64 eventId = 0;
        ASSERT_TRUE(facade.InsertCalendarEventData(
            EventRecord(id, begin, begin + kHour).Reminders({{5, 1}}).Attendees({"a"}).Text(), eventId));
    }
    __int64 accountId = 0;
    ASSERT_TRUE(facade.InsertCalendarAccountData(AccountRecord(1), accountId));
    const auto counts = [&env] {
        DbReader db(env);
        std::vector<__int64> all;
        for (const char* table : {"CalendarsAccounts", "Events", "Reminders", "EventInstances", "CalendarAlerts",
                                  "Attendees"}) {
            all.push_back(db.Rows(table));
        }
        return all;
    };
    // One account and two rows in each other table. The trigger fires per deleted row, so without
    // stored reminders the deletes below would not fail.
    const std::vector<__int64> before = {1, 2, 2, 2, 2, 2};
    ASSERT_EQ(counts(), before);
    auto capture = Logging::CapturingAppender::Install();
    EXPECT_FALSE(facade.DeleteCalendarEventData(std::vector<__int64>{7, 9}));
    EXPECT_TRUE(capture->Contains("[Calendar:DataBaseProxy4Cal] fail: reminder"));
    EXPECT_EQ(counts(), before);
    EXPECT_FALSE(facade.DeleteCalendarEventData(std::string(R"([{"localId":"7"},{"localId":"9"}])")));
    EXPECT_EQ(counts(), before);
    EXPECT_FALSE(facade.DeleteAllCalendarData());
    EXPECT_EQ(counts(), before);
}

}  // namespace
