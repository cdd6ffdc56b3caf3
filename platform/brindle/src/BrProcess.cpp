#include "brindle/BrProcess.h"

#include "ChildReaper.h"
#include "brindle/DEFolders.h"
#include "brindle/DEText.h"
#include "logging/Logging.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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

// The descriptor under which a child gets the program it runs.
constexpr int kProgramFd = 3;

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
    // bus and the database stay ours), in folder when not empty. With
    // programFd >= 0 that descriptor becomes the child's descriptor 3 and
    // stays open, for starting the program through it.
    bool Prepare(const std::string& folder, int programFd = -1)
    {
        if (!attrOk_ || !actionsOk_) {
            return false;
        }
        if (programFd >= 0 && ::posix_spawn_file_actions_adddup2(&actions_, programFd, kProgramFd) != 0) {
            return false;
        }
        const int firstClosed = programFd >= 0 ? kProgramFd + 1 : 3;
        sigset_t all;
        sigset_t none;
        sigfillset(&all);
        sigemptyset(&none);
        return ::posix_spawnattr_setsigdefault(&attr_, &all) == 0 &&
               ::posix_spawnattr_setsigmask(&attr_, &none) == 0 &&
               ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0 &&
               ::posix_spawn_file_actions_addclosefrom_np(&actions_, firstClosed) == 0 &&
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

namespace {

// argv: the program word (when not empty), then the words of commandLine.
std::vector<std::string> ArgumentWords(const std::string& program, const wchar_t* commandLine)
{
    std::vector<std::string> args;
    if (!program.empty()) {
        args.push_back(program);
    }
    if (commandLine != nullptr) {
        for (const std::wstring& word : HELPER::SplitCommandLine(commandLine)) {
            args.push_back(DE::UnicodeToUTF8(word));
        }
    }
    return args;
}

// Starts the program file (a path, or the child's kProgramFd when programFd
// >= 0) with args as its argument vector; 1 when started.
int Spawn(const std::string& file, std::vector<std::string>& args, const std::string& folder, int programFd)
{
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    SpawnSetup setup;
    if (!setup.Prepare(folder, programFd)) {
        LOG_ERROR("[Brindle:Process] cannot prepare the start of " << args.front());
        return 0;
    }
    pid_t pid = 0;
    // glibc reports a failed exec here and reaps that child itself.
    const int rc = ::posix_spawn(&pid, file.c_str(), setup.Actions(), setup.Attr(), argv.data(), environ);
    if (rc != 0) {
        LOG_ERROR("[Brindle:Process] cannot start " << args.front() << ": " << std::strerror(rc));
        return 0;
    }
    HELPER::ChildReaper::GetInstance().Adopt(pid);
    LOG_INFO("[Brindle:Process] started pid " << pid);
    return 1;
}

bool TrustedOwner(const struct stat& info)
{
    return info.st_uid == ::geteuid() || info.st_uid == 0;
}

// A folder nobody but its owner (the user or root) can change, or one that
// is sticky and root's (/tmp), where others cannot rename our entries.
bool TrustedFolder(const struct stat& info)
{
    if (!S_ISDIR(info.st_mode) || !TrustedOwner(info)) {
        return false;
    }
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return !othersWrite || ((info.st_mode & S_ISVTX) != 0 && info.st_uid == 0);
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Reset(-1); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    int Release() { const int fd = fd_; fd_ = -1; return fd; }
    void Reset(int fd)
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

}  // namespace

int CreateProcessNormal(const wchar_t* application, wchar_t* commandLine, wchar_t* currentDirectory, int)
{
    std::vector<std::string> args =
        ArgumentWords(application != nullptr ? DE::UnicodeToUTF8(application) : std::string(), commandLine);
    if (args.empty() || args.front().empty()) {
        LOG_ERROR("[Brindle:Process] no program to start");
        return 0;
    }
    const std::string folder = currentDirectory != nullptr ? DE::UnicodeToUTF8(currentDirectory) : std::string();
    const std::string file = args.front();
    return Spawn(file, args, folder, -1);
}

int OpenTrustedProgram(const std::string& path, std::string& reason)
{
    if (path.empty() || path.front() != '/') {
        reason = "not an absolute path";
        return -1;
    }
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        reason = std::strerror(errno);
        return -1;
    }
    const std::string resolved(real);
    std::free(real);
    // Walked down from the root one folder at a time, none of them followed
    // as a link, so that what is checked is what gets opened.
    Descriptor folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string walked;
    std::size_t at = 1;
    for (;;) {
        struct stat info {};
        if (folder.Get() < 0 || ::fstat(folder.Get(), &info) != 0) {
            reason = "cannot open the folder " + (walked.empty() ? std::string("/") : walked);
            return -1;
        }
        if (!TrustedFolder(info)) {
            reason = "the folder " + (walked.empty() ? std::string("/") : walked) +
                     " can be changed by another account";
            return -1;
        }
        const std::size_t slash = resolved.find('/', at);
        const std::string name = resolved.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        walked += "/" + name;
        if (slash == std::string::npos) {
            Descriptor file(::openat(folder.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0) {
                reason = std::strerror(errno);
                return -1;
            }
            if (!S_ISREG(info.st_mode) || (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) {
                reason = "not an executable file";
                return -1;
            }
            if (!TrustedOwner(info) || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
                reason = "the file can be changed by another account";
                return -1;
            }
            return file.Release();
        }
        folder.Reset(::openat(folder.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        at = slash + 1;
    }
}

int CreateProcessFromFile(int programFd, const std::string& name, wchar_t* commandLine)
{
    std::vector<std::string> args = ArgumentWords(name.empty() ? std::string("program") : name, commandLine);
    // The child runs the file it holds open as descriptor 3, as fexecve
    // does, not whatever the name leads to by then. A script's interpreter
    // reads the script through the same descriptor.
    return Spawn("/proc/self/fd/" + std::to_string(kProgramFd), args, std::string(), programFd);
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
