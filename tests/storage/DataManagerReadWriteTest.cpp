/*
 * Checks the reads and writes of an engine on a real database file: result codes, the conversion
 * of cells in both directions, the logged SQL, and the notifications sent after a write. The
 * fixture starts a fresh engine with the common schema for each test. What was stored is mostly
 * read back through a second connection, which sees only committed data and so also shows whether
 * a write was completed. The last tests let a reader hold the file, to see that failed writes
 * leave no transaction open.
 */
#include "EngineTestSupport.h"

#include "logging/CapturingAppender.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Lumera;
using namespace Lumera::Test;

namespace {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cap_ = Logging::CapturingAppender::Install();
        engine_ = MakeEngine(env_);
        ASSERT_NE(engine_, nullptr);
    }

    // Leaves score, data and meeting_link unset, so they are stored as NULL and do not appear as
    // cells when the row is read.
    bool AddEvent(__int64 id, const std::string& title, __int64 dtstart)
    {
        Row<std::any> row;
        row.Set("id", id);
        row.Set("title", title);
        row.Set("dtstart", dtstart);
        return engine_->Insert("Events", row);
    }

    // Writes past the engine, for values that the engine would not bind itself. The connection
    // closes on return, so no lock of its own stays behind.
    void Exec(const std::string& sql)
    {
        SQLite::Database db(DbFile(env_).string(), SQLite::OPEN_READWRITE);
        db.exec(sql);
    }

    // Declared first and therefore destroyed last: the engine closes its file before the
    // environment goes.
    TestEnvironment env_;
    log4cplus::helpers::SharedObjectPtr<Logging::CapturingAppender> cap_;
    std::unique_ptr<DataManager> engine_;
};

}  // namespace

TEST_F(EngineTest, QueryResultCodes)
{
    // One row has dtstart 10 and three have 20, so the conditions below can match one row, several
    // or none.
    ASSERT_TRUE(AddEvent(1, "one", 10));
    ASSERT_TRUE(AddEvent(2, "two", 20));
    ASSERT_TRUE(AddEvent(3, "three", 20));
    ASSERT_TRUE(AddEvent(4, "four", 20));

    const struct {
        const char* table;
        const char* condition;
        QUERY_CODE expected;
        // Tells whether the caller's row was touched. A call refused before it runs leaves the
        // marker (1). A call that ran clears the row, which is then either filled (3: id, title,
        // dtstart) or left empty (0).
        std::size_t cells;  // 1: only the marker, untouched
    } cases[] = {
        {"Events", "id=1", QUERY_OK, 3},
        {"Events", "nosuchcolumn = 1", QUERY_EXCEPTION, 1},  // not even prepared
        {"Nope", "id=1", QUERY_NO_TABLE, 1},
        {"Events", "dtstart=20", QUERY_MULTIPLE_ROWS, 0},
        {"Events", "id=99", QUERY_NO_ROW, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        Row<std::any> row;
        row.Set("marker", 1);
        EXPECT_EQ(engine_->Query(c.table, "", c.condition, row), c.expected);
        EXPECT_EQ(row.GetColumnMap().size(), c.cells);
    }
    // Three rows match, but the count stops at the second, which is enough to know that the result
    // is not unique.
    EXPECT_TRUE(cap_->Contains("[Calendar:DataManager] Query rowCount:2"));
    EXPECT_TRUE(cap_->Contains("[Calendar:DataManager] Query no data match"));
    EXPECT_TRUE(cap_->Contains("[Calendar:DataManager] exe getColumnCount exception: "));

    // 3: an engine without connection (its start failed).
    TestEnvironment other;
    // No schema file of this name is written, so the start fails and no connection is opened.
    DataManager dead("/config/none.xml");
    EXPECT_FALSE(dead.Initialize());
    SelectSqlBuilder select;
    select.Select("*").From("Events");
    RowSet<std::any> rows;
    EXPECT_EQ(dead.QueryList(select, rows), QUERY_NO_DB);
    EXPECT_TRUE(cap_->Contains("[Calendar:DataManager] implMember_->db null,return"));
}

TEST_F(EngineTest, ReadsCellsByStorageClass)
{
    // The blob has ten bytes with zeros at the third and sixth place, to show that reading does
    // not stop at a zero byte.
    Exec("INSERT INTO Events(id, title, dtstart, score, data) VALUES(7, 'x', NULL, 2.7, x'41420043440045464748')");
    Exec("INSERT INTO Events(id, title, score, data) VALUES(8, 'neg', -2.7, x'')");
    Row<std::any> row;
    ASSERT_EQ(engine_->Query("Events", "", "id=7", row), QUERY_OK);
    EXPECT_TRUE(cap_->Contains("[Calendar:DataManager] Query condition sql:SELECT * FROM Events WHERE id=7("));

    __int64 score = 0;
    ASSERT_TRUE(row.GetValue("score", score));
    // A FLOAT cell is read as a whole number and cut toward zero: 2.7 gives 2, and -2.7 below
    // gives -2, where rounding down would give -3.
    EXPECT_EQ(score, 2);
    std::string data;
    ASSERT_TRUE(row.GetValue("data", data));
    EXPECT_EQ(data, std::string("AB\0CD\0EFGH", 10));
    EXPECT_EQ(row.GetColumnMap().count("dtstart"), 0u);  // NULL is absent, not ""
    EXPECT_EQ(row.GetColumnMap().count("meeting_link"), 0u);
    // Six columns minus the two NULL ones: id, title, score and data.
    EXPECT_EQ(row.GetColumnMap().size(), 4u);

    // Reuses the filled row. Two cells afterwards prove that the earlier ones were removed and not
    // merged.
    ASSERT_EQ(engine_->Query("Events", "score, data", "id=8", row), QUERY_OK);
    ASSERT_TRUE(row.GetValue("score", score));
    EXPECT_EQ(score, -2);
    ASSERT_TRUE(row.GetValue("data", data));
    // An empty blob is a value, so its cell is present and empty, unlike a NULL.
    EXPECT_EQ(data, "");
    EXPECT_EQ(row.GetColumnMap().size(), 2u);
}

TEST_F(EngineTest, QueryListAppendsAndNamesResultColumns)
{
    ASSERT_TRUE(AddEvent(1, "one", 10));
    ASSERT_TRUE(AddEvent(2, "two", 20));
    RowSet<std::any> rows;
    ASSERT_EQ(engine_->QueryList("Events", "id", "", rows), QUERY_OK);
    // Without a condition the engine writes 1=1, so the WHERE clause is valid and matches each
    // row.
    EXPECT_TRUE(cap_->Contains("get condition sql:SELECT id FROM Events WHERE 1=1;("));
    ASSERT_EQ(rows.GetSetSize(), 2);
    EXPECT_EQ(rows.GetColumnMap().size(), 1u);
    // Goes into the same row set, which is not cleared: two rows from before plus one match make
    // three, and the new one has index 2.
    ASSERT_EQ(engine_->QueryList("Events", "", "dtstart >= 20", rows), QUERY_OK);
    ASSERT_EQ(rows.GetSetSize(), 3);
    std::string title;
    EXPECT_TRUE(rows.GetValue("title", 2, title));
    EXPECT_EQ(title, "two");
    EXPECT_EQ(engine_->QueryList("Events", "", "nosuch = 1", rows), QUERY_EXCEPTION);
    EXPECT_EQ(engine_->QueryList("Nope", "", "", rows), QUERY_NO_TABLE);

    Row<std::any> reminder;
    // Points at the event with id 2, so the join below has exactly one partner to find.
    reminder.Set("event_id", 2);
    reminder.Set("minutes", 15);
    ASSERT_TRUE(engine_->Insert("Reminders", reminder));
    SelectSqlBuilder select;
    select.Select("Reminders.minutes", "Events.title")
        .From("Reminders")
        .LeftJoin("Events")
        .On(Column("Reminders.event_id") == Column("Events.id"));
    RowSet<std::any> joined;
    ASSERT_EQ(engine_->QueryList(select, joined), QUERY_OK);
    ASSERT_EQ(joined.GetSetSize(), 1);
    EXPECT_TRUE(joined.GetValue("title", 0, title));  // "Events.title" arrives as title
    EXPECT_EQ(title, "two");
}

// A value whose type does not fit its column is stored as NULL, and the insert still succeeds;
// only the log tells of it. The cases build on each other: the last repeats id 1 from the first
// and must fail on the key.
TEST_F(EngineTest, BindsByDeclaredType)
{
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::any>> cells;
        bool ok;
        const char* log;
        const char* stored;  // title, dtstart of the stored row as text
    } cases[] = {
        {"typed", {{"id", __int64{1}}, {"title", std::string("a")}, {"dtstart", __int64{5}}}, true,
         "[Calendar:DataManager] bind  dtstart(3):5  id(1):1  title(2):a  (", "a|5"},
        {"int in TEXT", {{"id", __int64{2}}, {"title", __int64{9}}}, true,
         "[Calendar:DataManager] TEXT cast fail for  index: title", "<null>|<null>"},
        {"text in INTEGER", {{"id", __int64{3}}, {"dtstart", std::string("5")}}, true,
         "[Calendar:DataManager] INTEGER cast fail for  index: dtstart", "<null>|<null>"},
        {"unknown column", {{"id", __int64{4}}, {"zzz", __int64{1}}, {"title", std::string("t")}}, true,
         "[Calendar:DataManager] not find zzz", "t|<null>"},
        {"other declared type", {{"id", __int64{5}}, {"score", __int64{3}}}, true, "bind  id(1):5  (",
         "<null>|<null>"},
        {"empty row", {}, true, "[Calendar:DataManager] bind  (", nullptr},
        {"duplicate key", {{"id", __int64{1}}}, false, "[Calendar:DataManager] exe SQLite exception: ", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case looks for its own line, so the lines of the cases before must go.
        cap_->Clear();
        Row<std::any> row;
        for (const auto& [name, value] : c.cells) {
            row.Set(name, value);
        }
        EXPECT_EQ(engine_->Insert("Events", row), c.ok);
        EXPECT_TRUE(cap_->Contains(c.log));
        if (c.stored != nullptr) {
            __int64 id = 0;
            // Later queries find the row by the id the case has set, which is why cases without a
            // stored text skip this part.
            row.GetValue("id", id);
            const std::string where = " FROM Events WHERE id=" + std::to_string(id);
            EXPECT_EQ(ScalarText(env_, "SELECT title" + where) + "|" + ScalarText(env_, "SELECT dtstart" + where),
                      c.stored);
        }
    }
    // Seven cases, of which the duplicate key adds nothing: five rows with given ids and one with
    // an assigned id.
    EXPECT_EQ(ScalarInt(env_, "SELECT count(*) FROM Events"), 6);
}

TEST_F(EngineTest, MeetingLinksAreLoggedAsSchemeAndHost)
{
    Row<std::any> row;
    row.Set("id", 1);
    row.Set("meeting_link", "https://user:pw@meet.example.com/j/123?pwd=secret");
    ASSERT_TRUE(engine_->Insert("Events", row));
    // Only the log is shortened; the table keeps the link unchanged, with its user part, path and
    // query.
    EXPECT_EQ(ScalarText(env_, "SELECT meeting_link FROM Events"), "https://user:pw@meet.example.com/j/123?pwd=secret");
    Row<std::any> change;
    change.Set("meeting_link", "http://other.example.org/room/9");
    ASSERT_TRUE(engine_->Update("Events", "id=1", change));
    EXPECT_TRUE(cap_->Contains("meeting_link(6):https://meet.example.com  "));
    // The logged UPDATE contains the shortened link in place of the value, so this text is not the
    // exact statement that was run.
    EXPECT_TRUE(cap_->Contains("UPDATE Events SET  meeting_link='http://other.example.org' WHERE id=1("));
    // Searches each captured line, since a link could also slip out through a message other than
    // the two checked above.
    for (const auto& line : cap_->Lines()) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("room"), std::string::npos) << line;
        EXPECT_EQ(line.find("pw@"), std::string::npos) << line;
    }
}

TEST_F(EngineTest, UpdateNeedsExactlyOneRow)
{
    std::vector<NOTIFY_TYPE> kinds;
    ASSERT_TRUE(engine_->RegisterNotification("Events", [&kinds](std::any, NOTIFY_TYPE k) { kinds.push_back(k); }));
    ASSERT_TRUE(AddEvent(1, "a", 10));
    ASSERT_TRUE(AddEvent(2, "b", 10));
    // The two inserts have sent notices as well; from here on only those of the updates count.
    kinds.clear();

    Row<std::any> change;
    change.Set("title", "it's");
    change.Set("dtstart", 7);
    // A column that is not in the schema. It is reported and left out, and the update goes on with
    // the others.
    change.Set("zzz", 1);
    // SQLite runs this without an error, but no row changes, and the engine reports that as a
    // failure.
    EXPECT_FALSE(engine_->Update("Events", "id=99", change));
    EXPECT_TRUE(cap_->Contains("exec fail"));
    EXPECT_TRUE(kinds.empty());

    EXPECT_TRUE(engine_->Update("Events", "id=1", change));
    // The quote in the text is doubled, so it does not end the SQL literal. The read-back below
    // gives the single quote again.
    EXPECT_TRUE(cap_->Contains("UPDATE Events SET  dtstart=7,  title='it''s' WHERE id=1("));
    EXPECT_TRUE(cap_->Contains("[Calendar:DataManager] not find type for: zzz"));
    EXPECT_EQ(ScalarText(env_, "SELECT title FROM Events WHERE id=1"), "it's");
    EXPECT_EQ(kinds, std::vector<NOTIFY_TYPE>{NOTIFY_UPDATE});

    // Two matches: both changed, still false, nothing sent.
    Row<std::any> both;
    both.Set("title", "z");
    // After the update above, row 1 has dtstart 7 and row 2 has 10, so both match. The false
    // result does not mean that nothing was written.
    EXPECT_FALSE(engine_->Update("Events", "dtstart >= 7", both));
    EXPECT_EQ(ScalarInt(env_, "SELECT count(*) FROM Events WHERE title='z'"), 2);
    EXPECT_EQ(kinds.size(), 1u);

    // Nothing writable: refused before any SQL is sent.
    Row<std::any> useless;
    // A number for a TEXT column and a FLOAT column are both left out, so the SET list would be
    // empty.
    useless.Set("title", 5);
    useless.Set("score", 1);
    EXPECT_FALSE(engine_->Update("Events", "id=1", useless));
    EXPECT_TRUE(cap_->Contains("[Calendar:DataManager] Update no value to write for:Events"));
    EXPECT_FALSE(cap_->Contains("syntax error"));
    EXPECT_FALSE(engine_->Update("Nope", "id=1", change));
    EXPECT_TRUE(cap_->Contains("[Calendar:DataManager] Update not find:Nope"));
}

TEST_F(EngineTest, InsertOrUpdateReplaces)
{
    std::vector<std::pair<NOTIFY_TYPE, std::string>> seen;
    ASSERT_TRUE(engine_->RegisterNotification("Events", [&seen](std::any data, NOTIFY_TYPE k) {
        // The pointer form of any_cast gives null for another type and does not throw. It is
        // needed because the payload differs: a plain insert sends the row, an insert-or-update
        // sends the table name.
        const auto* table = std::any_cast<std::string>(&data);
        seen.emplace_back(k, table != nullptr ? *table : "<row>");
    }));
    ASSERT_TRUE(AddEvent(1, "old", 10));
    Row<std::any> row;
    row.Set("id", 1);
    row.Set("title", "new");
    EXPECT_TRUE(engine_->InsertOrUpdate("Events", row));
    // Has a placeholder for each of the six columns, although only two cells are given.
    EXPECT_TRUE(cap_->Contains("InsertData sqlInsertData:INSERT OR REPLACE  INTO Events VALUES(?,?,?,?,?,?);("));
    EXPECT_EQ(ScalarText(env_, "SELECT title FROM Events WHERE id=1"), "new");
    // REPLACE removes the old row and writes a new one, so a column missing from the new row is
    // lost: dtstart was 10 and is now NULL.
    EXPECT_EQ(ScalarText(env_, "SELECT dtstart FROM Events WHERE id=1"), "<null>");
    EXPECT_EQ(seen, (std::vector<std::pair<NOTIFY_TYPE, std::string>>{{NOTIFY_INSERT, "<row>"},
                                                                      {NOTIFY_INSERT_OR_UPDATE, "Events"}}));
    EXPECT_FALSE(engine_->InsertOrUpdate("Nope", row));
}

TEST_F(EngineTest, BuilderInsertAndDeletes)
{
    std::vector<std::pair<NOTIFY_TYPE, std::string>> seen;
    ASSERT_TRUE(engine_->RegisterNotification("Reminders", [&seen](std::any data, NOTIFY_TYPE k) {
        // Throws if the payload is not a text, so this also checks that builder inserts and
        // deletes send the table name.
        seen.emplace_back(k, std::any_cast<std::string>(data));
    }));
    InsertSqlBuilder insert;
    insert.Into("Reminders").AddValue("event_id", 5).AddValue("minutes", 10);
    EXPECT_TRUE(engine_->Insert(insert));
    InsertSqlBuilder broken;
    broken.Into("Reminders").AddValue("minutes", 10);  // event_id NOT NULL
    EXPECT_FALSE(engine_->Insert(broken));
    EXPECT_TRUE(cap_->Contains("[Calendar:DataManager] exe SQLite exception: "));

    // A delete without a condition would empty the table, so it is refused. Truncate is the call
    // for that.
    EXPECT_FALSE(engine_->Delete("Reminders", ""));
    EXPECT_TRUE(cap_->Contains("[Calendar:DataManager] condition is empty"));
    EXPECT_EQ(ScalarInt(env_, "SELECT count(*) FROM Reminders"), 1);
    // A delete that matches nothing counts as success and sends a notice, unlike an update that
    // matches nothing.
    EXPECT_TRUE(engine_->Delete("Reminders", "event_id=99"));
    EXPECT_FALSE(engine_->Delete("Nope", "id=1"));

    DeleteSqlBuilder del;
    del.Delete().From("Reminders").Where(Column("event_id") == 5);
    EXPECT_TRUE(engine_->Delete(del));
    EXPECT_TRUE(cap_->Contains("Detele deleteSql:delete from Reminders where event_id = 5("));
    EXPECT_EQ(ScalarInt(env_, "SELECT count(*) FROM Reminders"), 0);
    // Three notices: the good insert, the delete without a match and the builder delete. The
    // failed insert, the refused delete and the unknown table send none.
    EXPECT_EQ(seen, (std::vector<std::pair<NOTIFY_TYPE, std::string>>{
                        {NOTIFY_INSERT, "Reminders"}, {NOTIFY_DELETE, "Reminders"}, {NOTIFY_DELETE, "Reminders"}}));
}

TEST_F(EngineTest, TruncateEmptiesAndRestartsKeys)
{
    for (int i = 0; i < 3; ++i) {
        Row<std::any> r;
        r.Set("event_id", i);
        ASSERT_TRUE(engine_->Insert("Reminders", r));
    }
    // Registered after the inserts, so the single notice expected below is the one from Truncate.
    std::vector<NOTIFY_TYPE> kinds;
    ASSERT_TRUE(engine_->RegisterNotification("Reminders", [&kinds](std::any, NOTIFY_TYPE k) { kinds.push_back(k); }));
    EXPECT_TRUE(engine_->Truncate("Reminders"));
    EXPECT_TRUE(cap_->Contains("Truncate sequenceDel:delete from sqlite_sequence  where name = 'Reminders'("));
    EXPECT_EQ(kinds, std::vector<NOTIFY_TYPE>{NOTIFY_DELETE});
    Row<std::any> r;
    r.Set("event_id", 9);
    ASSERT_TRUE(engine_->Insert("Reminders", r));
    // The three rows had used the ids 1 to 3, and AUTOINCREMENT would go on with 4. The id 1 shows
    // that the stored counter was removed together with the rows.
    EXPECT_EQ(ScalarInt(env_, "SELECT id FROM Reminders"), 1);
    EXPECT_FALSE(engine_->Truncate("Nope"));
    EXPECT_TRUE(cap_->Contains("[Calendar:DataManager] Truncate not find:Nope"));
}

TEST(EngineTruncateTest, WorksWithoutSqliteSequence)
{
    TestEnvironment env;
    // The key has no AUTOINCREMENT. SQLite creates sqlite_sequence only for tables that use it, so
    // the step that resets the counter finds no such table, and Truncate must succeed all the
    // same.
    auto engine = MakeEngine(env, R"(<db><version>3</version>
      <table id="t"><column><option id="id" type="INTEGER" kind="PRIMARY KEY"/></column><index/></table></db>)");
    Row<std::any> r;
    r.Set("id", 4);
    ASSERT_TRUE(engine->Insert("t", r));
    int notified = 0;
    ASSERT_TRUE(engine->RegisterNotification("t", [&notified](std::any, NOTIFY_TYPE) { ++notified; }));
    EXPECT_TRUE(engine->Truncate("t"));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(ScalarInt(env, "SELECT count(*) FROM t"), 0);
    // The savepoint left no transaction behind.
    EXPECT_TRUE(engine->BeginTransaction());
    // SQLite refuses a BEGIN inside an open transaction, so the pair succeeds only if Truncate has
    // ended its own.
    EXPECT_TRUE(engine->EndTransaction());
}

TEST_F(EngineTest, BatchInsertWritesResultCells)
{
    std::vector<int> sizes;
    ASSERT_TRUE(engine_->RegisterNotification("Reminders", [&sizes](std::any data, NOTIFY_TYPE k) {
        EXPECT_EQ(k, NOTIFY_BATCH_INSERT);
        sizes.push_back(std::any_cast<RowSet<std::any>>(data).GetSetSize());
    }));
    RowSet<std::any> empty;
    // Returns 0, as a failed batch does, but still sends a notice carrying an empty row set. The
    // number alone does not tell the two apart.
    EXPECT_EQ(engine_->BatchInsert("Reminders", empty), 0);
    EXPECT_EQ(sizes, std::vector<int>{0});

    RowSet<std::any> unknown;
    Row<std::any> r;
    r.Set("event_id", 1);
    unknown.AddRow(r);
    EXPECT_EQ(engine_->BatchInsert("Nope", unknown), 0);
    // Starts at a value the engine does not write here, so the 0 below must come from the result
    // cell.
    __int64 cell = -1;
    // The batch writes the outcome of each row back into the caller's row set, even when the table
    // is unknown.
    EXPECT_TRUE(unknown.GetValue("InsertRes4DvDb", 0, cell));
    EXPECT_EQ(cell, 0);
    EXPECT_TRUE(cap_->Contains("[Calendar:DataManager] InsertData not find:Nope"));
}

TEST_F(EngineTest, TextsWithAZeroByteAreWrittenAndMatchedWhole)
{
    // A JSON "\u0000" arrives as a zero byte inside the text.
    const std::string title("a\0b'c", 5);
    Row<std::any> row;
    row.Set("id", 1);
    row.Set("title", title);
    ASSERT_TRUE(engine_->Insert("Events", row));

    Row<std::any> change;
    change.Set("title", title + "d");
    ASSERT_TRUE(engine_->Update("Events", "id=1", change));
    Row<std::any> read;
    // The comparison goes through the SQL text built by Column, so the zero byte has to survive
    // there as well as in the stored value.
    ASSERT_EQ(engine_->Query("Events", "", (Column("title") == title + "d").GetText(), read), QUERY_OK);
    std::string stored;
    ASSERT_TRUE(read.GetValue("title", stored));
    EXPECT_EQ(stored, title + "d");
    // The two titles differ only after the zero byte. A comparison that stopped at it would find
    // the row here.
    EXPECT_EQ(engine_->Query("Events", "", (Column("title") == title).GetText(), read), QUERY_NO_ROW);
    // The only row has exactly this title, so nothing may differ from it.
    EXPECT_EQ(engine_->Query("Events", "", (Column("title") != title + "d").GetText(), read), QUERY_NO_ROW);
}

TEST_F(EngineTest, TruncateThatCannotCommitLeavesNoTransactionBehind)
{
    ASSERT_TRUE(AddEvent(1, "a", 10));
    {
        // A reader in the middle of a statement: the commit finds the
        // database busy (busy time-out 0).
        SQLite::Database reader(DbFile(env_).string(), SQLite::OPEN_READONLY);
        SQLite::Statement st(reader, "SELECT id FROM Events");
        // One step starts the query without finishing it, which keeps the reader's shared lock on
        // the file until the statement goes out of scope.
        ASSERT_TRUE(st.executeStep());
        EXPECT_FALSE(engine_->Truncate("Events"));
    }
    // The reader is gone by now, and the row is still there: the deletion was undone and not
    // merely delayed.
    EXPECT_EQ(ScalarInt(env_, "SELECT count(*) FROM Events"), 1);
    // Later writes are committed, not kept in a transaction left open.
    ASSERT_TRUE(AddEvent(2, "b", 10));
    // Counted through another connection, which would still see one row if the insert were waiting
    // in an open transaction.
    EXPECT_EQ(ScalarInt(env_, "SELECT count(*) FROM Events"), 2);
    EXPECT_TRUE(engine_->BeginTransaction());
    EXPECT_TRUE(engine_->EndTransaction());
}

TEST_F(EngineTest, WritesThatFindTheDatabaseBusyLeaveNoTransactionBehind)
{
    ASSERT_TRUE(AddEvent(1, "a", 10));
    {
        SQLite::Database reader(DbFile(env_).string(), SQLite::OPEN_READONLY);
        SQLite::Statement st(reader, "SELECT id FROM Events");
        ASSERT_TRUE(st.executeStep());
        // From here each kind of write is tried against the same lock: insert, update, delete,
        // builder insert and batch. They follow each other on one connection, so a transaction
        // left open by one would also reach the next.
        EXPECT_FALSE(AddEvent(2, "b", 10));
        Row<std::any> change;
        change.Set("title", "c");
        EXPECT_FALSE(engine_->Update("Events", "id=1", change));
        EXPECT_FALSE(engine_->Delete("Events", "id=1"));
        InsertSqlBuilder insert;
        insert.Into("Events").AddValue("id", 3);
        EXPECT_FALSE(engine_->Insert(insert));
        RowSet<std::any> batch;
        Row<std::any> row;
        row.Set("id", 4);
        batch.AddRow(row);
        // A batch reports the failure through its number, as none of its rows was written.
        EXPECT_EQ(engine_->BatchInsert("Events", batch), 0);
    }
    // Neither the rows 2, 3 and 4 nor the deletion of row 1 got through, not even after the lock
    // was released.
    EXPECT_EQ(ScalarInt(env_, "SELECT count(*) FROM Events"), 1);
    // This write needs no repair step before it: as soon as the reader is gone, the same engine
    // commits again.
    ASSERT_TRUE(AddEvent(5, "e", 10));
    EXPECT_EQ(ScalarInt(env_, "SELECT count(*) FROM Events"), 2);
}
