// Turns an event or account record (the JSON text the cloud sync hands the
// calendar facade) into its rows, and holds the row tests the insert and
// update paths share. Stateless; one object through GetInstance; reentrant,
// callable from any thread (the facade calls it inside its lock).
#pragma once

#include "storage/Row.h"
#include "storage/RowSet.h"
#include "tandrakit/JsonNode.h"
#include "win/WinTypes.h"

#include <any>
#include <string>

namespace Lumera {

// Reads cell key of both rows (eventRow: incoming, queryRow: stored) and
// sets changed when the values differ (never clears it). False when either
// cell is missing or of another type.
template <typename T>
bool CheckEventChange(Row<std::any>& queryRow, Row<std::any>& eventRow, T& eventValue, T& queryValue,
                      std::string key, bool& changed);

class EventEntity {
public:
    static EventEntity& GetInstance();

    EventEntity(const EventEntity&) = delete;
    EventEntity& operator=(const EventEntity&) = delete;

    // Parses text into record and reads its integer "id"; true when both did.
    // A text longer than RecordSettings::MaxRecordBytes is refused unread.
    bool ParseEventStrToJson(const std::string& text, JsonNode& record, __int64& id);
    // Every top-level integer, text or null member becomes a cell of the
    // same name ("reminders" and "attendeesList" included).
    bool ParseEventData2Map(JsonNode& record, Row<std::any>& row);
    // False when the row has no integer "hasAlarm" (hasAlarm untouched).
    bool HasAlarm(Row<std::any>& event, bool& hasAlarm);
    // False when the row has no text "rrule" (isRecurrence untouched);
    // otherwise isRecurrence = the rule is not empty.
    bool IsRecurrenceEvent(Row<std::any>& event, bool& isRecurrence);
    // Appends one row per attendee of the record's "attendeesList" text, in
    // name order, each with "event_id". An empty text or object gives no
    // rows and true; false when the member is no text or no JSON.
    bool ParseAttendeesData(JsonNode& record, __int64 eventId, RowSet<std::any>& attendees);

    // Change tests, stored row (queryRow) against incoming row (eventRow):
    // true when both hold the cell and the values differ.
    bool IsDtstartChanged(Row<std::any>& queryRow, Row<std::any>& eventRow);
    bool IsDtendChanged(Row<std::any>& queryRow, Row<std::any>& eventRow);
    bool IsTitleChanged(Row<std::any>& queryRow, Row<std::any>& eventRow);
    bool IsMeetingLinkChanged(Row<std::any>& queryRow, Row<std::any>& eventRow);
    // True when anything the expansion reads besides the times differs:
    // "rrule", "exdate", "duration" (absent = empty) or "eventCalendarType"
    // (absent = 0).
    bool IsExpansionChanged(Row<std::any>& queryRow, Row<std::any>& eventRow);
    // True when "hasAlarm" differs (absent = 0).
    bool IsHasAlarmChanged(Row<std::any>& queryRow, Row<std::any>& eventRow);

private:
    EventEntity() = default;
    ~EventEntity() = default;
};

}  // namespace Lumera
