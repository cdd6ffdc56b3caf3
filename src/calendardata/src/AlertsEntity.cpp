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

const BoundInsert& AlertsEntity::AlertInsert(bool orReplace)
{
    static const std::vector<std::string> columns = {Db::kEventId, Db::kReceivedTime, Db::kNotifyTime,
                                                     Db::kState,   Db::kMinutes,      Db::kBegin,
                                                     Db::kEnd,     Db::kAlarmTime,    Db::kCreationTime,
                                                     Db::kCreateReason};
    static const BoundInsert plain(Db::kAlertsTable, columns, false);
    static const BoundInsert replacing(Db::kAlertsTable, columns, true);
    return orReplace ? replacing : plain;
}

bool AlertsEntity::AlertValues(Row<std::any>& reminder, const __int64 eventId, const __int64 begin,
                               const __int64 end, bool orReplace, std::vector<__int64>& values)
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
    return AlertValues(eventId, minutes, begin, end, orReplace, values);
}

bool AlertsEntity::AlertValues(const __int64 eventId, const __int64 minutes, const __int64 begin,
                               const __int64 end, bool orReplace, std::vector<__int64>& values)
{
    // The minutes come from outside: an alarm time beyond 64 bits is refused.
    __int64 offset = 0;
    __int64 alarmTime = 0;
    if (__builtin_mul_overflow(minutes, Db::kMillisPerMinute, &offset) ||
        __builtin_sub_overflow(begin, offset, &alarmTime)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] alarm time out of range, minutes:" << minutes << " begin:" << begin);
        return false;
    }
    values.assign({eventId, 0, 0, Db::kAlertStatePending, minutes, begin, end, alarmTime,
                   CalendarServiceUtils::GetCurrentTimeMillis(), Db::kCreateReasonReminder});
    LOG_WARN("[Calendar:DataBaseProxy4Cal] UpdateAlerts sql :" << AlertInsert(orReplace).Text(values));
    return true;
}

namespace {

void FillBuilder(const BoundInsert& shape, const std::vector<__int64>& values, InsertSqlBuilder& builder)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        builder.AddValue<__int64>(shape.Columns()[i], values[i]);
    }
    builder.Into(shape.Table());
    if (shape.OrReplace()) {
        builder.OrReplace();
    }
}

}  // namespace

bool AlertsEntity::InsertAlerts(Row<std::any>& reminder, const __int64 eventId, const __int64 begin,
                                const __int64 end, InsertSqlBuilder& builder, bool orReplace)
{
    std::vector<__int64> values;
    if (!AlertValues(reminder, eventId, begin, end, orReplace, values)) {
        return false;
    }
    FillBuilder(AlertInsert(orReplace), values, builder);
    return true;
}

bool AlertsEntity::InsertAlerts(const __int64 eventId, const __int64 /*method*/, const __int64 minutes,
                                const __int64 begin, const __int64 end, InsertSqlBuilder& builder, bool orReplace)
{
    std::vector<__int64> values;
    if (!AlertValues(eventId, minutes, begin, end, orReplace, values)) {
        return false;
    }
    FillBuilder(AlertInsert(orReplace), values, builder);
    return true;
}

}  // namespace Lumera
