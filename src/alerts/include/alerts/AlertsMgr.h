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
    // Drops alerts ending within 3000 ms, replaces shown alerts of the same
    // events, shows the rest in one "add" and marks their rows FIRED.
    void AddAlerts(std::vector<Alert>& alerts);
    // Withdraws shown alerts whose event has ended (row EXPIRED) and those
    // whose alarm time lies ahead of now (the clock went back).
    void UpdateAlerts(__int64 now);
    // "removeAll" for the shown alerts and an empty list; rows untouched.
    void CleanUpAlerts();

    static bool IsAlertExpired(const Alert& alert, __int64 now);  // now > end
    static bool IsAlertInvalid(const Alert& alert, __int64 now);  // alarmTime >= now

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
    void RemoveInvalidAlerts(__int64 now);           // mutex_ held
    void SendRemoveAllAlerts();                      // mutex_ held
    // Event details and display values of freshly loaded alerts.
    void CompleteAlerts(std::vector<Alert>& alerts);
    void Post(const std::string& kind, const std::string& text);

    std::vector<Alert> alerts_;
    mutable std::mutex mutex_;
    std::atomic<__int64> nextAlarmTime_{-1};
};

}  // namespace Lumera
