// Bringing an event's stored reminders and attendees in line with an
// updated record: reminders merged by position, attendees replaced. Runs
// inside the event update's lock and transaction.
#include "calendardata/DataBaseProxy4Cal.h"

#include "ProxyInternal.h"
#include "calendardata/CalendarDbConstants.h"
#include "calendardata/EventEntity.h"
#include "calendardata/ReminderEntity.h"
#include "storage/Column.h"
#include "storage/DeleteSqlBuilder.h"

namespace Lumera {

namespace Db = CalendarDb;

bool DataBaseProxy4Cal::IsReminderChanged(RowSet<std::any>& reminders, const __int64 eventId, bool& changed)
{
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] enter eventId:" << eventId);
    CHECK_NULL_RETURN(dataManager_, false);
    const std::string condition =
        std::string(Db::kEventId) + "=" + std::to_string(eventId) + " order by " + Db::kMinutes;
    RowSet<std::any> stored;
    const QUERY_CODE code = dataManager_->QueryList(Db::kRemindersTable, "", condition, stored);
    if (code != QUERY_OK) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] QueryList fail.");
        return false;
    }
    // Every step runs; one that failed fails the merge, so that the update
    // undoes it as a whole.
    bool result = true;
    const int incomingCount = reminders.GetSetSize();
    const int storedCount = stored.GetSetSize();
    for (int k = 0; k < incomingCount; ++k) {
        if (k < storedCount) {
            result = UpdateReminder(reminders, k, stored, k, changed) && result;
        } else {
            changed = true;
            result = InsertIntoReminder(reminders, k, eventId) && result;
        }
    }
    for (int k = incomingCount; k < storedCount; ++k) {
        changed = true;
        result = DeleteReminderFromRowSet(stored, k) && result;
    }
    return result;
}

bool DataBaseProxy4Cal::UpdateReminder(RowSet<std::any>& reminders, const int& i, RowSet<std::any>& stored,
                                       const int& j, bool& changed)
{
    bool same = false;
    if (!ReminderEntity::GetInstance().CommpareReminderRecord(reminders, i, stored, j, same)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] CommpareReminderRecord fail");
        return false;
    }
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] isSameMin:" << (same ? 1 : 0));
    if (same) {
        return true;
    }
    changed = true;
    __int64 id = 0;
    if (!stored.GetValue<__int64>(Db::kId, j, id)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] Get ID fail");
        return false;
    }
    return UpdateReminder(reminders, i, id);
}

bool DataBaseProxy4Cal::UpdateReminder(RowSet<std::any>& reminders, const int& i, const __int64& id)
{
    CHECK_NULL_RETURN(dataManager_, false);
    Row<std::any> row;
    if (!reminders.GetRow(i, row)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] GetRow fail");
        return false;
    }
    // The stored row keeps its key whatever the incoming cells hold.
    row.Remove(Db::kId);
    const std::string condition = (Column(Db::kId) == id).GetText();
    LOG_WARN("[Calendar:DataBaseProxy4Cal] condition :" << condition);
    if (!dataManager_->Update(Db::kRemindersTable, condition, row)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] Update REMINDER_TABLE_NAME fail");
        return false;
    }
    return true;
}

bool DataBaseProxy4Cal::InsertIntoReminder(RowSet<std::any>& reminders, const int& i, const __int64& eventId)
{
    CHECK_NULL_RETURN(dataManager_, false);
    Row<std::any> row;
    if (!reminders.GetRow(i, row)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] GetRow fail.");
        return false;
    }
    if (eventId >= 0) {
        row.Set(Db::kEventId, eventId);
    }
    row.Remove(Db::kId);
    if (!dataManager_->Insert(Db::kRemindersTable, row)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] Insert REMINDER_TABLE_NAME fail.");
        return false;
    }
    return true;
}

bool DataBaseProxy4Cal::DeleteReminderFromRowSet(RowSet<std::any>& stored, const int& j)
{
    CHECK_NULL_RETURN(dataManager_, false);
    __int64 id = 0;
    if (!stored.GetValue<__int64>(Db::kId, j, id)) {
        return false;
    }
    const std::string condition = (Column("ID") == id).GetText();
    LOG_WARN("[Calendar:DataBaseProxy4Cal] DeleteReminderFromRowSet:" << condition);
    return dataManager_->Delete(Db::kRemindersTable, condition);
}

bool DataBaseProxy4Cal::GetParamsFromReminder(Row<std::any>& reminder, __int64& method, __int64& minutes)
{
    if (!reminder.GetValue<__int64>(Db::kMethod, method)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] Get method fail");
        return false;
    }
    if (!reminder.GetValue<__int64>(Db::kMinutes, minutes)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] Get minutes fail");
        return false;
    }
    return true;
}

bool DataBaseProxy4Cal::UpdateAttendees(JsonNode& record, const __int64 eventId)
{
    LUMERA_FACADE_LOCK();
    CHECK_NULL_RETURN(dataManager_, false);
    // A record without attendees leaves the event without attendees; one
    // whose list cannot be read changes nothing.
    RowSet<std::any> attendees;
    if (Detail::HasMember(record, Db::kAttendeesList) &&
        !EventEntity::GetInstance().ParseAttendeesData(record, eventId, attendees)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] ParseAttendeesData fail");
        return false;
    }
    DeleteSqlBuilder builder;
    builder.Delete().From(Db::kAttendeesTable).Where(Column(Db::kEventId) == eventId);
    bool result = true;
    if (!dataManager_->Delete(builder)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] fail: attendees");
        result = false;
    } else if (attendees.GetSetSize() > 0 &&
               dataManager_->BatchInsert(Db::kAttendeesTable, attendees) != attendees.GetSetSize()) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] fail: attendees");
        result = false;
    }
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] excute sql ret:" << (result ? 1 : 0));
    return result;
}

}  // namespace Lumera
