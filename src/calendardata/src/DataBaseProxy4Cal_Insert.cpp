// Inserting accounts and events, and the instance and alert writers that
// the update and the re-expansion share.
#include "calendardata/DataBaseProxy4Cal.h"

#include "ProxyInternal.h"
#include "brindle/DEText.h"
#include "calendardata/AlertsEntity.h"
#include "calendardata/CalendarDbConstants.h"
#include "calendardata/EventEntity.h"
#include "calendardata/IntancesEntity.h"
#include "calendardata/ReminderEntity.h"
#include "calendardata/TransactionGuard.h"
#include "storage/Column.h"
#include "storage/BoundInsert.h"
#include "storage/SelectSqlBuilder.h"

#include <set>
#include <utility>
#include <vector>

namespace Lumera {

namespace Db = CalendarDb;

bool DataBaseProxy4Cal::InsertCalendarAccountData(const std::string& record, __int64& accountId)
{
    LUMERA_FACADE_LOCK();
    CHECK_NULL_RETURN(dataManager_, false);
    JsonNode node;
    if (!EventEntity::GetInstance().ParseEventStrToJson(record, node, accountId)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] ParseEventStrToJson fail");
        return false;
    }
    Row<std::any> accountRow;
    EventEntity::GetInstance().ParseEventData2Map(node, accountRow);
    if (!dataManager_->Insert(Db::kAccountsTable, accountRow)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] fail: account");
        return false;
    }
    return true;
}

bool DataBaseProxy4Cal::InsertCalendarEventData(const std::string& record, __int64& eventId)
{
    LUMERA_FACADE_LOCK();
    CHECK_NULL_RETURN(dataManager_, false);
    EventEntity& events = EventEntity::GetInstance();
    JsonNode node;
    if (!events.ParseEventStrToJson(record, node, eventId)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] ParseEventStrToJson fail");
        return false;
    }
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] str:" << record);
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] UTF8ToUnicode str:" << DE::UTF8ToUnicode(record));

    Row<std::any> eventRow;
    events.ParseEventData2Map(node, eventRow);
    // An event whose flag cannot be read has no reminders to write.
    bool hasAlarm = false;
    if (!events.HasAlarm(eventRow, hasAlarm)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] HasAlarm fail");
    }
    // No reminders, or none readable, is an event without reminders; a
    // reminders text that cannot be read at all refuses the record rather
    // than storing it without the alarms it asked for.
    RowSet<std::any> reminderRows;
    if (hasAlarm && Detail::HasMember(node, Db::kReminders) &&
        !ReminderEntity::GetInstance().ParseReminderData(node, eventId, reminderRows)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] fail: reminder");
        return false;
    }
    RowSet<std::any> attendeeRows;
    if (Detail::HasMember(node, Db::kAttendeesList) && !events.ParseAttendeesData(node, eventId, attendeeRows)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] ParseAttendeesData fail");
        return false;
    }

    RowSet<std::any> instanceRows;
    RefreshTodayTime();
    Detail::Expander().UpdateInstances(eventRow, instanceRows, eventId);
    LOG_WARN("[Calendar:DataBaseProxy4Cal] insRowSet GetSetSize:" << instanceRows.GetSetSize());

    bool result = true;
    TransactionGuard guard(dataManager_.get());
    const char* failedStep = nullptr;
    if (reminderRows.GetSetSize() > 0 &&
        dataManager_->BatchInsert(Db::kRemindersTable, reminderRows) != reminderRows.GetSetSize()) {
        failedStep = "reminder";
    } else if (!dataManager_->Insert(Db::kEventsTable, eventRow)) {
        failedStep = "event";
    } else if (!InsertNewEventInstances(eventId, eventRow, reminderRows, instanceRows)) {
        failedStep = "insAndAlerts";
    } else if (attendeeRows.GetSetSize() > 0 &&
               dataManager_->BatchInsert(Db::kAttendeesTable, attendeeRows) != attendeeRows.GetSetSize()) {
        failedStep = "attendees";
    }
    if (failedStep != nullptr) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] fail: " << failedStep);
        guard.RollBack();
        result = false;
    } else if (!guard.End()) {
        result = false;
    }
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] excute sql ret:" << (result ? 1 : 0));
    return result;
}

bool DataBaseProxy4Cal::InsertInstancesAndAlerts(RowSet<std::any>& instances, bool orReplace)
{
    LUMERA_FACADE_LOCK_QUIET();
    CHECK_NULL_RETURN(dataManager_, false);
    return InsertAlertsForInstances(instances, orReplace, true);
}

bool DataBaseProxy4Cal::InsertNewEventInstances(__int64 eventId, const Row<std::any>& eventRow,
                                                const RowSet<std::any>& reminderRows, RowSet<std::any>& instances)
{
    // The event's alerting reminders are the rows just written for it, as
    // the stored Events row is this one: read back, they would be the same.
    EventAlertSources sources;
    sources.eventId = eventId;
    __int64 hasAlarm = 0;
    if (eventRow.GetValue<__int64>(Db::kHasAlarm, hasAlarm) && hasAlarm == 1) {
        sources.reminders = reminderRows;
    }
    if (sources.reminders.GetSetSize() == 0) {
        sources.loaded = true;
    } else if (!LoadStoredAlertMinutes(sources)) {
        return false;
    }
    return InsertAlertsForInstances(instances, false, true, sources);
}

bool DataBaseProxy4Cal::InsertAlertsForInstances(RowSet<std::any>& instances, bool orReplace, bool insertInstances)
{
    // The instances of a set mostly share one event: its reminders and stored
    // alerts are read once, not twice per instance.
    EventAlertSources sources;
    return InsertAlertsForInstances(instances, orReplace, insertInstances, sources);
}

bool DataBaseProxy4Cal::InsertAlertsForInstances(RowSet<std::any>& instances, bool orReplace, bool insertInstances,
                                                 EventAlertSources& sources)
{
    bool result = true;
    int count = 0;
    for (int i = 0; i < instances.GetSetSize(); ++i) {
        Row<std::any> row;
        if (!instances.GetRow(i, row)) {
            LOG_WARN("[Calendar:DataBaseProxy4Cal] GetRow fail:" << i);
            continue;
        }
        if (insertInstances) {
            if (!dataManager_->Insert(Db::kInstancesTable, row)) {
                LOG_WARN("[Calendar:DataBaseProxy4Cal] Insert ins fail: " << i);
                result = false;
                continue;
            }
            NoteInstanceSpan(row);
        }
        if (!InsertAlertsForInstance(row, orReplace, sources)) {
            LOG_WARN("[Calendar:DataBaseProxy4Cal] InsertAlertsOnInstancesInsert fail:" << i);
            result = false;
            continue;
        }
        ++count;
    }
    LOG_WARN("[Calendar:DataBaseProxy4Cal] InsertInstancesAndInserts :" << count << "/" << instances.GetSetSize());
    return result;
}

bool DataBaseProxy4Cal::InsertAlertsOnInstancesInsert(Row<std::any>& instance, bool orReplace)
{
    LUMERA_FACADE_LOCK_QUIET();
    EventAlertSources sources;
    return InsertAlertsForInstance(instance, orReplace, sources);
}

bool DataBaseProxy4Cal::LoadEventAlertSources(__int64 eventId, EventAlertSources& sources)
{
    sources = EventAlertSources();
    sources.eventId = eventId;
    if (!GetHasAlarmRminderForInstances(sources.reminders, eventId)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] GetHasAlarmRminderForInstances fail");
        return false;
    }
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] remindsRows GetSetSize:" << sources.reminders.GetSetSize());
    if (sources.reminders.GetSetSize() == 0) {
        sources.loaded = true;
        return true;
    }
    return LoadStoredAlertMinutes(sources);
}

bool DataBaseProxy4Cal::LoadStoredAlertMinutes(EventAlertSources& sources)
{
    const __int64 eventId = sources.eventId;
    SelectSqlBuilder existing;
    existing.Select(Db::kMinutes)
        .Select(Db::kBegin)
        .From(Db::kAlertsTable)
        .Where(Column(Db::kEventId) == Column("?"))
        .Where(Column(Db::kCreateReason) == Column("?"));
    RowSet<std::any> existingRows;
    // Run once per inserted event: bound, so that it is prepared once.
    const QUERY_CODE code =
        dataManager_->QueryList(existing, {eventId, static_cast<__int64>(Db::kCreateReasonReminder)}, existingRows);
    if (code != QUERY_OK) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] QueryList fail: " << static_cast<int>(code));
        return false;
    }
    for (const auto& row : existingRows.Rows()) {
        __int64 minutes = 0;
        __int64 begin = 0;
        if (row.GetValue<__int64>(Db::kMinutes, minutes) && row.GetValue<__int64>(Db::kBegin, begin)) {
            sources.storedMinutes[begin].insert(minutes);
        }
    }
    sources.loaded = true;
    return true;
}

bool DataBaseProxy4Cal::InsertAlertsForInstance(Row<std::any>& instance, bool orReplace, EventAlertSources& sources)
{
    CHECK_NULL_RETURN(dataManager_, false);
    __int64 eventId = 0;
    __int64 begin = 0;
    __int64 end = 0;
    if (!IntancesEntity::GetInstance().GetParamsFormInstances(instance, eventId, begin, end)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] GetParamsFormInstances fail");
        return false;
    }
    if ((!sources.loaded || sources.eventId != eventId) && !LoadEventAlertSources(eventId, sources)) {
        return false;
    }
    const RowSet<std::any>& reminders = sources.reminders;
    if (reminders.GetSetSize() == 0) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] InsertAlerts :0/0");
        return true;
    }

    // An instance that already has an alert row for a reminder keeps it
    // (pending, fired, handled or expired alike): writing it again would
    // duplicate the alert or bring a handled one back.
    std::set<__int64>& stored = sources.storedMinutes[begin];
    std::set<__int64> existingMinutes = stored;

    bool result = true;
    int count = 0;
    // Every alert row has one shape: prepared once, each row bound and
    // written on its own, so a failing row fails alone.
    const BoundInsert& shape = AlertsEntity::AlertInsert(orReplace);
    std::vector<__int64>& values = sources.alertValues;
    for (int i = 0; i < reminders.GetSetSize(); ++i) {
        Row<std::any> row = reminders.RowAt(i);
        __int64 minutes = 0;
        __int64 method = 0;
        if (row.GetValue<__int64>(Db::kMinutes, minutes) && row.GetValue<__int64>(Db::kMethod, method) &&
            method == Db::kMethodAlert && !existingMinutes.insert(minutes).second) {
            LOG_DEBUG("[Calendar:DataBaseProxy4Cal] alert kept, minutes:" << minutes << " begin:" << begin);
            continue;
        }
        if (!AlertsEntity::GetInstance().AlertValues(row, eventId, begin, end, orReplace, values)) {
            // A reminder of another method makes no alert: no failure.
            LOG_WARN("[Calendar:DataBaseProxy4Cal] InsertAlerts fail," << i);
            continue;
        }
        LOG_DEBUG("[Calendar:DataBaseProxy4Cal] sql:" << shape.Text(values));
        if (!dataManager_->Insert(shape, values)) {
            LOG_WARN("[Calendar:DataBaseProxy4Cal] InsertAlerts fail," << i);
            result = false;
            continue;
        }
        if (method == Db::kMethodAlert) {
            stored.insert(minutes);
        }
        ++count;
    }
    LOG_WARN("[Calendar:DataBaseProxy4Cal] InsertAlerts :" << count << "/" << reminders.GetSetSize());
    return result;
}

bool DataBaseProxy4Cal::InsertAlerts(Row<std::any>& reminder, const __int64 eventId, __int64 begin, __int64 end,
                                     bool orReplace)
{
    CHECK_NULL_RETURN(dataManager_, false);
    std::vector<__int64> values;
    if (!AlertsEntity::GetInstance().AlertValues(reminder, eventId, begin, end, orReplace, values)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] InsertAlerts fail");
        return false;
    }
    const BoundInsert& shape = AlertsEntity::AlertInsert(orReplace);
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] sql:" << shape.Text(values));
    return dataManager_->Insert(shape, values);
}

bool DataBaseProxy4Cal::GetHasAlarmRminderForInstances(RowSet<std::any>& reminders, const __int64 eventId)
{
    CHECK_NULL_RETURN(dataManager_, false);
    SelectSqlBuilder builder;
    IntancesEntity::GetInstance().GetHasAlarmRminderForInstances(reminders, eventId, builder);
    const QUERY_CODE code = dataManager_->QueryList(builder, reminders);
    if (code != QUERY_OK) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] QueryList fail: " << static_cast<int>(code));
        return false;
    }
    return true;
}

}  // namespace Lumera
