#include "calendardata/ReminderEntity.h"

#include "calendardata/CalendarDbConstants.h"
#include "common/CalendarServiceUtils.h"
#include "logging/Logging.h"
#include "tandrakit/JsonNumber.h"

#include <string>
#include <vector>

namespace Lumera {

namespace Db = CalendarDb;

ReminderEntity& ReminderEntity::GetInstance()
{
    static ReminderEntity instance;
    return instance;
}

bool ReminderEntity::ParseReminderData(JsonNode& record, __int64 eventId, RowSet<std::any>& reminders)
{
    std::vector<JsonNode> items;
    if (!CalendarServiceUtils::GetJsonVec(record, Db::kReminders, items)) {
        LOG_WARN("[Calendar:ReminderEntity] GetJsonVec fail.");
        return false;
    }
    RowSet<std::any> working;
    for (const JsonNode& item : items) {
        LOG_DEBUG("[Calendar:ReminderEntity] remindersVec:" << item.GetJsonStr());
        // An item is read only when it is an object of numbers alone.
        const nlohmann::json& members = item.Json();
        Row<std::any> row;
        bool readable = members.is_object();
        for (auto member = members.begin(); readable && member != members.end(); ++member) {
            __int64 value = 0;
            readable = JsonNumberTo<__int64>(member.value(), value);
            // The key of a Reminders row is the database's; a record's own
            // "id" would collide with other events' reminders.
            if (readable && member.key() != Db::kId) {
                row.Set(member.key(), value);
            }
        }
        if (!readable) {
            LOG_WARN("[Calendar:ReminderEntity] GetValue(dataMap) fail.");
            continue;
        }
        row.Set(Db::kEventId, eventId);
        CalendarServiceUtils::DumpRow(row);
        working.AddRow(std::move(row));
    }
    SortReminderRowSetByMin(reminders, working);
    return true;
}

bool ReminderEntity::SortReminderRowSetByMin(RowSet<std::any>& sorted, RowSet<std::any>& source)
{
    do {
        __int64 minimum = 65535;
        int chosen = 0;
        for (int i = 0; i < source.GetSetSize(); ++i) {
            __int64 minutes = 0;
            if (!source.GetValue<__int64>(Db::kMinutes, i, minutes)) {
                LOG_WARN("[Calendar:ReminderEntity] Get MINUTES fail.");
                continue;
            }
            if (minutes <= minimum) {
                minimum = minutes;
                chosen = i;
            }
        }
        Row<std::any> row;
        if (source.GetRow(chosen, row)) {
            sorted.AddRow(std::move(row));
        } else {
            LOG_WARN("[Calendar:ReminderEntity] GetRow MINUTES fail.");
        }
        source.RemoveRow(chosen);
    } while (source.GetSetSize() > 0);
    return true;
}

bool ReminderEntity::CommpareReminderRecord(RowSet<std::any>& synced, const int& i, RowSet<std::any>& local,
                                            const int& j, bool& same)
{
    __int64 syncMin = 0;
    if (!synced.GetValue<__int64>(Db::kMinutes, i, syncMin)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] Get reminderMin fail.");
        return false;
    }
    __int64 localMin = 0;
    if (!local.GetValue<__int64>(Db::kMinutes, j, localMin)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] Get queryMin fail.");
        return false;
    }
    // A reminder whose method changed makes alerts where it made none (or
    // the reverse), so it is a change like one of its minutes. A missing
    // method on both sides compares equal.
    __int64 syncMethod = -1;
    __int64 localMethod = -1;
    synced.GetValue<__int64>(Db::kMethod, i, syncMethod);
    local.GetValue<__int64>(Db::kMethod, j, localMethod);
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] syncMin:" << syncMin << " localMin:" << localMin
                                                      << " syncMethod:" << syncMethod
                                                      << " localMethod:" << localMethod);
    same = syncMin == localMin && syncMethod == localMethod;
    return true;
}

bool ReminderEntity::GetParamsFromReminder(Row<std::any>& reminder, __int64& minutes, __int64& method)
{
    if (!reminder.GetValue<__int64>(Db::kMinutes, minutes)) {
        LOG_WARN("[Calendar:ReminderEntity] Get MINUTES fail.");
        CalendarServiceUtils::DumpRow(reminder);
        return false;
    }
    if (!reminder.GetValue<__int64>(Db::kMethod, method)) {
        LOG_WARN("[Calendar:ReminderEntity] Get METHOD fail.");
        CalendarServiceUtils::DumpRow(reminder);
        return false;
    }
    return true;
}

}  // namespace Lumera
