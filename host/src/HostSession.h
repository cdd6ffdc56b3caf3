// One run of the stand-in host: prepares the data folder and the folder
// cloud, loads the service, plays its peers through the sync, the UI's
// queries and the reminders, and unloads it. Every step that fails ends
// the run with a message on standard error that names what was wrong.
// Main thread; the peers' delivery threads only fill the inbox.
#pragma once

#include "CalendarReport.h"
#include "HostInbox.h"
#include "HostOptions.h"
#include "NotificationBoard.h"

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

    // The exit code: 0 when every step worked, 1 when one failed.
    int Run();

private:
    using Deadline = std::chrono::steady_clock::time_point;

    bool PrepareFolders();
    bool PrepareCloud();
    bool Sync();
    // One sync asked for as the UI does, until its end notice.
    bool SyncOnce();
    bool QueryCalendar();
    void Watch();
    bool Unload();

    // Handles one message from the inbox: notifications are shown as they
    // come, replies are kept.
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

    HostOptions options_;
    std::ostream& out_;
    std::ostream& err_;
    std::string dataDir_;
    std::string cloudDir_;
    std::string logFile_;
    std::int64_t startMillis_ = 0;

    HostInbox inbox_;
    std::unique_ptr<HostPeers> peers_;
    std::unique_ptr<ServiceLoader> service_;
    NotificationBoard board_;

    std::map<int, std::size_t> counts_;       // messages received, by id
    std::map<int, std::string> latest_;       // last payload, by id
};

}  // namespace LumeraHost
