// The cloud-sync stand-in against a stub service: record layouts, the
// session's bounded copies and faults, and the folder cloud's protocol.
#include "nimbrel/FakeCloud.h"
#include "nimbrel/FolderCloud.h"
#include "nimbrel/NimbrelApi.h"
#include "nimbrel/SyncSession.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Nimbrel::SyncRecord;

// The stub service: what it was offered, and which guids it refuses.
struct Stub {
    // The first three lists record what was offered, including records the stub then refuses.
    std::vector<SyncRecord> added;
    std::vector<SyncRecord> modified;
    std::vector<std::string> deleted;
    std::vector<std::string> refuse;
    // The ids the service currently holds: an accepted add puts one in, a delete takes it out.
    std::vector<std::string> localIds;
    // The first accepted add gets "100", the next "101"; the folder tests rely on these numbers.
    int nextId = 100;
    // Owns the text behind the pointer a callback returns, which is valid only until the next
    // callback assigns a new answer.
    std::string answer;
    bool nullAnswer = false;
} g_stub;
// Sessions on the fake's threads end at the same time.
std::atomic<int> g_ended{0};

// A text that fills its field has no closing NUL, so strnlen bounds the read by the field size. A
// null data pointer becomes an empty optional, which is not the same as empty text.
SyncRecord Copy(const Inf_SyncData& record)
{
    return {std::string(record.localId, strnlen(record.localId, sizeof record.localId)),
            std::string(record.guid, strnlen(record.guid, sizeof record.guid)),
            record.data != nullptr ? std::optional<std::string>(record.data) : std::nullopt};
}

// Logs every offered record but answers only for those not in refuse, so the caller sees a refusal
// as a missing answer. Changed records are always answered with the id they came with. With
// nullAnswer set it returns before anything is logged.
const char* StubUpdate(const char*, Inf_SyncData* added, int addedCount, Inf_SyncData* modified, int modifiedCount,
                       char*, char*)
{
    if (g_stub.nullAnswer) {
        return nullptr;
    }
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < addedCount; ++i) {
        SyncRecord record = Copy(added[i]);
        g_stub.added.push_back(record);
        if (std::find(g_stub.refuse.begin(), g_stub.refuse.end(), record.guid) == g_stub.refuse.end()) {
            const std::string id = std::to_string(g_stub.nextId++);
            g_stub.localIds.push_back(id);
            items.push_back({{"guid", record.guid}, {"localId", id}});
        }
    }
    for (int i = 0; i < modifiedCount; ++i) {
        SyncRecord record = Copy(modified[i]);
        g_stub.modified.push_back(record);
        items.push_back({{"guid", record.guid}, {"localId", record.localId}});
    }
    g_stub.answer = items.dump();
    return g_stub.answer.c_str();
}

const char* StubDelete(const char*, Inf_DeleteLocalId* ids, int count, char*)
{
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        const std::string id(ids[i].localId, strnlen(ids[i].localId, sizeof ids[i].localId));
        g_stub.deleted.push_back(id);
        std::erase(g_stub.localIds, id);
        items.push_back({{"localId", id}});
    }
    g_stub.answer = items.dump();
    return g_stub.answer.c_str();
}

// Lists its entries under "id", while the update and delete answers use "localId".
const char* StubLocalIds(const char*, int)
{
    nlohmann::json items = nlohmann::json::array();
    for (const auto& id : g_stub.localIds) {
        items.push_back({{"id", id}});
    }
    g_stub.answer = items.dump();
    return g_stub.answer.c_str();
}

void StubEnd(const char*, int)
{
    ++g_ended;
}

Nimbrel::Callbacks StubCallbacks()
{
    Nimbrel::Callbacks callbacks;
    callbacks.updateStructData = StubUpdate;
    callbacks.deleteData = StubDelete;
    callbacks.queryLocalIds = StubLocalIds;
    callbacks.onDataSyncEnd = StubEnd;
    return callbacks;
}

// Replaces an existing file, which is how the tests change a record. The unnamed stream closes at
// once, so the text is on disk on return.
void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::vector<std::string> Guids(const std::vector<SyncRecord>& records)
{
    std::vector<std::string> guids;
    for (const auto& record : records) {
        guids.push_back(record.guid);
    }
    return guids;
}

TEST(NimbrelRecords, TextsAreCutToTheirFieldAndLoseTheNulWhenTheyFillIt)
{
    // The records point into their texts, which must outlive them.
    const std::vector<SyncRecord> texts = {{"12", std::string(512, 'g'), std::nullopt}, {"", "ab", "{}"}};
    const std::vector<Inf_SyncData> records = Nimbrel::SyncSession::MakeRecords(texts);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_STREQ(records[0].localId, "12");
    // strnlen returning the full field size means that no NUL was found, so the text takes up the
    // whole field.
    EXPECT_EQ(strnlen(records[0].guid, sizeof records[0].guid), sizeof records[0].guid);
    // A record without data gets a null pointer, not an empty string.
    EXPECT_EQ(records[0].data, nullptr);
    EXPECT_STREQ(records[1].guid, "ab");
    EXPECT_STREQ(records[1].data, "{}");
    // Contiguous, in the library's stride.
    EXPECT_EQ(reinterpret_cast<const char*>(&records[1]) - reinterpret_cast<const char*>(&records[0]), 1376);

    const auto ids = Nimbrel::SyncSession::MakeDeleteIds({"7", std::string(300, '9')});
    EXPECT_STREQ(ids[0].localId, "7");
    // The 300 digits are cut to the 256 bytes of the field.
    EXPECT_EQ(strnlen(ids[1].localId, sizeof ids[1].localId), 256u);
}

TEST(NimbrelSession, NullAnswersAndCallsAfterTheEndAreFaults)
{
    g_stub = Stub{};
    g_ended = 0;
    g_stub.nullAnswer = true;
    Nimbrel::SyncSession session("calendar_event", StubCallbacks());
    // The null answer comes back as an empty string and is noted as the first fault.
    EXPECT_EQ(session.UpdateStructData({{"", "a", "{}"}}, {}), "");
    session.End(0);
    EXPECT_EQ(session.QueryLocalIds(), "");
    // Ending twice is the third fault. The end callback is not called again, so g_ended stays 1.
    session.End(0);
    EXPECT_EQ(g_ended.load(), 1);
    ASSERT_EQ(session.Faults().size(), 3u);
    EXPECT_NE(session.Faults()[0].find("null answer from UpdateStructData"), std::string::npos);
    EXPECT_NE(session.Faults()[1].find("QueryLocalIds after the end"), std::string::npos);
}

TEST(NimbrelApi, RegistrationsAreRecordedInOrderAndSessionsGetTheLatestCallbacks)
{
    auto cloud = Nimbrel::Test::FakeCloud::Install();
    RegisterQueryLocalIds(nullptr);
    // Replaces the null registered just before. Both calls are recorded, which is why the name
    // appears twice in the list below.
    RegisterQueryLocalIds(StubLocalIds);
    RegisterOnDataSyncEnd(StubEnd);
    g_stub = Stub{};
    g_ended = 0;
    g_stub.localIds = {"5"};
    EXPECT_EQ(Init("calendar", 10, "/dl"), 0);
    EXPECT_EQ(StartSyncData("calendar_event", 2, 100, 7), 0);
    EXPECT_EQ(Nimbrel::Registrations(),
              (std::vector<std::string>{"QueryLocalIds", "QueryLocalIds", "OnDataSyncEnd"}));
    // No wait is needed here: by default the session has run to its end when StartSyncData
    // returns.
    ASSERT_EQ(cloud->Sessions().size(), 1u);
    EXPECT_EQ(cloud->Sessions()[0].localIdsAnswer, R"([{"id":"5"}])");
    EXPECT_EQ(cloud->Calls(), (std::vector<std::string>{"Init calendar 10 /dl", "StartSyncData calendar_event 2 100 7"}));
    EXPECT_EQ(g_ended.load(), 1);
}

TEST(NimbrelFakeCloud, HeldThreadedSessionsOverlapAndRunWhenReleased)
{
    auto cloud = Nimbrel::Test::FakeCloud::Install();
    RegisterOnDataSyncEnd(StubEnd);
    g_stub = Stub{};
    g_ended = 0;
    cloud->SetMode(Nimbrel::Test::FakeCloud::Mode::Threaded);
    // Must come before the starts, so that both sessions stop at the hold and neither can finish
    // first.
    cloud->HoldNext(2);
    StartSyncData("calendar_account", 1, 100, 7);
    StartSyncData("calendar_event", 2, 100, 7);
    // Both sessions are waiting at the same time, which proves the overlap, and none is listed as
    // finished yet.
    ASSERT_TRUE(cloud->WaitHeld(2));
    EXPECT_TRUE(cloud->Sessions().empty());
    cloud->Release();
    ASSERT_TRUE(cloud->WaitSessions(2));
    // The threads call StubEnd and use the cloud, so they are joined before the count is read and
    // the cloud goes away.
    cloud->JoinAll();
    EXPECT_EQ(g_ended.load(), 2);
}

class FolderCloudTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_stub = Stub{};
        g_ended = 0;
    }

    // Runs one complete sync. The offer lists are cleared, so they show this run alone, while
    // localIds and nextId stay, as a service would remember its records between runs.
    void Sync()
    {
        ASSERT_EQ(cloud_.Init("calendar", 10, ""), 0);
        g_stub.added.clear();
        g_stub.modified.clear();
        g_stub.deleted.clear();
        ASSERT_EQ(cloud_.StartSyncData("calendar_event", 2, 100, 7, StubCallbacks()), 0);
    }

    Lumera::Test::TestEnvironment env_;
    // Members are built in the order of declaration: root_ needs env_, and cloud_ needs root_.
    fs::path root_ = env_.Root() / "cloud";
    Nimbrel::FolderCloud cloud_{root_};
};

TEST_F(FolderCloudTest, OffersNewChangedAndRemovedFilesUntilTheServiceAnswers)
{
    // b is written before a, yet the offers come in name order. The guid is the file name without
    // .json, and files with other endings are passed over.
    WriteFile(root_ / "events" / "b.json", R"({"id":2})");
    WriteFile(root_ / "events" / "a.json", R"({"id":1})");
    WriteFile(root_ / "events" / "notes.txt", "not a record");
    g_stub.refuse = {"b"};
    Sync();
    EXPECT_EQ(Guids(g_stub.added), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(*g_stub.added[0].data, R"({"id":1})");

    // b was not answered, so it comes again; a is acknowledged.
    g_stub.refuse.clear();
    // Refused b was given no id, so a holds "100" from the first sync and b gets "101" now.
    Sync();
    EXPECT_EQ(Guids(g_stub.added), (std::vector<std::string>{"b"}));
    Sync();
    EXPECT_TRUE(g_stub.added.empty());
    EXPECT_TRUE(g_stub.modified.empty());

    WriteFile(root_ / "events" / "a.json", R"({"id":1,"title":"x"})");
    fs::remove(root_ / "events" / "b.json");
    // The changed file is offered as modified under its known id "100". The removed one is
    // reported by the id "101" alone, since its file no longer exists.
    Sync();
    ASSERT_EQ(g_stub.modified.size(), 1u);
    EXPECT_EQ(g_stub.modified[0].guid, "a");
    EXPECT_EQ(g_stub.modified[0].localId, "100");
    EXPECT_EQ(g_stub.deleted, (std::vector<std::string>{"101"}));
    Sync();
    EXPECT_TRUE(g_stub.modified.empty());
    EXPECT_TRUE(g_stub.deleted.empty());

    const nlohmann::json state = nlohmann::json::parse(std::ifstream(root_ / "state" / "calendar_event.json"));
    EXPECT_EQ(state["records"]["a"]["localId"], "100");
    EXPECT_FALSE(state["records"].contains("b"));
}

TEST_F(FolderCloudTest, OffersAgainWhatTheServiceNoLongerListsOrAfterTheTagIsCleared)
{
    WriteFile(root_ / "events" / "a.json", R"({"id":1})");
    WriteFile(root_ / "events" / "b.json", R"({"id":2})");
    Sync();
    // a was stored as "100". With only "101" listed it counts as lost and is offered as new, while
    // b is left alone.
    g_stub.localIds = {"101"};  // the service lost a's record
    Sync();
    EXPECT_EQ(Guids(g_stub.added), (std::vector<std::string>{"a"}));
    // Lost and changed meanwhile: still an add, as no local id holds it.
    g_stub.localIds = {"101"};
    WriteFile(root_ / "events" / "a.json", R"({"id":1,"title":"changed"})");
    Sync();
    EXPECT_EQ(Guids(g_stub.added), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(g_stub.modified.empty());
    // After this the next sync offers both files as new, although neither has changed and the
    // service still lists them.
    EXPECT_EQ(cloud_.ClearSyncTag("calendar"), 0);
    Sync();
    EXPECT_EQ(Guids(g_stub.added), (std::vector<std::string>{"a", "b"}));
}

TEST_F(FolderCloudTest, DeepFifoOrHugeFilesAreRefusedAndTheStateIsLeftAlone)
{
    // Records: a deep one and a FIFO are not offered; the sync goes on.
    WriteFile(root_ / "events" / "a.json", R"({"id":1})");
    // The brackets balance, so depth is the only thing wrong with this text; a parser that
    // recurses per level could run out of stack on it.
    WriteFile(root_ / "events" / "deep.json", std::string(100000, '[') + std::string(100000, ']'));
    // Opening a FIFO for reading would normally wait for a writer and hold up the whole sync.
    ASSERT_EQ(::mkfifo((root_ / "events" / "pipe.json").c_str(), 0600), 0);
    Sync();
    EXPECT_EQ(Guids(g_stub.added), (std::vector<std::string>{"a"}));
    EXPECT_EQ(g_ended.load(), 1);

    // A state file nested 100,000 levels deep, or a FIFO in its place, ends
    // the session at once and is kept as it is.
    const fs::path state = root_ / "state" / "calendar_event.json";
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    WriteFile(state, deep);
    Sync();
    // Had the damaged state been taken for an empty one, a.json would be offered again. The empty
    // list shows the session stopped before making any offers, though its end was still reported.
    EXPECT_TRUE(g_stub.added.empty());
    EXPECT_EQ(g_ended.load(), 2);
    std::ifstream in(state);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), deep);
    fs::remove(state);
    ASSERT_EQ(::mkfifo(state.c_str(), 0600), 0);
    Sync();
    EXPECT_TRUE(g_stub.added.empty());
    EXPECT_EQ(g_ended.load(), 3);
    EXPECT_FALSE(fs::is_regular_file(state));
}

TEST_F(FolderCloudTest, InitFailsWithoutItsFolderAndUnknownTypesRunNoSession)
{
    // The cloud folder is not there yet. Init reports 1 and does not create it; once it exists the
    // same call returns 0.
    EXPECT_EQ(cloud_.Init("calendar", 10, ""), 1);
    fs::create_directories(root_);
    EXPECT_EQ(cloud_.Init("calendar", 10, ""), 0);
    EXPECT_NE(cloud_.StartSyncData("calendar_task", 3, 100, 7, StubCallbacks()), 0);
    // An unknown type is refused before a session begins, so the end callback does not run either.
    EXPECT_EQ(g_ended.load(), 0);
    EXPECT_EQ(Nimbrel::FolderCloud(fs::path()).Init("calendar", 10, ""), 1);
}

}  // namespace
