#include "brindle/BrProcess.h"

#include "brindle/DEFolders.h"
#include "brindle/DEText.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

namespace {

bool ModuleFolder(std::filesystem::path& folder)
{
    const char* overrideDir = std::getenv("LUMERA_MODULE_DIR");
    if (overrideDir != nullptr && *overrideDir != '\0') {
        folder = overrideDir;
        return true;
    }
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&ModuleFolder), &info) == 0 || info.dli_fname == nullptr) {
        return false;
    }
    std::error_code ec;
    std::filesystem::path file = std::filesystem::weakly_canonical(info.dli_fname, ec);
    if (ec) {
        file = std::filesystem::absolute(info.dli_fname, ec);
        if (ec) {
            return false;
        }
    }
    folder = file.parent_path();
    return !folder.empty();
}

}  // namespace

namespace BRPROCESS::HELPER {

bool GetSelfFullFilePath(std::string& fullPath, const std::string& relativePath)
{
    std::filesystem::path folder;
    if (!ModuleFolder(folder)) {
        return false;
    }
    std::string relative = DE::ToNativeSeparators(relativePath);
    const auto first = relative.find_first_not_of('/');
    relative = first == std::string::npos ? std::string() : relative.substr(first);
    fullPath = relative.empty() ? folder.string() : (folder / relative).string();
    return true;
}

bool GetSelfFullFilePath(std::wstring& fullPath, const std::wstring& relativePath)
{
    std::string narrow;
    if (!GetSelfFullFilePath(narrow, DE::UnicodeToUTF8(relativePath))) {
        return false;
    }
    fullPath = DE::UTF8ToUnicode(narrow);
    return true;
}

}  // namespace BRPROCESS::HELPER
