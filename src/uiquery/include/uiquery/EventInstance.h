// One occurrence of an event as the calendar UI shows it on one day: the
// event's texts and flags, the occurrence's times, the part of the day that
// is drawn and its horizontal place in the day view, with the event's
// attendees and reminders. The UI queries fill it from a query row, the day
// layout adapter sets the display times, leftOffset and width, and
// EncodeToJson writes it for the reply.
//
// A plain value type (copies are deep); it belongs to the thread that
// answers the query. Texts are UTF-8.
#pragma once

#include "tandrakit/JsonNode.h"
#include "uiquery/Attendee.h"
#include "uiquery/Reminder.h"
#include "win/WinTypes.h"

#include <string>
#include <vector>

namespace Lumera {

struct EventInstance {
    // Every text empty, every number 0, both lists empty.
    EventInstance() = default;
    // An occurrence with its times, its instance row's id and a wide title
    // (stored as UTF-8); every other field at its default.
    EventInstance(__int64 begin, __int64 end, __int64 instanceId, std::wstring wideTitle);

    // The 25 members under their JSON keys (the field comments give the key
    // where it is not the field's own name); the object lists them sorted.
    JsonNode EncodeToJson() const;

    bool operator==(const EventInstance&) const = default;

    std::string title;
    std::string eventLocation;
    std::string description;
    std::string eventTimezone;
    std::string duration;
    std::string organizer;
    std::string meetingLink;  // "meeting_link"
    __int64 eventId = 0;      // "event_id"
    __int64 instanceId = 0;   // "instance_id": the occurrence's own row
    __int64 beginTime = 0;
    __int64 endTime = 0;
    __int64 displayBeginTime = 0;  // the drawn part, set by the layout adapter
    __int64 displayEndTime = 0;
    __int64 allDay = 0;
    __int64 conflictTag = 0;
    __int64 importance = 0;
    __int64 calendarId = 0;     // "calendar_id"
    __int64 calendarColor = 0;  // "calendar_color"
    __int64 visible = 0;
    __int64 hasAttendeeData = 0;
    __int64 hasAlarm = 0;
    int leftOffset = 0;  // layout units, set by the layout adapter
    int width = 0;
    std::vector<Attendee> attendees;  // "attendeesList"
    std::vector<Reminder> reminders;
};

}  // namespace Lumera
