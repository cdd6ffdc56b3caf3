#include "win/WinModule.h"
#include "win/ModuleSystem.h"

HMODULE GetModuleHandleW(LPCWSTR) { return nullptr; }
DWORD GetModuleFileNameW(HMODULE, LPWSTR, DWORD) { return 0; }
HRESULT PathCchRemoveFileSpec(LPWSTR, std::size_t) { return E_INVALIDARG; }
HMODULE LoadLibraryW(LPCWSTR) { return nullptr; }
FARPROC GetProcAddress(HMODULE, const char*) { return nullptr; }
BOOL FreeLibrary(HMODULE) { return FALSE; }
namespace Win {
ScopedModuleSystem::ScopedModuleSystem(ModuleSystem&) : previous_(nullptr) {}
ScopedModuleSystem::~ScopedModuleSystem() = default;
}  // namespace Win
