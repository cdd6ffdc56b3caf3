// Loads the calendar service into this process the way the host suite
// does: opens the service library, calls its DllMain with attach (which
// registers the plug-in with the plug-in manager this program has loaded),
// creates the plug-in "KestoMessageCenter.LumeraService" and runs its Init;
// Unload runs UnInit, DllMain with detach, and closes the library.
// Main thread.
#pragma once

#include <kesto/KestoPlugin.h>

#include <memory>
#include <string>

namespace LumeraHost {

class ServiceLoader {
public:
    static constexpr const char* kPluginName = "KestoMessageCenter.LumeraService";
    static constexpr const char* kLibraryFile = "liblumera_service.so";

    ServiceLoader() = default;
    // Unloads what is still loaded.
    ~ServiceLoader();
    ServiceLoader(const ServiceLoader&) = delete;
    ServiceLoader& operator=(const ServiceLoader&) = delete;

    // Opens the library and finds its DllMain, nothing more, so that a
    // library that cannot be used is refused before anything is written;
    // false with the reason in error.
    bool Open(const std::string& libraryPath, std::string& error);
    // Attach, plug-in and Init on the opened library; false with the failed
    // step in error (attach failed, plug-in not registered, Init failed);
    // what was done is undone.
    bool Start(std::string& error);
    // Open, then Start.
    bool Load(const std::string& libraryPath, std::string& error);
    // UnInit, detach, close; false with the step in error when one failed
    // (the later steps still run). Nothing to do when not loaded.
    bool Unload(std::string& error);

    bool Loaded() const { return library_ != nullptr; }

    // liblumera_service.so in the folder of this program.
    static std::string DefaultLibraryPath();

private:
    using DllMainFunction = int (*)(void*, unsigned long, void*);

    void* library_ = nullptr;
    DllMainFunction dllMain_ = nullptr;
    bool attached_ = false;
    std::shared_ptr<KestoPlugin> plugin_;
};

}  // namespace LumeraHost
