#include "ServiceLoader.h"

#include <kesto/KestoPluginsManager.h>

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace LumeraHost {

namespace {

constexpr unsigned long kProcessDetach = 0;
constexpr unsigned long kProcessAttach = 1;

}  // namespace

ServiceLoader::~ServiceLoader()
{
    std::string ignored;
    Unload(ignored);
}

std::string ServiceLoader::DefaultLibraryPath()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(kLibraryFile) : (self.parent_path() / kLibraryFile).string();
}

bool ServiceLoader::Load(const std::string& libraryPath, std::string& error)
{
    return Open(libraryPath, error) && Start(error);
}

bool ServiceLoader::Open(const std::string& libraryPath, std::string& error)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(libraryPath, ec)) {
        error = "the service library " + libraryPath + " is missing";
        return false;
    }
    library_ = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        const char* reason = ::dlerror();
        error = "the service library " + libraryPath + " cannot be loaded: " + (reason != nullptr ? reason : "");
        return false;
    }
    dllMain_ = reinterpret_cast<DllMainFunction>(::dlsym(library_, "DllMain"));
    if (dllMain_ == nullptr) {
        error = "the service library " + libraryPath + " has no DllMain";
        ::dlclose(library_);
        library_ = nullptr;
        return false;
    }
    return true;
}

bool ServiceLoader::Start(std::string& error)
{
    if (library_ == nullptr) {
        error = "the service library is not open";
        return false;
    }
    if (dllMain_(library_, kProcessAttach, nullptr) == 0) {
        // As the system loader does after a failed attach: the library
        // gets its detach before it goes.
        dllMain_(library_, kProcessDetach, nullptr);
        ::dlclose(library_);
        library_ = nullptr;
        error = "the service library's attach failed (it found no plug-in manager to register with)";
        return false;
    }
    attached_ = true;
    plugin_ = CreatePlugin(kPluginName);
    if (plugin_ == nullptr) {
        std::string ignored;
        Unload(ignored);
        error = std::string("the service library registered no plug-in \"") + kPluginName + "\"";
        return false;
    }
    InitContext context;
    if (!plugin_->Init(&context)) {
        std::string ignored;
        Unload(ignored);
        error = "the service's Init failed";
        return false;
    }
    return true;
}

bool ServiceLoader::Unload(std::string& error)
{
    if (library_ == nullptr) {
        return true;
    }
    bool ok = true;
    if (plugin_ != nullptr) {
        if (!plugin_->UnInit()) {
            error = "the service's UnInit failed";
            ok = false;
        }
        // The plug-in's code lives in the library: it goes first.
        plugin_.reset();
    }
    if (attached_) {
        dllMain_(library_, kProcessDetach, nullptr);
        attached_ = false;
    }
    if (::dlclose(library_) != 0) {
        const char* reason = ::dlerror();
        error = std::string("the service library cannot be closed: ") + (reason != nullptr ? reason : "");
        ok = false;
    }
    library_ = nullptr;
    dllMain_ = nullptr;
    return ok;
}

}  // namespace LumeraHost
