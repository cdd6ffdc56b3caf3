// The engine's private state: the connection, the open transaction, the
// all-writes-succeeded flag and the table configurations.
#pragma once

#include "storage/TableConf.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <map>
#include <memory>
#include <string>

namespace Lumera {

struct DataManagerImpl {
    std::unique_ptr<SQLite::Database> db;
    // Prepared row inserts per table (plain and replacing), reused across
    // calls; destroyed before the connection.
    std::map<std::string, std::unique_ptr<SQLite::Statement>> inserts;
    std::map<std::string, std::unique_ptr<SQLite::Statement>> replaces;
    std::unique_ptr<SQLite::Transaction> transaction;
    bool allWritesSucceeded = true;
    std::map<std::string, TableConf> tables;
};

}  // namespace Lumera
