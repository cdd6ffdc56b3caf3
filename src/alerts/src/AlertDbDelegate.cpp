/*
 * Reads and changes alert rows through a shared database engine and passes table changes on to a
 * refresh worker. Queries are built as condition texts or with a select builder, and their rows
 * become Alert objects in ParseAlertFromRow; display details come separately from the Events
 * table. State changes go through SetAlertState, which ClaimAlerts and RemindAgain wrap in a
 * transaction so that several writes succeed or fail together. The change callbacks only set marks
 * on the worker, whose thread runs between SubscribeDbChange and StopRefreshWorker.
 */
#include "alerts/AlertDbDelegate.h"

#include "calendardata/CalendarDbConstants.h"
#include "calendardata/TransactionGuard.h"
#include "common/CalendarServiceUtils.h"
#include "logging/Logging.h"
#include "storage/Column.h"
#include "storage/DataManagerFactory.h"
#include "storage/SelectSqlBuilder.h"

#include <algorithm>
#include <string>
#include <utility>

namespace Lumera {

namespace Db = CalendarDb;

AlertDbDelegate& AlertDbDelegate::GetInstance()
{
    // Created on the first call; C++ guarantees that threads arriving at the same time wait until
    // the constructor, and with it Init, has finished.
    static AlertDbDelegate instance;
    return instance;
}

AlertDbDelegate::AlertDbDelegate() : configFile_(Db::kConfigFile)
{
    Init();
}

AlertDbDelegate::~AlertDbDelegate()
{
    // Ends the thread before any member is destroyed, so that a last pass cannot meet a
    // half-destroyed object.
    refreshWorker_.Stop();
}

bool AlertDbDelegate::Init()
{
    dbMgrPtr_ = DataManagerFactory::GetInstance().Create(configFile_);
    // A missing engine is not reported through the result. The pointer stays null, and the public
    // database methods test it before use and return their failure value.
    if (!dbMgrPtr_) {
        LOG_WARN("[CalendarService] dbMgrPtr_ is nullptr");
        return true;
    }
    LOG_DEBUG("[CalendarService] dbMgrPtr_ use_count:" << dbMgrPtr_.use_count());
    if (!dbMgrPtr_->Initialize()) {
        LOG_ERROR("[CalendarService] the alert database did not start: " << configFile_);
    }
    return true;
}

void AlertDbDelegate::SetRefreshHandlers(AlertRefreshWorker::Handler onAlertsChanged,
                                         AlertRefreshWorker::Handler onEventsChanged)
{
    refreshWorker_.SetHandlers(std::move(onAlertsChanged), std::move(onEventsChanged));
}

bool AlertDbDelegate::SubscribeDbChange()
{
    LOG_WARN("[CalendarService] Subscribe db changes");
    CHECK_NULL_RETURN(dbMgrPtr_, false);
    // Keeps the test of subscribed_, the registrations and the setting of the flag together, so
    // that two concurrent calls cannot both register.
    std::lock_guard<std::mutex> lock(subscribeMutex_);
    // The engine cannot drop a callback: registering again on a restart
    // would double every notice.
    if (!subscribed_) {
        const bool events = dbMgrPtr_->RegisterNotification(
            Db::kEventsTable, [this](std::any data, NOTIFY_TYPE type) { CallBackOnEventTableChange(data, type); });
        // The && skips this registration when the first one failed, so alerts is true only if both
        // succeeded, and testing it alone is enough below.
        const bool alerts =
            events && dbMgrPtr_->RegisterNotification(Db::kAlertsTable, [this](std::any data, NOTIFY_TYPE type) {
                CallBackOnAlertTableChange(data, type);
            });
        if (!alerts) {
            LOG_ERROR("[CalendarService] failed to subscribe db changes");
            return false;
        }
        subscribed_ = true;
    }
    // Outside the if on purpose: after StopRefreshWorker the registrations are still in place and
    // only the thread has to be started again.
    refreshWorker_.Start();
    LOG_WARN("[CalendarService] Subscribe db changes successful");
    return true;
}

void AlertDbDelegate::StopRefreshWorker()
{
    refreshWorker_.Stop();
}

void AlertDbDelegate::CallBackOnEventTableChange(std::any /*data*/, NOTIFY_TYPE type)
{
    LOG_DEBUG("[CalendarService] CallBackOnEventTableChange, type:" << static_cast<int>(type));
    // Only updates can alter the details of an alert that is already shown, so other types of
    // event change are logged and not marked. Alert table changes are marked whatever their type.
    if (type == NOTIFY_UPDATE || type == NOTIFY_INSERT_OR_UPDATE) {
        refreshWorker_.MarkEventsChanged();
    } else {
        LOG_DEBUG("[CalendarService] no need to handle this event table change");
    }
}

void AlertDbDelegate::CallBackOnAlertTableChange(std::any /*data*/, NOTIFY_TYPE type)
{
    LOG_DEBUG("[CalendarService] CallBackOnAlertTableChange, type:" << static_cast<int>(type));
    refreshWorker_.MarkAlertsChanged();
}

__int64 AlertDbDelegate::FindNextAlarmTime()
{
    CHECK_NULL_RETURN(dbMgrPtr_, -1);
    const __int64 now = CalendarServiceUtils::GetCurrentTimeMillis();
    // Example with now = 1000 and pending alarms at 900, 1000 and 1500: 900 is already past and is
    // skipped, 1000 is returned because the bound is inclusive.
    const std::string condition = std::string(Db::kAlarmTime) + " >= " + std::to_string(now) + " and " + Db::kState +
                                  " = " + std::to_string(PENDING) + " order by " + Db::kAlarmTime + " asc limit 1";
    Row<std::any> row;
    if (dbMgrPtr_->Query(Db::kAlertsTable, "", condition, row) != QUERY_OK) {
        LOG_ERROR("[CalendarService] failed to query next time");
        return -1;
    }
    __int64 alarmTime = -1;
    Row<__int64>(row).GetValue(Db::kAlarmTime, alarmTime);
    LOG_WARN("[CalendarService] found next alarm time:" << alarmTime);
    return alarmTime;
}

// Not a pure read: it also writes state for the rows it passes over. Example: event 7 has pending
// alarms at 100 and 200 and the window is 50 to 250. The row for 100 is returned, the one for 200
// is set FIRED and will not be found as pending again.
std::vector<Alert> AlertDbDelegate::GetUnhandledAlerts(__int64 start, __int64 end, std::optional<__int64> runningAt)
{
    LOG_WARN("[CalendarService] GetRecentUnhandledAlerts, start time:" << start << ", end time" << end);
    std::vector<Alert> alerts;
    CHECK_NULL_RETURN(dbMgrPtr_, alerts);
    std::string condition = std::string(Db::kAlarmTime) + " >= " + std::to_string(start) + " and " + Db::kAlarmTime +
                            " <= " + std::to_string(end) + " and " + Db::kState + " = " + std::to_string(PENDING);
    // The filter belongs in the query and not after the loop. Otherwise an ended occurrence could
    // be picked as the event's earliest row, and the row of an occurrence still running would be
    // set FIRED as its duplicate.
    if (runningAt) {
        condition += std::string(" and ") + Db::kEnd + " >= " + std::to_string(*runningAt);
    }
    // Ordered, so that the alert kept for an event is its earliest pending one.
    condition += std::string(" order by ") + Db::kAlarmTime + " asc, " + Db::kId + " asc";
    RowSet<std::any> rows;
    if (dbMgrPtr_->QueryList(Db::kAlertsTable, "", condition, rows) != QUERY_OK) {
        LOG_ERROR("[CalendarService] failed to query alerts");
        return alerts;
    }
    LOG_WARN("[CalendarService] row size of query result:" << rows.GetSetSize());
    if (rows.GetSetSize() == 0) {
        LOG_WARN("[CalendarService] found 0 alerts that matched the given time");
        return alerts;
    }
    for (int i = 0; i < rows.GetSetSize(); ++i) {
        Alert alert;
        ParseAlertFromRow(rows.RowAt(i), alert);
        if (IsEventInList(alert.eventId, alerts)) {
            LOG_ERROR("[CalendarService] it is a same event, index:" << i << ", eventId:" << alert.eventId);
            // The rows come earliest first, so the alert already in the list has an alarm time no
            // later than this one.
            SetAlertState(alert.id, FIRED);
        } else {
            alerts.push_back(std::move(alert));
        }
    }
    return alerts;
}

// Unlike GetUnhandledAlerts this keeps every matching row, so one event can give several alerts,
// and it changes no state.
std::vector<Alert> AlertDbDelegate::GetAlertsByCondition(const __int64& eventId, const __int64& state)
{
    LOG_DEBUG("[CalendarService] get alerts, eventId:" << eventId << " ,state:" << state);
    std::vector<Alert> alerts;
    CHECK_NULL_RETURN(dbMgrPtr_, alerts);
    SelectSqlBuilder builder;
    builder.Select("*")
        .From(Db::kAlertsTable)
        .Where(Column(Db::kEventId) == eventId)
        .Where(Column(Db::kState) == state)
        .OrderBy(Db::kAlarmTime);
    RowSet<std::any> rows;
    if (dbMgrPtr_->QueryList(builder, rows) != QUERY_OK) {
        LOG_WARN("[CalendarService] failed to execute sql");
        return alerts;
    }
    for (int i = 0; i < rows.GetSetSize(); ++i) {
        Alert alert;
        ParseAlertFromRow(rows.RowAt(i), alert);
        LOG_DEBUG("[CalendarService] found alert, eventId: " << alert.eventId << ", alertId: " << alert.id);
        alerts.push_back(std::move(alert));
    }
    return alerts;
}

bool AlertDbDelegate::GetAlertInfoFromAlertTable(__int64 alertId, Alert& alert)
{
    LOG_DEBUG("[CalendarService] Get alert info, alertId:" << alertId);
    CHECK_NULL_RETURN(dbMgrPtr_, false);
    Row<std::any> row;
    if (!QueryById(Db::kAlertsTable, alertId, row)) {
        LOG_ERROR("[CalendarService] failed to query alert");
        return false;
    }
    // The parse returns true in all cases, so the result depends only on whether the row was
    // found.
    return ParseAlertFromRow(row, alert);
}

// Fills only the display fields and leaves the ids and times alone, so it can complete an alert
// that ParseAlertFromRow has already filled.
bool AlertDbDelegate::GetAlertInfoFromEventTable(__int64 eventId, Alert& alert)
{
    LOG_DEBUG("[CalendarService] Get event info, eventId:" << eventId);
    CHECK_NULL_RETURN(dbMgrPtr_, false);
    Row<std::any> row;
    if (!QueryById(Db::kEventsTable, eventId, row)) {
        LOG_ERROR("[CalendarService] failed to query event");
        return false;
    }
    row.GetValue(Db::kTitle, alert.title);
    row.GetValue(Db::kMeetingLink, alert.meetingLink);
    row.GetValue(Db::kEventLocation, alert.eventLocation);
    // The importance is read from the kConflictTag column. The alert's own conflictTag flag is not
    // touched here; InitConflictTag sets it.
    row.GetValue(Db::kConflictTag, alert.importance);
    return true;
}

// Writes the new state whatever the old one was. A caller that depends on the old state must check
// it in the same transaction, as ClaimAlerts does.
bool AlertDbDelegate::SetAlertState(__int64 alertId, __int64 state)
{
    LOG_DEBUG("[CalendarService] set alert state for alert id:" << alertId << " ,new state:" << state);
    CHECK_NULL_RETURN(dbMgrPtr_, false);
    // Holds the state column alone, so the update carries no other value of the alert.
    Row<std::any> row;
    if (!row.Set(Db::kState, state)) {
        LOG_ERROR("[CalendarService] failed to set the new state");
        return false;
    }
    const bool updated = dbMgrPtr_->Update(Db::kAlertsTable, std::string(Db::kId) + "=" + std::to_string(alertId), row);
    if (!updated) {
        LOG_ERROR("[CalendarService] failed to update new state in DB");
    }
    return updated;
}

namespace {

// {3, 5, 9} becomes "3,5,9" for an SQL "in" list; an empty vector gives an empty text.
std::string JoinedIds(const std::vector<__int64>& values)
{
    std::string text;
    for (const __int64 value : values) {
        if (!text.empty()) {
            text.push_back(',');
        }
        text.append(std::to_string(value));
    }
    return text;
}

}  // namespace

std::vector<__int64> AlertDbDelegate::ClaimAlerts(const std::vector<__int64>& alertIds,
                                                  const std::vector<__int64>& fromStates)
{
    std::vector<__int64> claimed;
    CHECK_NULL_RETURN(dbMgrPtr_, claimed);
    // Nothing to take or no state to take from: return before a transaction is opened.
    if (alertIds.empty() || fromStates.empty()) {
        return claimed;
    }
    // The open transaction keeps the engine to this thread from the read
    // of the states to the last write: a row read as claimable is taken.
    TransactionGuard transaction(dbMgrPtr_.get());
    // "+state" keeps SQLite from the (state, alarmTime) index, which would
    // scan every pending alert of the calendar: the ids find their rows.
    const std::string condition = std::string(Db::kId) + " in (" + JoinedIds(alertIds) + ") and +" + Db::kState +
                                  " in (" + JoinedIds(fromStates) + ")";
    RowSet<std::any> rows;
    if (dbMgrPtr_->QueryList(Db::kAlertsTable, Db::kId, condition, rows) != QUERY_OK) {
        LOG_ERROR("[CalendarService] failed to query the alerts to mark as fired");
        transaction.RollBack();
        return claimed;
    }
    std::vector<__int64> open;
    for (int i = 0; i < rows.GetSetSize(); ++i) {
        __int64 id = -1;
        Row<__int64>(rows.RowAt(i)).GetValue(Db::kId, id);
        open.push_back(id);
    }
    // Walks the caller's list and not the query result, which has no set order. Example: alertIds
    // {9, 4, 7} from PENDING, with row 7 already HANDLED: the query finds 4 and 9, and {9, 4} is
    // returned.
    for (const __int64 id : alertIds) {
        if (std::find(open.begin(), open.end(), id) == open.end()) {
            LOG_WARN("[CalendarService] alert already taken, alertId:" << id);
            continue;
        }
        // One failed write gives up the whole claim. The rollback also undoes the rows marked so
        // far, so the ids gathered in claimed must not be returned.
        if (!SetAlertState(id, FIRED)) {
            transaction.RollBack();
            return {};
        }
        claimed.push_back(id);
    }
    // Until the transaction has ended successfully the marks do not count, so a failure here also
    // means that nothing was taken.
    if (!transaction.End()) {
        return {};
    }
    return claimed;
}

// Both time bounds are inclusive. Example with now = 250: event 7 has a FIRED row for 100 and a
// PENDING row for 200, and its occurrence ends at 400. Only the row for 200 is returned.
std::vector<Alert> AlertDbDelegate::GetMissedAlerts(__int64 now)
{
    std::vector<Alert> alerts;
    CHECK_NULL_RETURN(dbMgrPtr_, alerts);
    // Latest alarm first: of an event's alerts the latest one is the one
    // that was on screen last (a newer alert replaces an older one).
    const std::string condition = std::string(Db::kAlarmTime) + " <= " + std::to_string(now) + " and " + Db::kEnd +
                                  " >= " + std::to_string(now) + " and " + Db::kState + " in (" +
                                  std::to_string(PENDING) + "," + std::to_string(FIRED) + ") order by " +
                                  Db::kAlarmTime + " desc, " + Db::kId + " desc";
    RowSet<std::any> rows;
    if (dbMgrPtr_->QueryList(Db::kAlertsTable, "", condition, rows) != QUERY_OK) {
        LOG_ERROR("[CalendarService] failed to query the alerts left from the last run");
        return alerts;
    }
    for (int i = 0; i < rows.GetSetSize(); ++i) {
        Alert alert;
        ParseAlertFromRow(rows.RowAt(i), alert);
        // The older rows of the event are just left out of the result; their state stays as it is,
        // unlike in GetUnhandledAlerts.
        if (!IsEventInList(alert.eventId, alerts)) {
            alerts.push_back(std::move(alert));
        }
    }
    // Shown in alarm order, as the tick would have shown them.
    std::reverse(alerts.begin(), alerts.end());
    return alerts;
}

bool AlertDbDelegate::AddNewAlert(__int64 baseAlertId, __int64 creationTime, __int64 alarmTime)
{
    LOG_WARN("[CalendarService] add new, based alert id:" << baseAlertId << " ,new alarm time:" << alarmTime);
    CHECK_NULL_RETURN(dbMgrPtr_, false);
    Row<std::any> row;
    if (!QueryById(Db::kAlertsTable, baseAlertId, row)) {
        LOG_ERROR("[CalendarService] failed to query the based alert in DB");
        return false;
    }
    // Without its id the copy is inserted as a new row and does not clash with the row it came
    // from. Columns not set below, such as the event id, begin and end, carry over unchanged.
    row.Remove(Db::kId);
    row.Set(Db::kAlarmTime, alarmTime);
    row.Set(Db::kCreationTime, creationTime);
    // Has to be set explicitly: in RemindAgain the base row has just been marked HANDLED, and a
    // copy with that state would never be found as pending.
    row.Set(Db::kState, static_cast<__int64>(PENDING));
    row.Set(Db::kMinutes, 0);
    row.Set(Db::kReceivedTime, 0);
    row.Set(Db::kNotifyTime, 0);
    row.Set(Db::kCreateReason, static_cast<__int64>(Db::kCreateReasonRemindAgain));
    return dbMgrPtr_->Insert(Db::kAlertsTable, row);
}

bool AlertDbDelegate::RemindAgain(__int64 alertId, __int64 creationTime, __int64 alarmTime)
{
    CHECK_NULL_RETURN(dbMgrPtr_, false);
    TransactionGuard transaction(dbMgrPtr_.get());
    // The || stops at the first failure, so no copy is inserted when the row could not be marked.
    // AddNewAlert reads the row inside the same transaction and so sees the HANDLED state.
    if (!SetAlertState(alertId, HANDLED) || !AddNewAlert(alertId, creationTime, alarmTime)) {
        transaction.RollBack();
        LOG_ERROR("[CalendarService] remind again failed, alert left as it was, alertId:" << alertId);
        return false;
    }
    // Success is reported only if the transaction itself ends well, not merely because both writes
    // did.
    return transaction.End();
}

// Does not test dbMgrPtr_ itself; each caller has done so before.
bool AlertDbDelegate::QueryById(const char* table, __int64 id, Row<std::any>& row)
{
    return dbMgrPtr_->Query(table, "", std::string(Db::kId) + " = " + std::to_string(id), row) == QUERY_OK;
}

// Since missing columns leave their fields as they were, the query loops pass a fresh Alert for
// each row; a reused one could keep values of the row before.
bool AlertDbDelegate::ParseAlertFromRow(const Row<std::any>& row, Alert& alert)
{
    const Row<__int64> ints(row);
    ints.GetValue(Db::kId, alert.id);
    ints.GetValue(Db::kEventId, alert.eventId);
    ints.GetValue(Db::kBegin, alert.begin);
    ints.GetValue(Db::kEnd, alert.end);
    ints.GetValue(Db::kAlarmTime, alert.alarmTime);
    ints.GetValue(Db::kCreateReason, alert.createReason);
    return true;
}

// A linear scan. The loops that call it for each row rely on their sort order, because the first
// row met for an event is the one that stays.
bool AlertDbDelegate::IsEventInList(__int64 eventId, const std::vector<Alert>& alerts)
{
    for (const Alert& alert : alerts) {
        if (alert.eventId == eventId) {
            return true;
        }
    }
    return false;
}

}  // namespace Lumera
