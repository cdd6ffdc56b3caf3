// Statements run again with bound values: every run sees only its own
// values, a failed run leaves nothing behind for the next one, and the
// cache keeps a statement that is still in use.
#include "EngineTestSupport.h"
#include "StatementCache.h"

#include "logging/CapturingAppender.h"
#include "storage/BoundInsert.h"
#include "storage/SelectSqlBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Lumera;
using namespace Lumera::Test;

namespace {

class StatementReuseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cap_ = Logging::CapturingAppender::Install();
        engine_ = MakeEngine(env_);
        ASSERT_NE(engine_, nullptr);
    }

    // The minutes of the Reminders rows of eventId, read with the bound select.
    std::vector<__int64> MinutesOf(__int64 eventId, QUERY_CODE expected = QUERY_OK)
    {
        SelectSqlBuilder select;
        select.Select("minutes").From("Reminders").Where(Column("event_id") == Column("?")).OrderBy("minutes");
        RowSet<std::any> rows;
        EXPECT_EQ(engine_->QueryList(select, {eventId}, rows), expected);
        std::vector<__int64> minutes;
        for (int i = 0; i < rows.GetSetSize(); ++i) {
            __int64 value = -1;
            EXPECT_TRUE(rows.GetValue<__int64>("minutes", i, value));
            minutes.push_back(value);
        }
        return minutes;
    }

    TestEnvironment env_;
    log4cplus::helpers::SharedObjectPtr<Logging::CapturingAppender> cap_;
    std::unique_ptr<DataManager> engine_;
};

}  // namespace

TEST_F(StatementReuseTest, BuilderInsertsOfOneShapeEachWriteTheirOwnValues)
{
    struct Case {
        std::vector<std::pair<const char*, __int64>> cells;
        bool orReplace;
        bool written;
    };
    const Case cases[] = {
        {{{"id", 1}, {"event_id", 7}, {"minutes", 10}}, false, true},
        {{{"id", 2}, {"event_id", 7}, {"minutes", 20}}, false, true},
        {{{"id", 2}, {"event_id", 7}, {"minutes", 25}}, false, false},  // repeated key
        {{{"id", 3}, {"minutes", 30}}, false, false},                   // event_id NOT NULL
        {{{"id", 4}, {"event_id", 8}, {"minutes", 40}}, false, true},  // same shape after two failures
        {{{"id", 2}, {"event_id", 8}, {"minutes", 50}}, true, true},   // replacing form
    };
    int notified = 0;
    ASSERT_TRUE(engine_->RegisterNotification("Reminders", [&notified](std::any, NOTIFY_TYPE) { ++notified; }));
    int expectedNotified = 0;
    for (const Case& c : cases) {
        InsertSqlBuilder insert;
        insert.Into("Reminders");
        if (c.orReplace) {
            insert.OrReplace();
        }
        for (const auto& [name, value] : c.cells) {
            insert.AddValue(name, value);
        }
        EXPECT_EQ(engine_->Insert(insert), c.written) << insert.GetSql();
        expectedNotified += c.written ? 1 : 0;
    }
    EXPECT_EQ(notified, expectedNotified);
    EXPECT_EQ(MinutesOf(7), (std::vector<__int64>{10}));
    EXPECT_EQ(MinutesOf(8), (std::vector<__int64>{40, 50}));
    EXPECT_EQ(ScalarInt(env_, "SELECT event_id FROM Reminders WHERE id = 2"), 8);
}

TEST_F(StatementReuseTest, BuilderGivesTheSameStatementWithPlaceholders)
{
    InsertSqlBuilder insert;
    insert.Into("Reminders").OrReplace().AddValue("event_id", -5).AddValue("minutes", 10);
    EXPECT_EQ(insert.GetSql(), "insert or replace into Reminders(event_id, minutes) values(-5, 10)");
    EXPECT_EQ(insert.GetBoundSql(), "insert or replace into Reminders(event_id, minutes) values(?, ?)");
    EXPECT_EQ(insert.GetValues(), (std::vector<__int64>{-5, 10}));
}

TEST_F(StatementReuseTest, PreparedShapeWritesEachRowAloneInsideATransaction)
{
    const BoundInsert shape("Reminders", {"id", "event_id", "minutes"});
    const BoundInsert replacing("Reminders", {"id", "event_id", "minutes"}, true);
    EXPECT_EQ(shape.BoundSql(), "insert into Reminders(id, event_id, minutes) values(?, ?, ?)");
    InsertSqlBuilder same;
    same.Into("Reminders").OrReplace().AddValue("id", 1).AddValue("event_id", -2).AddValue("minutes", 3);
    EXPECT_EQ(replacing.Text({1, -2, 3}), same.GetSql());

    struct Case {
        const BoundInsert* shape;
        std::vector<__int64> values;
        bool written;
    };
    const Case cases[] = {
        {&shape, {1, 7, 10}, true},
        {&shape, {2, 7, 20}, true},
        {&shape, {2, 7, 25}, false},  // repeated key: this row alone fails
        {&shape, {3, 7}, false},      // a value short: refused before SQLite
        {&shape, {4, 8, 40}, true},   // the same statement after two failures
        {&replacing, {2, 8, 50}, true},
    };
    std::vector<std::string> payloads;
    ASSERT_TRUE(engine_->RegisterNotification("Reminders", [&payloads](std::any data, NOTIFY_TYPE type) {
        EXPECT_EQ(type, NOTIFY_INSERT);
        payloads.push_back(std::any_cast<std::string>(data));
    }));
    // Failed rows of this form do not roll the transaction back.
    ASSERT_TRUE(engine_->BeginTransaction());
    std::size_t written = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(engine_->Insert(*c.shape, c.values), c.written) << c.shape->Text(c.values);
        written += c.written ? 1 : 0;
    }
    EXPECT_TRUE(engine_->EndTransaction());
    EXPECT_EQ(payloads, std::vector<std::string>(written, "Reminders"));
    EXPECT_EQ(MinutesOf(7), (std::vector<__int64>{10}));
    EXPECT_EQ(MinutesOf(8), (std::vector<__int64>{40, 50}));
}

TEST_F(StatementReuseTest, BoundSelectSeesEachRunsValuesAndRefusesAWrongCount)
{
    for (const auto& [eventId, minutes] : std::vector<std::pair<__int64, __int64>>{{1, 5}, {1, 15}, {2, 25}}) {
        InsertSqlBuilder insert;
        insert.Into("Reminders").AddValue("event_id", eventId).AddValue("minutes", minutes);
        ASSERT_TRUE(engine_->Insert(insert));
    }
    EXPECT_EQ(MinutesOf(1), (std::vector<__int64>{5, 15}));
    EXPECT_EQ(MinutesOf(2), (std::vector<__int64>{25}));
    EXPECT_EQ(MinutesOf(3), (std::vector<__int64>{}));
    // A select whose reading was cut short by an error leaves the next run clean.
    SelectSqlBuilder select;
    select.Select("minutes").From("Reminders").Where(Column("event_id") == Column("?"));
    RowSet<std::any> rows;
    EXPECT_EQ(engine_->QueryList(select, {1, 2}, rows), QUERY_EXCEPTION);
    EXPECT_TRUE(cap_->Contains("[Calendar:DataManager] exe getColumnCount exception: "));
    EXPECT_EQ(MinutesOf(1), (std::vector<__int64>{5, 15}));
    // A write after the reads is not held back by a read left open.
    EXPECT_TRUE(engine_->Truncate("Reminders"));
    EXPECT_EQ(MinutesOf(1), (std::vector<__int64>{}));
}

TEST(StatementCacheTest, LeasesEndResetAndInUseStatementsAreNotShared)
{
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE t(a INTEGER)");
    db.exec("INSERT INTO t VALUES(1), (2)");
    StatementCache cache;
    const std::string sql = "SELECT a FROM t WHERE a >= ? ORDER BY a";
    const SQLite::Statement* first = nullptr;
    {
        StatementCache::Lease lease = cache.Acquire(db, sql);
        first = &*lease;
        lease->bind(1, 1);
        ASSERT_TRUE(lease->executeStep());  // left mid-read
    }
    {
        // The same statement again, reset and unbound: a >= NULL matches nothing.
        StatementCache::Lease lease = cache.Acquire(db, sql);
        EXPECT_EQ(&*lease, first);
        EXPECT_FALSE(lease->executeStep());
    }
    StatementCache::Lease outer = cache.Acquire(db, sql);
    outer->bind(1, 1);
    ASSERT_TRUE(outer->executeStep());
    // The same text while the first is mid-read: a statement of its own.
    {
        StatementCache::Lease inner = cache.Acquire(db, sql);
        EXPECT_NE(&*inner, &*outer);
        inner->bind(1, 2);
        ASSERT_TRUE(inner->executeStep());
        EXPECT_EQ(inner->getColumn(0).getInt(), 2);
    }
    // Filling the cache evicts the oldest entry, which outer still reads.
    for (std::size_t i = 0; i < StatementCache::kCapacity; ++i) {
        cache.Acquire(db, "SELECT " + std::to_string(i));
    }
    EXPECT_EQ(cache.Size(), StatementCache::kCapacity);
    ASSERT_TRUE(outer->executeStep());
    EXPECT_EQ(outer->getColumn(0).getInt(), 2);
    EXPECT_FALSE(outer->executeStep());
}
