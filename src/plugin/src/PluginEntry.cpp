/*
 * Connects the library's load and unload to the host's plug-in manager. On attach, DllMain has
 * RegisterWithHost find the manager and hand it the static factory table, whose creator makes a
 * LumeraServicePlugin on request. On detach, the services are stopped first and UnregisterFromHost
 * then withdraws the same table. The one piece of changing state is loadedManager, which carries a
 * manager reference from registration to withdrawal.
 */
#include "plugin/PluginEntry.h"

#include "plugin/LumeraServicePlugin.h"
#include "plugin/ServiceTeardown.h"

#include <kesto/KestoPluginsManager.h>

#include <memory>
#include <string>

namespace Lumera::PluginEntry {

namespace {

constexpr DWORD kPathCapacity = 260;

// Built by static initialisation, before the host can attach the library.
const PluginFactoryEntry factoryTable[2] = {
    {kPluginName, [] { return std::shared_ptr<KestoPlugin>(std::make_shared<LumeraServicePlugin>()); }},
    {std::string(), {}},
};

// The manager RegisterWithHost loaded itself; released by UnregisterFromHost.
HMODULE loadedManager = nullptr;

// The manager already loaded, else the one beside the executable, loaded
// here (loadedHere true). Null when neither can be had.
HMODULE FindManager(bool& loadedHere)
{
    loadedHere = false;
    // GetModuleHandleW adds no reference, so a manager found this way must not be freed by the
    // caller; loadedHere stays false to say so.
    if (HMODULE loaded = GetModuleHandleW(kManagerFile); loaded != nullptr) {
        return loaded;
    }
    wchar_t folder[kPathCapacity] = {};
    // S_OK means a file name was really cut off; a path with nothing to remove yields S_FALSE and
    // counts as failure. For example, C:\App\host.exe becomes C:\App, and the manager is then
    // sought as C:\App\KestoPluginsManager.dll.
    if (GetModuleFileNameW(nullptr, folder, kPathCapacity) == 0 ||
        PathCchRemoveFileSpec(folder, kPathCapacity) != S_OK) {
        return nullptr;
    }
    const std::wstring path = std::wstring(folder) + L"\\" + kManagerFile;
    HMODULE manager = LoadLibraryW(path.c_str());
    loadedHere = manager != nullptr;
    return manager;
}

KestoRegisterFunction Lookup(HMODULE manager, const char* name)
{
    return reinterpret_cast<KestoRegisterFunction>(GetProcAddress(manager, name));
}

}  // namespace

const PluginFactoryEntry* FactoryTable()
{
    return factoryTable;
}

bool RegisterWithHost(HMODULE module)
{
    bool loadedHere = false;
    HMODULE manager = FindManager(loadedHere);
    if (manager == nullptr) {
        return false;
    }
    const KestoRegisterFunction registerPlugin = Lookup(manager, "RegisterPlugin");
    if (registerPlugin == nullptr) {
        if (loadedHere) {
            FreeLibrary(manager);
        }
        return false;
    }
    // What the manager returns is not looked at; the result of this function comes from
    // InitializePluginModule.
    registerPlugin(factoryTable);
    // Freeing it now would drop the registration just made.
    if (loadedHere) {
        loadedManager = manager;
    }
    return InitializePluginModule(module);
}

bool UnregisterFromHost()
{
    bool loadedHere = false;
    // After a registration that loaded the manager, this finds it already in the process, so
    // loadedHere is false and only the reference kept in loadedManager is released below.
    HMODULE manager = FindManager(loadedHere);
    if (manager == nullptr) {
        return false;
    }
    const KestoRegisterFunction unregisterPlugin = Lookup(manager, "UnRegisterPlugin");
    if (unregisterPlugin != nullptr) {
        unregisterPlugin(factoryTable);
        UninitializePluginModule();
    }
    if (loadedHere) {
        FreeLibrary(manager);
    }
    // Runs even when UnRegisterPlugin is missing, so the kept reference is given back either way,
    // and only after the last call into the manager.
    if (loadedManager != nullptr) {
        FreeLibrary(loadedManager);
        loadedManager = nullptr;
    }
    return unregisterPlugin != nullptr;
}

}  // namespace Lumera::PluginEntry

extern "C" {

BOOL DllMain(HMODULE module, DWORD reason, void*)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        // FALSE on attach makes the loader fail the load of this library, so without a usable
        // manager it does not stay in the process.
        return Lumera::PluginEntry::RegisterWithHost(module) ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
        Lumera::ServiceTeardown::Run();
        Lumera::PluginEntry::UnregisterFromHost();
        return TRUE;
    default:
        return TRUE;
    }
}

bool InitializePluginModule(HMODULE)
{
    return true;
}

void UninitializePluginModule() {}

}  // extern "C"
