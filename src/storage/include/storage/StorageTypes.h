// The small types that cross the storage interface: the result of the
// query operations, the kind of a change and the change callback.
#pragma once

#include <any>
#include <functional>

namespace Lumera {

// Result of Query and QueryList; subscribers and callers compare the numbers.
enum QUERY_CODE : int {
    QUERY_OK = 0,             // the query ran (Query: exactly one row found)
    QUERY_EXCEPTION = 1,      // the database threw while preparing or stepping
    QUERY_NO_TABLE = 2,       // the table is not configured
    QUERY_NO_DB = 3,          // no open database connection
    QUERY_MULTIPLE_ROWS = 4,  // Query found more than one row
    QUERY_NO_ROW = 5,         // Query found no row
};

// Kind of a change passed to the change callbacks. There is no 4.
enum NOTIFY_TYPE : int {
    NOTIFY_INSERT = 0,            // both Insert forms
    NOTIFY_BATCH_INSERT = 1,      // BatchInsert
    NOTIFY_UPDATE = 2,            // Update
    NOTIFY_INSERT_OR_UPDATE = 3,  // InsertOrUpdate
    NOTIFY_DELETE = 5,            // both Delete forms and Truncate
};

// A table's change callback: the payload (a Row<std::any>, a RowSet<std::any>
// or the table name as std::string) and the kind of change.
using NotifyCallback = std::function<void(std::any, NOTIFY_TYPE)>;

}  // namespace Lumera
