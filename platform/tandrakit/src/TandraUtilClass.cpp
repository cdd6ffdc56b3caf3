#include "tandrakit/TandraUtilClass.h"

#include "brindle/DEFolders.h"
#include "brindle/DEText.h"
#include "logging/Logging.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// The kernel keeps at most this many bytes of a command name.
constexpr std::size_t kCommNameBytes = 15;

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

// The words of /proc/<pid>/cmdline (NUL-separated), at most the first few.
std::vector<std::string> CommandWords(const std::filesystem::path& procDir, std::size_t most)
{
    std::ifstream in(procDir / "cmdline", std::ios::binary);
    std::vector<std::string> words;
    std::string word;
    while (words.size() < most && std::getline(in, word, '\0')) {
        words.push_back(word);
    }
    return words;
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the command line names the image as its program: the first word,
// or for a script run by an interpreter the first word after the
// interpreter's options.
bool CommandLineNames(const std::filesystem::path& procDir, const std::string& image)
{
    const std::vector<std::string> words = CommandWords(procDir, 8);
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0 && !words[i].empty() && words[i].front() == '-') {
            continue;
        }
        if (DE::UpperCase(BaseName(words[i])) == image) {
            return true;
        }
        if (i > 0) {
            break;
        }
    }
    return false;
}

bool MatchesImage(const std::filesystem::path& procDir, const std::string& image)
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink(procDir / "exe", ec);
    if (!ec && DE::UpperCase(exe.filename().string()) == image) {
        return true;
    }
    // The command name also covers a program run by an interpreter (or one
    // whose executable is hidden: another user's process). The kernel cuts
    // it to 15 bytes, so a name of that length may stand for any longer one
    // ("Velmontnote.exeX"): it counts only when the command line confirms
    // the whole image name.
    const std::string comm = DE::UpperCase(ReadFirstLine(procDir / "comm"));
    if (comm.empty() || comm != image.substr(0, std::min(image.size(), kCommNameBytes))) {
        return false;
    }
    return (comm.size() < kCommNameBytes && comm == image) || CommandLineNames(procDir, image);
}

}  // namespace

int TandraUtilClass::CreateRecursiveDirectory(const std::wstring& path)
{
    std::string native;
    if (path.empty() || !DE::ToNativePath(DE::UnicodeToUTF8(path), native)) {
        LOG_ERROR("[Tandra:Util] cannot map folder path " << path);
        return 0;
    }
    if (const int rc = DE::CreateOwnerOnlyFolders(native); rc != 0) {
        LOG_ERROR("[Tandra:Util] cannot create folder " << native << ": " << std::strerror(rc));
        return 0;
    }
    return 1;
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
