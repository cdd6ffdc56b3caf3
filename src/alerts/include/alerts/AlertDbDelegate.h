// The alert code's way into the calendar database: the next alarm time,
// the pending alerts of a window or of one event, one alert row, an event's
// display details, state changes and remind-again copies. It also owns the
// refresh worker that the Events and CalendarAlerts change callbacks wake.
//
// A process-wide singleton (GetInstance). Any thread may call it: the
// storage engine it shares with the calendar facade serialises the calls,
// so its writes wait for another thread's open transaction. After Init the
// members do not change, apart from the worker's own state.
#pragma once

#include "alerts/Alert.h"
#include "alerts/AlertRefreshWorker.h"
#include "storage/DataManagerBase.h"
#include "storage/StorageTypes.h"
#include "win/WinTypes.h"

#include <any>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Lumera {

// Values of CalendarAlerts "state".
enum ALERT_STATE : int {
    PENDING = 0,  // not yet shown
    FIRED = 1,    // shown, or passed over as a later duplicate of its event
    HANDLED = 2,  // dealt with by the user
    EXPIRED = 3,  // its occurrence ended while shown
};

class AlertDbDelegate {
public:
    static AlertDbDelegate& GetInstance();

    AlertDbDelegate(const AlertDbDelegate&) = delete;
    AlertDbDelegate& operator=(const AlertDbDelegate&) = delete;

    // Takes and initialises the shared engine of the schema file; always
    // true (an engine that does not start is logged once, as an ERROR).
    bool Init();

    // What the refresh worker runs: onAlertsChanged after CalendarAlerts
    // changes, onEventsChanged after Events updates alone. Set before
    // SubscribeDbChange.
    void SetRefreshHandlers(AlertRefreshWorker::Handler onAlertsChanged, AlertRefreshWorker::Handler onEventsChanged);
    // Registers the Events and CalendarAlerts callbacks (once per process;
    // a later call only restarts the worker) and starts the refresh worker.
    // True when both registrations are in place.
    bool SubscribeDbChange();
    // Stops and joins the refresh worker; changes are then ignored until
    // the next SubscribeDbChange.
    void StopRefreshWorker();

    // Engine callbacks: they only mark the change for the worker.
    void CallBackOnEventTableChange(std::any data, NOTIFY_TYPE type);
    void CallBackOnAlertTableChange(std::any data, NOTIFY_TYPE type);

    // Earliest alarmTime >= now of a pending row; -1 when none or on failure.
    __int64 FindNextAlarmTime();
    // Pending alerts with start <= alarmTime <= end, one per event (its
    // earliest); the event's other pending rows there are set FIRED. With
    // runningAt, rows whose occurrence ended before it are left out (and
    // left PENDING) before the pick. Empty on failure.
    std::vector<Alert> GetUnhandledAlerts(__int64 start, __int64 end, std::optional<__int64> runningAt = std::nullopt);
    // The event's alerts in one state, earliest alarmTime first.
    std::vector<Alert> GetAlertsByCondition(const __int64& eventId, const __int64& state);
    // id, eventId, begin, end, alarmTime, createReason from the row (any state).
    bool GetAlertInfoFromAlertTable(__int64 alertId, Alert& alert);
    // title, meetingLink, eventLocation, importance from the event; a NULL
    // column leaves its field.
    bool GetAlertInfoFromEventTable(__int64 eventId, Alert& alert);
    // True only when exactly one row changed.
    bool SetAlertState(__int64 alertId, __int64 state);
    // Takes the rows of alertIds that are still in one of fromStates and
    // marks them FIRED, all in one transaction, so that no other thread
    // can take them in between. Returns the ids taken (a subset of
    // alertIds, in their order); empty on failure.
    std::vector<__int64> ClaimAlerts(const std::vector<__int64>& alertIds, const std::vector<__int64>& fromStates);
    // The alerts left from an earlier run: rows neither handled nor expired
    // (PENDING or FIRED) whose alarm time has passed by now and whose
    // occurrence has not ended, one per event (its latest such alarm).
    std::vector<Alert> GetMissedAlerts(__int64 now);
    // Inserts a pending copy (createReason 1, minutes 0) of the row with a
    // new alarm and creation time; nothing written when the row is missing.
    bool AddNewAlert(__int64 baseAlertId, __int64 creationTime, __int64 alarmTime);
    // SetAlertState(HANDLED) and AddNewAlert in one transaction: both
    // take effect or neither.
    bool RemindAgain(__int64 alertId, __int64 creationTime, __int64 alarmTime);

    // Copies the integer columns into the alert; a missing one leaves its field.
    bool ParseAlertFromRow(const Row<std::any>& row, Alert& alert);
    static bool IsEventInList(__int64 eventId, const std::vector<Alert>& alerts);

    // The worker, for tests that count its passes.
    const AlertRefreshWorker& RefreshWorker() const { return refreshWorker_; }

private:
    AlertDbDelegate();
    ~AlertDbDelegate();

    // The one row of table with that id; false when there is none.
    bool QueryById(const char* table, __int64 id, Row<std::any>& row);

    std::shared_ptr<DataManagerBase> dbMgrPtr_;
    std::string configFile_;
    AlertRefreshWorker refreshWorker_;
    std::mutex subscribeMutex_;
    bool subscribed_ = false;
};

}  // namespace Lumera
