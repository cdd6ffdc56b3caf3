// The host's plug-in manager (libKestoPluginsManager.so): one process-wide
// registry from plug-in name to factory. Plug-in libraries register their
// factory table when they are attached and withdraw it before they are
// unloaded (the registry holds copies of their creators, whose code lives in
// the plug-in library). Thread-safe.
#pragma once

#include "kesto/KestoPlugin.h"
#include "kesto/PluginFactoryEntry.h"

#include <memory>
#include <string>
#include <vector>

extern "C" {

// Copies every entry of the table into the registry. The table ends at the
// first entry with an empty name, which it must have. An entry with a name
// but no creator is skipped (logged). A name registered by another table is
// refused (logged) and keeps its first registration, as the bus refuses a
// second client of one id; registering the same table again changes
// nothing. False for a null table or when an entry was refused.
bool RegisterPlugin(const PluginFactoryEntry* table);

// Removes the names of the table that were registered from this same table
// (a name registered by another table stays). False for a null table.
bool UnRegisterPlugin(const PluginFactoryEntry* table);

}  // extern "C"

// The signature under which a plug-in library finds both entry points.
using KestoRegisterFunction = bool (*)(const PluginFactoryEntry* table);

// Host side: a new plug-in made by the factory registered under name; null
// for an unknown name or a factory that failed (logged).
std::shared_ptr<KestoPlugin> CreatePlugin(const std::string& name);

// Host side: the registered names, sorted.
std::vector<std::string> GetRegisteredPluginNames();
