// The record bridge over the real facade on a temporary database: result
// items, the identifier lists, malformed records and batches with a failing
// record.
#include "CalendarTestSupport.h"
#include "calendardata/DataBaseProxy4Cal.h"
#include "cloudsync/CalendarDbCommon.h"
#include "nimbrel/SyncSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Lumera::Test::AccountRecord;
using Lumera::Test::DbReader;
using Lumera::Test::EventRecord;
using Lumera::Test::kHour;
using Nimbrel::SyncRecord;

constexpr const char* kEvent = CalendarDbCommon::kEventType;
constexpr const char* kAccount = CalendarDbCommon::kAccountType;

class CalendarDbCommonTest : public ::testing::Test {
protected:
    CalendarDbCommon& Bridge() { return CalendarDbCommon::GetInstance(); }

    // The answer text of one UpdateStructData call.
    std::string Update(const char* dataType, const std::vector<SyncRecord>& added,
                       const std::vector<SyncRecord>& modified = {})
    {
        std::vector<Inf_SyncData> a = Nimbrel::SyncSession::MakeRecords(added);
        std::vector<Inf_SyncData> m = Nimbrel::SyncSession::MakeRecords(modified);
        JsonNode result;
        Bridge().UpdateStructData(dataType, a.data(), static_cast<int>(a.size()), m.data(),
                                  static_cast<int>(m.size()), result);
        return result.GetJsonStr();
    }
    std::string Delete(const char* dataType, const std::vector<std::string>& ids)
    {
        std::vector<Inf_DeleteLocalId> records = Nimbrel::SyncSession::MakeDeleteIds(ids);
        JsonNode result;
        Bridge().DeleteDataArray(dataType, records.data(), static_cast<int>(records.size()), result);
        return result.GetJsonStr();
    }
    std::vector<std::string> Ids(const char* dataType)
    {
        std::vector<std::string> ids;
        Bridge().GetLocalIds(dataType, ids);
        return ids;
    }
    static std::string Event(__int64 id, const std::string& title = "Meeting")
    {
        return EventRecord(id, start_ + id * kHour, start_ + id * kHour + kHour, title).Text();
    }
    // const: "[" + AddItem(...) then appends to a copy; GCC 12 at -O3 warns
    // falsely (-Wrestrict) about the insert it would make into a temporary.
    static const std::string AddItem(const std::string& guid, const std::string& localId)
    {
        return R"({"appName":"calendar","deleteFileVec":null,"downFileVec":null,"guid":")" + guid +
               R"(","localId":")" + localId + R"(","localRecycleTime":0})";
    }

    Lumera::Test::TestEnvironment env_;
    static inline const __int64 start_ = Lumera::Test::LocalMillis(2026, 3, 2, 9);
};

TEST_F(CalendarDbCommonTest, AddedEventsAndAccountsLandInTheirTablesWithTheirItems)
{
    EXPECT_EQ(Update(kEvent, {{"", "g1", Event(7)}, {"", "g2", Event(8)}}),
              "[" + AddItem("g1", "7") + "," + AddItem("g2", "8") + "]");
    EXPECT_EQ(Update(kAccount, {{"", "a1", AccountRecord(3)}}), "[" + AddItem("a1", "3") + "]");

    DbReader db(env_);
    EXPECT_EQ(db.Ints("select id from Events order by id"), (std::vector<__int64>{7, 8}));
    EXPECT_EQ(db.Rows("CalendarsAccounts"), 1);
    EXPECT_GT(db.Rows("EventInstances"), 0);
    EXPECT_EQ(Ids(kEvent), (std::vector<std::string>{"7", "8"}));
    EXPECT_EQ(Ids(kAccount), (std::vector<std::string>{"3"}));
}

TEST_F(CalendarDbCommonTest, InitListsTheStoredRowsAndLongerDataTypesMatchTheirPrefix)
{
    __int64 id = 0;
    ASSERT_TRUE(Lumera::DataBaseProxy4Cal::GetInstance().InsertCalendarEventData(Event(4), id));
    Bridge().Init();
    EXPECT_EQ(Ids("calendar_event_v2"), (std::vector<std::string>{"4"}));
    EXPECT_TRUE(Ids(kAccount).empty());
}

TEST_F(CalendarDbCommonTest, UnsupportedTypesAnswerWithoutWritingAndModifiedAccountsWriteNothing)
{
    EXPECT_EQ(Update("calendar_task", {{"", "t1", Event(9)}}), "[" + AddItem("t1", "") + "]");
    EXPECT_TRUE(Ids("calendar_task").empty());
    ASSERT_EQ(Update(kAccount, {{"", "a1", AccountRecord(3, "work")}}), "[" + AddItem("a1", "3") + "]");
    EXPECT_EQ(Update(kAccount, {}, {{"3", "a1", AccountRecord(3, "renamed")}}),
              R"([{"deleteFileVec":null,"downFileVec":null,"guid":"a1","localId":"3","localRecycleTime":0}])");

    DbReader db(env_);
    EXPECT_EQ(db.Rows("Events"), 0);
    EXPECT_EQ(db.Select("select account_name from CalendarsAccounts"),
              (std::vector<std::vector<std::string>>{{"work"}}));
}

TEST_F(CalendarDbCommonTest, MalformedRecordsFailAloneAndTheRestOfTheBatchIsStored)
{
    const std::vector<SyncRecord> records = {
        {"", "good1", Event(1)},
        {"", "notjson", std::string("{\"id\":")},
        {"", "noid", EventRecord(2, start_, start_ + kHour).Erase("id").Text()},
        {"", "nulldata", std::nullopt},
        {"", std::string(512, 'g'), Event(3)},  // guid field without its NUL
        {"", "dupe", Event(1, "Again")},        // the same id again: an update
        {"", "good4", Event(4)},
    };
    EXPECT_EQ(Update(kEvent, records),
              "[" + AddItem("good1", "1") + "," + AddItem("dupe", "1") + "," + AddItem("good4", "4") + "]");
    DbReader db(env_);
    EXPECT_EQ(db.Ints("select id from Events order by id"), (std::vector<__int64>{1, 4}));
    EXPECT_EQ(db.Count("select count(distinct event_id) from EventInstances"), 2);
    EXPECT_EQ(Ids(kEvent), (std::vector<std::string>{"1", "4"}));

    // A modify record whose local id field has no end.
    EXPECT_EQ(Update(kEvent, {}, {{std::string(512, '1'), "good1", Event(1, "Renamed")}}), "null");
    EXPECT_EQ(db.Select("select title from Events where id = 1"), (std::vector<std::vector<std::string>>{{"Again"}}));
}

TEST_F(CalendarDbCommonTest, ModifiedEventsAreUpdatedAndAFailedUpdateGetsNoItem)
{
    ASSERT_EQ(Update(kEvent, {{"", "g5", Event(5)}}), "[" + AddItem("g5", "5") + "]");
    EXPECT_EQ(Update(kEvent, {}, {{"5", "g5", Event(5, "Moved")}, {"6", "g6", "{\"id\":6,"}}),
              R"([{"deleteFileVec":null,"downFileVec":null,"guid":"g5","localId":"5","localRecycleTime":0}])");
    DbReader db(env_);
    EXPECT_EQ(db.Select("select title from Events"), (std::vector<std::vector<std::string>>{{"Moved"}}));
    EXPECT_EQ(Ids(kEvent), (std::vector<std::string>{"5"}));
}

TEST_F(CalendarDbCommonTest, TheStoresConvergeWhateverTheCloudRemembers)
{
    // The cloud lost its state after our commit: it offers a stored event
    // and a stored account as added again. Our database was lost: it offers
    // an event we no longer hold as modified.
    ASSERT_EQ(Update(kEvent, {{"", "g5", Event(5)}}), "[" + AddItem("g5", "5") + "]");
    ASSERT_EQ(Update(kAccount, {{"", "w", AccountRecord(2)}}), "[" + AddItem("w", "2") + "]");

    EXPECT_EQ(Update(kEvent, {{"", "g5", Event(5, "Offered again")}}, {{"8", "g8", Event(8, "Lost here")}}),
              "[" + AddItem("g5", "5") +
                  R"(,{"deleteFileVec":null,"downFileVec":null,"guid":"g8","localId":"8","localRecycleTime":0}])");
    EXPECT_EQ(Update(kAccount, {{"", "w", AccountRecord(2)}}), "[" + AddItem("w", "2") + "]");
    // Only the record's own id counts, not an "id" nested before it.
    const std::string nested = R"({"aNested":{"id":8},)" + Event(5, "Offered again").substr(1);
    EXPECT_EQ(Update(kEvent, {{"", "g5", nested}}), "[" + AddItem("g5", "5") + "]");

    DbReader db(env_);
    EXPECT_EQ(db.Select("select id, title from Events order by id"),
              (std::vector<std::vector<std::string>>{{"5", "Offered again"}, {"8", "Lost here"}}));
    EXPECT_EQ(db.Rows("CalendarsAccounts"), 1);
    EXPECT_EQ(Ids(kEvent), (std::vector<std::string>{"5", "8"}));
    EXPECT_EQ(Ids(kAccount), (std::vector<std::string>{"2"}));
    // From then on its changes and its removal go through.
    EXPECT_EQ(Delete(kEvent, {"8"}), R"([{"localId":"8"}])");
    EXPECT_EQ(Ids(kEvent), (std::vector<std::string>{"5"}));
}

TEST_F(CalendarDbCommonTest, AnAddAndADeleteOfOneEventRacingLeaveTheListMatchingTheTable)
{
    int outOfStep = 0;
    for (__int64 id = 100; id < 250; ++id) {
        std::barrier start(2);
        std::thread add([&] {
            start.arrive_and_wait();
            Update(kEvent, {{"", "g", Event(id)}});
        });
        std::thread remove([&] {
            start.arrive_and_wait();
            Delete(kEvent, {std::to_string(id)});
        });
        add.join();
        remove.join();
        const std::vector<std::string> listed = Ids(kEvent);
        const bool isListed = std::find(listed.begin(), listed.end(), std::to_string(id)) != listed.end();
        const bool isStored = DbReader(env_).Count("select count(*) from Events where id = " + std::to_string(id)) == 1;
        outOfStep += isListed != isStored ? 1 : 0;
        Delete(kEvent, {std::to_string(id)});
    }
    EXPECT_EQ(outOfStep, 0);
    EXPECT_TRUE(Ids(kEvent).empty());
}

TEST_F(CalendarDbCommonTest, OnlyWhatWasDeletedIsAnsweredAndUnlistedByItsCanonicalId)
{
    ASSERT_EQ(Update(kEvent, {{"", "a", Event(7)}, {"", "b", Event(8)}}),
              "[" + AddItem("a", "7") + "," + AddItem("b", "8") + "]");
    // Leading zeros name the same event; its listed text is "7".
    EXPECT_EQ(Delete(kEvent, {"007"}), R"([{"localId":"007"}])");
    EXPECT_EQ(Ids(kEvent), (std::vector<std::string>{"8"}));

}

TEST_F(CalendarDbCommonTest, DeletesUseOnlyWholeDecimalIdsAndLeaveAccountRows)
{
    ASSERT_EQ(Update(kEvent, {{"", "a", Event(1)}, {"", "b", Event(2)}, {"", "c", Event(3)}, {"", "d", Event(4)}}),
              "[" + AddItem("a", "1") + "," + AddItem("b", "2") + "," + AddItem("c", "3") + "," + AddItem("d", "4") +
                  "]");
    EXPECT_EQ(Delete(kEvent, {"1", "2", "4abc", std::string(256, '3'), "3"}),
              R"([{"localId":"1"},{"localId":"2"},{"localId":"3"}])");
    DbReader db(env_);
    EXPECT_EQ(db.Ints("select id from Events"), (std::vector<__int64>{4}));
    EXPECT_EQ(db.Count("select count(*) from EventInstances where event_id <> 4"), 0);
    EXPECT_EQ(Ids(kEvent), (std::vector<std::string>{"4"}));

    ASSERT_EQ(Update(kAccount, {{"", "w", AccountRecord(9)}}), "[" + AddItem("w", "9") + "]");
    EXPECT_EQ(Delete(kAccount, {"9"}), R"([{"localId":"9"}])");
    EXPECT_TRUE(Ids(kAccount).empty());
    EXPECT_EQ(db.Rows("CalendarsAccounts"), 1);
}

TEST_F(CalendarDbCommonTest, ByIdQueriesAnswerEmptyDataAndCountZeroDoesNothing)
{
    std::vector<Inf_DeleteLocalId> ids = Nimbrel::SyncSession::MakeDeleteIds({"12"});
    JsonNode result;
    Bridge().GetDataByLocalIdArray(kEvent, ids.data(), 1, result);
    EXPECT_EQ(result.GetJsonStr(), R"([{"data":"","fileVec":null,"guid":"","localId":"12","localRecycleTime":0}])");

    JsonNode none;
    Bridge().AddDataArray(kEvent, nullptr, 3, none);
    Bridge().DeleteDataArray(kEvent, ids.data(), 0, none);
    EXPECT_EQ(none.GetJsonStr(), "null");
}

TEST_F(CalendarDbCommonTest, AfterAClearTheListsMatchTheTables)
{
    ASSERT_EQ(Update(kEvent, {{"", "a", Event(1)}}), "[" + AddItem("a", "1") + "]");
    ASSERT_EQ(Update(kAccount, {{"", "w", AccountRecord(2)}}), "[" + AddItem("w", "2") + "]");
    Bridge().ClearAllData();
    EXPECT_TRUE(Ids(kEvent).empty());
    EXPECT_TRUE(Ids(kAccount).empty());
    EXPECT_EQ(DbReader(env_).Rows("Events"), 0);
}

// The events-changed notice only says "query again". Notices of writes a
// rolled-back batch undid may reach the UI, but a read made on any notice
// waits for the writer's transaction to end, so it never sees an undone
// write, and the batch written again sends its own notices.
TEST(CalendarDbCommonNotices, ReadsMadeOnTheNoticesOfAnUndoneBatchSeeOnlyCommittedEvents)
{
    Lumera::Test::TestEnvironment env;
    Lumera::Test::PatchSchema(env, {{"Attendees.email", "CHECK(email != 'bad@example.com')"}});
    struct Readers {
        std::mutex mutex;
        std::vector<std::thread> threads;
        std::vector<std::vector<__int64>> seen;
    };
    auto readers = std::make_shared<Readers>();
    auto& facade = Lumera::DataBaseProxy4Cal::GetInstance();
    ASSERT_TRUE(facade.RegisterTableChange("Events", [readers](std::any, Lumera::NOTIFY_TYPE) {
        // As the UI does on a notice: query again, from another thread.
        std::lock_guard<std::mutex> lock(readers->mutex);
        readers->threads.emplace_back([readers] {
            std::vector<__int64> ids;
            Lumera::DataBaseProxy4Cal::GetInstance().GetTableIDs("Events", ids);
            std::lock_guard<std::mutex> inner(readers->mutex);
            readers->seen.push_back(ids);
        });
    }));
    const __int64 start = Lumera::Test::LocalMillis(2026, 3, 2, 9);
    const std::vector<SyncRecord> records = {
        {"", "a", EventRecord(1, start, start + kHour).Text()},
        {"", "b", EventRecord(2, start, start + kHour).Attendees({"bad"}).Text()},
        {"", "c", EventRecord(3, start, start + kHour).Text()},
    };
    std::vector<Inf_SyncData> added = Nimbrel::SyncSession::MakeRecords(records);
    JsonNode result;
    CalendarDbCommon::GetInstance().AddDataArray(kEvent, added.data(), 3, result);
    EXPECT_EQ(DbReader(env).Ints("select id from Events order by id"), (std::vector<__int64>{1, 3}));

    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(readers->mutex);
        threads.swap(readers->threads);
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Notices of the undone first pass and of the pass written again.
    ASSERT_GE(readers->seen.size(), 3u);
    for (const auto& ids : readers->seen) {
        EXPECT_EQ(std::count(ids.begin(), ids.end(), 2), 0);
    }
}

TEST(CalendarDbCommonClear, AFailedDeleteOrClearLeavesTheListsMatchingTheTables)
{
    Lumera::Test::TestEnvironment env;
    Lumera::Test::RefuseDeletes(env, "Attendees");
    auto& bridge = CalendarDbCommon::GetInstance();
    const __int64 start = Lumera::Test::LocalMillis(2026, 3, 2, 9);
    const std::vector<SyncRecord> records = {{"", "a", EventRecord(1, start, start + kHour).Attendees({"ann"}).Text()}};
    std::vector<Inf_SyncData> added = Nimbrel::SyncSession::MakeRecords(records);
    JsonNode result;
    bridge.AddDataArray(kEvent, added.data(), 1, result);
    // A delete the database refuses is answered as failed (no item) and
    // leaves the event listed, as it is still stored.
    std::vector<Inf_DeleteLocalId> ids = Nimbrel::SyncSession::MakeDeleteIds({"1", "01"});
    JsonNode refused;
    bridge.DeleteDataArray(kEvent, ids.data(), 2, refused);
    EXPECT_EQ(refused.GetJsonStr(), "null");
    std::vector<std::string> afterDelete;
    bridge.GetLocalIds(kEvent, afterDelete);
    EXPECT_EQ(afterDelete, (std::vector<std::string>{"1"}));

    bridge.ClearAllData();
    std::vector<std::string> listed;
    bridge.GetLocalIds(kEvent, listed);
    EXPECT_EQ(listed, (std::vector<std::string>{"1"}));
    EXPECT_EQ(DbReader(env).Rows("Events"), 1);
}

}  // namespace

namespace {

TEST(CalendarDbCommonBound, DataPastTheSettingsBoundIsRefusedAndStoresNothing)
{
    Lumera::Test::TestEnvironment env;
    const std::string small = AccountRecord(1);
    const std::string large = AccountRecord(2, std::string(400, 'x'));
    env.SetEnv("LUMERA_MAX_RECORD_BYTES", std::to_string(small.size()));
    ASSERT_EQ(CalendarDbCommon::MaxRecordBytes(), small.size());

    const std::vector<SyncRecord> records = {{"", "big", large}, {"", "fits", small}};
    std::vector<Inf_SyncData> added = Nimbrel::SyncSession::MakeRecords(records);
    JsonNode result;
    CalendarDbCommon::GetInstance().AddDataArray(kAccount, added.data(), 2, result);
    const nlohmann::json items = result.Json();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["guid"], "fits");
    EXPECT_EQ(DbReader(env).Ints("select id from CalendarsAccounts"), (std::vector<__int64>{1}));
}

}  // namespace
