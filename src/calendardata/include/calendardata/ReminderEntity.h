// The reminder rows of an event record: parsing, their order by minutes,
// the comparison of two reminders and the parameters of one. Stateless; one
// object through GetInstance; reentrant.
#pragma once

#include "storage/Row.h"
#include "storage/RowSet.h"
#include "tandrakit/JsonNode.h"
#include "win/WinTypes.h"

#include <any>

namespace Lumera {

class ReminderEntity {
public:
    static ReminderEntity& GetInstance();

    ReminderEntity(const ReminderEntity&) = delete;
    ReminderEntity& operator=(const ReminderEntity&) = delete;

    // Appends the reminder rows of the record's "reminders" text (a JSON
    // array of objects of integers) in ascending "minutes", each with
    // "event_id" = eventId. An object's own "id" is not taken: the database
    // assigns the key. Unreadable objects are skipped; false (reminders
    // untouched) when the member is no text holding an array.
    bool ParseReminderData(JsonNode& record, __int64 eventId, RowSet<std::any>& reminders);
    // Moves every row of source to the end of sorted by ascending "minutes"
    // (ties: the later row first; unreadable minutes last); source ends
    // empty. Always true.
    bool SortReminderRowSetByMin(RowSet<std::any>& sorted, RowSet<std::any>& source);
    // same = synced row i and local row j have equal "minutes" and equal
    // "method"; false when either row or its minutes cannot be read.
    bool CommpareReminderRecord(RowSet<std::any>& synced, const int& i, RowSet<std::any>& local, const int& j,
                                bool& same);
    // Reads "minutes", then "method".
    bool GetParamsFromReminder(Row<std::any>& reminder, __int64& minutes, __int64& method);

private:
    ReminderEntity() = default;
    ~ReminderEntity() = default;
};

}  // namespace Lumera
