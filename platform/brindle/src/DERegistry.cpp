#include "brindle/DERegistry.h"

#include "brindle/DEFolders.h"
#include "brindle/DEText.h"
#include "logging/Logging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

// Hive document: {"HKEY_USERS": key}, where a key is
// {"keys": {name: key, ...}, "values": {name: {"type": "REG_DWORD" | "REG_SZ", "data": ...}, ...}}.

namespace {

using nlohmann::json;

constexpr const char* kRootName = "HKEY_USERS";
constexpr const char* kKeys = "keys";
constexpr const char* kValues = "values";
constexpr const char* kType = "type";
constexpr const char* kData = "data";
constexpr const char* kDword = "REG_DWORD";
constexpr const char* kText = "REG_SZ";
// Key paths have few components; a deeper document is not one we wrote.
constexpr int kMaxDocumentDepth = 256;
// Far above what the service's few keys take; a larger file is not ours.
constexpr off_t kMaxHiveBytes = 16 * 1024 * 1024;

std::mutex& HiveMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::atomic<unsigned>& InjectedFailures()
{
    static std::atomic<unsigned> failures{0};
    return failures;
}

unsigned Bit(DE::Registry::Operation operation)
{
    return 1u << static_cast<unsigned>(operation);
}

// True once after FailNextForTesting(operation).
bool TakeInjectedFailure(DE::Registry::Operation operation)
{
    return (InjectedFailures().fetch_and(~Bit(operation)) & Bit(operation)) != 0;
}

bool HivePath(std::filesystem::path& path)
{
    const char* file = std::getenv("LUMERA_REGISTRY_FILE");
    if (file != nullptr && *file != '\0') {
        path = file;
        return true;
    }
    std::string appData;
    if (DE::GetAppDataPath(appData) != 0) {
        LOG_ERROR("[Brindle:Registry] no application-data folder for the hive");
        return false;
    }
    path = std::filesystem::path(appData) / "registry.json";
    return true;
}

bool SplitPath(const std::wstring& path, std::vector<std::string>& parts)
{
    DE::Split(DE::UnicodeToUTF8(path), "\\", parts);
    for (const std::string& part : parts) {
        if (part.empty()) {
            LOG_WARN("[Brindle:Registry] refused key path with an empty component: " << path);
            return false;
        }
    }
    return true;
}

bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && DE::UpperCase(a) == DE::UpperCase(b);
}

// The member of object whose name equals name without regard to case.
json* FindMember(json& object, const std::string& name)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (SameName(it.key(), name)) {
            return &it.value();
        }
    }
    return nullptr;
}

json EmptyKey()
{
    return json{{kKeys, json::object()}, {kValues, json::object()}};
}

bool IsValidKey(const json& key)
{
    if (!key.is_object() || !key.contains(kKeys) || !key.contains(kValues) || !key[kKeys].is_object() ||
        !key[kValues].is_object()) {
        return false;
    }
    for (const auto& [name, value] : key[kValues].items()) {
        if (!value.is_object() || !value.contains(kType) || !value.contains(kData)) {
            return false;
        }
        const json& type = value[kType];
        const json& data = value[kData];
        // An unsigned number is compared as one: as a signed one the largest
        // would wrap round into the DWORD's range.
        const bool dword =
            type == kDword && data.is_number_integer() &&
            (data.is_number_unsigned()
                 ? data.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                 : data.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                       data.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max());
        if (!dword && !(type == kText && data.is_string())) {
            return false;
        }
    }
    for (const auto& [name, sub] : key[kKeys].items()) {
        if (!IsValidKey(sub)) {
            return false;
        }
    }
    return true;
}

// Holds the hive between processes, exclusively: even a read may have to
// set a bad hive aside and write an empty one. The lock file lives beside
// the hive and is never removed.
class HiveFileLock {
public:
    explicit HiveFileLock(const std::filesystem::path& hive)
    {
        const std::string lockPath = hive.string() + ".lock";
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~HiveFileLock()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    HiveFileLock(const HiveFileLock&) = delete;
    HiveFileLock& operator=(const HiveFileLock&) = delete;

    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

void SetAside(const std::filesystem::path& hive)
{
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string stem = hive.string() + ".corrupt-" + std::to_string(seconds);
    std::filesystem::path aside = stem;
    std::error_code ec;
    // Never over an earlier one: each bad hive is kept for whoever looks.
    for (int n = 1; std::filesystem::exists(aside, ec); ++n) {
        aside = stem + "-" + std::to_string(n);
    }
    std::filesystem::rename(hive, aside, ec);
    if (ec) {
        LOG_ERROR("[Brindle:Registry] cannot keep the unreadable hive aside: " << ec.message());
    } else {
        LOG_ERROR("[Brindle:Registry] unreadable hive kept as " << aside.string() << "; starting empty");
    }
}

// Writes document to "<hive>.tmp" and renames it over the hive. The
// injected Write failure stops between the two steps.
bool StoreHive(const std::filesystem::path& hive, const json& document, bool injectFailure)
{
    std::filesystem::path temp = hive;
    temp += ".tmp";
    const std::string text = document.dump(1, ' ', false, json::error_handler_t::replace);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        LOG_ERROR("[Brindle:Registry] cannot write the hive: " << std::strerror(errno));
        return false;
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    const bool ok = written == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (injectFailure) {
        LOG_ERROR("[Brindle:Registry] injected failure before replacing the hive");
        return false;
    }
    if (!ok || ::rename(temp.c_str(), hive.c_str()) != 0) {
        LOG_ERROR("[Brindle:Registry] cannot replace the hive: " << std::strerror(errno));
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

// The whole hive file in text. A missing file gives true and an empty
// text. Any other failure (no access, an I/O error, out of descriptors, not
// a regular file, larger than a hive grows) gives false: that hive may be
// fine, so it is left as it is. Opened without blocking, so that a FIFO in
// its place cannot hold up the caller.
bool ReadHiveFile(const std::filesystem::path& hive, std::string& text, bool& missing)
{
    text.clear();
    missing = false;
    const int fd = ::open(hive.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            missing = true;
            return true;
        }
        LOG_ERROR("[Brindle:Registry] cannot open the hive " << hive.string() << ": " << std::strerror(errno));
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok || !S_ISREG(info.st_mode) || info.st_size > kMaxHiveBytes) {
        LOG_ERROR("[Brindle:Registry] the hive " << hive.string()
                                                 << (ok && !S_ISREG(info.st_mode) ? " is not a regular file"
                                                                                   : " is too large or unreadable"));
        ::close(fd);
        return false;
    }
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            LOG_ERROR("[Brindle:Registry] cannot read the hive " << hive.string() << ": " << std::strerror(errno));
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > static_cast<std::size_t>(kMaxHiveBytes)) {
            LOG_ERROR("[Brindle:Registry] the hive " << hive.string() << " is too large");
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

// The hive's document; a missing file is an empty hive, and one that was
// read whole but is malformed is set aside and replaced by an empty hive.
// A hive that cannot be read fails the call and stays as it is.
std::optional<json> LoadHive(const std::filesystem::path& hive)
{
    const json empty = json{{kRootName, EmptyKey()}};
    std::string text;
    bool missing = false;
    if (!ReadHiveFile(hive, text, missing)) {
        return std::nullopt;
    }
    if (missing) {
        return empty;
    }
    json document;
    bool parsed = true;
    try {
        document = json::parse(text, [](int depth, json::parse_event_t, json&) {
            if (depth > kMaxDocumentDepth) {
                throw std::runtime_error("nested too deeply");
            }
            return true;
        });
    } catch (const std::exception& e) {
        LOG_ERROR("[Brindle:Registry] hive is not valid JSON: " << e.what());
        parsed = false;
    }
    if (parsed && document.is_object() && document.size() == 1 && document.contains(kRootName) &&
        IsValidKey(document[kRootName])) {
        return document;
    }
    LOG_ERROR("[Brindle:Registry] malformed or unreadable hive " << hive.string());
    SetAside(hive);
    if (!StoreHive(hive, empty, false)) {
        return std::nullopt;
    }
    return empty;
}

// The key at parts under the root, made with its parents when create.
json* WalkKey(json& document, const std::vector<std::string>& parts, bool create)
{
    json* key = &document[kRootName];
    for (const std::string& part : parts) {
        json* next = FindMember((*key)[kKeys], part);
        if (next == nullptr) {
            if (!create) {
                return nullptr;
            }
            next = &((*key)[kKeys][part] = EmptyKey());
        }
        key = next;
    }
    return key;
}

// Runs work on the hive under both locks; a change is stored when work
// reports one. False when the hive cannot be had, or work or the store fails.
template <typename Work>
bool WithHive(bool injectWriteFailure, Work&& work)
{
    std::filesystem::path hive;
    if (!HivePath(hive)) {
        return false;
    }
    std::lock_guard<std::mutex> guard(HiveMutex());
    HiveFileLock fileLock(hive);
    if (!fileLock.Held()) {
        LOG_ERROR("[Brindle:Registry] cannot lock the hive " << hive.string());
        return false;
    }
    std::optional<json> document = LoadHive(hive);
    if (!document) {
        return false;
    }
    bool changed = false;
    if (!work(*document, changed)) {
        return false;
    }
    return !changed || StoreHive(hive, *document, injectWriteFailure);
}

bool KeyPathOk(bool hasRoot, const std::wstring& path, std::vector<std::string>& parts)
{
    return hasRoot && SplitPath(path, parts);
}

template <typename Reader>
bool ReadValue(HKEY root, const std::wstring& path, const std::wstring& name, Reader&& reader)
{
    std::vector<std::string> parts;
    if (TakeInjectedFailure(DE::Registry::Operation::Read)) {
        LOG_ERROR("[Brindle:Registry] injected read failure");
        return false;
    }
    if (!KeyPathOk(root == HKEY_USERS, path, parts)) {
        return false;
    }
    const std::string valueName = DE::UnicodeToUTF8(name);
    return WithHive(false, [&](json& document, bool&) {
        json* key = WalkKey(document, parts, false);
        const json* value = key != nullptr ? FindMember((*key)[kValues], valueName) : nullptr;
        return value != nullptr && reader(*value);
    });
}

bool WriteValue(HKEY root, const std::wstring& path, const std::wstring& name, json value)
{
    std::vector<std::string> parts;
    const bool inject = TakeInjectedFailure(DE::Registry::Operation::Write);
    if (!KeyPathOk(root == HKEY_USERS, path, parts)) {
        return false;
    }
    const std::string valueName = DE::UnicodeToUTF8(name);
    return WithHive(inject, [&](json& document, bool& changed) {
        json& values = (*WalkKey(document, parts, true))[kValues];
        if (json* existing = FindMember(values, valueName)) {
            *existing = std::move(value);
        } else {
            values[valueName] = std::move(value);
        }
        changed = true;
        return true;
    });
}

}  // namespace

namespace DE {

bool Registry::SetRootKey(HKEY root)
{
    hasRoot_ = root == HKEY_USERS;
    openedKey_.clear();
    return hasRoot_;
}

bool Registry::KeyExists(const std::wstring& path)
{
    std::vector<std::string> parts;
    if (!KeyPathOk(hasRoot_, path, parts)) {
        return false;
    }
    return WithHive(false, [&](json& document, bool&) { return WalkKey(document, parts, false) != nullptr; });
}

bool Registry::CreateKey(const std::wstring& path)
{
    if (TakeInjectedFailure(Operation::Create)) {
        LOG_ERROR("[Brindle:Registry] injected create failure");
        return false;
    }
    std::vector<std::string> parts;
    if (!KeyPathOk(hasRoot_, path, parts)) {
        return false;
    }
    return WithHive(false, [&](json& document, bool& changed) {
        changed = WalkKey(document, parts, false) == nullptr;
        if (changed) {
            WalkKey(document, parts, true);
        }
        return true;
    });
}

bool Registry::OpenKey(const std::wstring& path, bool create)
{
    openedKey_.clear();
    if (TakeInjectedFailure(Operation::Open)) {
        LOG_ERROR("[Brindle:Registry] injected open failure");
        return false;
    }
    std::vector<std::string> parts;
    if (!KeyPathOk(hasRoot_, path, parts)) {
        return false;
    }
    const bool opened = WithHive(false, [&](json& document, bool& changed) {
        changed = create && WalkKey(document, parts, false) == nullptr;
        return WalkKey(document, parts, create) != nullptr;
    });
    if (opened) {
        openedKey_ = UnicodeToUTF8(path);
    }
    return opened;
}

bool Registry::ValueExists(const std::wstring& name)
{
    if (openedKey_.empty()) {
        return false;
    }
    std::vector<std::string> parts;
    Split(openedKey_, "\\", parts);
    const std::string valueName = UnicodeToUTF8(name);
    return WithHive(false, [&](json& document, bool&) {
        json* key = WalkKey(document, parts, false);
        return key != nullptr && FindMember((*key)[kValues], valueName) != nullptr;
    });
}

bool Registry::GetValue(HKEY root, const std::wstring& path, const std::wstring& name, int& value, DWORD)
{
    return ReadValue(root, path, name, [&value](const json& stored) {
        if (stored[kType] != kDword) {
            return false;
        }
        value = stored[kData].get<int>();
        return true;
    });
}

bool Registry::GetValue(HKEY root, const std::wstring& path, const std::wstring& name, std::wstring& value, DWORD)
{
    return ReadValue(root, path, name, [&value](const json& stored) {
        if (stored[kType] != kText) {
            return false;
        }
        value = UTF8ToUnicode(stored[kData].get<std::string>());
        return true;
    });
}

bool Registry::SetValue(HKEY root, const std::wstring& path, const std::wstring& name, const int& value, DWORD)
{
    return WriteValue(root, path, name, json{{kType, kDword}, {kData, value}});
}

bool Registry::SetValue(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& value,
                        DWORD)
{
    return WriteValue(root, path, name, json{{kType, kText}, {kData, UnicodeToUTF8(value)}});
}

void Registry::FailNextForTesting(Operation operation)
{
    InjectedFailures().fetch_or(Bit(operation));
}

}  // namespace DE
