// What the engine keeps of one table declared in the schema file: the
// statement texts the operations start from, the declared type and order of
// its columns, and its change callbacks. Owned by the engine.
#pragma once

#include "storage/StorageTypes.h"

#include <map>
#include <string>
#include <vector>

namespace Lumera {

struct TableConf {
    std::string tableName;
    std::string insertSql;     // "INSERT INTO t VALUES(?,?,?);"
    std::string selectSql;     // "SELECT * FROM t WHERE "; the "*" at index 7
    std::string updateSql;     // "UPDATE t SET "
    std::string deleteSql;     // "DELETE FROM t WHERE "
    std::map<std::string, std::string> columnTypes;  // name -> declared type text
    std::vector<std::string> columnOrder;            // schema order
    std::vector<NotifyCallback> callbacks;           // registration order
};

}  // namespace Lumera
