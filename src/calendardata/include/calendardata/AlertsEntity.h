// Builds the insert of one CalendarAlerts row for one instance and one
// reminder: pending, made from a reminder, due minutes x 60000 ms before
// the instance's begin. Stateless; one object through GetInstance;
// reentrant.
#pragma once

#include "storage/InsertSqlBuilder.h"
#include "storage/Row.h"
#include "win/WinTypes.h"

#include <any>

namespace Lumera {

class AlertsEntity {
public:
    static AlertsEntity& GetInstance();

    AlertsEntity(const AlertsEntity&) = delete;
    AlertsEntity& operator=(const AlertsEntity&) = delete;

    // Reads the reminder's minutes and method; true and builder filled only
    // for method 1.
    bool InsertAlerts(Row<std::any>& reminder, const __int64 eventId, const __int64 begin, const __int64 end,
                      InsertSqlBuilder& builder, bool orReplace);
    // Fills builder with the alert row ("insert or replace" with orReplace);
    // method is not used. False only when the alarm time does not fit 64 bits.
    bool InsertAlerts(const __int64 eventId, const __int64 method, const __int64 minutes, const __int64 begin,
                      const __int64 end, InsertSqlBuilder& builder, bool orReplace);

private:
    AlertsEntity() = default;
    ~AlertsEntity() = default;
};

}  // namespace Lumera
