#include "storage/DataManager.h"

#include "DataManagerImpl.h"

namespace Lumera {

DataManager::DataManager(const std::string& configFile) : configFile_(configFile) {}

DataManager::~DataManager() = default;

}  // namespace Lumera
