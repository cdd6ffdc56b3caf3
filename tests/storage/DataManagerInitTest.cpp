/*
 * Checks how an engine starts: it reads the XML schema, opens a database file named after the
 * schema's version, and creates the declared tables and indexes. Success is judged from three
 * sides: the result of Initialize, the captured log, and the file itself, read through a separate
 * connection. The failing starts fall into two kinds: without a schema or a database the engine
 * refuses its calls, while one bad table leaves the others usable. The last tests cover a file
 * locked by another connection and files damaged on disk.
 */
#include "EngineTestSupport.h"

#include "logging/CapturingAppender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

using namespace Lumera;
using namespace Lumera::Test;

TEST(DataManagerInitTest, CreatesExactlyTheDeclaredTablesAndIndexes)
{
    TestEnvironment env;
    // Installed before the engine is made, because the statements checked below are logged during
    // its start.
    auto cap = Logging::CapturingAppender::Install();
    bool ok = false;
    auto engine = MakeEngine(env, kEngineSchema, &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(std::filesystem::exists(DbFile(env)));

    // One logged text carries the table and both its indexes, which shows that they are sent to
    // SQLite together.
    EXPECT_TRUE(cap->Contains(
        "[Calendar:DataManager] sql:CREATE TABLE IF NOT EXISTS Events(id INTEGER PRIMARY KEY, title TEXT, "
        "dtstart INTEGER, score FLOAT, data BLOB, meeting_link TEXT); "
        "CREATE INDEX IF NOT EXISTS idx_events_dtstart ON Events(dtstart);"
        "CREATE INDEX IF NOT EXISTS idx_events_title ON Events(title, dtstart);("));
    EXPECT_TRUE(cap->Contains(
        "[Calendar:DataManager] sql:CREATE TABLE IF NOT EXISTS Reminders(id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "event_id INTEGER NOT NULL, minutes INTEGER); ("));

    // SQLite keeps the statement text in sqlite_master without IF NOT EXISTS, hence the difference
    // from the logged SQL.
    EXPECT_EQ(ScalarText(env, "SELECT sql FROM sqlite_master WHERE name='Events'"),
              "CREATE TABLE Events(id INTEGER PRIMARY KEY, title TEXT, dtstart INTEGER, score FLOAT, data BLOB, "
              "meeting_link TEXT)");
    EXPECT_EQ(ScalarText(env, "SELECT sql FROM sqlite_master WHERE name='idx_events_title'"),
              "CREATE INDEX idx_events_title ON Events(title, dtstart)");
    EXPECT_EQ(ScalarText(env, "SELECT sql FROM sqlite_master WHERE name='Reminders'"),
              "CREATE TABLE Reminders(id INTEGER PRIMARY KEY AUTOINCREMENT, event_id INTEGER NOT NULL, minutes "
              "INTEGER)");
    // An empty index element still gives a table, just without indexes. The key adds none either,
    // since an INTEGER PRIMARY KEY is the row id itself.
    EXPECT_EQ(ScalarInt(env, "SELECT count(*) FROM sqlite_master WHERE type='index' AND tbl_name='Reminders'"), 0);

    // A table without <index> is neither created nor configured.
    EXPECT_EQ(ScalarInt(env, "SELECT count(*) FROM sqlite_master WHERE name='NoIndex'"), 0);
    Row<std::any> row;
    EXPECT_EQ(engine->Query("NoIndex", "", "", row), QUERY_NO_TABLE);
    EXPECT_TRUE(cap->Contains("[Calendar:DataManager] not find NoIndex"));
}

TEST(DataManagerInitTest, SecondInitializeChangesNothing)
{
    TestEnvironment env;
    auto engine = MakeEngine(env);
    int calls = 0;
    ASSERT_TRUE(engine->RegisterNotification("Events", [&calls](std::any, NOTIFY_TYPE) { ++calls; }));
    auto cap = Logging::CapturingAppender::Install();
    EXPECT_TRUE(engine->Initialize());
    EXPECT_TRUE(cap->Contains("[Calendar:DataManager] already Initialize, return"));
    Row<std::any> row;
    row.Set("id", 1);
    EXPECT_TRUE(engine->Insert("Events", row));
    // The callback registered before the second Initialize must survive it and run exactly once
    // for one insert.
    EXPECT_EQ(calls, 1);
}

TEST(DataManagerInitTest, SchemaQuirks)
{
    TestEnvironment env;
    auto cap = Logging::CapturingAppender::Install();
    // A version after the first table is a table element without id; two
    // tables named alike: the later configuration counts; one placeholder
    // for a single column.
    const std::string xml = R"(<db><version>7</version>
      <table id="t"><column><option id="a" type="INTEGER"/></column><index/></table>
      <version>8</version>
      <other id="t"><column><option id="a" type="INTEGER"/><option id="b" type="TEXT"/></column><index/></other>
      <table id=""><column><option id="x" type="INTEGER"/></column><index/></table>
      <table id="nocolumn"><index/></table>
    </db>)";
    // The file must be there before Initialize, which looks the schema up by the engine's
    // configuration name.
    WriteSchema(env, "quirks.xml", xml);
    DataManager engine("/config/quirks.xml");
    ASSERT_TRUE(engine.Initialize());
    // The leading version 7 names the file; the later 8 has no effect on it.
    EXPECT_TRUE(std::filesystem::exists(env.AppDataDir() / "calender_7.db"));
    EXPECT_TRUE(cap->Contains("[Calendar:DataManager] sub.IsElementNull()"));
    EXPECT_TRUE(cap->Contains("sql:CREATE TABLE IF NOT EXISTS t(a INTEGER); ("));

    // The table exists as first declared; the second declaration's
    // configuration (a, b) is the one the engine uses, so its insert does
    // not fit the stored table.
    Row<std::any> row;
    row.Set("a", 1);
    row.Set("b", "x");
    // Two placeholders meet a table with one column, so SQLite rejects the statement.
    EXPECT_FALSE(engine.Insert("t", row));
    EXPECT_TRUE(cap->Contains("InsertData sqlInsertData:INSERT INTO t VALUES(?,?); table:t"));
    Row<std::any> none;
    EXPECT_FALSE(engine.Insert("nocolumn", none));
}

// The first file does not exist, the second ends inside a tag, and the third is well-formed but
// has no version. Each must be reported with its own reason and then with the common failure line.
TEST(DataManagerInitTest, FailedStartsAreReported)
{
    const struct {
        const char* name;
        const char* xml;  // nullptr: no file
        const char* log;
    } cases[] = {
        {"missing.xml", nullptr, "[Calendar:DataManager] LoadFile fail."},
        {"broken.xml", "<db><version>1</version><table", "[Calendar:DataManager] LoadFile fail."},
        {"noversion.xml", "<db><table id=\"t\"><column><option id=\"a\" type=\"INTEGER\"/></column><index/></table></db>",
         "[Calendar:DataManager] get db version failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new environment per case keeps the schema file of one case away from the next.
        TestEnvironment env;
        auto cap = Logging::CapturingAppender::Install();
        cap->Clear();
        if (c.xml != nullptr) {
            WriteSchema(env, c.name, c.xml);
        }
        DataManager engine(std::string("/config/") + c.name);
        EXPECT_FALSE(engine.Initialize());
        EXPECT_TRUE(cap->Contains(c.log));
        EXPECT_TRUE(cap->Contains("[Calendar:DataManager] InitializeDataStruct fail."));
        SelectSqlBuilder select;
        select.Select("*").From("t");
        RowSet<std::any> rows;
        // The failed start leaves no connection, so a builder query gets the code for a missing
        // database and not an empty result.
        EXPECT_EQ(engine.QueryList(select, rows), QUERY_NO_DB);
        EXPECT_FALSE(engine.BeginTransaction());
    }
}

TEST(DataManagerInitTest, MissingAppDataFolderIsAFailedStartNotATemporaryDatabase)
{
    TestEnvironment env;
    // Has to be set before the engine is made, since the start asks for the folder.
    env.SetEnv("LUMERA_APPDATA_DIR", (env.Root() / "does-not-exist").string());
    auto cap = Logging::CapturingAppender::Install();
    // Starts as true, so the check below fails if the outcome is never written.
    bool ok = true;
    auto engine = MakeEngine(env, kEngineSchema, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(cap->Contains("[Calendar:DataManager] GetAppDataDirectory: bRet = "));
    EXPECT_TRUE(cap->Contains("[Calendar:DataManager] InitializeDataStruct fail."));
    Row<std::any> row;
    row.Set("id", 1);
    // A fallback to a temporary database would accept this row and lose it later.
    EXPECT_FALSE(engine->Insert("Events", row));
    EXPECT_FALSE(engine->BeginTransaction());

    // Once the folder is there, the next Initialize starts afresh.
    std::filesystem::create_directories(env.Root() / "does-not-exist");
    // A start that failed before the database was opened is not final. This differs from a failed
    // table, after which Initialize keeps returning the same false.
    EXPECT_TRUE(engine->Initialize());
    EXPECT_TRUE(engine->Insert("Events", row));
}

// The middle table's column ends in an open bracket, which is a syntax error. A good table stands
// on each side of it, to show that the tables made before it stay and that the loop goes on after
// it.
TEST(DataManagerInitTest, AFailingTableIsDroppedAndReported)
{
    TestEnvironment env;
    auto cap = Logging::CapturingAppender::Install();
    const std::string xml = R"(<db><version>3</version>
      <table id="good1"><column><option id="a" type="INTEGER"/></column><index/></table>
      <table id="bad"><column><option id="a" type="INTEGER" kind="REFERENCES ("/></column><index/></table>
      <table id="good2"><column><option id="b" type="TEXT"/></column><index><option id="i" ref="b"/></index></table>
    </db>)";
    bool ok = true;
    auto engine = MakeEngine(env, xml, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(cap->Contains("[Calendar:DataManager] LoadConfIntoDB exe SQLite exception: "));

    Row<std::any> row;
    row.Set("a", 1);
    EXPECT_TRUE(engine->Insert("good1", row));
    // The failed table is taken out of the configuration, so the insert is refused by name and no
    // SQL is sent.
    EXPECT_FALSE(engine->Insert("bad", row));
    EXPECT_TRUE(cap->Contains("[Calendar:DataManager] InsertData not find:bad"));
    Row<std::any> text;
    text.Set("b", "x");
    EXPECT_TRUE(engine->Insert("good2", text));
    EXPECT_EQ(ScalarInt(env, "SELECT count(*) FROM sqlite_master WHERE name='i'"), 1);

    // Later calls report the same outcome and keep the engine as it is.
    EXPECT_FALSE(engine->Initialize());
    EXPECT_TRUE(cap->Contains("[Calendar:DataManager] already Initialize, return"));
    // The row written earlier is still there, so the second call has not made the tables anew.
    EXPECT_EQ(ScalarInt(env, "SELECT count(*) FROM good1"), 1);
}

// Another process (a backup, the host's tools) holding the file for a moment
// makes a write wait for it instead of failing at once.
TEST(DataManagerInitTest, WriteWaitsWhileAnotherConnectionHoldsTheFile)
{
    TestEnvironment env;
    auto engine = MakeEngine(env);
    SQLite::Database other(DbFile(env).string(), SQLite::OPEN_READWRITE);
    // An exclusive transaction keeps other connections from writing until it ends.
    other.exec("BEGIN EXCLUSIVE");
    // The holder lets go after a moment, from its own thread.
    std::thread holder([&other] {
        // The insert has to wait at least this long, so the engine's own waiting time must be
        // longer than 300 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.exec("COMMIT");
    });
    Row<std::any> row;
    row.Set("id", 1);
    // The result is kept and checked only after the join. Leaving the test with the thread still
    // joinable would end the whole program.
    const bool inserted = engine->Insert("Events", row);
    holder.join();
    EXPECT_TRUE(inserted);
    EXPECT_EQ(ScalarInt(env, "SELECT count(*) FROM Events"), 1);
}

// A file that is no database, or one whose first page is damaged, fails the
// start with an ERROR naming the file and SQLite's reason.
TEST(DataManagerInitTest, DamagedDatabaseFileIsNamedWithTheReason)
{
    const struct {
        const char* name;
        std::streamoff at;
        // Needs an explicit length, because the header text contains a zero byte that would end a
        // C string.
        std::string bytes;  // written over the file at that offset
        const char* reason;
    } cases[] = {
        {"not a database", 0, std::string(4096, 'x'), "file is not a database"},
        {"damaged header", 0, std::string("SQLite format 3\0\x02\x01", 18), "file is not a database"},
        {"damaged table page", 4096, std::string(64, 'x'), "Page 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment env;
        // Creates a good file. The returned engine is destroyed at the end of the statement, so
        // its connection is closed before the bytes are changed.
        MakeEngine(env);
        {
            // Opened for reading and writing: with out alone the stream would cut the file to zero
            // length, and the rest of it has to stay. The block closes the file before the next
            // start.
            std::fstream file(DbFile(env), std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(c.at);
            file.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
        }
        auto cap = Logging::CapturingAppender::Install();
        cap->Clear();
        bool ok = true;
        auto engine = MakeEngine(env, kEngineSchema, &ok);
        EXPECT_FALSE(ok);
        const auto lines = cap->Lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            // The match has to be at position 0, so the line must begin with this text and also
            // carry the reason somewhere.
            return line.find("[Calendar:DataManager] cannot use database " + DbFile(env).string()) == 0 &&
                   line.find(c.reason) != std::string::npos;
        }));
        // The engine's usual line for a failed statement comes first.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find("[Calendar:DataManager] exe SQLite exception: ") == 0 &&
                   line.find(c.reason) != std::string::npos;
        }));
    }
}
