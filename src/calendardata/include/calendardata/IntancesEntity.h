// Reads the parameters of an instance row and builds the select of the
// reminders that give alerts. Stateless; one object through GetInstance;
// reentrant.
#pragma once

#include "storage/Row.h"
#include "storage/RowSet.h"
#include "storage/SelectSqlBuilder.h"
#include "win/WinTypes.h"

#include <any>

namespace Lumera {

class IntancesEntity {
public:
    static IntancesEntity& GetInstance();

    IntancesEntity(const IntancesEntity&) = delete;
    IntancesEntity& operator=(const IntancesEntity&) = delete;

    // Reads "event_id", "begin" and "end"; false at the first missing one.
    bool GetParamsFormInstances(Row<std::any>& instance, __int64& eventId, __int64& begin, __int64& end);
    // Fills builder with the select of eventId's reminders whose event has
    // hasAlarm = 1. reminders is not used.
    void GetHasAlarmRminderForInstances(RowSet<std::any>& reminders, const __int64 eventId, SelectSqlBuilder& builder);

private:
    IntancesEntity() = default;
    ~IntancesEntity() = default;
};

}  // namespace Lumera
