// The engine's private state: the connection, its prepared statements, the
// open transaction, the all-writes-succeeded flag and the table
// configurations.
#pragma once

#include "StatementCache.h"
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
    // The other statements run with bound values (builder inserts, bound
    // selects), prepared once per text; destroyed before the connection.
    StatementCache statements;
    std::unique_ptr<SQLite::Transaction> transaction;
    bool allWritesSucceeded = true;
    std::map<std::string, TableConf> tables;
};

}  // namespace Lumera
