// The shape of an insert of integer values into fixed columns of one table,
// made once and run many times with fresh values: the engine prepares its
// text once and binds the values by position, so a row written again and
// again (an alert row per instance and reminder) builds no SQL text.
//
//   static const BoundInsert alerts("CalendarAlerts", {"event_id", "begin"});
//   engine->Insert(alerts, {eventId, begin});
//
// Immutable after construction: may be shared by any threads.
#pragma once

#include "win/WinTypes.h"

#include <string>
#include <vector>

namespace Lumera {

class BoundInsert {
public:
    BoundInsert(std::string table, std::vector<std::string> columns, bool orReplace = false);

    const std::string& Table() const noexcept { return table_; }
    const std::vector<std::string>& Columns() const noexcept { return columns_; }
    bool OrReplace() const noexcept { return orReplace_; }
    // "insert [or replace] into t(c1, c2) values(?, ?)".
    const std::string& BoundSql() const noexcept { return boundSql_; }
    // The same statement with values pasted in decimal, as InsertSqlBuilder
    // writes it; for log lines.
    std::string Text(const std::vector<__int64>& values) const;

private:
    std::string table_;
    std::vector<std::string> columns_;
    bool orReplace_;
    std::string boundSql_;
};

namespace Detail {

// "insert [or replace] into t(c1, c2) values(" + the value texts + ")",
// shared by the insert builder and BoundInsert.
std::string ComposeInsert(bool orReplace, const std::string& table, const std::vector<std::string>& columns,
                          const std::vector<__int64>* values, std::size_t valueCount);

}  // namespace Detail

}  // namespace Lumera
