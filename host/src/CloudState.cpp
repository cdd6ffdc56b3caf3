/*
 * Turns two snapshots of the cloud's state and a list of error lines into report text. Read
 * flattens the state files into one map from record file name to hash, Compare diffs two such maps
 * and sorts the error lines into refusals and other errors, and Describe renders the result.
 * Nothing is kept between calls, so the caller takes one Read before the pass and one after it and
 * hands both to Compare.
 */
#include "CloudState.h"

#include "InputFile.h"

#include <nlohmann/json.hpp>

#include <system_error>

namespace LumeraHost {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kNamed = 20;
constexpr std::uintmax_t kMaxStateBytes = 256u << 20;

struct DataType {
    const char* stateFile;
    const char* folder;
};
constexpr DataType kTypes[] = {{"calendar_account.json", "accounts"}, {"calendar_event.json", "events"}};

// The text after "guid " up to a blank or comma, "" when there is none.
std::string GuidIn(const std::string& line)
{
    // The last "guid " counts, so an earlier one in the message text does not win.
    const std::size_t at = line.rfind("guid ");
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t from = at + 5;
    // The log macros end the text with "(function)".
    const std::size_t to = line.find_first_of(" ,(", from);
    return line.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The service's line without its tag and the record's names.
std::string Reason(const std::string& line)
{
    std::string text = line;
    if (!text.empty() && text.back() == ')') {
        const std::size_t open = text.rfind('(');
        // A text that is one whole parenthesis is kept, since cutting at position 0 would leave no
        // reason at all.
        if (open != std::string::npos && open > 0) {
            text.erase(open);
        }
    }
    if (text.rfind("[CalendarService] ", 0) == 0) {
        text.erase(0, 18);
    }
    // The sentence naming the record is dropped because Compare puts the file name in front:
    // "[CalendarService] Bad time. guid a1(Store)" gives "Bad time", while GuidIn gives "a1".
    const std::size_t names = text.find(". ");
    if (names != std::string::npos && text.find("guid ", names) != std::string::npos) {
        text.erase(names);
    }
    return text;
}

}  // namespace

CloudState::Records CloudState::Read(const fs::path& cloudRoot, std::string& error)
{
    Records records;
    for (const DataType& type : kTypes) {
        const fs::path path = cloudRoot / "state" / type.stateFile;
        std::error_code ec;
        // symlink_status does not follow links, so a dangling link still goes to ReadJson and only
        // a truly absent file is skipped without an attempt to read it.
        if (!fs::exists(fs::symlink_status(path, ec))) {
            continue;
        }
        nlohmann::json state;
        if (!InputFile::ReadJson(path.string(), state, error, kMaxStateBytes)) {
            continue;
        }
        if (!state.is_object() || !state.contains("records") || !state["records"].is_object()) {
            continue;
        }
        for (const auto& [guid, record] : state["records"].items()) {
            // A record without a text hash stays in the map with an empty one, so it still counts
            // as present and shows as changed once a hash appears.
            const auto hash = record.is_object() ? record.find("hash") : record.end();
            records[std::string(type.folder) + "/" + guid + ".json"] =
                hash != record.end() && hash->is_string() ? hash->get<std::string>() : std::string();
        }
    }
    return records;
}

CloudState::Pass CloudState::Compare(const fs::path& cloudRoot, const Records& before, const Records& after,
                                     const std::vector<std::string>& serviceErrors)
{
    Pass pass;
    for (const auto& [name, hash] : after) {
        const auto old = before.find(name);
        if (old == before.end()) {
            ++pass.added;
        } else if (old->second != hash) {
            ++pass.changed;
        }
    }
    for (const auto& entry : before) {
        pass.removed += after.count(entry.first) == 0 ? 1 : 0;
    }
    for (const std::string& line : serviceErrors) {
        const std::string guid = GuidIn(line);
        if (guid.empty()) {
            pass.otherErrors.push_back(line);
            continue;
        }
        std::string name = "events/" + guid + ".json";
        std::error_code ec;
        // The line gives no record type, so events/ is assumed unless only the accounts/ file
        // exists. A guid with neither file is reported under events/.
        if (!fs::exists(cloudRoot / name, ec) && fs::exists(cloudRoot / "accounts" / (guid + ".json"), ec)) {
            name = "accounts/" + guid + ".json";
        }
        pass.refused.push_back(name + ": " + Reason(line));
    }
    return pass;
}

std::vector<std::string> CloudState::Describe(const std::string& code, const Pass& pass)
{
    std::vector<std::string> lines;
    lines.push_back("sync ended with code " + code + ": " + std::to_string(pass.added) + " added, " +
                    std::to_string(pass.changed) + " changed, " + std::to_string(pass.removed) + " removed, " +
                    std::to_string(pass.refused.size()) + " refused");
    for (std::size_t i = 0; i < pass.refused.size() && i < kNamed; ++i) {
        lines.push_back("  refused " + pass.refused[i]);
    }
    // With 23 refusals, 20 are named and this line says "and 3 more refused".
    if (pass.refused.size() > kNamed) {
        lines.push_back("  and " + std::to_string(pass.refused.size() - kNamed) + " more refused");
    }
    for (std::size_t i = 0; i < pass.otherErrors.size() && i < kNamed; ++i) {
        lines.push_back("  the service: " + pass.otherErrors[i]);
    }
    return lines;
}

}  // namespace LumeraHost
