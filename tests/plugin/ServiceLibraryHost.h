// What a test host needs to load the service library as the real host does:
// dlopen it, call its entry point, unload it, and see what it left behind.
// Main thread.
#pragma once

#include <dlfcn.h>

#include <filesystem>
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
