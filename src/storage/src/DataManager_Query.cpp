// Reading rows: Query, both QueryList forms and the cell conversion.
#include "storage/DataManager.h"

#include "DataManagerImpl.h"
#include "logging/Logging.h"
#include "storage/LinkSafeText.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

namespace Lumera {

namespace {

// "SELECT * FROM t WHERE " with the "*" replaced by columns and the
// condition (or "1=1;") appended.
std::string ComposeSelect(const TableConf& conf, const std::string& columns, const std::string& condition)
{
    std::string sql = conf.selectSql;
    if (!columns.empty()) {
        sql.replace(7, 1, columns);
    }
    sql += condition.empty() ? std::string("1=1;") : condition;
    return sql;
}

}  // namespace

void DataManager::GetByStep(int columnCount, SQLite::Statement& statement, RowT& row)
{
    for (int i = 0; i < columnCount; ++i) {
        const char* rawName = statement.getColumnName(i);
        if (rawName == nullptr || *rawName == '\0') {
            continue;
        }
        const std::string name(rawName);
        const SQLite::Column value = statement.getColumn(i);
        switch (value.getType()) {
        case SQLITE_INTEGER:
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
            const int size = value.getBytes();
            const void* data = value.getBlob();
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
            row.Clear();
            return QUERY_MULTIPLE_ROWS;
        }
        return QUERY_OK;
    } catch (const std::exception& e) {
        LOG_WARN("[Calendar:DataManager] exe getColumnCount exception: " << e.what());
        return QUERY_EXCEPTION;
    }
}

QUERY_CODE DataManager::ReadRows(const std::string& sql, RowSetT& rows) noexcept
{
    try {
        SQLite::Statement statement(*implMember_->db, sql);
        const int columnCount = statement.getColumnCount();
        LOG_DEBUG("[Calendar:DataManager] Column count:" << columnCount);
        int rowCount = 0;
        while (statement.executeStep()) {
            RowT row;
            GetByStep(columnCount, statement, row);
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

}  // namespace Lumera
