// The Windows module calls the plug-in entry makes, over dlopen, dlsym,
// dlclose and /proc/self/exe (through Win::ModuleSystem, which tests can
// replace). A module file name "Name.dll" maps to "libName.so" in the same
// folder; "\" separates folders like "/". Thread-safe.
#pragma once

#include "win/WinTypes.h"

#include <cstddef>

using HMODULE = void*;
using HINSTANCE = HMODULE;
using FARPROC = void (*)();  // cast to the entry point's own type before calling
using WCHAR = wchar_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);

// The handle of a module already loaded in the process, without loading it
// or keeping a reference; null when it is not loaded. A null name gives the
// program's own handle.
HMODULE GetModuleHandleW(LPCWSTR moduleName);

// Writes the full path of the module (the program's executable for a null
// handle), NUL-terminated, and returns its length. 0 on failure, including
// a path that does not fit with its NUL (buffer then holds "").
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

// Cuts the last path element (and its separator) off path in place: S_OK
// when something was removed, S_FALSE when nothing was (a root or an empty
// path), E_INVALIDARG for a null path or no NUL within size characters.
HRESULT PathCchRemoveFileSpec(LPWSTR path, std::size_t size);

// Loads the module (one more reference when it is loaded already); null on
// failure.
HMODULE LoadLibraryW(LPCWSTR fileName);

// The address of an exported symbol; null when missing.
FARPROC GetProcAddress(HMODULE module, const char* procName);

// Drops one reference taken by LoadLibraryW. FALSE for a null handle or a
// failed release.
BOOL FreeLibrary(HMODULE module);
