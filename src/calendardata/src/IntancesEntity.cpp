#include "calendardata/IntancesEntity.h"

#include "calendardata/CalendarDbConstants.h"
#include "common/CalendarServiceUtils.h"
#include "logging/Logging.h"
#include "storage/Column.h"

namespace Lumera {

namespace Db = CalendarDb;

IntancesEntity& IntancesEntity::GetInstance()
{
    static IntancesEntity instance;
    return instance;
}

bool IntancesEntity::GetParamsFormInstances(Row<std::any>& instance, __int64& eventId, __int64& begin, __int64& end)
{
    if (!instance.GetValue<__int64>(Db::kEventId, eventId)) {
        LOG_WARN("[Calendar:IntancesEntity] Get eventId fail");
        CalendarServiceUtils::DumpRow(instance);
        return false;
    }
    if (!instance.GetValue<__int64>(Db::kBegin, begin)) {
        LOG_WARN("[Calendar:IntancesEntity] Get BEGIN fail");
        CalendarServiceUtils::DumpRow(instance);
        return false;
    }
    if (!instance.GetValue<__int64>(Db::kEnd, end)) {
        LOG_WARN("[Calendar:IntancesEntity] Get end fail");
        CalendarServiceUtils::DumpRow(instance);
        return false;
    }
    return true;
}

void IntancesEntity::GetHasAlarmRminderForInstances(RowSet<std::any>& /*reminders*/, const __int64 eventId,
                                                    SelectSqlBuilder& builder)
{
    builder.Select("Reminders.*", "Events.hasAlarm")
        .From(Db::kRemindersTable)
        .LeftJoin(Db::kEventsTable)
        .On(Column("Reminders.event_id") == Column("Events.id"))
        .Where((Column("Events.hasAlarm") == 1) && (Column("Reminders.event_id") == eventId));
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] sqlBuilder: " << builder.GetSql());
}

}  // namespace Lumera
