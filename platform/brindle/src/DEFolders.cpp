#include "brindle/DEFolders.h"

#include "brindle/DEText.h"

#include <sys/stat.h>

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
    if (const int rc = DE::CreateOwnerOnlyFolders(dir.string()); rc != 0) {
        return rc;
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

int CreateOwnerOnlyFolders(const std::string& path)
{
    if (path.empty()) {
        return ENOENT;
    }
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        const std::string prefix = path.substr(0, pos);
        if (prefix.empty() || prefix.back() == '/') {
            continue;  // the root, or a doubled separator
        }
        struct stat info {};
        if (::stat(prefix.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                return ENOTDIR;
            }
            continue;
        }
        if (::mkdir(prefix.c_str(), 0700) != 0) {
            const int error = errno;
            // Made by someone else meanwhile: theirs, and its mode stays.
            if (error == EEXIST && ::stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                continue;
            }
            return error == EEXIST ? ENOTDIR : error;
        }
        // Ours: owner-only whatever the umask took away or left.
        if (::chmod(prefix.c_str(), 0700) != 0) {
            return errno;
        }
    }
    return 0;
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
