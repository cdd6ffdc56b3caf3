// One long-lived thread that refreshes the shown alerts after database
// changes. The storage engine's change callbacks only mark a change and
// wake it; each pass handles every change marked since the last pass, so a
// burst of writes costs a few passes, never a thread per change, and the
// refresh never runs on the writing thread (which may hold the engine's
// or the alert list's lock).
//
// Mark* may be called from any thread, also inside an engine transaction;
// they never block on a pass. Start and Stop belong to the owner (the alert
// service's launch and tear-down).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace Lumera {

class AlertRefreshWorker {
public:
    using Handler = std::function<void()>;

    AlertRefreshWorker() = default;
    // Stops and joins.
    ~AlertRefreshWorker();
    AlertRefreshWorker(const AlertRefreshWorker&) = delete;
    AlertRefreshWorker& operator=(const AlertRefreshWorker&) = delete;
    AlertRefreshWorker(AlertRefreshWorker&&) = delete;
    AlertRefreshWorker& operator=(AlertRefreshWorker&&) = delete;

    // onAlertsChanged runs for a pass that saw a CalendarAlerts change (it
    // also re-checks what an Events change could have touched);
    // onEventsChanged for a pass that saw only Events changes. Set before
    // Start.
    void SetHandlers(Handler onAlertsChanged, Handler onEventsChanged);
    // Starts the thread unless it runs; marks made while stopped are dropped.
    void Start();
    // Wakes the thread, waits for a running pass to end and joins it; no
    // pass starts afterwards. Called from a pass itself, it only asks the
    // thread to end (the next Start or Stop joins it).
    void Stop();

    void MarkAlertsChanged() noexcept;
    void MarkEventsChanged() noexcept;

    // Waits until no change is marked and no pass runs (or the worker is
    // stopped); false on time-out. For tests, as the bus's WaitIdle.
    bool WaitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    void Run();
    void Mark(bool alerts) noexcept;
    void JoinLocked(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    Handler onAlertsChanged_;
    Handler onEventsChanged_;
    std::condition_variable wake_;
    mutable std::condition_variable idle_;
    std::thread thread_;
    bool running_ = false;
    bool stopRequested_ = false;
    bool alertsDirty_ = false;
    bool eventsDirty_ = false;
    bool passRunning_ = false;
};

}  // namespace Lumera
