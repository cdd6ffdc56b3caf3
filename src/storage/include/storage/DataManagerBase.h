// The storage engine's interface: a table-driven store whose tables come
// from an XML schema file. Operations name their table by a string and
// carry data in Row<std::any> / RowSet<std::any>.
//
// Callers hold a std::shared_ptr<DataManagerBase> from DataManagerFactory.
// This base is not abstract: every operation has a default body that does
// nothing and reports success, so a bare DataManagerBase is an engine
// without storage (queries 0 with untouched output, BatchInsert 0,
// everything else true). The engine (DataManager) may be called from any
// thread; see there.
#pragma once

#include "storage/BoundInsert.h"
#include "storage/DeleteSqlBuilder.h"
#include "storage/InsertSqlBuilder.h"
#include "storage/Row.h"
#include "storage/RowSet.h"
#include "storage/SelectSqlBuilder.h"
#include "storage/StorageTypes.h"

#include <any>
#include <functional>
#include <string>
#include <vector>

namespace Lumera {

class DataManagerBase {
public:
    using RowT = Row<std::any>;
    using RowSetT = RowSet<std::any>;

    DataManagerBase() = default;
    DataManagerBase(const DataManagerBase&) = delete;
    DataManagerBase& operator=(const DataManagerBase&) = delete;
    virtual ~DataManagerBase() = default;

    // Reads the schema, opens the database, creates missing tables. True
    // when the engine is ready.
    virtual bool Initialize() { return true; }

    // The one row of table matching condition (the text after WHERE; empty
    // for all rows). columns: empty for all, else the result-column text.
    virtual QUERY_CODE Query(const std::string /*table*/, const std::string& /*columns*/,
                             const std::string& /*condition*/, RowT& /*row*/) noexcept
    {
        return QUERY_OK;
    }
    // Appends every row of the builder's statement to rows.
    virtual QUERY_CODE QueryList(SelectSqlBuilder& /*builder*/, RowSetT& /*rows*/) noexcept { return QUERY_OK; }
    // The same with a "?" in the builder's statement for each of values,
    // bound in order (a term like Column("event_id") == Column("?")): a
    // select run again and again is then prepared once.
    virtual QUERY_CODE QueryList(SelectSqlBuilder& /*builder*/, const std::vector<__int64>& /*values*/,
                                 RowSetT& /*rows*/) noexcept
    {
        return QUERY_OK;
    }
    // Appends every row of table matching condition to rows.
    virtual QUERY_CODE QueryList(const std::string /*table*/, const std::string& /*columns*/,
                                 const std::string& /*condition*/, RowSetT& /*rows*/) noexcept
    {
        return QUERY_OK;
    }

    // True when the statement changed exactly one row.
    virtual bool Insert(InsertSqlBuilder& /*builder*/) noexcept { return true; }
    // The same for one value per column of shape, bound in column order; the
    // statement is prepared once per shape.
    virtual bool Insert(const BoundInsert& /*shape*/, const std::vector<__int64>& /*values*/) noexcept
    {
        return true;
    }
    // Inserts row, binding each cell by its column's declared type.
    virtual bool Insert(const std::string /*table*/, const RowT& /*row*/) noexcept { return true; }
    // Inserts every row; writes "InsertRes4DvDb" (1 written, 0 not) into
    // each attempted row of rows; returns the number written.
    virtual int BatchInsert(const std::string /*table*/, RowSetT& /*rows*/) noexcept { return 0; }
    // True when exactly one row matched condition and was changed.
    virtual bool Update(const std::string /*table*/, const std::string /*condition*/, const RowT& /*row*/) noexcept
    {
        return true;
    }
    // Inserts row, replacing a stored row with the same key.
    virtual bool InsertOrUpdate(const std::string /*table*/, const RowT& /*row*/) noexcept { return true; }
    // True when the statement ran, whatever it removed.
    virtual bool Delete(DeleteSqlBuilder& /*builder*/) noexcept { return true; }
    // False for an empty condition: a whole table is never deleted here.
    virtual bool Delete(const std::string /*table*/, const std::string /*condition*/) noexcept { return true; }
    // Empties table and restarts its key sequence.
    virtual bool Truncate(const std::string& /*table*/) noexcept { return true; }

    // Opens the one transaction; false when one is already open.
    virtual bool BeginTransaction() { return true; }
    // Commits when every tracked write succeeded, else rolls back; true
    // only when it committed.
    virtual bool EndTransaction() { return true; }
    // Commits whatever the writes did; true when it committed.
    virtual bool CommitTransaction() { return true; }
    // Rolls back; true when a transaction was open.
    virtual bool RollBackTransaction() { return true; }

    // Adds callback to table's subscribers; false when the table is not
    // configured.
    virtual bool RegisterNotification(const std::string& /*table*/,
                                      const std::function<void(std::any, NOTIFY_TYPE)>& /*callback*/) noexcept
    {
        return true;
    }
};

}  // namespace Lumera
