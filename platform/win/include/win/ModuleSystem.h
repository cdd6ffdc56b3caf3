// The operating-system side of the module calls of WinModule.h: what
// dlopen, dlsym, dlclose and /proc/self/exe give. Tests replace it with
// ScopedModuleSystem to play a loaded or missing library. Implementations
// must be thread-safe.
#pragma once

#include <string>

namespace Win {

class ModuleSystem {
public:
    virtual ~ModuleSystem() = default;

    // dlopen(path, RTLD_NOW | RTLD_LOCAL), or with RTLD_NOLOAD when
    // onlyIfLoaded; an empty path names the program. Every handle returned
    // is one reference. Null on failure.
    virtual void* Open(const std::string& path, bool onlyIfLoaded) = 0;
    // dlclose; true on success.
    virtual bool Close(void* handle) = 0;
    // dlsym; null when missing.
    virtual void* Symbol(void* handle, const char* name) = 0;
    // The program's executable path (/proc/self/exe). False on failure.
    virtual bool ExecutablePath(std::string& path) = 0;
    // The path of a loaded module (the executable's for the program's
    // handle). False on failure.
    virtual bool ModulePath(void* handle, std::string& path) = 0;

    // The real one, over the dynamic loader.
    static ModuleSystem& System();
};

// Makes the module calls use `replacement` while the object lives. Install
// one at a time, from the test's main thread, with no module call running.
class ScopedModuleSystem {
public:
    explicit ScopedModuleSystem(ModuleSystem& replacement);
    ~ScopedModuleSystem();
    ScopedModuleSystem(const ScopedModuleSystem&) = delete;
    ScopedModuleSystem& operator=(const ScopedModuleSystem&) = delete;

private:
    ModuleSystem* previous_;
};

}  // namespace Win
