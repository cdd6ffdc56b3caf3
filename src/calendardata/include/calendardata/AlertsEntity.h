// Builds the insert of one CalendarAlerts row for one instance and one
// reminder: pending, made from a reminder, due minutes x 60000 ms before
// the instance's begin. The row is given either as a builder or as values
// for AlertInsert, the prepared form the facade writes many rows with.
// Stateless; one object through GetInstance; reentrant.
#pragma once

#include "storage/BoundInsert.h"
#include "storage/InsertSqlBuilder.h"
#include "storage/Row.h"
#include "win/WinTypes.h"

#include <any>
#include <vector>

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

    // The alert row's insert ("insert or replace" with orReplace): the
    // columns that AlertValues fills, in its order.
    static const BoundInsert& AlertInsert(bool orReplace);
    // The same tests and log lines as InsertAlerts, with the row's values
    // written to values (replacing what it held) instead of a builder.
    bool AlertValues(Row<std::any>& reminder, const __int64 eventId, const __int64 begin, const __int64 end,
                     bool orReplace, std::vector<__int64>& values);
    bool AlertValues(const __int64 eventId, const __int64 minutes, const __int64 begin, const __int64 end,
                     bool orReplace, std::vector<__int64>& values);

private:
    AlertsEntity() = default;
    ~AlertsEntity() = default;
};

}  // namespace Lumera
