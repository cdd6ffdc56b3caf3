/*
 * Fills a folder with one JSON file per account or event and validates such a folder. WriteSample
 * passes each sample record through RecordProblem, then moves events into the local zone, then
 * writes them; Check applies the same RecordProblem to the files on disk, so both accept records
 * by one rule. WriteSample and WriteReminder share WriteRecord, which replaces a file by renaming
 * a finished one over it. The object itself holds just the root path, but the zone helpers change
 * the process's TZ for a moment, so moving times must not overlap with other threads using local
 * time.
 */
#include "FolderCloudWriter.h"

#include "InputFile.h"
#include "LocalTime.h"
#include "PrivateFolder.h"


#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <system_error>

namespace LumeraHost {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAccounts = "accounts";
constexpr const char* kEvents = "events";
// Caps the refusals WriteSample names; those beyond it are still counted for the closing "and N
// more" entry.
constexpr std::size_t kRefusalsNamed = 5;
constexpr std::int64_t kMinute = 60 * 1000;

// The local wall-clock fields of an instant in another zone. Switches TZ
// for the call, which is safe only while no other thread reads the zone:
// the host does this before it starts the service.
std::tm FieldsIn(const std::string& zone, std::int64_t millis)
{
    const char* saved = std::getenv("TZ");
    // The old value is copied because getenv's pointer may go stale once setenv replaces the
    // variable. An unset TZ is kept apart from an empty one, so that it is unset again afterwards.
    // Each change is followed by tzset, as localtime_r need not reread TZ by itself.
    const std::optional<std::string> previous = saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm fields{};
    localtime_r(&seconds, &fields);
    if (previous) {
        ::setenv("TZ", previous->c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
    return fields;
}

// The same wall-clock time as millis shows in zone, in the process's zone.
std::int64_t SameWallClock(const std::string& zone, std::int64_t millis)
{
    std::tm fields = FieldsIn(zone, millis);
    // The daylight-saving flag from FieldsIn belongs to the other zone; -1 makes mktime work it
    // out for the process's zone. Example: 1700000000000 shows 06:13:20 on 15 November 2023 in
    // Asia/Shanghai, and with the process in UTC the result is 1700028800000, which shows the same
    // time there. mktime yields whole seconds, so the milliseconds are added back.
    fields.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&fields)) * 1000 + ((millis % 1000) + 1000) % 1000;
}

// A UTC date-time text "YYYYMMDDTHHMMSSZ" moved like SameWallClock; other
// forms (date-only values, floating times) are left as they are.
std::string MoveUtcText(const std::string& zone, const std::string& text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char z = 0;
    // The length test turns away date-only text such as "20240131" and anything with trailing
    // characters, and the seventh conversion must be the "Z". With the process in UTC and zone
    // Asia/Shanghai, "20240131T160000Z" is midnight of 1 February there and becomes
    // "20240201T000000Z".
    if (text.size() != 16 || std::sscanf(text.c_str(), "%4d%2d%2dT%2d%2d%2d%c", &y, &mo, &d, &h, &mi, &s, &z) != 7 ||
        z != 'Z') {
        return text;
    }
    std::tm utc{};
    utc.tm_year = y - 1900;
    utc.tm_mon = mo - 1;
    utc.tm_mday = d;
    utc.tm_hour = h;
    utc.tm_min = mi;
    utc.tm_sec = s;
    const std::int64_t moved = SameWallClock(zone, static_cast<std::int64_t>(::timegm(&utc)) * 1000);
    const std::time_t seconds = static_cast<std::time_t>(moved / 1000);
    std::tm out{};
    gmtime_r(&seconds, &out);
    // Roomy enough for six ints at full width: 6 * 11 characters, "T", "Z" and the terminator make
    // 69.
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d%02d%02dZ", out.tm_year + 1900, out.tm_mon + 1,
                  out.tm_mday, out.tm_hour, out.tm_min, out.tm_sec);
    return buffer;
}

// True for signed and unsigned integers; a number written as 5.0, a boolean or text does not
// count. RecordProblem relies on this before it reads values as integers.
bool IsInteger(const nlohmann::json& record, const char* member)
{
    const auto it = record.find(member);
    return it != record.end() && it->is_number_integer();
}

// Gives for example "events[3] (id 17)", with the index counted from 0. The id is left out when
// the record is no object or has no integer id, as this also names records that failed the check.
std::string RecordName(const char* list, std::size_t index, const nlohmann::json& record)
{
    std::string name = std::string(list) + "[" + std::to_string(index) + "]";
    if (record.is_object() && IsInteger(record, "id")) {
        name += " (id " + std::to_string(record["id"].get<std::int64_t>()) + ")";
    }
    return name;
}

bool MakeFolder(const fs::path& folder, std::string& error)
{
    return PrivateFolder::Make(folder, error);
}

// 2000-01-01 UTC: a calendar time before it is most likely in seconds.
constexpr std::int64_t kYear2000Millis = 946684800000LL;
// Caps the early events Check lists. A time given in seconds, such as 1700000000, reads as 20
// January 1970 in milliseconds and so falls below the bound above.
constexpr std::size_t kEarlyNamed = 5;

}  // namespace

FolderCloudWriter::FolderCloudWriter(fs::path root) : root_(std::move(root)) {}

bool FolderCloudWriter::HasRecords() const
{
    for (const char* folder : {kAccounts, kEvents}) {
        std::error_code ec;
        // A folder that is missing or cannot be opened yields an empty iteration through ec, and
        // so counts as holding no records.
        for (const auto& entry : fs::directory_iterator(root_ / folder, ec)) {
            // The reminder is skipped because the host writes it itself; its presence does not
            // show that the cloud was filled. Temporary files end in ".tmp" and fail the extension
            // test.
            if (entry.path().extension() == ".json" && entry.path().filename() != kReminderFile) {
                return true;
            }
        }
    }
    return false;
}

// The result is a sentence without its subject, so callers put the record's name in front. The
// object test comes first and the integer tests precede the comparison of times, which reads
// "dtstart" without checking it again.
std::string FolderCloudWriter::RecordProblem(const nlohmann::json& record, bool isEvent)
{
    if (!record.is_object()) {
        return "is not a JSON object";
    }
    static const char* const kEventMembers[] = {"id", "calendarId", "dtstart"};
    // Accounts use just the first entry, so "id" must stay at the head of the list.
    const std::size_t count = isEvent ? 3 : 1;
    for (std::size_t i = 0; i < count; ++i) {
        if (!IsInteger(record, kEventMembers[i])) {
            return std::string("member \"") + kEventMembers[i] + "\" is missing or not an integer";
        }
    }
    // These members may be absent, but null or a number in their place is refused.
    for (const char* text : {"title", "rrule", "exdate", "eventTimezone"}) {
        const auto it = record.find(text);
        if (isEvent && it != record.end() && !it->is_string()) {
            return std::string("member \"") + text + "\" is not a string";
        }
    }
    if (isEvent && record.contains("dtend") && !record["dtend"].is_number_integer()) {
        return "member \"dtend\" is not an integer";
    }
    // dtend 0 means "no end, see duration".
    if (isEvent && record.contains("dtend") && record["dtend"].get<std::int64_t>() != 0 &&
        record["dtend"].get<std::int64_t>() < record["dtstart"].get<std::int64_t>()) {
        return "member \"dtend\" is before \"dtstart\"";
    }
    return {};
}

// localZone is only written into the record; the shift itself goes to the zone the process runs
// in. The two must therefore name the same zone, or the stored times would not match
// "eventTimezone".
void FolderCloudWriter::PlaceInLocalZone(nlohmann::json& event, const std::string& localZone)
{
    std::string zone = "Asia/Shanghai";
    if (event.contains("eventTimezone") && event["eventTimezone"].is_string() &&
        !event["eventTimezone"].get<std::string>().empty()) {
        zone = event["eventTimezone"].get<std::string>();
    }
    for (const char* member : {"dtstart", "dtend"}) {
        // dtend 0 means "no end, see duration".
        if (IsInteger(event, member) && event[member].get<std::int64_t>() != 0) {
            event[member] = SameWallClock(zone, event[member].get<std::int64_t>());
        }
    }
    if (event.contains("rrule") && event["rrule"].is_string()) {
        std::string rule = event["rrule"].get<std::string>();
        const std::size_t at = rule.find("UNTIL=");
        if (at != std::string::npos) {
            const std::size_t from = at + 6;
            // The value runs to the next ";" or the end of the rule, so parts after UNTIL keep
            // their place. In "FREQ=DAILY;UNTIL=20240131T160000Z;COUNT=3" only the 16 characters
            // between "=" and ";" are replaced.
            const std::size_t to = rule.find(';', from);
            const std::string until = rule.substr(from, to == std::string::npos ? std::string::npos : to - from);
            rule.replace(from, until.size(), MoveUtcText(zone, until));
            event["rrule"] = rule;
        }
    }
    if (event.contains("exdate") && event["exdate"].is_string()) {
        const std::string dates = event["exdate"].get<std::string>();
        std::string moved;
        // The condition merely keeps an empty list from being processed; the loop ends at the
        // break after the last date. Each date is moved on its own and the commas are put back, so
        // the number and order of entries stay the same.
        for (std::size_t from = 0; !dates.empty();) {
            const std::size_t comma = dates.find(',', from);
            moved += from == 0 ? "" : ",";
            moved += MoveUtcText(zone, dates.substr(from, comma == std::string::npos ? comma : comma - from));
            if (comma == std::string::npos) {
                break;
            }
            from = comma + 1;
        }
        event["exdate"] = moved;
    }
    event["eventTimezone"] = localZone;
}

bool FolderCloudWriter::WriteRecord(const std::string& folder, const std::string& name,
                                    const nlohmann::json& record, std::string& error) const
{
    const fs::path path = root_ / folder / name;
    // The temporary file lies in the same folder, so the rename stays within one file system, and
    // its ".tmp" ending keeps HasRecords and Check from taking it for a record.
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // Invalid UTF-8 in a text is written as replacement characters; with the default handler
        // dump would throw instead.
        out << record.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        // A failed open or write leaves the stream in a failed state, so this one test covers
        // both. The block then closes the file before it is renamed.
        if (!out.flush()) {
            error = "cannot write " + path.string();
            return false;
        }
    }
    std::error_code ec;
    // A rename, so that a sync running meanwhile never reads half a record.
    fs::rename(temporary, path, ec);
    if (ec) {
        error = "cannot write " + path.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// The counts are added to what the caller passes in, and the test for a usable event reads them,
// so written must start at zero. The sample's shape is checked before any folder is made.
bool FolderCloudWriter::WriteSample(const std::string& sampleFile, Counts& written,
                                    std::vector<std::string>& refused, std::string& error)
{
    nlohmann::json sample;
    if (!InputFile::ReadJson(sampleFile, sample, error)) {
        error = "the sample calendar cannot be used: " + error;
        return false;
    }
    if (!sample.is_object()) {
        error = "the sample calendar " + sampleFile + " is not a JSON object";
        return false;
    }
    if (!sample.contains(kEvents) || !sample[kEvents].is_array() ||
        (sample.contains(kAccounts) && !sample[kAccounts].is_array())) {
        error = "the sample calendar " + sampleFile +
                " needs an \"events\" array (and an \"accounts\" array, if any)";
        return false;
    }
    if (!MakeFolder(root_ / kAccounts, error) || !MakeFolder(root_ / kEvents, error)) {
        return false;
    }
    const std::string zone = LocalTime::ZoneName();
    // A refused sample leaves nothing behind: a later run would take the
    // leftovers for an earlier run's records and write no sample.
    std::vector<fs::path> files;
    // Returns false so that callers can return it directly. Removal errors are ignored, which
    // keeps the message already in error.
    const auto refuseSample = [this, &files]() {
        std::error_code ec;
        for (const fs::path& file : files) {
            fs::remove(root_ / file, ec);
        }
        return false;
    };
    std::size_t refusals = 0;
    auto refuse = [&](const std::string& what) {
        if (++refusals <= kRefusalsNamed) {
            refused.push_back(what);
        }
    };
    for (const char* list : {kAccounts, kEvents}) {
        if (!sample.contains(list)) {
            continue;
        }
        const bool isEvent = std::string(list) == kEvents;
        nlohmann::json& records = sample[list];
        for (std::size_t i = 0; i < records.size(); ++i) {
            // Moved out: a large sample is held once, not twice.
            nlohmann::json record = std::move(records[i]);
            // From here on only record may be used, also for naming it in a refusal, since
            // records[i] has been moved from.
            const std::string problem = RecordProblem(record, isEvent);
            if (!problem.empty()) {
                refuse(RecordName(list, i, record) + ": " + problem);
                continue;
            }
            if (isEvent) {
                PlaceInLocalZone(record, zone);
            }
            const std::string name = std::string(isEvent ? "event-" : "account-") +
                                     std::to_string(record["id"].get<std::int64_t>()) + ".json";
            if (!WriteRecord(list, name, record, error)) {
                return refuseSample();
            }
            // Listed only after a successful write, so refuseSample removes just the files this
            // call finished.
            files.push_back(fs::path(list) / name);
            ++(isEvent ? written.events : written.accounts);
        }
    }
    // With 8 refusals, five are named and the entry "and 3 more" follows.
    if (refusals > kRefusalsNamed) {
        refused.push_back("and " + std::to_string(refusals - kRefusalsNamed) + " more");
    }
    if (written.events == 0) {
        error = "the sample calendar " + sampleFile + " holds no usable event";
        return refuseSample();
    }
    return true;
}

bool FolderCloudWriter::WriteReminder(std::int64_t alarmMillis, std::string& error)
{
    if (!MakeFolder(root_ / kEvents, error)) {
        return false;
    }
    // This offset and the "minutes" in "reminders" below must change together, or the reminder no
    // longer comes due at alarmMillis. For alarmMillis 1700000000000 the event begins at
    // 1700000300000 and ends at 1700001200000. "reminders" is a string containing JSON, not an
    // array.
    const std::int64_t begin = alarmMillis + 5 * kMinute;
    const nlohmann::json event = {
        {"id", kReminderEventId},
        {"calendarId", 1},
        {"title", "Lumera host reminder"},
        {"dtstart", begin},
        {"dtend", begin + 15 * kMinute},
        {"rrule", ""},
        {"duration", ""},
        {"exdate", ""},
        {"eventCalendarType", 0},
        {"allDay", 0},
        {"hasAlarm", 1},
        {"conflictTag", 2},
        {"eventLocation", "Here"},
        {"description", "Put in the folder cloud by lumera-host so that a reminder comes due."},
        {"meeting_link", "https://meet.example.com/lumera-host"},
        {"eventTimezone", LocalTime::ZoneName()},
        {"hasAttendeeData", 0},
        {"reminders", "[{\"minutes\":5,\"method\":1}]"},
    };
    return WriteRecord(kEvents, kReminderFile, event, error);
}

// Stops at the first fault, so counts then covers only the records before it. Both folders must
// exist, even if empty.
bool FolderCloudWriter::Check(Counts& counts, std::string& error) const
{
    std::error_code ec;
    if (!fs::is_directory(root_, ec)) {
        error = "the cloud folder " + root_.string() + " is not a folder";
        return false;
    }
    for (const char* list : {kAccounts, kEvents}) {
        const fs::path folder = root_ / list;
        if (!fs::is_directory(folder, ec)) {
            error = "the cloud folder " + root_.string() + " has no " + list + "/ folder";
            return false;
        }
        const bool isEvent = std::string(list) == kEvents;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            if (entry.path().extension() != ".json") {
                continue;
            }
            const std::string name = std::string(list) + "/" + entry.path().filename().string();
            std::string text;
            std::string problem;
            if (!InputFile::Read(entry.path().string(), text, problem, kMaxRecordBytes)) {
                error = "the cloud folder " + root_.string() + " is malformed: " + problem;
                return false;
            }
            nlohmann::json record;
            if (InputFile::ParseJson(text, record, problem)) {
                // Runs only on parsed records. A parse failure is noticed through the text in
                // problem, so ParseJson has to fill it when it returns false.
                problem = RecordProblem(record, isEvent);
            }
            if (!problem.empty()) {
                error = "the cloud folder " + root_.string() + " is malformed: " + name + " " + problem;
                return false;
            }
            // An early time is only noted and does not fail the check. "dtstart" can be read
            // directly because RecordProblem has found it to be an integer.
            if (isEvent && record["dtstart"].get<std::int64_t>() < kYear2000Millis &&
                counts.early.size() < kEarlyNamed) {
                counts.early.push_back(name + ": \"dtstart\" " + std::to_string(record["dtstart"].get<std::int64_t>()) +
                                       " is before 2000");
            }
            ++(isEvent ? counts.events : counts.accounts);
        }
        // A folder that cannot be opened gives no entries and would look empty; the code left by
        // the iterator tells the two apart.
        if (ec) {
            error = "cannot read the folder " + folder.string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

}  // namespace LumeraHost
