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
    // Statements run with bound values (the row inserts, the builder
    // inserts), prepared once per text; destroyed before the connection.
    StatementCache statements;
    std::unique_ptr<SQLite::Transaction> transaction;
    bool allWritesSucceeded = true;
    std::map<std::string, TableConf> tables;
};

}  // namespace Lumera
