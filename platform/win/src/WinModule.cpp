#include "win/WinModule.h"

#include "win/ModuleSystem.h"
#include "win/Utf8.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <string>
#include <string_view>
#include <vector>

namespace {

class DynamicLoader : public Win::ModuleSystem {
public:
    void* Open(const std::string& path, bool onlyIfLoaded) override
    {
        return dlopen(path.empty() ? nullptr : path.c_str(), RTLD_NOW | RTLD_LOCAL | (onlyIfLoaded ? RTLD_NOLOAD : 0));
    }

    bool Close(void* handle) override { return dlclose(handle) == 0; }

    void* Symbol(void* handle, const char* name) override { return dlsym(handle, name); }

    bool ExecutablePath(std::string& path) override
    {
        std::vector<char> buffer(PATH_MAX);
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) {
            return false;
        }
        path.assign(buffer.data(), static_cast<std::size_t>(n));
        return true;
    }

    bool ModulePath(void* handle, std::string& path) override
    {
        link_map* map = nullptr;
        if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
            return false;
        }
        if (map->l_name[0] == '\0') {
            return ExecutablePath(path);  // the program has no name in its link map
        }
        path = map->l_name;
        return true;
    }
};

std::atomic<Win::ModuleSystem*> gReplacement{nullptr};

Win::ModuleSystem& Modules()
{
    Win::ModuleSystem* replacement = gReplacement.load();
    return replacement != nullptr ? *replacement : Win::ModuleSystem::System();
}

std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (; *text != L'\0'; ++text) {
        Win::AppendUtf8(static_cast<char32_t>(*text), out);
    }
    return out;
}

// "Name.dll" becomes "libName.so" in the same folder; "\" becomes "/".
std::string SharedObjectPath(const wchar_t* fileName)
{
    std::string path = Narrow(fileName);
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    const std::size_t slash = path.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string name = path.substr(start);
    constexpr std::string_view kDll = ".dll";
    if (name.size() > kDll.size()) {
        std::string suffix = name.substr(name.size() - kDll.size());
        for (char& c : suffix) {
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        if (suffix == kDll) {
            name = "lib" + name.substr(0, name.size() - kDll.size()) + ".so";
        }
    }
    return path.substr(0, start) + name;
}

bool IsSeparator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

}  // namespace

namespace Win {

ModuleSystem& ModuleSystem::System()
{
    static DynamicLoader loader;
    return loader;
}

ScopedModuleSystem::ScopedModuleSystem(ModuleSystem& replacement) : previous_(gReplacement.exchange(&replacement)) {}

ScopedModuleSystem::~ScopedModuleSystem()
{
    gReplacement.store(previous_);
}

}  // namespace Win

HMODULE GetModuleHandleW(LPCWSTR moduleName)
{
    Win::ModuleSystem& modules = Modules();
    if (moduleName == nullptr) {
        // dlopen(NULL) names the program; it takes no reference worth keeping.
        void* self = modules.Open(std::string(), false);
        if (self != nullptr) {
            modules.Close(self);
        }
        return self;
    }
    void* handle = modules.Open(SharedObjectPath(moduleName), true);
    if (handle != nullptr) {
        // RTLD_NOLOAD still counts a reference; the module stays loaded by
        // whoever loaded it, so the handle stays valid.
        modules.Close(handle);
    }
    return handle;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size)
{
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    buffer[0] = L'\0';
    Win::ModuleSystem& modules = Modules();
    std::string path;
    if (!(module == nullptr ? modules.ExecutablePath(path) : modules.ModulePath(module, path))) {
        return 0;
    }
    const std::u32string decoded = Win::DecodeUtf8(path);
    const std::wstring wide(decoded.begin(), decoded.end());
    if (wide.size() + 1 > size) {
        return 0;  // a cut path would name another file
    }
    wide.copy(buffer, wide.size());
    buffer[wide.size()] = L'\0';
    return static_cast<DWORD>(wide.size());
}

HRESULT PathCchRemoveFileSpec(LPWSTR path, std::size_t size)
{
    if (path == nullptr || size == 0) {
        return E_INVALIDARG;
    }
    std::size_t len = 0;
    while (len < size && path[len] != L'\0') {
        ++len;
    }
    if (len == size) {
        return E_INVALIDARG;
    }
    // The root ("/", "C:\" or "\") stays.
    std::size_t root = 0;
    if (len >= 2 && path[1] == L':') {
        root = len >= 3 && IsSeparator(path[2]) ? 3 : 2;
    } else if (len >= 1 && IsSeparator(path[0])) {
        root = 1;
    }
    std::size_t cut = len;
    while (cut > root && !IsSeparator(path[cut - 1])) {
        --cut;
    }
    // Drop the separator before the removed element, unless it is the root's.
    if (cut > root) {
        --cut;
    }
    if (cut == len) {
        return S_FALSE;
    }
    path[cut] = L'\0';
    return S_OK;
}

HMODULE LoadLibraryW(LPCWSTR fileName)
{
    if (fileName == nullptr) {
        return nullptr;
    }
    return Modules().Open(SharedObjectPath(fileName), false);
}

FARPROC GetProcAddress(HMODULE module, const char* procName)
{
    if (module == nullptr || procName == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(Modules().Symbol(module, procName));
}

BOOL FreeLibrary(HMODULE module)
{
    if (module == nullptr) {
        return FALSE;
    }
    return Modules().Close(module) ? TRUE : FALSE;
}
