// Switches the alert work on and off and drives it with a periodic timer of
// one second: each tick checks for a clock jump, withdraws shown alerts
// that are no longer valid and raises the ones that have come due.
//
// A process-wide singleton. Init runs on the plug-in's start-up thread,
// ticks on the timer's thread (never two at once), StopService on the
// tear-down thread; IsAlertServiceRunning may be called from any thread of
// the host process (it and GetInstance leave the service library, by its
// export list).
#pragma once

#include "win/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Lumera {

class AlertService {
public:
    static AlertService& GetInstance();

    AlertService(const AlertService&) = delete;
    AlertService& operator=(const AlertService&) = delete;

    // LaunchService, once per process; true.
    bool Init();
    // Starts the timer and the refresh worker, subscribes to the table
    // changes, computes the next alarm time, marks the service running and
    // raises the alerts an earlier run left due or unanswered.
    void LaunchService();
    void StartTimer();
    void KillTimer();
    // The work of one tick.
    void QueryAndUpdateAlerts();
    // Stops the timer (waiting for a running tick), stops and joins the
    // refresh worker, then withdraws every shown alert ("removeAll"). The
    // bus client must still live. A second call finds nothing to do.
    void StopService();

    // 0 while not running.
    __int64 GetServiceStartTime() const { return serviceStartTime_.load(); }
    // False in every state; the log tells a stopped service from a running one.
    bool IsAlertServiceRunning();

    // The timer callback: runs GetInstance().QueryAndUpdateAlerts().
    static void OnTimer(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1, DWORD_PTR reserved2);

private:
    AlertService();
    ~AlertService() = default;

    std::atomic<bool> isRunning_{false};
    bool isTimerStarted_ = false;
    std::mutex mutex_;
    std::uint32_t timerId_ = 0;
    std::atomic<__int64> serviceStartTime_{0};
    std::once_flag initOnce_;
    // Time of the previous tick, -1 before the first; touched by ticks
    // only, and by LaunchService while no timer runs.
    __int64 lastTickTime_ = -1;
};

}  // namespace Lumera
