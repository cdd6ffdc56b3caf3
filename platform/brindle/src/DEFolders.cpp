#include "brindle/DEFolders.h"

#include "brindle/DEText.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

std::optional<std::string> Env(const char* name)
{
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') {
        return std::nullopt;
    }
    return std::string(v);
}

int ResolveFolder(const char* overrideVar, const char* xdgVar, const char* homeSuffix, std::string& path)
{
    std::error_code ec;
    if (const auto explicitDir = Env(overrideVar)) {
        if (!std::filesystem::is_directory(*explicitDir, ec)) {
            return ENOENT;
        }
        path = *explicitDir;
        return 0;
    }
    std::filesystem::path dir;
    if (const auto xdg = Env(xdgVar)) {
        dir = std::filesystem::path(*xdg) / "Lumera";
    } else if (const auto home = Env("HOME")) {
        dir = std::filesystem::path(*home) / homeSuffix / "Lumera";
    } else {
        return ENOENT;
    }
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir, ec)) {
        return ec ? ec.value() : ENOENT;
    }
    path = dir.string();
    return 0;
}

}  // namespace

namespace DE {

int GetAppDataPath(std::string& path)
{
    return ResolveFolder("LUMERA_APPDATA_DIR", "XDG_DATA_HOME", ".local/share", path);
}

int GetAppDataPath(std::wstring& path)
{
    std::string narrow;
    const int rc = GetAppDataPath(narrow);
    if (rc == 0) {
        path = UTF8ToUnicode(narrow);
    }
    return rc;
}

int GetProgramDataPath(std::string& path)
{
    return ResolveFolder("LUMERA_PROGRAMDATA_DIR", "XDG_STATE_HOME", ".local/state", path);
}

int GetProgramDataPath(std::wstring& path)
{
    std::string narrow;
    const int rc = GetProgramDataPath(narrow);
    if (rc == 0) {
        path = UTF8ToUnicode(narrow);
    }
    return rc;
}

std::string ToNativeSeparators(const std::string& path)
{
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

bool ToNativePath(const std::string& windowsPath, std::string& nativePath)
{
    static const std::string kProgramData = "C:/PROGRAMDATA";
    const std::string path = ToNativeSeparators(windowsPath);
    const bool hasDrive = path.size() >= 2 && path[1] == ':';
    if (!hasDrive) {
        nativePath = path;
        return true;
    }
    const std::string head = UpperCase(path.substr(0, kProgramData.size()));
    if (head != kProgramData || (path.size() > kProgramData.size() && path[kProgramData.size()] != '/')) {
        return false;
    }
    std::string root;
    if (GetProgramDataPath(root) != 0) {
        return false;
    }
    nativePath = root + path.substr(kProgramData.size());
    return true;
}

}  // namespace DE
