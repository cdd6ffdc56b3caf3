/*
 * Turns flat JSON objects into rows, writes rows to the log, and hands meeting links to the
 * desktop's URL handler, besides telling the time and the icon's path. The clock and the launcher
 * sit in two process-wide slots behind one mutex; an empty slot means the system clock or a real
 * process start. GetCurrentTimeMillis runs a set clock while holding that mutex, whereas
 * OpenMeetingLink copies the launcher and runs it unlocked.
 */
#include "common/CalendarServiceUtils.h"

#include "brindle/BrProcess.h"
#include "tandrakit/JsonNumber.h"
#include "logging/Logging.h"
#include "storage/LinkSafeText.h"

#include <spawn.h>

#include <chrono>
#include <map>
#include <mutex>
#include <sstream>

extern char** environ;

namespace Lumera {

namespace {

// Guards both seams. As a function-local static it is built on first use, so it is ready even for
// calls made during static initialisation.
std::mutex& SeamMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to the shared slot: read or assign it only with SeamMutex held.
CalendarServiceUtils::Clock& ClockSeam()
{
    static CalendarServiceUtils::Clock clock;
    return clock;
}

CalendarServiceUtils::Launcher& LauncherSeam()
{
    static CalendarServiceUtils::Launcher launcher;
    return launcher;
}

// Returns 0 or an error number; posix_spawnp returns the error itself instead of setting errno.
// The program is looked up in PATH.
int SpawnDetached(const std::vector<std::string>& args)
{
    if (args.empty()) {
        return EINVAL;
    }
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& arg : args) {
        // The pointers borrow the strings of args, which must stay unchanged until the spawn has
        // returned. The cast only meets the signature; the strings are not written to.
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    // The end of the argument list is marked by a null pointer, hence the one extra slot reserved
    // above.
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        return rc;
    }
    // The handler may run for long; reap it without making the caller wait.
    BRPROCESS::HELPER::ReapInBackground(pid);
    return 0;
}

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= text.size()) {
            return false;
        }
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

std::string DumpText(const Row<std::any>& row)
{
    std::ostringstream line;
    line << "[Calendar:DataBaseProxy4Cal]";
    const Row<std::string> texts(row);
    const Row<__int64> integers(row);
    for (const auto& entry : texts.GetColumnMap()) {
        std::string text;
        texts.GetValue(entry.first, text);
        line << "  " << entry.first << ":" << LinkSafeText(text);
    }
    for (const auto& entry : integers.GetColumnMap()) {
        __int64 value = 0;
        integers.GetValue(entry.first, value);
        line << "  " << entry.first << ":" << value;
    }
    return line.str();
}

}  // namespace

bool CalendarServiceUtils::ParseJsonNodeData2Map(const JsonNode& node, Row<std::any>& row)
{
    return ParseJsonNodeData2Map(node.Json(), row);
}

// Cells already in row stay unless a member of the same name replaces them. A member that cannot
// be set is logged and the rest are still read, so true does not mean that each member arrived.
bool CalendarServiceUtils::ParseJsonNodeData2Map(const nlohmann::json& object, Row<std::any>& row)
{
    if (!object.is_object()) {
        LOG_WARN("[CalendarServiceUtils] Parse jsonMap fail.");
        return false;
    }
    // Read in place, in the object's (ascending) member order.
    for (auto member = object.begin(); member != object.end(); ++member) {
        const std::string& name = member.key();
        const nlohmann::json& value = member.value();
        bool set = false;
        __int64 number = 0;
        if (value.is_null()) {
            LOG_WARN("[CalendarServiceUtils] null and set empty string for:" << name);
            set = row.Set(name, std::string());
        } else if (JsonNumberTo<__int64>(value, number)) {
            set = row.Set(name, number);
        } else if (value.is_string()) {
            set = row.Set(name, value.get_ref<const std::string&>());
        } else {
            LOG_WARN("[CalendarServiceUtils] not not paser into int or string for:" << name);
            // Skips the check below, which would log a second warning for the same member.
            continue;
        }
        if (!set) {
            LOG_WARN("[CalendarServiceUtils] Set fail for:" << name);
        }
    }
    DumpRow(row);
    return true;
}

// The member must be a string that itself contains JSON, as in {"k":"[{}]"}; a real array, as in
// {"k":[{}]}, is refused. The text is therefore parsed a second time here.
bool CalendarServiceUtils::GetJsonVec(const JsonNode& node, const std::string key, std::vector<JsonNode>& out)
{
    if (key.empty()) {
        LOG_WARN("[CalendarServiceUtils] key.empty().");
        return false;
    }
    std::string text;
    if (!node.GetValue<std::string>(key, text)) {
        LOG_WARN("[CalendarServiceUtils] GetValue for retJsonStr fail.");
        return false;
    }
    LOG_DEBUG("[CalendarServiceUtils] retJsonStr:" << text);
    JsonNode inner;
    if (!inner.Parse(text)) {
        LOG_WARN("[CalendarServiceUtils] Parse retJsonStr fail.");
        return false;
    }
    return inner.GetValue(out);
}

void CalendarServiceUtils::DumpRow(const Row<std::any>& row)
{
    // Composed only when DEBUG is on.
    LOG_DEBUG(DumpText(row));
}

__int64 CalendarServiceUtils::GetCurrentTimeMillis()
{
    {
        std::lock_guard<std::mutex> lock(SeamMutex());
        if (ClockSeam()) {
            // Runs with SeamMutex held, so a test clock must not call GetCurrentTimeMillis or
            // SetClock: either would lock the same mutex again.
            return ClockSeam()();
        }
    }
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<__int64>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// Only composes the path; whether the icon file exists is not checked here.
std::wstring CalendarServiceUtils::GetCalendarIconPath()
{
    std::wstring folder;
    if (!BRPROCESS::HELPER::GetSelfFullFilePath(folder, L"res\\drawable\\CalendarService")) {
        LOG_ERROR("[CalendarService] Failed to get calendar icon path.");
        return std::wstring();
    }
    const std::wstring path = folder + L"/" + L"calendar_icon.png";
    LOG_DEBUG("[CalendarService] icon save folder:" << path);
    return path;
}

bool CalendarServiceUtils::IsOpenableLink(const std::string& link)
{
    std::size_t hostStart = 0;
    if (StartsWithNoCase(link, "https://")) {
        hostStart = 8;
    } else if (StartsWithNoCase(link, "http://")) {
        hostStart = 7;
    } else {
        return false;
    }
    if (hostStart >= link.size() || link[hostStart] == '/' || link[hostStart] == '?' || link[hostStart] == '#') {
        return false;
    }
    for (const char c : link) {
        // As a signed char, a byte from 0x80 up would be negative and fall below 0x20; the cast
        // lets UTF-8 text through.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            return false;
        }
    }
    return true;
}

void CalendarServiceUtils::OpenMeetingLink(const std::string& link)
{
    if (!IsOpenableLink(link)) {
        LOG_WARN("[CalendarService] refused meeting link: " << LinkSafeText(link));
        return;
    }
    Launcher launcher;
    {
        std::lock_guard<std::mutex> lock(SeamMutex());
        // Copied so that it runs without the lock: a slow start does not hold up
        // GetCurrentTimeMillis, and the launcher itself may use the seams.
        launcher = LauncherSeam();
    }
    // A double quote goes as %22: the handler gets the link as one argument
    // whatever quoting it applies on its side.
    std::string handed;
    handed.reserve(link.size());
    for (const char c : link) {
        handed += c == '"' ? std::string("%22") : std::string(1, c);
    }
    const std::vector<std::string> argv{"xdg-open", handed};
    int rc = 0;
    try {
        // An exception from the launcher ends in the log like an error code does, so the caller
        // gets no sign of failure either way.
        rc = launcher ? launcher(argv) : SpawnDetached(argv);
    } catch (const std::exception& e) {
        LOG_WARN("[CalendarService] shell execute error: " << e.what());
        return;
    }
    if (rc == 0) {
        LOG_DEBUG("[CalendarService] shell execute returns:" << rc << " for " << LinkSafeText(link));
    } else {
        LOG_WARN("[CalendarService] shell execute error: " << rc);
    }
}

void CalendarServiceUtils::SetClock(Clock clock)
{
    std::lock_guard<std::mutex> lock(SeamMutex());
    // Waits for a clock call in progress, since that holds the mutex; once this returns, the
    // former clock is no longer running.
    ClockSeam() = std::move(clock);
}

void CalendarServiceUtils::SetLauncher(Launcher launcher)
{
    std::lock_guard<std::mutex> lock(SeamMutex());
    // Unlike with the clock, an OpenMeetingLink that has already taken its copy may still run the
    // former launcher after this returns.
    LauncherSeam() = std::move(launcher);
}

}  // namespace Lumera
