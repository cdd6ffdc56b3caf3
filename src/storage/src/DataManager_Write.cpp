// Writing rows: the row inserts, batch insert, update, deletes and truncate.
#include "storage/DataManager.h"

#include "DataManagerImpl.h"
#include "logging/Logging.h"
#include "storage/LinkSafeText.h"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <optional>
#include <sstream>

namespace Lumera {

namespace {

// Column that BatchInsert adds to the caller's rows, holding 1 for a row that was written and 0
// for one that was not.
constexpr const char* kBatchResultColumn = "InsertRes4DvDb";

// A logger that throws counts as debug being off, so that logging trouble cannot make an insert
// fail.
bool DebugEnabled()
{
    try {
        return GetLogger().isEnabledFor(log4cplus::DEBUG_LOG_LEVEL);
    } catch (...) {
        return false;
    }
}

// A savepoint that is rolled back and released unless released on success,
// so a failed step leaves neither a change nor an open transaction behind.
class ScopedSavepoint {
public:
    // Autocommit is on only while no transaction is open, so outermost_ tells whether this
    // savepoint starts one. It has to be read before SAVEPOINT runs, because that statement itself
    // turns autocommit off. The name goes into the SQL unquoted and must be a plain identifier.
    ScopedSavepoint(SQLite::Database& db, const char* name)
        : db_(db), name_(name), outermost_(sqlite3_get_autocommit(db.getHandle()) != 0)
    {
        db_.exec("SAVEPOINT " + name_);
    }
    ~ScopedSavepoint()
    {
        if (!released_) {
            // ROLLBACK TO undoes the changes but leaves the savepoint in place, so RELEASE has to
            // follow. The tryExec calls return an error code instead of throwing, which a
            // destructor must not do. Inside a caller's transaction outermost_ is false, and that
            // transaction stays open.
            db_.tryExec("ROLLBACK TO " + name_);
            db_.tryExec("RELEASE " + name_);
            // Releasing the outermost savepoint commits, and a busy commit
            // keeps the transaction (and its lock) open: end it here.
            if (outermost_ && sqlite3_get_autocommit(db_.getHandle()) == 0) {
                db_.tryExec("ROLLBACK");
            }
        }
    }
    ScopedSavepoint(const ScopedSavepoint&) = delete;
    ScopedSavepoint& operator=(const ScopedSavepoint&) = delete;

    void Release()
    {
        db_.exec("RELEASE " + name_);
        // Set only after RELEASE succeeded: if it throws, the flag is still false and the
        // destructor undoes the work.
        released_ = true;
    }

private:
    SQLite::Database& db_;
    std::string name_;
    bool outermost_;
    bool released_ = false;
};

}  // namespace

// One failure sticks until the transaction ends: the results true, false, true leave the flag
// false. Outside a transaction nothing is recorded.
void DataManager::TrackWrite(bool result)
{
    if (implMember_ && implMember_->transaction) {
        LOG_DEBUG("[Calendar:DataManager] recod exc result for Transaction");
        implMember_->allWritesSucceeded = implMember_->allWritesSucceeded && result;
    }
}

// Binds the cells of one row to the table's prepared insert and runs it. A cell with an unknown
// name or the wrong type is skipped with a warning and the insert still goes ahead, so true does
// not mean that every cell was stored. Callers hold mutex_, which also protects the cached
// statements.
bool DataManager::InsertData(const std::string table, const RowT& row, const bool orReplace)
{
    SQLite::Statement* statement = nullptr;
    try {
        const TableConf* conf = FindTable(table);
        if (conf == nullptr) {
            LOG_WARN("[Calendar:DataManager] InsertData not find:" << table);
            return false;
        }
        LOG_DEBUG("[Calendar:DataManager] InsertData sqlInsertData:" << conf->insertSql << " table:" << table);
        // Prepared once per table and form; a statement is reset and its
        // bindings cleared after every use, so unbound columns stay NULL.
        auto& cache = orReplace ? implMember_->replaces : implMember_->inserts;
        // The lookup creates an empty entry for a new table. If preparing throws, the entry stays
        // empty and the next call tries again.
        auto& cached = cache[table];
        if (!cached) {
            // Cuts off the six letters of "INSERT", with which insertSql must begin: "INSERT INTO
            // t" becomes "INSERT OR REPLACE  INTO t", where the double space does not matter.
            const std::string sql = orReplace ? "INSERT OR REPLACE " + conf->insertSql.substr(6) : conf->insertSql;
            cached = std::make_unique<SQLite::Statement>(*implMember_->db, sql);
        }
        // Kept outside the try so that the handler can clean the statement up; it is still null if
        // the failure came earlier.
        statement = cached.get();
        LOG_DEBUG("[Calendar:DataManager] InsertData sqlInsertData:" << statement->getQuery());

        // The log text is gathered only when it will be printed, which spares each cell the
        // formatting.
        std::optional<std::ostringstream> bindLog;
        if (DebugEnabled()) {
            bindLog.emplace() << "[Calendar:DataManager] bind  ";
        }
        // Row cells and bindings are both in name order: one merged walk.
        const std::vector<std::any>& values = row.Values();
        // With bindings a, c, d and cells b, c, the cell b moves the walk past a to c, finds no
        // match and is skipped; the cell c then matches at once. The walk never goes back, so both
        // sides must use the same name order.
        auto binding = conf->bindings.begin();
        for (const auto& [name, position] : row.Columns()) {
            while (binding != conf->bindings.end() && binding->first < name) {
                ++binding;
            }
            if (binding == conf->bindings.end() || binding->first != name) {
                LOG_WARN("[Calendar:DataManager] not find " << name);
                continue;
            }
            if (position < 0 || static_cast<std::size_t>(position) >= values.size()) {
                LOG_WARN("[Calendar:DataManager] Get value fail for " << name);
                continue;
            }
            const std::any& cell = values[static_cast<std::size_t>(position)];
            const int index = binding->second.index;
            if (binding->second.kind == TableConf::Kind::Text) {
                const std::string* text = std::any_cast<std::string>(&cell);
                if (text == nullptr) {
                    LOG_WARN("[Calendar:DataManager] TEXT cast fail for  index: " << name);
                    continue;
                }
                // The row outlives the execution; the binding is cleared after it.
                statement->bindNoCopy(index, *text);
                if (bindLog) {
                    *bindLog << name << "(" << index << "):" << LinkSafeText(*text) << "  ";
                }
            } else if (binding->second.kind == TableConf::Kind::Integer) {
                const __int64* value = std::any_cast<__int64>(&cell);
                if (value == nullptr) {
                    LOG_WARN("[Calendar:DataManager] INTEGER cast fail for  index: " << name);
                    continue;
                }
                // Integers are copied into the statement, unlike the text above, which it only
                // points to.
                statement->bind(index, static_cast<int64_t>(*value));
                if (bindLog) {
                    *bindLog << name << "(" << index << "):" << *value << "  ";
                }
            }
        }
        if (bindLog) {
            LOG_DEBUG(bindLog->str());
        }
        const int changes = statement->exec();
        // Reset comes first because SQLite refuses new bindings on a statement that is still
        // running. Clearing then drops the pointers into the row's texts, which may be gone by the
        // next insert.
        statement->reset();
        statement->clearBindings();
        LOG_DEBUG("[Calendar:DataManager] InsertData succ num: " << changes);
        return true;
    } catch (const std::exception& e) {
        LOG_ERROR("[Calendar:DataManager] exe SQLite exception: " << e.what());
        if (statement != nullptr) {
            // After a failed step SQLite reports the same error again on reset, so the form that
            // does not throw is used. The statement stays in the cache and has to be clean for the
            // next row.
            statement->tryReset();
            try {
                statement->clearBindings();
            } catch (const std::exception&) {
            }
        }
        return false;
    }
}

// Insert and InsertOrUpdate both end here. The result is recorded before the subscribers are
// called, and trouble in notifying does not change what is returned.
bool DataManager::InsertRow(const std::string& table, const RowT& row, bool orReplace) noexcept
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    LOG_DEBUG("[Calendar:DataManager] enter Insert, table: " << table);
    const bool result = InsertData(table, row, orReplace);
    LOG_WARN("[Calendar:DataManager] recod exc result:" << (result ? 1 : 0));
    TrackWrite(result);
    if (result) {
        try {
            if (orReplace) {
                // The payload differs by kind: a replacing insert sends the table name, a plain
                // one a copy of the row. That copy is why only the plain form asks for subscribers
                // first.
                Notify(table, std::any(table), NOTIFY_INSERT_OR_UPDATE);
            } else if (HasSubscribers(table)) {
                Notify(table, std::any(row), NOTIFY_INSERT);
            }
        } catch (const std::exception& e) {
            LOG_ERROR("[Calendar:DataManager] notify exception: " << e.what());
        }
    }
    return result;
}

bool DataManager::Insert(const std::string table, const RowT& row) noexcept
{
    return InsertRow(table, row, false);
}

bool DataManager::InsertOrUpdate(const std::string table, const RowT& row) noexcept
{
    return InsertRow(table, row, true);
}

// Inserts row by row and carries on after a failure. If the second of three rows fails, the result
// is 2 and the added column reads 1, 0, 1. No transaction is opened here; a caller who wants all
// rows or none puts BeginTransaction and EndTransaction around the call.
int DataManager::BatchInsert(const std::string table, RowSetT& rows) noexcept
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    LOG_DEBUG("[Calendar:DataManager] enter Put, table: " << table);
    int written = 0;
    const int size = rows.GetSetSize();
    RowT::SetMemo resultMemo;
    for (int i = 0; i < size; ++i) {
        const bool result = InsertData(table, rows.RowAt(i), false);
        if (result) {
            ++written;
        }
        rows.SetValue(kBatchResultColumn, i, result ? 1 : 0, resultMemo);
        LOG_WARN("[Calendar:DataManager] recod exc result:" << (result ? 1 : 0));
        TrackWrite(result);
    }
    try {
        // The payload is a copy of the whole set: make it only for a listener.
        if (FindTable(table) == nullptr || HasSubscribers(table)) {
            // One notification for the whole set, sent after the loop so that the payload already
            // carries the result column.
            Notify(table, std::any(rows), NOTIFY_BATCH_INSERT);
        }
    } catch (const std::exception& e) {
        LOG_ERROR("[Calendar:DataManager] notify exception: " << e.what());
    }
    return written;
}

// Writes the row's cells into the SET list as literals and lets RunWrite demand that exactly one
// row changes. An empty condition leaves a bare WHERE, which SQLite rejects, so it returns false
// instead of changing the whole table.
bool DataManager::Update(const std::string table, const std::string condition, const RowT& row) noexcept
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const TableConf* conf = FindTable(table);
    if (conf == nullptr) {
        LOG_WARN("[Calendar:DataManager] Update not find:" << table);
        return false;
    }
    try {
        LOG_DEBUG("[Calendar:DataManager] Update sqlInsertData:" << conf->updateSql << " table:" << table);
        std::string sql = conf->updateSql;
        bool anyCell = false;
        for (const auto& [name, position] : row.Columns()) {
            // Only names known to the table's configuration get into the SQL text; others are
            // skipped and the remaining cells are still written.
            const auto type = conf->columnTypes.find(name);
            if (type == conf->columnTypes.end()) {
                LOG_WARN("[Calendar:DataManager] not find type for: " << name);
                continue;
            }
            const std::any* cell = row.Find(name);
            if (cell == nullptr) {
                LOG_WARN("[Calendar:DataManager] Get value fail for " << name);
                continue;
            }
            if (type->second == "TEXT") {
                const std::string* text = std::any_cast<std::string>(cell);
                if (text == nullptr) {
                    LOG_WARN("[Calendar:DataManager] TEXT cast fail for  index: " << name);
                    continue;
                }
                sql += " " + name + "=" + Column::Quote(*text) + ", ";
                anyCell = true;
                LOG_DEBUG("[Calendar:DataManager] TEXT value:" << LinkSafeText(*text));
            } else if (type->second == "INTEGER") {
                const __int64* value = std::any_cast<__int64>(cell);
                if (value == nullptr) {
                    LOG_WARN("[Calendar:DataManager] INTEGER cast fail for  index: " << name);
                    continue;
                }
                sql += " " + name + "=" + std::to_string(*value) + ", ";
                anyCell = true;
                LOG_DEBUG("[Calendar:DataManager] INTEGER  value:" << *value);
            }
        }
        // Without a cell the statement would be "UPDATE t SE WHERE ...".
        if (!anyCell) {
            LOG_ERROR("[Calendar:DataManager] Update no value to write for:" << table);
            return false;
        }
        // Drops the last ", ": cells a=1 and b=2 give "a=1,  b=2, ", and without the cut a comma
        // would stand before WHERE.
        sql.resize(sql.size() - 2);
        sql += " WHERE " + condition;
        LOG_DEBUG("[Calendar:DataManager] InsertData sqlInsertData:" << LinkSafeText(sql));
        return RunWrite(table, sql, true, NOTIFY_UPDATE);
    } catch (const std::exception& e) {
        LOG_ERROR("[Calendar:DataManager] exe SQLite exception: " << e.what());
        return false;
    }
}

// Common end of the updates, deletes and builder inserts: runs the SQL, checks the count if asked,
// then notifies. With values the cached statement is used, without them a temporary one. Callers
// that already hold mutex_ may enter because it is recursive.
bool DataManager::RunWrite(const std::string& table, const std::string& sql, bool oneRow, NOTIFY_TYPE type,
                           const std::vector<__int64>* values) noexcept
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    try {
        if (!implMember_ || !implMember_->db) {
            LOG_ERROR("[Calendar:DataManager] implMember_->db null,return");
            return false;
        }
        int changes = 0;
        if (values != nullptr) {
            // Bound values: the statement text repeats, so it is prepared once;
            // the lease ends before the subscribers hear of the change.
            StatementCache::Lease statement = implMember_->statements.Acquire(*implMember_->db, sql);
            statement.BindAll(*values);
            changes = statement->exec();
        } else {
            SQLite::Statement statement(*implMember_->db, sql);
            changes = statement.exec();
        }
        LOG_DEBUG("[Calendar:DataManager] exec, changed: " << changes);
        // Updates and inserts must change exactly one row; 0 or 2 returns false and no subscriber
        // is told. Deletes pass oneRow as false, so a delete that matches nothing still succeeds
        // and notifies.
        if (oneRow && changes != 1) {
            LOG_WARN("exec fail");
            return false;
        }
        // The payload is made only for a listener (or for the log line of a
        // table the schema does not name).
        if (FindTable(table) == nullptr || HasSubscribers(table)) {
            Notify(table, std::any(table), type);
        }
        return true;
    } catch (const std::exception& e) {
        LOG_ERROR("[Calendar:DataManager] exe SQLite exception: " << e.what());
        return false;
    }
}

// GetSql serves the log line only; what runs is the bound text together with the builder's values.
// The pointer to those values is used only during the call.
bool DataManager::Insert(InsertSqlBuilder& builder) noexcept
{
    try {
        LOG_DEBUG("[Calendar:DataManager] Insert insertSql:" << builder.GetSql());
        return RunWrite(builder.GetTable(), builder.GetBoundSql(), true, NOTIFY_INSERT, &builder.GetValues());
    } catch (const std::exception& e) {
        LOG_ERROR("[Calendar:DataManager] exe SQLite exception: " << e.what());
        return false;
    }
}

bool DataManager::Insert(const BoundInsert& shape, const std::vector<__int64>& values) noexcept
{
    try {
        // Each column needs its own value: three columns with two values are turned away before
        // any SQL runs.
        if (values.size() != shape.Columns().size()) {
            LOG_ERROR("[Calendar:DataManager] Insert values:" << values.size() << " columns:"
                                                              << shape.Columns().size());
            return false;
        }
        LOG_DEBUG("[Calendar:DataManager] Insert insertSql:" << shape.Text(values));
        return RunWrite(shape.Table(), shape.BoundSql(), true, NOTIFY_INSERT, &values);
    } catch (const std::exception& e) {
        LOG_ERROR("[Calendar:DataManager] exe SQLite exception: " << e.what());
        return false;
    }
}

// Runs the builder's text as it is, and the table name serves only for the notification.
bool DataManager::Delete(DeleteSqlBuilder& builder) noexcept
{
    try {
        const std::string sql = builder.GetSql();
        LOG_DEBUG("[Calendar:DataManager] Detele deleteSql:" << LinkSafeText(sql));
        return RunWrite(builder.GetTable(), sql, false, NOTIFY_DELETE);
    } catch (const std::exception& e) {
        LOG_ERROR("[Calendar:DataManager] exe SQLite exception: " << e.what());
        return false;
    }
}

// An empty condition is refused, so a forgotten one cannot empty the table; Truncate is the call
// for that.
bool DataManager::Delete(const std::string table, const std::string condition) noexcept
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (condition.empty()) {
        LOG_WARN("[Calendar:DataManager] condition is empty");
        return false;
    }
    const TableConf* conf = FindTable(table);
    if (conf == nullptr) {
        LOG_WARN("[Calendar:DataManager] Delete not find:" << table);
        return false;
    }
    try {
        const std::string sql = conf->deleteSql + condition;
        LOG_DEBUG("[Calendar:DataManager] Detele Data sqlDeleteData:" << LinkSafeText(sql));
        return RunWrite(table, sql, false, NOTIFY_DELETE);
    } catch (const std::exception& e) {
        LOG_ERROR("[Calendar:DataManager] exe SQLite exception: " << e.what());
        return false;
    }
}

// Deletes all rows and the table's entry in sqlite_sequence, so that an AUTOINCREMENT key starts
// at 1 again.
bool DataManager::Truncate(const std::string& table) noexcept
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const TableConf* conf = FindTable(table);
    if (conf == nullptr) {
        LOG_WARN("[Calendar:DataManager] Truncate not find:" << table);
        return false;
    }
    try {
        DeleteSqlBuilder tableDel;
        tableDel.Delete().From(table);
        DeleteSqlBuilder sequenceDel;
        sequenceDel.Delete().From("sqlite_sequence ").Where(Column("name") == table);
        LOG_DEBUG("[Calendar:DataManager] Truncate tableDel:" << tableDel.GetSql());
        LOG_DEBUG("[Calendar:DataManager] Truncate sequenceDel:" << sequenceDel.GetSql());

        SQLite::Database& db = *implMember_->db;
        // The rows and the key sequence go together or not at all.
        ScopedSavepoint savepoint(db, "lumera_truncate");
        // If this or a later statement throws, the savepoint's destructor undoes both deletes
        // before the handler runs. A savepoint also works inside an open transaction, where a
        // second BEGIN would fail.
        const int rows = db.exec(tableDel.GetSql());
        LOG_DEBUG("[Calendar:DataManager] delete table, num: " << rows);
        // SQLite makes sqlite_sequence only for a table with AUTOINCREMENT;
        // without it there is no sequence to restart.
        if (db.tableExists("sqlite_sequence")) {
            const int sequences = db.exec(sequenceDel.GetSql());
            LOG_DEBUG("[Calendar:DataManager] delete seq table, num: " << sequences);
        } else {
            LOG_DEBUG("[Calendar:DataManager] no sqlite_sequence, keys of " << table << " need no reset");
        }
        // Must come before the notification: subscribers then see the finished state, and a
        // failing release skips them.
        savepoint.Release();
        Notify(table, std::any(table), NOTIFY_DELETE);
        return true;
    } catch (const std::exception& e) {
        LOG_ERROR("[Calendar:DataManager] exe SQLite exception: " << e.what());
        return false;
    }
}

}  // namespace Lumera
