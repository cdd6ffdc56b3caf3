// What a test host needs to load the service library as the real host does:
// dlopen it, call its entry point, unload it, and see what it left behind.
// Main thread.
#pragma once

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace Lumera::Test {

using DllMainFunction = int (*)(void* module, unsigned reason, void* reserved);

// The threads of this process.
inline int ThreadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

// Whether a library of that file name (or soname) is loaded in the process.
inline bool IsLoaded(const std::string& name)
{
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);
    return true;
}

// The symbols the library defines for others, each with its nm type letter
// ('T' code, 'u' a unique object, ...).
inline std::map<std::string, char> DynamicSymbols(const std::string& path)
{
    std::map<std::string, char> symbols;
    const std::string command = "nm -D --defined-only --format=posix '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        return symbols;
    }
    std::array<char, 4096> line{};
    while (fgets(line.data(), static_cast<int>(line.size()), pipe.get()) != nullptr) {
        std::istringstream fields(line.data());
        std::string name;
        char type = '?';
        fields >> name >> type;
        symbols[name] = type;
    }
    return symbols;
}

// Whether the loader will never unload the library: one that defines a
// unique object (as a debug build of a library may) stays until exit.
inline bool NeverUnloaded(const std::string& path)
{
    for (const auto& [name, type] : DynamicSymbols(path)) {
        if (type == 'u') {
            return true;
        }
    }
    return false;
}

// The service library as the host loads it: dlopen, then DllMain.
class ServiceLibrary {
public:
    explicit ServiceLibrary(const std::string& path) : path_(path), handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (handle_ != nullptr) {
            dllMain_ = reinterpret_cast<DllMainFunction>(dlsym(handle_, "DllMain"));
        }
    }
    ~ServiceLibrary() { Unload(); }
    ServiceLibrary(const ServiceLibrary&) = delete;
    ServiceLibrary& operator=(const ServiceLibrary&) = delete;

    bool Loaded() const { return handle_ != nullptr && dllMain_ != nullptr; }
    std::string Error() const { return handle_ == nullptr ? std::string(dlerror()) : std::string(); }
    int Attach() { return dllMain_(handle_, 1, nullptr); }
    int Detach() { return dllMain_(handle_, 0, nullptr); }

    // dlclose; true when the library is gone from the process afterwards.
    bool Unload()
    {
        if (handle_ == nullptr) {
            return true;
        }
        dlclose(handle_);
        handle_ = nullptr;
        return !IsLoaded(path_);
    }

private:
    std::string path_;
    void* handle_ = nullptr;
    DllMainFunction dllMain_ = nullptr;
};

}  // namespace Lumera::Test
