// The storage engine over one SQLite database, its tables declared by an
// XML schema file beside the service's library. Made by DataManagerFactory;
// callers see only DataManagerBase.
//
// Threads: any thread may call any operation. The engine serialises itself
// with one recursive mutex; BeginTransaction keeps that mutex held by the
// opening thread until the EndTransaction, CommitTransaction or
// RollBackTransaction that closes the transaction, so another thread's
// writes wait instead of joining someone else's transaction. Change
// callbacks run synchronously on the writing thread with the mutex held: a
// callback may call the engine again, but must not wait for another thread
// that does. Operations never throw.
#pragma once

#include "storage/DataManagerBase.h"
#include "storage/TableConf.h"

#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class BrXmlElement;
namespace SQLite {
class Statement;
}

namespace Lumera {

struct DataManagerImpl;

class DataManager : public DataManagerBase {
public:
    // How long a statement waits for another process (a backup, the host's
    // tools) that holds the database file before it fails.
    static constexpr int kBusyTimeoutMs = 5000;

    // Keeps the schema file name (relative to the library's folder, e.g.
    // "/config/calendarDBconf.xml"); opens and reads nothing.
    explicit DataManager(const std::string& configFile);
    // Rolls back a transaction left open.
    ~DataManager() override;
    DataManager(const DataManager&) = delete;
    DataManager& operator=(const DataManager&) = delete;

    // Reads the schema, opens "<application data>/calender_<version>.db",
    // creates the missing tables and indexes. False when the schema or the
    // database cannot be read or opened (a file that is damaged or no
    // database is named with SQLite's reason in an ERROR; the next call
    // starts again), or
    // when some table could not be created (that table is left out; the
    // engine works with the others and later calls report the same false).
    bool Initialize() override;

    QUERY_CODE Query(const std::string table, const std::string& columns, const std::string& condition,
                     RowT& row) noexcept override;
    QUERY_CODE QueryList(SelectSqlBuilder& builder, RowSetT& rows) noexcept override;
    QUERY_CODE QueryList(SelectSqlBuilder& builder, const std::vector<__int64>& values,
                         RowSetT& rows) noexcept override;
    QUERY_CODE QueryList(const std::string table, const std::string& columns, const std::string& condition,
                         RowSetT& rows) noexcept override;

    bool Insert(InsertSqlBuilder& builder) noexcept override;
    bool Insert(const BoundInsert& shape, const std::vector<__int64>& values) noexcept override;
    bool Insert(const std::string table, const RowT& row) noexcept override;
    int BatchInsert(const std::string table, RowSetT& rows) noexcept override;
    // False, nothing sent, when the row holds no cell to write.
    bool Update(const std::string table, const std::string condition, const RowT& row) noexcept override;
    bool InsertOrUpdate(const std::string table, const RowT& row) noexcept override;
    bool Delete(DeleteSqlBuilder& builder) noexcept override;
    bool Delete(const std::string table, const std::string condition) noexcept override;
    // Both statements (the rows, the key sequence) take effect or neither.
    bool Truncate(const std::string& table) noexcept override;

    bool BeginTransaction() override;
    // True when it committed; false when it rolled back (a tracked write
    // failed, or COMMIT failed) or none was open.
    bool EndTransaction() override;
    bool CommitTransaction() override;
    bool RollBackTransaction() override;

    bool RegisterNotification(const std::string& table,
                              const std::function<void(std::any, NOTIFY_TYPE)>& callback) noexcept override;

private:
    bool InitializeDataStruct(const std::string& path);
    bool ReadInitData(BrXmlElement& root);
    bool GenerateQuerySql(BrXmlElement& column, TableConf& conf, std::stringstream& tableSql,
                          BrXmlElement& table) noexcept;
    std::string GetDbFileName();
    void GetByStep(int columnCount, SQLite::Statement& statement, RowT& row);
    QUERY_CODE ReadRows(const std::string& sql, RowSetT& rows) noexcept;
    QUERY_CODE ReadRows(SQLite::Statement& statement, RowSetT& rows) noexcept;
    bool InsertData(const std::string table, const RowT& row, const bool orReplace);
    bool InsertRow(const std::string& table, const RowT& row, bool orReplace) noexcept;
    void TrackWrite(bool result);
    // Runs one write statement; with oneRow it counts only when exactly one
    // row changed. On success the table's subscribers get its name. With
    // values, sql holds a "?" for each and is prepared once for all calls.
    bool RunWrite(const std::string& table, const std::string& sql, bool oneRow, NOTIFY_TYPE type,
                  const std::vector<__int64>* values = nullptr) noexcept;
    void Notify(const std::string& table, const std::any& data, NOTIFY_TYPE type) noexcept;
    bool HasSubscribers(const std::string& table) const;
    const TableConf* FindTable(const std::string& table) const;
    // Commits the open transaction (onlyWhenAllWritesSucceeded: unless a
    // tracked write failed), else rolls it back; true when it committed.
    bool FinishTransaction(bool onlyWhenAllWritesSucceeded);
    // Ends the hold BeginTransaction put on the mutex.
    void ReleaseTransactionHold();

    std::string configFile_;
    std::string dbVersion_;
    std::unique_ptr<DataManagerImpl> implMember_;
    bool initialized_ = false;
    bool allTablesCreated_ = false;

    mutable std::recursive_mutex mutex_;
    std::thread::id transactionOwner_;
};

}  // namespace Lumera
