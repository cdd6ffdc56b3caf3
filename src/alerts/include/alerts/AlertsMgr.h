// The alerts on screen in the host's notification centre, at most one per
// event, and the next pending alarm time. Writes the "add", "update",
// "remove" and "removeAll" messages; raises due alerts on the alert
// service's tick, withdraws ended ones, answers the notification centre's
// clicks and removals, and re-checks the shown alerts after database
// changes (on the refresh worker).
//
// A process-wide singleton (GetInstance). Callers: the timer thread (one
// tick at a time), the bus's receive thread (responses, test driver), the
// refresh worker and the tear-down. mutex_ guards alerts_ and is held while
// the holder writes the database and posts messages; it is never taken on
// a thread that holds the storage engine's lock.
#pragma once

#include "alerts/Alert.h"
#include "win/WinTypes.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace Lumera {

class AlertsMgr {
public:
    static AlertsMgr& GetInstance();

    AlertsMgr(const AlertsMgr&) = delete;
    AlertsMgr& operator=(const AlertsMgr&) = delete;

    // -1 when no pending alarm is known.
    __int64 GetNextAlarmTime() const { return nextAlarmTime_.load(); }
    // The earliest pending alarm at or after now; unchanged when none.
    void RefreshNextAlertTime();

    // The due test of a tick: when the stored next alarm time has come
    // (0 <= now - next < 3000), raises the pending alerts due from it up to now.
    void CheckNewAlerts(__int64 now);
    // Which rows AddAlerts may take: only PENDING ones, or (at start-up,
    // when nothing of this run is on screen) FIRED ones too.
    enum class Claim { Pending, PendingOrFired };
    // Drops alerts ending within 3000 ms and those already shown, takes the
    // rows of the rest (marked FIRED in one transaction; a row another
    // thread took first is dropped), replaces shown alerts of the same
    // events and shows what it took in one "add". Leaves in alerts what
    // was shown.
    void AddAlerts(std::vector<Alert>& alerts, Claim claim = Claim::Pending);
    // Withdraws shown alerts whose event has ended (row EXPIRED) and those
    // whose alarm time lies ahead of now (the clock went back; row back to
    // PENDING, so that it is raised when it comes due).
    void UpdateAlerts(__int64 now);
    // At start-up: raises once what an earlier run left, the alerts neither
    // handled nor expired whose time has passed and whose occurrence still
    // runs (due while the service was down, or shown and not answered).
    void RaiseMissedAlerts();
    // "removeAll" for the shown alerts and an empty list; rows untouched.
    void CleanUpAlerts();

    static bool IsAlertExpired(const Alert& alert, __int64 now);  // now > end
    static bool IsAlertInvalid(const Alert& alert, __int64 now);  // alarmTime > now

    // Messages to the notification centre; the caller's list is not entered.
    void SendAlertsToGlintboard(const std::vector<Alert>& alerts);
    void SendUpdateAlert(Alert& alert);
    void SendRemoveAlert(__int64 eventId);

    // The notification centre's responses; messageId is the event id in
    // decimal, compared as text.
    void OnAlertClickedFromGlintboard(const std::string& messageId, const int& clickId);
    void OnAlertRemovalFromGlintboard(const std::string& messageId);
    void OnAlertCleanUpFromGlintboard();

    // Refresh after database changes, run by the refresh worker.
    void OnAlertTableChange();
    void OnEventTableChange();
    // Raises the pending alerts due between the service start and now whose
    // events have not ended (also after a clock jump forward).
    void ProcessUnhandledAlerts();
    // Brings the shown alerts in line with the database.
    void UpdateAlertsWhenDbChange();
    // Finds the event's pending alert that is due and not ended, completes
    // it and puts it in place of alert; false when there is none.
    bool RefreshAlertAfterEventChanged(Alert& alert);

    // A copy of the shown list (for tests).
    std::vector<Alert> ShownAlerts() const;

private:
    AlertsMgr() = default;
    ~AlertsMgr() = default;

    void RemoveDuplicatedAlert(const Alert& alert);  // mutex_ held
    void RemoveExpiredAlerts(__int64 now);           // mutex_ held
    // mutex_ held; true when an alert was withdrawn.
    bool RemoveInvalidAlerts(__int64 now);
    void SendRemoveAllAlerts();                      // mutex_ held
    bool IsShown(__int64 alertId) const;             // mutex_ held
    // Event details and display values of freshly loaded alerts.
    void CompleteAlerts(std::vector<Alert>& alerts);
    void Post(const std::string& kind, const std::string& text);

    std::vector<Alert> alerts_;
    mutable std::mutex mutex_;
    std::atomic<__int64> nextAlarmTime_{-1};
};

}  // namespace Lumera
