#include "nimbrel/FolderCloud.h"

#include "logging/Logging.h"
#include "nimbrel/SyncSession.h"
#include "tandrakit/JsonNode.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

namespace Nimbrel {
namespace {

namespace fs = std::filesystem;

// FNV-1a of the file's bytes: stable across runs and builds, which
// std::hash is not.
std::string Hash(const std::string& bytes)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (const unsigned char c : bytes) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// Files in the folder come from anyone: only a regular file is read (a
// FIFO would block the sync for good), opened without blocking, up to the
// size bound; the reason is "" when there is no file at all.
bool ReadFile(const fs::path& path, std::string& out, std::string& reason)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        reason = errno == ENOENT ? std::string() : std::string(std::strerror(errno));
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<std::uintmax_t>(info.st_size) <= FolderCloud::kMaxFileBytes;
    reason = ok ? std::string() : "not a regular file of at most " + std::to_string(FolderCloud::kMaxFileBytes) + " bytes";
    out.clear();
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            reason = ok ? std::string() : std::string(std::strerror(errno));
            break;
        }
        if (out.size() + static_cast<std::size_t>(n) > FolderCloud::kMaxFileBytes) {
            reason = "larger than " + std::to_string(FolderCloud::kMaxFileBytes) + " bytes";
            ok = false;
            break;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

// JSON as deep as the cloud's own files ever are; a deeper document is
// refused while it is parsed (it would exhaust the stack when written out
// again, and grows with every indented write).
constexpr int kMaxDepth = 64;

bool ParseBounded(const std::string& text, nlohmann::json& value)
{
    bool tooDeep = false;
    const nlohmann::json::parser_callback_t limit = [&tooDeep](int depth, nlohmann::json::parse_event_t event,
                                                               nlohmann::json&) {
        if (depth >= kMaxDepth && (event == nlohmann::json::parse_event_t::object_start ||
                                   event == nlohmann::json::parse_event_t::array_start)) {
            tooDeep = true;
        }
        return !tooDeep;
    };
    value = nlohmann::json::parse(text, limit, false);
    return !tooDeep && !value.is_discarded();
}

nlohmann::json ParseOr(const std::string& text, nlohmann::json fallback)
{
    nlohmann::json value;
    return ParseBounded(text, value) ? value : fallback;
}

// The texts of member name of every object of an answer array.
std::vector<std::pair<std::string, std::string>> AnswerItems(const std::string& answer)
{
    std::vector<std::pair<std::string, std::string>> items;  // (guid, localId)
    const nlohmann::json value = ParseOr(answer, nlohmann::json::array());
    if (!value.is_array()) {
        return items;
    }
    for (const auto& item : value) {
        if (!item.is_object()) {
            continue;
        }
        const auto guid = item.find("guid");
        const auto localId = item.find("localId");
        items.emplace_back(guid != item.end() && guid->is_string() ? guid->get<std::string>() : std::string(),
                           localId != item.end() && localId->is_string() ? localId->get<std::string>()
                                                                          : std::string());
    }
    return items;
}

// A text member of a stored record ("" when the record or member is not
// what the cloud wrote: the state file may have been edited by hand).
std::string Member(const nlohmann::json& record, const char* name)
{
    if (!record.is_object()) {
        return std::string();
    }
    const auto member = record.find(name);
    return member != record.end() && member->is_string() ? member->get<std::string>() : std::string();
}

// Writes through a temporary file and a rename, so a reader never sees
// half a state.
bool WriteAtomically(const fs::path& path, const std::string& text)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            return false;
        }
    }
    fs::rename(temporary, path, ec);
    return !ec;
}

}  // namespace

FolderCloud::FolderCloud(std::filesystem::path root) : root_(std::move(root)) {}

std::shared_ptr<FolderCloud> FolderCloud::FromEnvironment()
{
    const char* root = std::getenv("LUMERA_CLOUD_DIR");
    return std::make_shared<FolderCloud>(root != nullptr ? fs::path(root) : fs::path());
}

std::string FolderCloud::FolderOf(const std::string& dataType)
{
    if (dataType == "calendar_account") {
        return "accounts";
    }
    if (dataType == "calendar_event") {
        return "events";
    }
    return std::string();
}

int FolderCloud::Init(const std::string& moduleName, int /*version*/, const std::string& /*downloadPath*/)
{
    std::error_code ec;
    if (root_.empty() || !fs::is_directory(root_, ec)) {
        LOG_WARN("[Nimbrel] no cloud folder for " << moduleName << " (LUMERA_CLOUD_DIR)");
        return 1;
    }
    return 0;
}

int FolderCloud::ClearSyncTag(const std::string& /*moduleName*/)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::error_code ec;
    fs::remove_all(root_ / "state", ec);
    return ec ? 1 : 0;
}

int FolderCloud::StartSyncData(const std::string& dataType, int /*callIndex*/, int /*pageSize*/, int /*flags*/,
                               const Callbacks& callbacks)
{
    const std::string folder = FolderOf(dataType);
    if (folder.empty() || root_.empty()) {
        LOG_WARN("[Nimbrel] no records folder for data type " << dataType);
        return 2;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const fs::path statePath = root_ / "state" / (dataType + ".json");
    std::string stateText;
    std::string reason;
    nlohmann::json state = nlohmann::json::object();
    if (ReadFile(statePath, stateText, reason)) {
        if (!ParseBounded(stateText, state)) {
            reason = "not JSON of at most " + std::to_string(kMaxDepth) + " levels";
        }
    }
    if (!reason.empty()) {
        // Nothing is synced against a state that cannot be read, and the
        // file is left as it is.
        LOG_ERROR("[Nimbrel] sync state refused, " << reason << ": " << statePath.string());
        SyncSession(dataType, callbacks).End(1);
        return 0;
    }
    if (!state.is_object() || !state.contains("records") || !state["records"].is_object()) {
        state = {{"records", nlohmann::json::object()}};
    }
    nlohmann::json& known = state["records"];

    SyncSession session(dataType, callbacks);
    session.AccessToken();
    session.DeviceId();
    session.DownloadStart();

    // The local ids the service still has; an acknowledged record it no
    // longer lists (its data was cleared) is offered again. A service
    // without ids may answer null; an answer that is no JSON tells nothing.
    std::set<std::string> listed;
    const nlohmann::json localIds = nlohmann::json::parse(session.QueryLocalIds(), nullptr, false);
    const bool haveList = !localIds.is_discarded() && (localIds.is_array() || localIds.is_null());
    if (localIds.is_array()) {
        for (const auto& item : localIds) {
            if (item.is_object() && item.contains("id") && item["id"].is_string()) {
                listed.insert(item["id"].get<std::string>());
            }
        }
    }

    std::vector<SyncRecord> added;
    std::vector<SyncRecord> modified;
    std::map<std::string, std::string> hashes;  // guid -> hash of the offered file
    std::set<std::string> present;
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(root_ / folder, ec)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        const std::string guid = path.stem().string();
        present.insert(guid);
        std::string bytes;
        std::string why;
        // A record that is no JSON is still offered: the service refuses it.
        if (!ReadFile(path, bytes, why) || JsonNode::NestsDeeperThan(bytes, kMaxDepth)) {
            LOG_WARN("[Nimbrel] record file not offered (unreadable, too large or too deep): "
                     << path.filename().string());
            continue;
        }
        const std::string hash = Hash(bytes);
        const auto stored = known.find(guid);
        if (stored == known.end()) {
            added.push_back({std::string(), guid, bytes});
        } else {
            // A record the service no longer lists (its data was lost or
            // cleared) is added again, changed or not.
            const std::string localId = Member(*stored, "localId");
            if (haveList && listed.count(localId) == 0) {
                added.push_back({std::string(), guid, bytes});
            } else if (Member(*stored, "hash") != hash) {
                modified.push_back({localId, guid, bytes});
            } else {
                continue;
            }
        }
        hashes[guid] = hash;
    }
    std::vector<std::string> deleted;
    for (const auto& [guid, record] : known.items()) {
        if (present.count(guid) == 0) {
            deleted.push_back(Member(record, "localId"));
        }
    }

    nlohmann::json answers = nlohmann::json::array();
    std::size_t answered = 0;
    if (!added.empty() || !modified.empty()) {
        const std::string answer = session.UpdateStructData(added, modified);
        answers.push_back(answer);
        for (const auto& [guid, localId] : AnswerItems(answer)) {
            const auto hash = hashes.find(guid);
            if (hash == hashes.end()) {
                continue;
            }
            // A modify item names the record's own local id; keep the one
            // stored when it is left out.
            nlohmann::json& record = known[guid];
            if (!record.is_object()) {
                record = nlohmann::json::object();
            }
            if (!localId.empty() || !record.contains("localId")) {
                record["localId"] = localId;
            }
            record["hash"] = hash->second;
            hashes.erase(hash);
            ++answered;
        }
    }
    if (!deleted.empty()) {
        const std::string answer = session.DeleteData(deleted);
        answers.push_back(answer);
        std::set<std::string> gone;
        for (const auto& item : AnswerItems(answer)) {
            gone.insert(item.second);
        }
        for (auto it = known.begin(); it != known.end();) {
            if (present.count(it.key()) == 0 && gone.count(Member(*it, "localId")) != 0) {
                it = known.erase(it);
                ++answered;
            } else {
                ++it;
            }
        }
    }
    session.UploadStart();
    state["answers"] = answers;
    if (!WriteAtomically(statePath, state.dump(1))) {
        LOG_WARN("[Nimbrel] cannot write the sync state of " << dataType);
    }
    const int resultCode = answered == added.size() + modified.size() + deleted.size() ? 0 : 1;
    LOG_INFO("[Nimbrel] " << dataType << ": " << added.size() << " added, " << modified.size() << " modified, "
                          << deleted.size() << " deleted, " << answered << " answered");
    session.End(resultCode);
    return 0;
}

}  // namespace Nimbrel
