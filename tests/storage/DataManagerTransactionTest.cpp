/*
 * Drives a real engine over a temporary environment through begin, end, commit and rollback, and
 * judges the outcome from three sides: the boolean results, the captured log text, and the rows a
 * second read-only connection finds in the database file. That second connection sees just
 * committed data, so it tells a commit from a rollback while the engine is still open. Later tests
 * add competing threads, a blocked commit, an engine destroyed mid-transaction, and table
 * callbacks that call back into the engine.
 */
#include "EngineTestSupport.h"

#include "logging/CapturingAppender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

using namespace Lumera;
using namespace Lumera::Test;

namespace {

class TransactionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the engine is built, so that messages from its construction are
        // captured too.
        cap_ = Logging::CapturingAppender::Install();
        engine_ = MakeEngine(env_);
    }

    // Returns false when the write fails, for instance when the id is already stored, since id is
    // the primary key.
    bool InsertEvent(__int64 id)
    {
        Row<std::any> row;
        row.Set("id", id);
        return engine_->Insert("Events", row);
    }

    // A tracked write that fails: Reminders.event_id is NOT NULL.
    bool InsertBrokenReminder()
    {
        Row<std::any> row;
        row.Set("minutes", 5);
        return engine_->Insert("Reminders", row);
    }

    // Reads through its own connection to the file of env_, so rows of a transaction still open in
    // the engine do not appear. StateTable cannot use it, because its engines live in other
    // environments.
    std::set<long long> StoredIds()
    {
        SQLite::Database db(DbFile(env_).string(), SQLite::OPEN_READONLY);
        SQLite::Statement st(db, "SELECT id FROM Events");
        std::set<long long> ids;
        while (st.executeStep()) {
            ids.insert(st.getColumn(0).getInt64());
        }
        return ids;
    }

    // Declared first so that it is destroyed last: the engine and the appender are gone before the
    // environment is.
    TestEnvironment env_;
    log4cplus::helpers::SharedObjectPtr<Logging::CapturingAppender> cap_;
    std::unique_ptr<DataManager> engine_;
};

// End and Commit differ after a failed insert: End rolls back and returns false, while Commit
// keeps the writes that succeeded and returns true.
enum class Op { Begin, End, Commit, Rollback, InsertOk, InsertFail, UpdateFail };

struct Step {
    Op op;
    bool expected;
    // Read for InsertOk alone; the other operations leave it at 0.
    __int64 id = 0;
};

}  // namespace

TEST_F(TransactionTest, StateTable)
{
    // One row per scenario: steps run in order, stored is the exact set of Events ids expected
    // afterwards, and log is a message that must appear, or nullptr to skip that check. Traced for
    // the failed tracked write: ids 1 and 2 go in around a broken insert, End returns false and
    // drops both, then a new transaction commits 3, leaving {3}. The log texts must match the
    // engine's wording letter by letter, spelling included.
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::set<long long> stored;
        const char* log;
    } scenarios[] = {
        {"end without transaction, then a normal one",
         {{Op::End, false}, {Op::Begin, true}, {Op::InsertOk, true, 1}, {Op::End, true}},
         {1},
         "[Calendar:DataManager] Transaction nullptr"},
        {"second begin changes nothing; one end commits all",
         {{Op::Begin, true}, {Op::InsertOk, true, 1}, {Op::Begin, false}, {Op::InsertOk, true, 2}, {Op::End, true},
          {Op::End, false}},
         {1, 2},
         "[Calendar:DataManager] Transaction alredy began"},
        {"a failed tracked write rolls everything back; the next one starts clean",
         {{Op::Begin, true}, {Op::InsertOk, true, 1}, {Op::InsertFail, false}, {Op::InsertOk, true, 2},
          {Op::End, false}, {Op::Begin, true}, {Op::InsertOk, true, 3}, {Op::End, true}},
         {3},
         nullptr},
        {"an untracked failure does not prevent the commit",
         {{Op::Begin, true}, {Op::InsertOk, true, 1}, {Op::UpdateFail, false}, {Op::End, true}},
         {1},
         nullptr},
        {"a failed write outside a transaction does not taint the next",
         {{Op::InsertFail, false}, {Op::Begin, true}, {Op::InsertOk, true, 1}, {Op::End, true}},
         {1},
         nullptr},
        {"commit ignores the flag",
         {{Op::Begin, true}, {Op::InsertOk, true, 1}, {Op::InsertFail, false}, {Op::Commit, true},
          {Op::Commit, false}},
         {1},
         "[Calendar:DataManager] Transaction null"},
        {"rollback undoes both inserts",
         {{Op::Begin, true}, {Op::InsertOk, true, 1}, {Op::InsertOk, true, 2}, {Op::Rollback, true},
          {Op::Rollback, false}, {Op::Begin, true}, {Op::End, true}},
         {},
         "[Calendar:DataManager] Transaction null"},
    };
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        TestEnvironment env;
        // Each scenario gets its own directory and database, so ids such as 1 can be reused
        // without a key conflict.
        engine_ = MakeEngine(env);
        // Messages of the previous scenario and of the engine's start must not satisfy the log
        // check below.
        cap_->Clear();
        for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
            const Step& step = scenario.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            bool result = false;
            switch (step.op) {
            case Op::Begin: result = engine_->BeginTransaction(); break;
            case Op::End: result = engine_->EndTransaction(); break;
            case Op::Commit: result = engine_->CommitTransaction(); break;
            case Op::Rollback: result = engine_->RollBackTransaction(); break;
            case Op::InsertOk: result = InsertEvent(step.id); break;
            case Op::InsertFail: result = InsertBrokenReminder(); break;
            // No scenario inserts id 999, so this update finds no row and is expected to return
            // false. Inside a transaction that result does not stop End from committing.
            case Op::UpdateFail: {
                Row<std::any> row;
                row.Set("title", "x");
                result = engine_->Update("Events", "id=999", row);
                break;
            }
            }
            EXPECT_EQ(result, step.expected);
        }
        SQLite::Database db((env.AppDataDir() / "calender_3.db").string(), SQLite::OPEN_READONLY);
        SQLite::Statement st(db, "SELECT id FROM Events");
        std::set<long long> ids;
        while (st.executeStep()) {
            ids.insert(st.getColumn(0).getInt64());
        }
        EXPECT_EQ(ids, scenario.stored);
        if (scenario.log != nullptr) {
            EXPECT_TRUE(cap_->Contains(scenario.log));
        }
        // The engine has to close before env, which is local to the loop body, is destroyed.
        engine_.reset();
    }
}

TEST_F(TransactionTest, BatchInsertWithAFailingMiddleRowRollsBack)
{
    RowSet<std::any> rows;
    // The negative value marks the row to be built without event_id, so the batch is good, bad,
    // good.
    for (const int eventId : {1, -1, 3}) {
        Row<std::any> row;
        if (eventId > 0) {
            row.Set("event_id", eventId);
        } else {
            row.Set("minutes", 10);  // no event_id: NOT NULL fails
        }
        rows.AddRow(row);
    }
    ASSERT_TRUE(engine_->BeginTransaction());
    // The result is the number of rows written: the bad row is skipped and the third is still
    // tried.
    EXPECT_EQ(engine_->BatchInsert("Reminders", rows), 2);
    std::vector<__int64> cells;
    for (int i = 0; i < rows.GetSetSize(); ++i) {
        // Starts at -1 so that a cell left unset cannot pass for the 0 of a failed row or the 1 of
        // a written one.
        __int64 cell = -1;
        EXPECT_TRUE(rows.GetValue("InsertRes4DvDb", i, cell));
        cells.push_back(cell);
    }
    // BatchInsert reports back through the caller's row set, adding a column with one result per
    // row.
    EXPECT_EQ(cells, (std::vector<__int64>{1, 0, 1}));
    EXPECT_EQ(rows.GetColumnMap().count("InsertRes4DvDb"), 1u);
    // One failed row is enough to make End roll back, so the two rows that were written vanish as
    // well.
    EXPECT_FALSE(engine_->EndTransaction());
    EXPECT_EQ(ScalarInt(env_, "SELECT count(*) FROM Reminders"), 0);
}

TEST_F(TransactionTest, FailedCommitRollsBackWithoutThrowing)
{
    ASSERT_TRUE(engine_->BeginTransaction());
    ASSERT_TRUE(InsertEvent(1));
    {
        // A reader in the middle of a statement keeps its shared lock, so
        // COMMIT cannot take the exclusive lock (busy time-out 0).
        SQLite::Database reader(DbFile(env_).string(), SQLite::OPEN_READONLY);
        SQLite::Statement st(reader, "SELECT name FROM sqlite_master");
        // The schema holds several entries, so after one step the statement is still unfinished
        // and its lock stays held until the block ends.
        ASSERT_TRUE(st.executeStep());
        // Starts as true so that the check for false passes only if the call really returned
        // false.
        bool result = true;
        EXPECT_NO_THROW(result = engine_->EndTransaction());
        EXPECT_FALSE(result);
        EXPECT_TRUE(cap_->Contains("[Calendar:DataManager] Transaction commit exception: "));
    }
    EXPECT_TRUE(StoredIds().empty());
    // With the reader gone, a new transaction must work, which shows that the failed commit left
    // no open transaction behind.
    ASSERT_TRUE(engine_->BeginTransaction());
    ASSERT_TRUE(InsertEvent(2));
    EXPECT_TRUE(engine_->EndTransaction());
    EXPECT_EQ(StoredIds(), std::set<long long>{2});
}

// Whether thread tid of this process is asleep (blocked, e.g. on a lock).
static bool Sleeping(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The line has the form "123 (name) S ...", and the name may itself hold spaces or
    // parentheses, so the last ')' is the reliable anchor. The state letter stands two characters
    // after it. A missing file gives an empty line and the answer false.
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

TEST_F(TransactionTest, OtherThreadsWaitForTheOpenTransaction)
{
    std::atomic<pid_t> otherThread{0};
    std::atomic<bool> otherDone{false};
    std::atomic<bool> otherResult{false};

    ASSERT_TRUE(engine_->BeginTransaction());
    ASSERT_TRUE(InsertEvent(1));
    std::thread other([&] {
        otherThread = static_cast<pid_t>(syscall(SYS_gettid));
        otherResult = InsertEvent(2);  // waits: it must not join this transaction
        otherDone = true;
    });
    std::thread reader([&] {
        Row<std::any> row;
        engine_->Query("Events", "", "id=1", row);
    });
    // The probe: the other thread has gone to sleep in the kernel, which on
    // its way into the insert only the engine's lock makes it do.
    while (otherThread == 0 || (!otherDone && !Sleeping(otherThread))) {
        std::this_thread::yield();
    }
    // From here to the joins a failure must not leave the function: destroying a std::thread that
    // is still joinable terminates the process.
    EXPECT_FALSE(otherDone);
    EXPECT_FALSE(InsertBrokenReminder());
    EXPECT_FALSE(engine_->EndTransaction());  // rolls back id 1 only
    // Joined only after End, because the waiting insert cannot finish while this thread's
    // transaction is open.
    other.join();
    reader.join();
    EXPECT_TRUE(otherResult);
    EXPECT_EQ(StoredIds(), std::set<long long>{2});

    // A thread's transaction is its own: another thread cannot end it.
    ASSERT_TRUE(engine_->BeginTransaction());
    // Starts as true so that only a refused End turns it false. The outcome is the same whether
    // ender runs during this thread's transaction or after it.
    std::atomic<bool> endResult{true};
    std::thread ender([&] { endResult = engine_->EndTransaction(); });
    ASSERT_TRUE(InsertEvent(3));
    EXPECT_TRUE(engine_->EndTransaction());
    ender.join();
    EXPECT_FALSE(endResult);
    EXPECT_EQ(StoredIds(), (std::set<long long>{2, 3}));
}

TEST_F(TransactionTest, ManyThreadsWithTransactions)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Ids stay distinct because each thread owns a block of 1000 and i stays below 25:
                // thread 3 uses 3000 to 3024. Every fifth insert, five per thread, runs in its own
                // transaction, the others outside one.
                const __int64 id = t * 1000 + i;
                if (i % 5 == 0) {
                    EXPECT_TRUE(engine_->BeginTransaction());
                    EXPECT_TRUE(InsertEvent(id));
                    EXPECT_TRUE(engine_->EndTransaction());
                } else {
                    EXPECT_TRUE(InsertEvent(id));
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // 4 times 25 gives 100 ids; a lost write would make the set smaller.
    EXPECT_EQ(StoredIds().size(), static_cast<std::size_t>(kThreads * kPerThread));
}

TEST_F(TransactionTest, EngineDestroyedWithAnOpenTransactionRollsBack)
{
    ASSERT_TRUE(engine_->BeginTransaction());
    ASSERT_TRUE(InsertEvent(1));
    engine_.reset();
    EXPECT_TRUE(StoredIds().empty());
}

TEST_F(TransactionTest, CallbacksInOrderWithKindAndPayload)
{
    std::vector<std::string> calls;
    // Builds a subscriber that logs "who/kind/payload". It copies who but refers to calls, so no
    // notifying write may happen once calls is gone.
    const auto record = [&calls](const std::string& who) {
        return [&calls, who](std::any data, NOTIFY_TYPE kind) {
            std::string payload;
            // The pointer form of any_cast yields null on a type mismatch instead of throwing, so
            // the payload type can be probed in turn: a row for Insert, a row set for BatchInsert,
            // the table name for Update and Delete.
            if (const auto* row = std::any_cast<Row<std::any>>(&data)) {
                __int64 id = 0;
                row->GetValue("id", id);
                payload = "row:" + std::to_string(id);
            } else if (const auto* set = std::any_cast<RowSet<std::any>>(&data)) {
                payload = "set:" + std::to_string(set->GetSetSize());
            } else if (const auto* table = std::any_cast<std::string>(&data)) {
                payload = "table:" + *table;
            }
            calls.push_back(who + "/" + std::to_string(kind) + "/" + payload);
        };
    };
    const auto first = record("first");
    ASSERT_TRUE(engine_->RegisterNotification("Events", first));
    ASSERT_TRUE(engine_->RegisterNotification("Events", record("second")));
    ASSERT_TRUE(engine_->RegisterNotification("Events", first));  // twice: called twice
    EXPECT_FALSE(engine_->RegisterNotification("Nope", first));
    EXPECT_TRUE(cap_->Contains("[Calendar:DataManager] not find Nope"));

    ASSERT_TRUE(InsertEvent(1));
    RowSet<std::any> rows;
    Row<std::any> r;
    r.Set("id", 2);
    rows.AddRow(r);
    r.Set("id", 3);
    rows.AddRow(r);
    ASSERT_EQ(engine_->BatchInsert("Events", rows), 2);
    Row<std::any> change;
    change.Set("title", "t");
    ASSERT_TRUE(engine_->Update("Events", "id=1", change));
    ASSERT_TRUE(engine_->Delete("Events", "id=3"));
    EXPECT_FALSE(InsertEvent(1));  // a failed write sends nothing

    // Subscribers run in order of registration, with first in both of its places. Four successful
    // writes give four groups of three, of kinds 0, 1, 2 and 5 for Insert, BatchInsert, Update and
    // Delete.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "first/0/row:1", "second/0/row:1", "first/0/row:1",
                         "first/1/set:2", "second/1/set:2", "first/1/set:2",
                         "first/2/table:Events", "second/2/table:Events", "first/2/table:Events",
                         "first/5/table:Events", "second/5/table:Events", "first/5/table:Events",
                     }));
}

TEST_F(TransactionTest, CallbackMayUseTheEngineAndSeesTheOpenTransaction)
{
    std::vector<std::string> calls;
    ASSERT_TRUE(engine_->RegisterNotification("Events", [this, &calls](std::any data, NOTIFY_TYPE kind) {
        // Only an insert carries a row; the by-value any_cast below would throw on the table name
        // that an update sends.
        if (kind != NOTIFY_INSERT) {
            return;
        }
        __int64 id = 0;
        std::any_cast<Row<std::any>>(data).GetValue("id", id);
        Row<std::any> stored;
        // Looks up the row just inserted, before its transaction is committed; the expected result
        // is 0.
        calls.push_back("events:" + std::to_string(engine_->Query("Events", "", "id=" + std::to_string(id), stored)));
        Row<std::any> reminder;
        reminder.Set("event_id", id);
        // The nested insert notifies the Reminders subscribers before it returns, so "reminders:0"
        // is recorded ahead of "write:ok".
        calls.push_back(std::string("write:") + (engine_->Insert("Reminders", reminder) ? "ok" : "fail"));
        // Registering from inside a callback is safe; it hears later writes.
        engine_->RegisterNotification("Events", [&calls](std::any, NOTIFY_TYPE) { calls.push_back("late"); });
    }));
    ASSERT_TRUE(engine_->RegisterNotification("Reminders", [&calls](std::any, NOTIFY_TYPE kind) {
        calls.push_back("reminders:" + std::to_string(kind));
    }));
    // The exception is caught and logged by the engine: the nested insert still reports success
    // and the transaction still commits.
    ASSERT_TRUE(engine_->RegisterNotification("Reminders", [](std::any, NOTIFY_TYPE) {
        throw std::runtime_error("subscriber bug");
    }));

    ASSERT_TRUE(engine_->BeginTransaction());
    ASSERT_TRUE(InsertEvent(7));
    EXPECT_TRUE(engine_->EndTransaction());
    // No "late" here: a subscriber added during a notification is not called for the write being
    // announced.
    EXPECT_EQ(calls, (std::vector<std::string>{"events:0", "reminders:0", "write:ok"}));
    EXPECT_TRUE(cap_->Contains("[Calendar:DataManager] callback exception for Reminders: subscriber bug"));
    EXPECT_EQ(ScalarInt(env_, "SELECT event_id FROM Reminders"), 7);

    calls.clear();
    Row<std::any> change;
    change.Set("title", "x");
    ASSERT_TRUE(engine_->Update("Events", "id=7", change));
    // The first subscriber ignores updates, and the late one was registered once, by the single
    // Events insert, so it is heard once.
    EXPECT_EQ(calls, std::vector<std::string>{"late"});
}
