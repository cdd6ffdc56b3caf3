// Construction, schema reading and database creation.
#include "storage/DataManager.h"

#include "DataManagerImpl.h"
#include "brindle/BrProcess.h"
#include "brindle/BrXMLDocument.h"
#include "brindle/DEFolders.h"
#include "logging/Logging.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <sstream>
#include <vector>

namespace Lumera {

DataManager::DataManager(const std::string& configFile) : configFile_(configFile) {}

DataManager::~DataManager()
{
    if (implMember_ && implMember_->transaction) {
        implMember_->transaction.reset();  // rolls back
        if (transactionOwner_ == std::this_thread::get_id()) {
            ReleaseTransactionHold();
        }
    }
}

const TableConf* DataManager::FindTable(const std::string& table) const
{
    if (!implMember_) {
        return nullptr;
    }
    const auto it = implMember_->tables.find(table);
    return it == implMember_->tables.end() ? nullptr : &it->second;
}

bool DataManager::Initialize()
{
    LOG_DEBUG("[Calendar:DataManager] enter Initialize.");
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (initialized_) {
        LOG_DEBUG("[Calendar:DataManager] already Initialize, return");
        return allTablesCreated_;
    }
    // A transaction left open on the record of an earlier, failed start is
    // this thread's (it holds the mutex): close it before the record goes.
    if (implMember_ && implMember_->transaction) {
        implMember_->transaction.reset();
        ReleaseTransactionHold();
    }
    implMember_.reset(new (std::nothrow) DataManagerImpl());
    if (!implMember_) {
        LOG_ERROR("[Calendar:DataManager] implMember_ init fail.");
        return false;
    }
    std::string path;
    if (!BRPROCESS::HELPER::GetSelfFullFilePath(path, configFile_)) {
        LOG_ERROR("[Calendar:DataManager] GetSelfFullFilePath fail.");
        return false;
    }
    if (!InitializeDataStruct(path)) {
        LOG_ERROR("[Calendar:DataManager] InitializeDataStruct fail.");
        return false;
    }
    initialized_ = true;
    if (!allTablesCreated_) {
        LOG_ERROR("[Calendar:DataManager] some tables of " << configFile_ << " could not be created");
    }
    return allTablesCreated_;
}

bool DataManager::InitializeDataStruct(const std::string& path)
{
    std::unique_ptr<BrXMLDocument> document(new (std::nothrow) BrXMLDocument());
    if (!document) {
        LOG_ERROR("[Calendar:DataManager] xmlParser fail.");
        return false;
    }
    if (document->LoadFile(path) != BR_XML_SUCCESS) {
        LOG_ERROR("[Calendar:DataManager] LoadFile fail.");
        return false;
    }
    BrXmlElement root = document->FirstNode("");
    if (root.IsElementNull()) {
        LOG_ERROR("[Calendar:DataManager] FirstNode is null");
        return false;
    }
    const BrXmlElement version = root.FirstNode("version");
    if (version.IsElementNull()) {
        LOG_ERROR("[Calendar:DataManager] get db version failed");
        return false;
    }
    dbVersion_ = version.Value();
    const std::string fileName = GetDbFileName();
    LOG_DEBUG("[Calendar:DataManager] db fileName:" << fileName);
    // Without the application-data folder there is no database: never a
    // temporary one that would lose the user's data at exit.
    if (fileName.empty()) {
        return false;
    }
    // SQLite opens any file lazily; a file that is no database or is damaged
    // would only show as every later statement failing, so check it here and
    // say which file and why.
    std::string problem;
    try {
        // Every use of the connection is under the engine's own mutex, so
        // SQLite's per-call connection mutex would only be taken twice.
        implMember_->db = std::make_unique<SQLite::Database>(
            fileName, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX, kBusyTimeoutMs, "");
        SQLite::Statement check(*implMember_->db, "PRAGMA quick_check(1)");
        if (check.executeStep() && check.getColumn(0).getString() != "ok") {
            problem = check.getColumn(0).getString();
        }
    } catch (const std::exception& e) {
        problem = e.what();
    }
    if (!problem.empty()) {
        std::replace(problem.begin(), problem.end(), '\n', ' ');  // one log line
        LOG_WARN("[Calendar:DataManager] exe SQLite exception: " << problem);
        LOG_ERROR("[Calendar:DataManager] cannot use database " << fileName << ": " << problem);
        implMember_->db.reset();
        return false;
    }
    return ReadInitData(root);
}

bool DataManager::ReadInitData(BrXmlElement& root)
{
    if (root.IsElementNull()) {
        return false;
    }
    struct Declared {
        TableConf conf;
        std::string sql;
    };
    std::vector<Declared> declared;
    BrXmlElement current = root.FirstNode("table");
    while (!current.IsElementNull()) {
        BrXmlElement table = current;
        current = current.NextSiblingElement("");

        TableConf conf;
        std::stringstream tableSql;
        const BrXmlAttribute id = table.FirstAttribute("id");
        if (id.IsAttributeNull() || id.Value().empty()) {
            continue;
        }
        conf.tableName = id.Value();
        BrXmlElement column = table.FirstNode("column");
        if (!GenerateQuerySql(column, conf, tableSql, table)) {
            continue;
        }
        LOG_DEBUG("[Calendar:DataManager] sql:" << tableSql.str());
        declared.push_back(Declared{std::move(conf), tableSql.str()});
    }

    // Each table's statements run on their own, so one bad declaration
    // costs only its own table; a table whose statements failed is left out
    // of the configurations, and every operation on it fails with its log.
    allTablesCreated_ = true;
    for (auto& entry : declared) {
        const std::string name = entry.conf.tableName;
        try {
            implMember_->db->exec(entry.sql);
            implMember_->tables[name] = std::move(entry.conf);
        } catch (const std::exception& e) {
            LOG_WARN("[Calendar:DataManager] LoadConfIntoDB exe SQLite exception: " << e.what() << " table:" << name);
            implMember_->tables.erase(name);
            allTablesCreated_ = false;
        }
    }
    return true;
}

bool DataManager::GenerateQuerySql(BrXmlElement& column, TableConf& conf, std::stringstream& tableSql,
                                   BrXmlElement& table) noexcept
{
    try {
        if (column.IsElementNull()) {
            LOG_WARN("[Calendar:DataManager] sub.IsElementNull()");
            return false;
        }
        const std::string& name = conf.tableName;
        conf.insertSql = "INSERT INTO " + name + " VALUES(";
        conf.selectSql = "SELECT * FROM " + name + " WHERE ";
        conf.updateSql = "UPDATE " + name + " SET ";
        conf.deleteSql = "DELETE FROM " + name + " WHERE ";

        tableSql << "CREATE TABLE IF NOT EXISTS " << name << "(";
        BrXmlElement option = column.FirstNode("option");
        while (!option.IsElementNull()) {
            const std::string columnName = option.FirstAttribute("id").Value();
            const std::string type = option.FirstAttribute("type").Value();
            conf.columnTypes[columnName] = type;
            conf.columnOrder.push_back(columnName);
            const TableConf::Kind kindOfType = type == "TEXT"      ? TableConf::Kind::Text
                                               : type == "INTEGER" ? TableConf::Kind::Integer
                                                                   : TableConf::Kind::Other;
            // A name declared twice binds to its first placeholder.
            conf.bindings.emplace(columnName,
                                  TableConf::Binding{static_cast<int>(conf.columnOrder.size()), kindOfType});
            tableSql << columnName << " " << type;
            const BrXmlAttribute kind = option.FirstAttribute("kind");
            if (!kind.IsAttributeNull()) {
                tableSql << " " << kind.Value();
            }
            option = option.NextSiblingElement("");
            if (!option.IsElementNull()) {
                conf.insertSql += "?,";
                tableSql << ", ";
            }
        }
        tableSql << "); ";
        conf.insertSql += "?);";

        const BrXmlElement index = table.FirstNode("index");
        if (index.IsElementNull()) {
            return false;
        }
        BrXmlElement indexOption = index.FirstNode("option");
        while (!indexOption.IsElementNull()) {
            tableSql << "CREATE INDEX IF NOT EXISTS " << indexOption.FirstAttribute("id").Value() << " ON " << name
                     << "(" << indexOption.FirstAttribute("ref").Value() << ");";
            indexOption = indexOption.NextSiblingElement("");
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string DataManager::GetDbFileName()
{
    std::string folder;
    const int bRet = DE::GetAppDataPath(folder);
    if (bRet != 0) {
        LOG_ERROR("[Calendar:DataManager] GetAppDataDirectory: bRet = " << bRet);
        return std::string();
    }
    LOG_DEBUG("[Calendar:DataManager] commonFolder:" << folder);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) {
        LOG_ERROR("[Calendar:DataManager] create folder fail:" << folder);
        return std::string();
    }
    return folder + "/calender_" + dbVersion_ + ".db";
}

}  // namespace Lumera
