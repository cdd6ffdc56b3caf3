// The host's side of the folder cloud the service syncs with: fills it from
// a sample calendar (one JSON file per account and event), keeps the host's
// own reminder in it, and checks a folder cloud's records before the
// service is started, so that a malformed folder is refused with the file
// and member at fault. Main thread, before the service runs.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace LumeraHost {

class FolderCloudWriter {
public:
    // Record files larger than this are refused (the cloud does not offer
    // them either).
    static constexpr std::uintmax_t kMaxRecordBytes = 16u << 20;
    // The host's own reminder, rewritten on every run.
    static constexpr const char* kReminderFile = "host-reminder.json";
    static constexpr std::int64_t kReminderEventId = 1999;

    struct Counts {
        int accounts = 0;
        int events = 0;
        // Events whose times lie before 2000, which are most likely given
        // in seconds instead of milliseconds (at most a few named).
        std::vector<std::string> early;
    };

    explicit FolderCloudWriter(std::filesystem::path root);

    // Whether the folder already holds record files (a cloud filled before).
    bool HasRecords() const;

    // Writes the accounts and events of the sample file as record files,
    // with the sample's wall-clock times placed in the process's zone.
    // Records the cloud could not use are left out and summarised in
    // refused (at most a few named, then a count). False with a message when
    // the file cannot be read, is no sample calendar or holds no usable
    // event; nothing is then left in the folder.
    bool WriteSample(const std::string& sampleFile, Counts& written, std::vector<std::string>& refused,
                     std::string& error);

    // Writes the host's reminder: an event of calendar 1 beginning at
    // alarmMillis + 5 min, with a reminder 5 minutes before (due at
    // alarmMillis) and a meeting link.
    bool WriteReminder(std::int64_t alarmMillis, std::string& error);

    // Checks every record file of the folder: accounts/ and events/ are
    // folders, every *.json in them is a regular file within the bound
    // holding a JSON object with the members the service needs. False with
    // the first fault (file and member) in error.
    bool Check(Counts& counts, std::string& error) const;

    // Why a record cannot go to the cloud ("" when it can); events need
    // integer "id", "calendarId" and "dtstart" and no "dtend" before
    // "dtstart", accounts an integer "id".
    static std::string RecordProblem(const nlohmann::json& record, bool isEvent);

    // Moves the sample's wall-clock times (dtstart, dtend, the UNTIL of the
    // rule and the exception dates) from the record's own zone
    // ("eventTimezone", Asia/Shanghai when absent) to the same wall-clock
    // times in the process's zone, and names that zone in the record.
    static void PlaceInLocalZone(nlohmann::json& event, const std::string& localZone);

private:
    bool WriteRecord(const std::string& folder, const std::string& name, const nlohmann::json& record,
                     std::string& error) const;

    std::filesystem::path root_;
};

}  // namespace LumeraHost
