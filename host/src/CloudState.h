// What one sync pass did to the folder cloud, as the user wants it told:
// the records added, changed, removed and refused. The counts come from the
// cloud's state (which record files the service has taken, by their bytes'
// hash) before and after the pass; the refusals from the service's ERROR
// lines of the pass, which name the record's guid (its file's name).
// Main thread, between passes' reads.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace LumeraHost {

class CloudState {
public:
    // "events/<guid>.json" or "accounts/<guid>.json" -> hash of what the
    // service took.
    using Records = std::map<std::string, std::string>;

    struct Pass {
        int added = 0;
        int changed = 0;
        int removed = 0;
        // "events/x.json: why", and service errors that name no record.
        std::vector<std::string> refused;
        std::vector<std::string> otherErrors;
    };

    // The records of the cloud's state files; a missing state is empty, an
    // unreadable one is empty with the reason in error.
    static Records Read(const std::filesystem::path& cloudRoot, std::string& error);

    // The pass from the states before and after it and the service's error
    // lines meanwhile.
    static Pass Compare(const std::filesystem::path& cloudRoot, const Records& before, const Records& after,
                        const std::vector<std::string>& serviceErrors);

    // One line: "sync ended with code C: A added, C changed, R removed, F
    // refused", followed by a line per refused record (at most a few named).
    static std::vector<std::string> Describe(const std::string& code, const Pass& pass);
};

}  // namespace LumeraHost
