#include "brindle/BrProcess.h"

#include "ChildReaper.h"
#include "brindle/DEFolders.h"
#include "brindle/DEText.h"
#include "logging/Logging.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

extern char** environ;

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

// posix_spawn attributes and file actions for one start, released on every path.
class SpawnSetup {
public:
    SpawnSetup()
    {
        attrOk_ = ::posix_spawnattr_init(&attr_) == 0;
        actionsOk_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    }
    ~SpawnSetup()
    {
        if (attrOk_) {
            ::posix_spawnattr_destroy(&attr_);
        }
        if (actionsOk_) {
            ::posix_spawn_file_actions_destroy(&actions_);
        }
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // The child starts with default signal handling, nothing blocked, and
    // none of our descriptors beyond the standard three (the hive lock, the
    // bus and the database stay ours), in folder when not empty.
    bool Prepare(const std::string& folder)
    {
        if (!attrOk_ || !actionsOk_) {
            return false;
        }
        sigset_t all;
        sigset_t none;
        sigfillset(&all);
        sigemptyset(&none);
        return ::posix_spawnattr_setsigdefault(&attr_, &all) == 0 &&
               ::posix_spawnattr_setsigmask(&attr_, &none) == 0 &&
               ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0 &&
               ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0 &&
               (folder.empty() || ::posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str()) == 0);
    }

    const posix_spawnattr_t* Attr() const { return &attr_; }
    const posix_spawn_file_actions_t* Actions() const { return &actions_; }

private:
    posix_spawnattr_t attr_{};
    posix_spawn_file_actions_t actions_{};
    bool attrOk_ = false;
    bool actionsOk_ = false;
};

}  // namespace

namespace BRPROCESS {

std::wstring GetCurrentUserSidstr()
{
    const char* sid = std::getenv("LUMERA_USER_SID");
    if (sid != nullptr && *sid != '\0') {
        return DE::UTF8ToUnicode(sid);
    }
    return L"S-1-22-1-" + std::to_wstring(::getuid());
}

int CreateProcessNormal(const wchar_t* application, wchar_t* commandLine, wchar_t* currentDirectory, int)
{
    std::vector<std::string> args;
    if (application != nullptr && *application != L'\0') {
        args.push_back(DE::UnicodeToUTF8(application));
    }
    if (commandLine != nullptr) {
        for (const std::wstring& word : HELPER::SplitCommandLine(commandLine)) {
            args.push_back(DE::UnicodeToUTF8(word));
        }
    }
    if (args.empty() || args.front().empty()) {
        LOG_ERROR("[Brindle:Process] no program to start");
        return 0;
    }
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    SpawnSetup setup;
    const std::string folder = currentDirectory != nullptr ? DE::UnicodeToUTF8(currentDirectory) : std::string();
    if (!setup.Prepare(folder)) {
        LOG_ERROR("[Brindle:Process] cannot prepare the start of " << args.front());
        return 0;
    }
    pid_t pid = 0;
    // glibc reports a failed exec here and reaps that child itself.
    const int rc = ::posix_spawn(&pid, args.front().c_str(), setup.Actions(), setup.Attr(), argv.data(), environ);
    if (rc != 0) {
        LOG_ERROR("[Brindle:Process] cannot start " << args.front() << ": " << std::strerror(rc));
        return 0;
    }
    HELPER::ChildReaper::GetInstance().Adopt(pid);
    LOG_INFO("[Brindle:Process] started pid " << pid);
    return 1;
}

}  // namespace BRPROCESS

namespace BRPROCESS::HELPER {

void ReapInBackground(int pid)
{
    ChildReaper::GetInstance().Adopt(static_cast<pid_t>(pid));
}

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

std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine)
{
    std::vector<std::wstring> words;
    std::wstring word;
    bool inWord = false;
    bool quoted = false;
    const std::size_t n = commandLine.size();
    for (std::size_t i = 0; i < n;) {
        const wchar_t c = commandLine[i];
        if (c == L'\\') {
            std::size_t slashes = 0;
            while (i < n && commandLine[i] == L'\\') {
                ++slashes;
                ++i;
            }
            inWord = true;
            if (i < n && commandLine[i] == L'"') {
                word.append(slashes / 2, L'\\');
                if (slashes % 2 == 1) {
                    word.push_back(L'"');
                    ++i;
                }
            } else {
                word.append(slashes, L'\\');
            }
        } else if (c == L'"') {
            inWord = true;
            if (quoted && i + 1 < n && commandLine[i + 1] == L'"') {
                word.push_back(L'"');
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
        } else if ((c == L' ' || c == L'\t') && !quoted) {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
            ++i;
        } else {
            word.push_back(c);
            inWord = true;
            ++i;
        }
    }
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

}  // namespace BRPROCESS::HELPER
