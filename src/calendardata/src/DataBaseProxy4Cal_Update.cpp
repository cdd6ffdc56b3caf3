// Updating an event from its record: reminders, attendees, the Events row,
// and the instances and pending alerts that follow its times, rules and
// reminders.
#include "calendardata/DataBaseProxy4Cal.h"

#include "ProxyInternal.h"
#include "calendardata/CalendarDbConstants.h"
#include "calendardata/EventEntity.h"
#include "calendardata/ReminderEntity.h"
#include "calendardata/TransactionGuard.h"
#include "storage/Column.h"
#include "storage/DeleteSqlBuilder.h"
#include "storage/SelectSqlBuilder.h"

namespace Lumera {

namespace Db = CalendarDb;

namespace {

// The id is an integer turned into decimal digits, so the condition needs no quoting: a column
// named id and the value 42 give id=42.
std::string IdCondition(const char* column, __int64 id)
{
    return std::string(column) + "=" + std::to_string(id);
}

// Alerts of the event in any other state stay in the table. On a failed delete the callers stop at
// once, before new alerts could be added beside the old ones.
bool DeletePendingAlerts(DataManagerBase& engine, __int64 eventId, bool logStatement)
{
    DeleteSqlBuilder builder;
    builder.Delete()
        .From(Db::kAlertsTable)
        .Where((Column(Db::kEventId) == eventId) && (Column(Db::kState) == Db::kAlertStatePending));
    if (logStatement) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] alertsDel:" << builder.GetSql());
    }
    if (!engine.Delete(builder)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] Delete alertsDel fail:");
        return false;
    }
    return true;
}

}  // namespace

// Works in two halves: parsing, checking and reading first, then the writes inside one
// transaction. In the second half a failed step leaves through the fail lambda, so reminders,
// attendees, the Events row, instances and alerts change together or not at all.
bool DataBaseProxy4Cal::UpdateCalendarEventData(const std::string& record)
{
    LUMERA_FACADE_LOCK();
    CHECK_NULL_RETURN(dataManager_, false);
    EventEntity& events = EventEntity::GetInstance();
    JsonNode node;
    __int64 eventId = 0;
    if (!events.ParseEventStrToJson(record, node, eventId)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] ParseEventStrToJson fail");
        return false;
    }
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] str:" << record);

    // Everything is read and checked before the first write, so that a
    // refused record changes nothing.
    RowSet<std::any> incomingReminders;
    if (Detail::HasMember(node, Db::kReminders) &&
        !ReminderEntity::GetInstance().ParseReminderData(node, eventId, incomingReminders)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] fail: reminder");
        return false;
    }
    // Parsed here just to refuse a bad list before the first write. The rows are dropped, and
    // UpdateAttendees later works from the record itself.
    if (Detail::HasMember(node, Db::kAttendeesList)) {
        RowSet<std::any> attendees;
        if (!events.ParseAttendeesData(node, eventId, attendees)) {
            LOG_WARN("[Calendar:DataBaseProxy4Cal] UpdateAttendees faild");
            return false;
        }
    }
    Row<std::any> incomingRow;
    events.ParseEventData2Map(node, incomingRow);
    // A record without a rule is a single event, as on insert; the stored
    // rule goes with it, so that the row and its instances agree.
    if (!Detail::HasMember(node, Db::kRrule)) {
        // Set before the recurrence test and the comparisons with the stored row, so these see an
        // emptied rule instead of a missing field.
        incomingRow.Set(Db::kRrule, std::string());
    }
    bool isRecurrence = false;
    if (!events.IsRecurrenceEvent(incomingRow, isRecurrence)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] IsRecurrenceEvent fail.");
        return false;
    }
    Row<std::any> storedRow;
    // Must be read before the Events row is updated: the comparisons below need the old times,
    // flag and rule.
    const QUERY_CODE code = dataManager_->Query(Db::kEventsTable, "", IdCondition(Db::kId, eventId), storedRow);
    if (code != QUERY_OK) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] QueryList fail.");
        return false;
    }
    bool wasRecurrence = false;
    events.IsRecurrenceEvent(storedRow, wasRecurrence);
    RowSet<std::any> storedInstances;
    SelectSqlBuilder instanceSelect;
    // Just the number of these rows matters; it decides below between moving in place and
    // expanding afresh.
    instanceSelect.Select(Db::kId).From(Db::kInstancesTable).Where(Column(Db::kEventId) == eventId);
    if (dataManager_->QueryList(instanceSelect, storedInstances) != QUERY_OK) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] QueryList fail.");
        return false;
    }

    TransactionGuard guard(dataManager_.get());
    // Returns false in every case, so a step can log, roll back and leave in a single return
    // statement.
    const auto fail = [&guard](const char* step) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] " << step);
        guard.RollBack();
        return false;
    };
    bool reminderChanged = false;
    if (!IsReminderChanged(incomingReminders, eventId, reminderChanged)) {
        return fail("IsReminderChanged faild");
    }
    LOG_WARN("[Calendar:DataBaseProxy4Cal] ReminderChange:" << (reminderChanged ? 1 : 0));
    if (!UpdateAttendees(node, eventId)) {
        return fail("UpdateAttendees faild");
    }

    const bool dtstartChanged = events.IsDtstartChanged(storedRow, incomingRow);
    const bool dtendChanged = events.IsDtendChanged(storedRow, incomingRow);
    // Alerts are made only while hasAlarm is 1: a change of the flag remakes
    // them like a change of the reminders.
    const bool alarmChanged = reminderChanged || events.IsHasAlarmChanged(storedRow, incomingRow);
    // A switch between single and recurring counts as a change by itself. A single event that
    // gains a rule has isRecurrence true and wasRecurrence false, so the result is true whatever
    // IsExpansionChanged would say.
    const bool expansionChanged = isRecurrence != wasRecurrence || events.IsExpansionChanged(storedRow, incomingRow);

    // The Events row first: the alerts made below read its hasAlarm.
    if (!dataManager_->Update(Db::kEventsTable, IdCondition(Db::kId, eventId), incomingRow)) {
        return fail("Update EVENT_TABLE_NAME fail.");
    }
    // When none of the four changed, the existing instances and alerts still fit the event and are
    // left alone, although its row has been written.
    if (dtstartChanged || dtendChanged || alarmChanged || expansionChanged) {
        bool handled = false;
        // Only a single event with its one instance is moved in place;
        // anything else is expanded afresh.
        if (isRecurrence || wasRecurrence || expansionChanged || storedInstances.GetSetSize() != 1) {
            LOG_DEBUG("[Calendar:DataBaseProxy4Cal] Recurrence Event");
            // Also taken by a single event with no stored instance, where an in-place update would
            // match no row, or with several, which would all be given the same times.
            handled = HandleRcEventUpdate(incomingRow, eventId);
        } else {
            LOG_DEBUG("[Calendar:DataBaseProxy4Cal] not Recurrence Event");
            handled = HandleEventUpdate(incomingRow, eventId, dtstartChanged, dtendChanged, alarmChanged);
        }
        if (!handled) {
            return fail("fail: handle");
        }
    } else {
        LOG_DEBUG("[Calendar:DataBaseProxy4Cal] no need to Handle");
    }
    return guard.End();
}

// Expects a single event with exactly one instance, and a caller that rolls back on false. The
// order matters: old pending alerts go, the instance moves, then alerts are made from the moved
// instance.
bool DataBaseProxy4Cal::HandleEventUpdate(Row<std::any>& event, __int64 eventId, bool dtstartChanged,
                                          bool dtendChanged, bool reminderChanged)
{
    CHECK_NULL_RETURN(dataManager_, false);
    if (!DeletePendingAlerts(*dataManager_, eventId, false)) {
        return false;
    }
    if (dtstartChanged || dtendChanged) {
        // Returns no result and merely logs a failed write, which is why the instance is looked up
        // again below.
        UpdateDtstartOrDtend(event, eventId);
        // The one instance must now hold the new times.
        __int64 dtstart = 0;
        __int64 dtend = 0;
        event.GetValue<__int64>(Db::kDtstart, dtstart);
        event.GetValue<__int64>(Db::kDtend, dtend);
        // The same fallback as in UpdateDtstartOrDtend, so that the lookup asks for what was
        // written: a start of 1000 without an end is stored, and searched for, as 1000 to 1000.
        if (dtend == 0) {
            dtend = dtstart;
        }
        SelectSqlBuilder check;
        check.Select(Db::kId)
            .From(Db::kInstancesTable)
            .Where((Column(Db::kEventId) == eventId) && (Column(Db::kBegin) == dtstart))
            .Where(Column(Db::kEnd) == dtend);
        RowSet<std::any> moved;
        if (dataManager_->QueryList(check, moved) != QUERY_OK || moved.GetSetSize() != 1) {
            LOG_WARN("[Calendar:DataBaseProxy4Cal] Update INSTANCES_TABLE_NAME fail.");
            return false;
        }
    }
    // The flag changes nothing here, since pending alerts are deleted and made again in either
    // case.
    if (reminderChanged) {
        LOG_DEBUG("[Calendar:DataBaseProxy4Cal] already handle in IsReminderChanged()");
    }
    return UpdateAlertOnEventUpdate(eventId);
}

bool DataBaseProxy4Cal::HandleRcEventUpdate(Row<std::any>& event, __int64 eventId)
{
    CHECK_NULL_RETURN(dataManager_, false);
    if (!DeletePendingAlerts(*dataManager_, eventId, true)) {
        return false;
    }
    // Takes the event's id from the row, not from eventId, and returns false when the row has
    // none. It deletes the event's instances and inserts the new ones together with their alerts.
    return UpdateInsatanceOnRcEventRow(event, true);
}

void DataBaseProxy4Cal::UpdateDtstartOrDtend(Row<std::any>& event, __int64 eventId)
{
    // The second argument is empty because this method returns void.
    CHECK_NULL_RETURN(dataManager_, );
    __int64 dtstart = 0;
    if (!event.GetValue<__int64>(Db::kDtstart, dtstart)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] Get DTSTART fail.");
        return;
    }
    // An event without an end ends at its start, as its expansion has it.
    __int64 dtend = 0;
    if (!event.GetValue<__int64>(Db::kDtend, dtend) || dtend == 0) {
        dtend = dtstart;
    }
    Row<std::any> times;
    times.Set(Db::kBegin, dtstart);
    times.Set(Db::kEnd, dtend);
    // An in-place move bypasses InsertInstanceAndUpdateAlerts, which notes the span of an inserted
    // instance, so the new span is noted here.
    NoteInstanceSpan(times);
    const std::string condition = IdCondition(Db::kEventId, eventId);
    if (!dataManager_->Update(Db::kRemindersTable, condition, times)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] Update REMINDER_TABLE_NAME fail.");
    }
    // Tried even when the reminders update failed; HandleEventUpdate checks the instance table
    // afterwards.
    if (!dataManager_->Update(Db::kInstancesTable, condition, times)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] Update INSTANCES_TABLE_NAME fail.");
    }
}

// Reads the instances back from the table, so it has to run after they hold the new times and
// after the old pending alerts are gone.
bool DataBaseProxy4Cal::UpdateAlertOnEventUpdate(__int64 eventId)
{
    CHECK_NULL_RETURN(dataManager_, false);
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] enter eventId:" << eventId);
    SelectSqlBuilder builder;
    builder.Select("*").From(Db::kInstancesTable).Where(Column(Db::kEventId) == eventId);
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] sql:" << builder.GetSql());
    RowSet<std::any> instances;
    if (dataManager_->QueryList(builder, instances) != QUERY_OK) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] QueryList fail.");
        return false;
    }
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] GetSetSize:" << instances.GetSetSize());
    return InsertAlertsForInstances(instances, false, false);
}

}  // namespace Lumera
