#include "kesto/KestoPluginsManager.h"

extern "C" bool RegisterPlugin(const PluginFactoryEntry* table) { return table != nullptr; }
extern "C" bool UnRegisterPlugin(const PluginFactoryEntry* table) { return table != nullptr; }
std::shared_ptr<KestoPlugin> CreatePlugin(const std::string&) { return nullptr; }
std::vector<std::string> GetRegisteredPluginNames() { return {}; }
