#include "kesto/KestoPluginsManager.h"

#include "logging/Logging.h"

#include <exception>
#include <map>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The process-wide registry. Never destroyed: a creator left registered by a
// library that is gone must not be run, nor destroyed, at process exit.
class Registry {
public:
    static Registry& GetInstance()
    {
        static Registry* const registry = MakeImmortal();
        return *registry;
    }

    // When the loader does unload the manager (nothing pins it), the
    // registry goes with the mapping by design; the leak checker is told so.
    static Registry* MakeImmortal()
    {
        Registry* registry = new Registry();
#if defined(__SANITIZE_ADDRESS__)
        __lsan_ignore_object(registry);
#endif
        return registry;
    }

    // False when the name is taken by another table: the creator held for it
    // may be code of a library that went without unregistering, so it is
    // neither replaced (which would destroy it) nor run by mistake for the
    // newcomer.
    bool Register(const PluginFactoryEntry& entry)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto [it, added] = entries_.try_emplace(entry.name, Entry{entry.creator, &entry});
        return added || it->second.origin == &entry;
    }

    void Unregister(const PluginFactoryEntry& entry)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = entries_.find(entry.name);
        if (it != entries_.end() && it->second.origin == &entry) {
            entries_.erase(it);
        }
    }

    PluginFactoryEntry::Creator Find(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = entries_.find(name);
        return it != entries_.end() ? it->second.creator : PluginFactoryEntry::Creator();
    }

    std::vector<std::string> Names()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> names;
        for (const auto& [name, entry] : entries_) {
            names.push_back(name);
        }
        return names;
    }

private:
    struct Entry {
        PluginFactoryEntry::Creator creator;
        const PluginFactoryEntry* origin;  // the table entry it came from
    };

    Registry() = default;

    std::mutex mutex_;
    std::map<std::string, Entry> entries_;  // sorted by name
};

}  // namespace

extern "C" bool RegisterPlugin(const PluginFactoryEntry* table)
{
    if (table == nullptr) {
        LOG_ERROR("[Kesto] RegisterPlugin without a table");
        return false;
    }
    bool allRegistered = true;
    for (const PluginFactoryEntry* entry = table; !entry->name.empty(); ++entry) {
        if (!entry->creator) {
            LOG_WARN("[Kesto] plug-in " << entry->name << " has no creator; skipped");
            continue;
        }
        if (!Registry::GetInstance().Register(*entry)) {
            LOG_WARN("[Kesto] plug-in " << entry->name << " is registered already; refused");
            allRegistered = false;
            continue;
        }
        LOG_INFO("[Kesto] registered plug-in " << entry->name);
    }
    return allRegistered;
}

extern "C" bool UnRegisterPlugin(const PluginFactoryEntry* table)
{
    if (table == nullptr) {
        LOG_ERROR("[Kesto] UnRegisterPlugin without a table");
        return false;
    }
    for (const PluginFactoryEntry* entry = table; !entry->name.empty(); ++entry) {
        Registry::GetInstance().Unregister(*entry);
    }
    return true;
}

std::shared_ptr<KestoPlugin> CreatePlugin(const std::string& name)
{
    const PluginFactoryEntry::Creator creator = Registry::GetInstance().Find(name);
    if (!creator) {
        LOG_WARN("[Kesto] no plug-in registered as " << name);
        return nullptr;
    }
    try {
        std::shared_ptr<KestoPlugin> plugin = creator();
        if (!plugin) {
            LOG_ERROR("[Kesto] the factory of " << name << " made nothing");
        }
        return plugin;
    } catch (const std::exception& e) {
        LOG_ERROR("[Kesto] the factory of " << name << " failed: " << e.what());
    } catch (...) {
        LOG_ERROR("[Kesto] the factory of " << name << " failed");
    }
    return nullptr;
}

std::vector<std::string> GetRegisteredPluginNames()
{
    return Registry::GetInstance().Names();
}
