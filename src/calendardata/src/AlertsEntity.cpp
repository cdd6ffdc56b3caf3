#include "calendardata/AlertsEntity.h"

#include "calendardata/CalendarDbConstants.h"
#include "calendardata/ReminderEntity.h"
#include "common/CalendarServiceUtils.h"
#include "logging/Logging.h"

namespace Lumera {

namespace Db = CalendarDb;

AlertsEntity& AlertsEntity::GetInstance()
{
    static AlertsEntity instance;
    return instance;
}

bool AlertsEntity::InsertAlerts(Row<std::any>& reminder, const __int64 eventId, const __int64 begin,
                                const __int64 end, InsertSqlBuilder& builder, bool orReplace)
{
    __int64 minutes = 0;
    __int64 method = 0;
    if (!ReminderEntity::GetInstance().GetParamsFromReminder(reminder, minutes, method)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] GetParamsFromReminder fail");
        return false;
    }
    if (method != Db::kMethodAlert) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] Get METHOD :" << method);
        return false;
    }
    return InsertAlerts(eventId, method, minutes, begin, end, builder, orReplace);
}

bool AlertsEntity::InsertAlerts(const __int64 eventId, const __int64 /*method*/, const __int64 minutes,
                                const __int64 begin, const __int64 end, InsertSqlBuilder& builder, bool orReplace)
{
    // The minutes come from outside: an alarm time beyond 64 bits is refused.
    __int64 offset = 0;
    __int64 alarmTime = 0;
    if (__builtin_mul_overflow(minutes, Db::kMillisPerMinute, &offset) ||
        __builtin_sub_overflow(begin, offset, &alarmTime)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] alarm time out of range, minutes:" << minutes << " begin:" << begin);
        return false;
    }
    builder.AddValue<__int64>(Db::kEventId, eventId)
        .AddValue<int>(Db::kReceivedTime, 0)
        .AddValue<int>(Db::kNotifyTime, 0)
        .AddValue<__int64>(Db::kState, Db::kAlertStatePending)
        .AddValue<__int64>(Db::kMinutes, minutes)
        .AddValue<__int64>(Db::kBegin, begin)
        .AddValue<__int64>(Db::kEnd, end)
        .AddValue<__int64>(Db::kAlarmTime, alarmTime)
        .AddValue<__int64>(Db::kCreationTime, CalendarServiceUtils::GetCurrentTimeMillis())
        .AddValue<__int64>(Db::kCreateReason, Db::kCreateReasonReminder);
    builder.Into(Db::kAlertsTable);
    if (orReplace) {
        builder.OrReplace();
    }
    LOG_WARN("[Calendar:DataBaseProxy4Cal] UpdateAlerts sql :" << builder.GetSql());
    return true;
}

}  // namespace Lumera
