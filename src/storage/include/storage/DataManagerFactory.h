// Hands out one shared storage engine per schema file name (byte-wise equal
// names share an engine). Create never initialises the engine: each caller
// calls Initialize itself. Engines live until the library is unloaded.
// Thread-safe.
#pragma once

#include "storage/DataManagerBase.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Lumera {

class DataManagerFactory {
public:
    static DataManagerFactory& GetInstance();

    DataManagerFactory(const DataManagerFactory&) = delete;
    DataManagerFactory& operator=(const DataManagerFactory&) = delete;

    // The engine for configFile (made on first request); empty for an
    // empty name.
    std::shared_ptr<DataManagerBase> Create(const std::string configFile);

private:
    DataManagerFactory() = default;
    ~DataManagerFactory() = default;

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<DataManagerBase>> managers_;
};

}  // namespace Lumera
