// The library's entry: the factory table the host's plug-in manager gets,
// the exported entry points, and the registration with the manager.
//
// The manager library (KestoPluginsManager.dll, libKestoPluginsManager.so
// here) is the one already loaded in the process, else the one beside the
// host's executable. A manager the registration had to load itself stays
// loaded while the table is registered (its registry holds the table's
// creators) and is released after the withdrawal.
//
// The loader's thread, one call at a time.
#pragma once

#include <kesto/PluginFactoryEntry.h>
#include <win/WinModule.h>

inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;
inline constexpr DWORD DLL_THREAD_ATTACH = 2;
inline constexpr DWORD DLL_THREAD_DETACH = 3;

extern "C" {

// Attach: registers the factory table (TRUE when registered). Detach: stops
// the services, then withdraws the table; always TRUE. Thread notices do
// nothing.
__attribute__((visibility("default"))) BOOL DllMain(HMODULE module, DWORD reason, void* reserved);
// Returns true; the argument is not read.
__attribute__((visibility("default"))) bool InitializePluginModule(HMODULE module);
// Does nothing.
__attribute__((visibility("default"))) void UninitializePluginModule();

}  // extern "C"

namespace Lumera::PluginEntry {

inline constexpr const wchar_t* kManagerFile = L"KestoPluginsManager.dll";
inline constexpr const char* kPluginName = "KestoMessageCenter.LumeraService";

// The two-entry table: the service's creator, then the empty terminator.
const PluginFactoryEntry* FactoryTable();

// Finds the manager and calls its RegisterPlugin with the table, then
// InitializePluginModule. False when the manager cannot be found or loaded or
// has no RegisterPlugin (a manager loaded here is then released at once).
bool RegisterWithHost(HMODULE module);
// Finds the manager and calls its UnRegisterPlugin with the table, then
// UninitializePluginModule; releases a manager RegisterWithHost loaded.
// False when the manager or its UnRegisterPlugin is missing.
bool UnregisterFromHost();

}  // namespace Lumera::PluginEntry
