/*
 * Checks that the factory hands out one shared engine per configuration name, also when several
 * threads ask at once, and that engines shared this way start only once. Create makes the engine,
 * and a separate Initialize reads its schema file, which is why most names here need no file
 * behind them. The factory is a process-wide singleton, so each test uses names of its own. The
 * last two tests pin the answers of the plain base class and the numeric values of the result and
 * notification codes.
 */
#include "storage/DataManagerBase.h"
#include "storage/DataManagerFactory.h"

#include "logging/CapturingAppender.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace Lumera;

TEST(DataManagerFactoryTest, OneEnginePerExactName)
{
    auto cap = Logging::CapturingAppender::Install();
    auto& factory = DataManagerFactory::GetInstance();
    EXPECT_EQ(&factory, &DataManagerFactory::GetInstance());

    const auto first = factory.Create("/config/a.xml");
    ASSERT_NE(first, nullptr);
    // The count is logged inside Create, before the caller holds its pointer.
    EXPECT_TRUE(cap->Contains("[Calendar:DataManagerBase] Create use_count:2  for:/config/a.xml"));
    const auto again = factory.Create("/config/a.xml");
    EXPECT_EQ(first.get(), again.get());
    // The first pointer is still held here and is one of the two owners counted.
    EXPECT_TRUE(cap->Contains("[Calendar:DataManagerBase] Get use_count:2  for:/config/a.xml"));

    // Names are compared as exact text: another case or a missing leading slash gives another
    // engine.
    EXPECT_NE(factory.Create("/config/A.xml").get(), first.get());
    EXPECT_NE(factory.Create("config/a.xml").get(), first.get());
}

TEST(DataManagerFactoryTest, EmptyNameGivesNoEngine)
{
    auto cap = Logging::CapturingAppender::Install();
    EXPECT_EQ(DataManagerFactory::GetInstance().Create(""), nullptr);
    EXPECT_TRUE(cap->Contains("[Calendar:DataManagerFactory] configFile is empty."));
    // A refused name must not spoil the factory for the names that follow.
    const auto later = DataManagerFactory::GetInstance().Create("/config/b.xml");
    EXPECT_NE(later, nullptr);
    EXPECT_TRUE(cap->Contains("Create use_count:2  for:/config/b.xml"));
}

TEST(DataManagerFactoryTest, ConcurrentCreateHandsOutOneEngine)
{
    constexpr int kThreads = 8;
    // Sized before the threads start, so each thread writes only its own element and needs no
    // lock. Growing the vector meanwhile would move the elements under them.
    std::vector<std::shared_ptr<DataManagerBase>> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&results, i] { results[i] = DataManagerFactory::GetInstance().Create("/config/c.xml"); });
    }
    for (auto& t : threads) {
        // The results may be read only after the join, which makes the threads' writes visible
        // here.
        t.join();
    }
    for (const auto& r : results) {
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r.get(), results.front().get());
    }
}

TEST(DataManagerFactoryTest, ConcurrentCreateAndInitializeStartOneEngineOnce)
{
    Lumera::Test::TestEnvironment env;
    std::filesystem::create_directories(env.ModuleDir() / "config");
    // The unnamed stream closes at the end of the statement, so the schema is complete before a
    // thread can read it.
    std::ofstream(env.ModuleDir() / "config" / "two.xml")
        << "<db><version>5</version><table id=\"t\"><column><option id=\"a\" type=\"INTEGER\"/></column>"
           "<index/></table></db>";
    constexpr int kThreads = 4;
    std::vector<std::shared_ptr<DataManagerBase>> engines(kThreads);
    // Holds int and not bool: std::vector<bool> packs its elements into shared bytes, and threads
    // writing neighbouring flags would race.
    std::vector<int> started(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&engines, &started, i] {
            engines[i] = DataManagerFactory::GetInstance().Create("/config/two.xml");
            // The threads call this on the same engine. A late caller must get true as well, and
            // not before the table exists, because its Insert follows at once.
            started[i] = engines[i]->Initialize() ? 1 : 0;
            Row<std::any> row;
            row.Set("a", i);
            engines[i]->Insert("t", row);
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    RowSet<std::any> rows;
    ASSERT_EQ(engines.front()->QueryList("t", "", "", rows), QUERY_OK);
    // Four threads insert one row each. Fewer rows would mean that an insert was lost or ran
    // before the engine was ready.
    EXPECT_EQ(rows.GetSetSize(), kThreads);
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(engines[i].get(), engines.front().get());
        EXPECT_EQ(started[i], 1);
    }
}

TEST(DataManagerBaseTest, BareBaseAnswersWithTheDefaults)
{
    // The base has no database. The filled row and row set serve as witnesses: the queries return
    // 0, the same number as QUERY_OK, and must leave both containers untouched.
    DataManagerBase base;
    Row<std::any> row;
    row.Set("keep", 1);
    RowSet<std::any> rows;
    rows.AddRow(row);
    SelectSqlBuilder select;
    InsertSqlBuilder insert;
    DeleteSqlBuilder del;

    EXPECT_TRUE(base.Initialize());
    EXPECT_EQ(base.Query("t", "", "", row), 0);
    EXPECT_EQ(base.QueryList(select, rows), 0);
    EXPECT_EQ(base.QueryList("t", "", "", rows), 0);
    EXPECT_EQ(row.GetColumnMap().size(), 1u);
    EXPECT_EQ(rows.GetSetSize(), 1);
    EXPECT_TRUE(base.Insert(insert));
    EXPECT_TRUE(base.Insert("t", row));
    EXPECT_EQ(base.BatchInsert("t", rows), 0);
    // Unlike the real engine's batch insert, the base adds no result column to the caller's rows.
    EXPECT_EQ(rows.GetColumnMap().count("InsertRes4DvDb"), 0u);
    EXPECT_TRUE(base.Update("t", "id=1", row));
    EXPECT_TRUE(base.InsertOrUpdate("t", row));
    EXPECT_TRUE(base.Delete(del));
    EXPECT_TRUE(base.Delete("t", ""));
    EXPECT_TRUE(base.Truncate("t"));
    EXPECT_TRUE(base.BeginTransaction());
    EXPECT_TRUE(base.EndTransaction());
    EXPECT_TRUE(base.CommitTransaction());
    EXPECT_TRUE(base.RollBackTransaction());
    EXPECT_TRUE(base.RegisterNotification("t", [](std::any, NOTIFY_TYPE) {}));
}

// Pins the plain numbers, so that inserting or reordering an enumerator shows up here. The
// notification numbers have a gap: 3 is followed by 5.
TEST(StorageTypesTest, NumbersAreFixed)
{
    EXPECT_EQ(QUERY_OK, 0);
    EXPECT_EQ(QUERY_EXCEPTION, 1);
    EXPECT_EQ(QUERY_NO_TABLE, 2);
    EXPECT_EQ(QUERY_NO_DB, 3);
    EXPECT_EQ(QUERY_MULTIPLE_ROWS, 4);
    EXPECT_EQ(QUERY_NO_ROW, 5);
    EXPECT_EQ(NOTIFY_INSERT, 0);
    EXPECT_EQ(NOTIFY_BATCH_INSERT, 1);
    EXPECT_EQ(NOTIFY_UPDATE, 2);
    EXPECT_EQ(NOTIFY_INSERT_OR_UPDATE, 3);
    EXPECT_EQ(NOTIFY_DELETE, 5);
}
