// One run of the stand-in host: prepares the data folder and the folder
// cloud, loads the service, plays its peers through the sync, the UI's
// queries and the reminders, and unloads it. Every step that fails ends
// the run with a message on standard error that names what was wrong.
// Main thread; the peers' delivery threads only fill the inbox.
#pragma once

#include "CalendarReport.h"
#include "CloudState.h"
#include "HostInbox.h"
#include "HostOptions.h"
#include "NotificationBoard.h"
#include "ServiceLog.h"

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace LumeraHost {

class HostPeers;
class ServiceLoader;

class HostSession {
public:
    HostSession(HostOptions options, std::ostream& out, std::ostream& err);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // The exit code: 0 when every step worked and every record was taken,
    // 1 when a step failed or the service refused a record, 128 + the
    // signal's number after SIGINT or SIGTERM (the service is stopped in
    // order first).
    int Run();

private:
    using Deadline = std::chrono::steady_clock::time_point;

    // What can be refused before anything is written: the day view's
    // folder, the service library.
    bool CheckBeforeWriting();
    bool PrepareFolders();
    // The stored database, when there is one, must be a readable and
    // writable SQLite file.
    bool CheckDatabase();
    bool PrepareCloud();
    bool Sync();
    // One sync asked for as the UI does, until its end notice.
    bool SyncOnce();
    bool QueryCalendar();
    void Watch();
    bool Unload();

    // Handles one message from the inbox: notifications and sync ends are
    // shown as they come, replies are kept.
    void Handle(PeerMessage message);
    // Handles messages until `count` messages msgId have come in all;
    // false at the deadline.
    bool WaitFor(int msgId, std::size_t count, Deadline deadline);
    // Handles what has arrived until the deadline.
    void Drain(Deadline deadline);
    // Runs one keyboard command; false for "q".
    bool Command(const std::string& line);
    void Say(const std::string& line);
    bool Fail(const std::string& message);
    // Says what one sync pass did, from the cloud's state and the service's
    // error lines.
    void ReportSyncPass(const std::string& code);
    // Fail, with what the service logged as errors meanwhile.
    bool FailWithServiceErrors(const std::string& message);

    HostOptions options_;
    std::ostream& out_;
    std::ostream& err_;
    std::string dataDir_;
    std::string cloudDir_;
    std::string logFile_;
    std::string library_;
    std::int64_t startMillis_ = 0;

    ServiceLog log_;
    CloudState::Records cloudState_;
    bool refused_ = false;

    HostInbox inbox_;
    std::unique_ptr<HostPeers> peers_;
    std::unique_ptr<ServiceLoader> service_;
    NotificationBoard board_;

    std::map<int, std::size_t> counts_;       // messages received, by id
    std::map<int, std::string> latest_;       // last payload, by id
};

}  // namespace LumeraHost
