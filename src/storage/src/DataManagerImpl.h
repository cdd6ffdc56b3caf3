// The engine's private state: the connection, the open transaction, the
// all-writes-succeeded flag and the table configurations.
#pragma once

#include "storage/TableConf.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <map>
#include <memory>
#include <string>

namespace Lumera {

struct DataManagerImpl {
    std::unique_ptr<SQLite::Database> db;
    std::unique_ptr<SQLite::Transaction> transaction;
    bool allWritesSucceeded = true;
    std::map<std::string, TableConf> tables;
};

}  // namespace Lumera
