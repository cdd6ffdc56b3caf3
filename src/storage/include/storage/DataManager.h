// The storage engine over one SQLite database, its tables declared by an
// XML schema file beside the service's library. Made by DataManagerFactory;
// callers see only DataManagerBase.
#pragma once

#include "storage/DataManagerBase.h"

#include <memory>
#include <string>

namespace Lumera {

struct DataManagerImpl;

class DataManager : public DataManagerBase {
public:
    // Keeps the schema file name (relative to the library's folder, e.g.
    // "/config/calendarDBconf.xml"); opens and reads nothing.
    explicit DataManager(const std::string& configFile);
    ~DataManager() override;
    DataManager(const DataManager&) = delete;
    DataManager& operator=(const DataManager&) = delete;

private:
    std::string configFile_;
    std::string dbVersion_;
    std::unique_ptr<DataManagerImpl> implMember_;
    bool initialized_ = false;
};

}  // namespace Lumera
