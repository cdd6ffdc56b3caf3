// Reading rows: Query, both QueryList forms and the cell conversion.
#include "storage/DataManager.h"

#include "DataManagerImpl.h"
#include "logging/Logging.h"
#include "storage/LinkSafeText.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <vector>
#include <sqlite3.h>

namespace Lumera {

namespace {

// "SELECT * FROM t WHERE " with the "*" replaced by columns and the
// condition (or "1=1;") appended.
std::string ComposeSelect(const TableConf& conf, const std::string& columns, const std::string& condition)
{
    // The condition goes into the text as it stands, so the caller must have quoted its values.
    std::string sql = conf.selectSql;
    if (!columns.empty()) {
        // "SELECT " is seven characters long, so position 7 is the "*": columns "id,title" turn
        // "SELECT * FROM t WHERE " into "SELECT id,title FROM t WHERE ".
        sql.replace(7, 1, columns);
    }
    sql += condition.empty() ? std::string("1=1;") : condition;
    return sql;
}

}  // namespace

namespace {

// The result-column names SQLite reports ("Events.title" arrives as
// "title"); an empty name marks a column to skip.
std::vector<std::string> ColumnNames(int columnCount, SQLite::Statement& statement)
{
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(columnCount));
    for (int i = 0; i < columnCount; ++i) {
        const char* name = statement.getColumnName(i);
        // A missing name still gets an entry, so that names[i] keeps belonging to result column i.
        names.emplace_back(name != nullptr ? name : "");
    }
    return names;
}

// Copies the cells of the statement's current row into row by storage
// class; a NULL leaves its column absent.
void ReadCells(const std::vector<std::string>& names, SQLite::Statement& statement, Row<std::any>& row)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (name.empty()) {
            continue;
        }
        // The index i counts skipped columns too, because SQLite numbers cells by their place in
        // the result.
        const SQLite::Column value = statement.getColumn(static_cast<int>(i));
        switch (value.getType()) {
        case SQLITE_INTEGER:
        // The fraction is cut off, not rounded: 3.9 is stored as 3 and -3.9 as -3.
        case SQLITE_FLOAT:
            // A REAL arrives as its integer part, as SQLite converts it.
            if (!row.Set(name, static_cast<__int64>(value.getInt64()))) {
                LOG_WARN("[Calendar:DataManager] row set fail" << name);
            }
            break;
        case SQLITE_TEXT:
            if (!row.Set(name, value.getString())) {
                LOG_WARN("[Calendar:DataManager] row set TEXT fail" << name);
            }
            break;
        case SQLITE_BLOB: {
            const void* data = value.getBlob();
            const int size = value.getBytes();
            // SQLite gives a null pointer for a blob of length zero, so the size is tested before
            // the pointer. An empty blob thus becomes an empty string and stays distinct from
            // NULL, which leaves the column absent.
            if (size == 0) {
                row.Set(name, std::string());
            } else if (data != nullptr && size > 0) {
                row.Set(name, std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)));
            }
            break;
        }
        case SQLITE_NULL:
            LOG_DEBUG("[Calendar:DataManager] SQLITE_NULL for" << name);
            break;
        default:
            break;
        }
    }
}

// Reads the current row when every named result column has its own name:
// the cells then take positions 0, 1, ... in column order, and rows with
// the same NULL columns share one column map. False when names repeat, for
// the general path.
class RowReader {
public:
    // Finds repeated names by sorting a copy, where equal names end up side by side: id, title, id
    // becomes id, id, title, so distinct_ is false. Unnamed columns are left out, since several of
    // them do not clash. The names themselves keep their column order.
    explicit RowReader(const std::vector<std::string>& names) : names_(names)
    {
        std::vector<std::string> sorted;
        for (const auto& name : names) {
            if (!name.empty()) {
                sorted.push_back(name);
            }
        }
        std::sort(sorted.begin(), sorted.end());
        distinct_ = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
        present_.resize(names.size());
    }

    // Collects the cells that have a value and notes in present_ which columns they came from,
    // then gives the row a column map that fits this pattern.
    bool Read(SQLite::Statement& statement, Row<std::any>& row)
    {
        // Returns before the row or the statement is touched, so ReadRows can still read the same
        // row with ReadCells.
        if (!distinct_) {
            return false;
        }
        std::vector<std::any> values;
        values.reserve(names_.size());
        // The flags are per row; one left over from the row before would register a column that
        // has no cell now.
        std::fill(present_.begin(), present_.end(), 0);
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (names_[i].empty()) {
                continue;
            }
            const SQLite::Column value = statement.getColumn(static_cast<int>(i));
            switch (value.getType()) {
            case SQLITE_INTEGER:
            case SQLITE_FLOAT:
                values.emplace_back(static_cast<__int64>(value.getInt64()));
                break;
            case SQLITE_TEXT: {
                // Made in its cell: no temporary text to move and free.
                const char* text = value.getText();
                // The length comes from getBytes, so text with a zero byte inside is kept whole.
                values.emplace_back(std::in_place_type<std::string>, text,
                                    static_cast<std::size_t>(value.getBytes()));
                break;
            }
            case SQLITE_BLOB: {
                const void* data = value.getBlob();
                const int size = value.getBytes();
                if (size == 0) {
                    values.emplace_back(std::string());
                } else if (data != nullptr && size > 0) {
                    values.emplace_back(std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)));
                } else {
                    // This continue belongs to the for loop: no cell was added, so the flag below
                    // must stay 0. The number of set flags has to equal values.size(), or later
                    // cells would be found under the wrong name.
                    continue;
                }
                break;
            }
            case SQLITE_NULL:
                LOG_DEBUG("[Calendar:DataManager] SQLITE_NULL for" << names_[i]);
                continue;
            default:
                continue;
            }
            present_[i] = 1;
        }
        // The map is rebuilt only when the pattern of present columns differs from the previous
        // row's. With id, title, note and a NULL title the flags are 1, 0, 1: id takes position 0
        // and note position 1, matching the two cells in values. A following row with the same
        // flags reuses that map.
        if (!haveIndex_ || present_ != lastPresent_) {
            ColumnIndex index;
            index.reserve(values.size());
            for (std::size_t i = 0; i < names_.size(); ++i) {
                if (present_[i] != 0) {
                    index.Register(names_[i]);
                }
            }
            index_ = std::move(index);
            lastPresent_ = present_;
            haveIndex_ = true;
        }
        row.Assign(index_, std::move(values));
        return true;
    }

private:
    // A reference, not a copy: the vector must outlive the reader, as the local one in ReadRows
    // does.
    const std::vector<std::string>& names_;
    bool distinct_ = true;
    std::vector<char> present_;
    // The flags for which index_ was built; they mean nothing until haveIndex_ is true.
    std::vector<char> lastPresent_;
    ColumnIndex index_;
    bool haveIndex_ = false;
};

}  // namespace

// Fetches the column names anew on each call, which Query does at most twice; ReadRows fetches
// them once for the whole result.
void DataManager::GetByStep(int columnCount, SQLite::Statement& statement, RowT& row)
{
    ReadCells(ColumnNames(columnCount, statement), statement, row);
}

// Expects exactly one matching row and reports none or several as separate codes. An unknown table
// or a missing connection returns before the row is cleared, so the caller's old content remains
// in those cases.
QUERY_CODE DataManager::Query(const std::string table, const std::string& columns, const std::string& condition,
                              RowT& row) noexcept
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const TableConf* conf = FindTable(table);
    if (conf == nullptr) {
        LOG_WARN("[Calendar:DataManager] not find " << table);
        return QUERY_NO_TABLE;
    }
    try {
        LOG_DEBUG("[Calendar:DataManager] Query sql:" << conf->selectSql);
        const std::string sql = ComposeSelect(*conf, columns, condition);
        LOG_DEBUG("[Calendar:DataManager] Query condition sql:" << LinkSafeText(sql));
        if (!implMember_->db) {
            LOG_ERROR("[Calendar:DataManager] implMember_->db null,return");
            return QUERY_NO_DB;
        }
        SQLite::Statement statement(*implMember_->db, sql);
        const int columnCount = statement.getColumnCount();
        row.Clear();
        int rowCount = 0;
        // Stops at the second row, which is enough to know that the match is not unique; a
        // condition matching a thousand rows still reads only two.
        while (rowCount < 2 && statement.executeStep()) {
            GetByStep(columnCount, statement, row);
            ++rowCount;
            LOG_DEBUG("[Calendar:DataManager] after rowCount:" << rowCount);
        }
        if (rowCount == 0) {
            LOG_WARN("[Calendar:DataManager] Query no data match");
            return QUERY_NO_ROW;
        }
        if (rowCount > 1) {
            LOG_WARN("[Calendar:DataManager] Query rowCount:" << rowCount);
            // By now the row holds cells of two different records, so nothing of it may reach the
            // caller.
            row.Clear();
            return QUERY_MULTIPLE_ROWS;
        }
        return QUERY_OK;
    } catch (const std::exception& e) {
        LOG_WARN("[Calendar:DataManager] exe getColumnCount exception: " << e.what());
        return QUERY_EXCEPTION;
    }
}

// Prepares a statement for this one read. The caller must hold mutex_ and have checked that the
// connection exists, as both QueryList callers do, because it is dereferenced here directly.
QUERY_CODE DataManager::ReadRows(const std::string& sql, RowSetT& rows) noexcept
{
    try {
        SQLite::Statement statement(*implMember_->db, sql);
        return ReadRows(statement, rows);
    } catch (const std::exception& e) {
        LOG_WARN("[Calendar:DataManager] exe getColumnCount exception: " << e.what());
        return QUERY_EXCEPTION;
    }
}

// Appends to rows without clearing them first, so results add up when the caller passes a filled
// set. No match is QUERY_OK here, unlike in Query. If a step throws midway, the rows added before
// it stay in the set although the code is QUERY_EXCEPTION.
QUERY_CODE DataManager::ReadRows(SQLite::Statement& statement, RowSetT& rows) noexcept
{
    try {
        const int columnCount = statement.getColumnCount();
        LOG_DEBUG("[Calendar:DataManager] Column count:" << columnCount);
        const std::vector<std::string> names = ColumnNames(columnCount, statement);
        RowReader reader(names);
        int rowCount = 0;
        while (statement.executeStep()) {
            // A fresh row per step, because its content is moved into the set below.
            RowT row;
            if (!reader.Read(statement, row)) {
                ReadCells(names, statement, row);
            }
            if (!rows.AddRow(std::move(row))) {
                LOG_WARN("[Calendar:DataManager] AddRow fail");
            }
            ++rowCount;
            LOG_DEBUG("[Calendar:DataManager] after rowCount:" << rowCount);
        }
        return QUERY_OK;
    } catch (const std::exception& e) {
        LOG_WARN("[Calendar:DataManager] exe getColumnCount exception: " << e.what());
        return QUERY_EXCEPTION;
    }
}

// Builds the same text as Query but accepts any number of rows. The lock is held until the last
// row is read, so no other thread can write through this manager in between.
QUERY_CODE DataManager::QueryList(const std::string table, const std::string& columns, const std::string& condition,
                                  RowSetT& rows) noexcept
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const TableConf* conf = FindTable(table);
    if (conf == nullptr) {
        LOG_WARN("[Calendar:DataManager] not find " << table);
        return QUERY_NO_TABLE;
    }
    try {
        LOG_DEBUG("[Calendar:DataManager] get sql:" << conf->selectSql);
        const std::string sql = ComposeSelect(*conf, columns, condition);
        LOG_DEBUG("[Calendar:DataManager] get condition sql:" << LinkSafeText(sql));
        if (!implMember_->db) {
            LOG_ERROR("[Calendar:DataManager] implMember_->db null,return");
            return QUERY_NO_DB;
        }
        return ReadRows(sql, rows);
    } catch (const std::exception& e) {
        LOG_WARN("[Calendar:DataManager] exe getColumnCount exception: " << e.what());
        return QUERY_EXCEPTION;
    }
}

// The builder supplies the whole statement, so no table configuration is looked up and
// QUERY_NO_TABLE cannot occur.
QUERY_CODE DataManager::QueryList(SelectSqlBuilder& builder, RowSetT& rows) noexcept
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    try {
        const std::string sql = builder.GetSql();
        LOG_DEBUG("[Calendar:DataManager] get condition sql:" << LinkSafeText(sql));
        if (!implMember_ || !implMember_->db) {
            LOG_ERROR("[Calendar:DataManager] implMember_->db null,return");
            return QUERY_NO_DB;
        }
        return ReadRows(sql, rows);
    } catch (const std::exception& e) {
        LOG_WARN("[Calendar:DataManager] exe getColumnCount exception: " << e.what());
        return QUERY_EXCEPTION;
    }
}

// For texts that repeat with different numbers: the statement comes from the cache and only its
// bound values change between calls.
QUERY_CODE DataManager::QueryList(SelectSqlBuilder& builder, const std::vector<__int64>& values,
                                  RowSetT& rows) noexcept
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    try {
        const std::string& sql = builder.GetSql();
        LOG_DEBUG("[Calendar:DataManager] get condition sql:" << LinkSafeText(sql));
        if (!implMember_ || !implMember_->db) {
            LOG_ERROR("[Calendar:DataManager] implMember_->db null,return");
            return QUERY_NO_DB;
        }
        // The lease lives until the function returns, so it still covers the statement while
        // ReadRows steps through it.
        StatementCache::Lease statement = implMember_->statements.Acquire(*implMember_->db, sql);
        statement.BindAll(values);
        return ReadRows(*statement, rows);
    } catch (const std::exception& e) {
        LOG_WARN("[Calendar:DataManager] exe getColumnCount exception: " << e.what());
        return QUERY_EXCEPTION;
    }
}

}  // namespace Lumera
