/*
 * Hands out one shared database manager per configuration file name: the single process-wide
 * factory looks the name up under its lock, and only a name it has not met yet gets a new
 * DataManager.
 */
#include "storage/DataManagerFactory.h"

#include "logging/Logging.h"
#include "storage/DataManager.h"

namespace Lumera {

DataManagerFactory& DataManagerFactory::GetInstance()
{
    static DataManagerFactory factory;
    return factory;
}

std::shared_ptr<DataManagerBase> DataManagerFactory::Create(const std::string configFile)
{
    if (configFile.empty()) {
        LOG_ERROR("[Calendar:DataManagerFactory] configFile is empty.");
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = managers_.find(configFile);
    if (it != managers_.end()) {
        LOG_DEBUG("[Calendar:DataManagerBase] Get use_count:" << it->second.use_count() << "  for:" << configFile);
        return it->second;
    }
    LOG_DEBUG("[Calendar:DataManagerBase] Create db mgr for:" << configFile);
    std::shared_ptr<DataManagerBase> manager = std::make_shared<DataManager>(configFile);
    // The map keeps its own reference, so a manager stays alive after its callers drop theirs.
    auto& stored = managers_[configFile];
    stored = manager;
    LOG_DEBUG("[Calendar:DataManagerBase] Create use_count:" << stored.use_count() << "  for:" << configFile);
    return manager;
}

}  // namespace Lumera
