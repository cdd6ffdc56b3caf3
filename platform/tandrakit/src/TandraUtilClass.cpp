#include "tandrakit/TandraUtilClass.h"

#include "brindle/DEFolders.h"
#include "brindle/DEText.h"
#include "logging/Logging.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// The kernel keeps at most this many bytes of a command name.
constexpr std::size_t kCommNameBytes = 15;

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ReadFirstLine(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Whether the process is alive: its state in /proc/<pid>/stat (the field
// after the parenthesised name) is not Z(ombie) or X (dead).
bool IsLive(const std::filesystem::path& procDir)
{
    const std::string stat = ReadFirstLine(procDir / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) {
        return false;
    }
    const char state = stat[close + 2];
    return state != 'Z' && state != 'X';
}

bool MatchesImage(const std::filesystem::path& procDir, const std::string& image)
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink(procDir / "exe", ec);
    const bool exeKnown = !ec;
    if (exeKnown && DE::UpperCase(exe.filename().string()) == image) {
        return true;
    }
    // The command name also covers a program run by an interpreter. A cut
    // name only stands for a longer image when the executable is hidden
    // (another user's process); otherwise it would match any longer name.
    const std::string comm = DE::UpperCase(ReadFirstLine(procDir / "comm"));
    if (comm.empty()) {
        return false;
    }
    return comm == image || (!exeKnown && image.size() > kCommNameBytes && comm == image.substr(0, kCommNameBytes));
}

}  // namespace

int TandraUtilClass::CreateRecursiveDirectory(const std::wstring& path)
{
    std::string native;
    if (path.empty() || !DE::ToNativePath(DE::UnicodeToUTF8(path), native)) {
        LOG_ERROR("[Tandra:Util] cannot map folder path " << path);
        return 0;
    }
    // Made one level at a time so that every folder we add is owner-only,
    // whatever the umask; folders that exist keep their mode.
    std::string prefix;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = native.find('/', pos + 1);
        prefix = native.substr(0, pos);
        if (prefix.empty() || IsFolder(prefix)) {
            continue;
        }
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            LOG_ERROR("[Tandra:Util] cannot create folder " << prefix << ": " << std::strerror(errno));
            return 0;
        }
        ::chmod(prefix.c_str(), 0700);
    }
    return IsFolder(native) ? 1 : 0;
}

void* TandraUtilClass::FindProcessHandleByName(std::wstring imageName, bool)
{
    const std::string image = DE::UpperCase(DE::UnicodeToUTF8(imageName));
    if (image.empty()) {
        return nullptr;
    }
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        if (MatchesImage(it->path(), image) && IsLive(it->path())) {
            const auto pid = static_cast<std::uintptr_t>(std::strtoul(name.c_str(), nullptr, 10));
            return reinterpret_cast<void*>(pid);
        }
    }
    return nullptr;
}
