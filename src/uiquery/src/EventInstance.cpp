#include "uiquery/EventInstance.h"

#include "brindle/DEText.h"
#include "logging/Logging.h"

#include <utility>

namespace Lumera {

// Documents carry titles, addresses and links: the WARN lines say what was
// encoded, the document itself goes to DEBUG only.

JsonNode Attendee::EncodeToJson() const
{
    JsonNode node;
    node.AddValue<std::string>("attendeeName", name);
    node.AddValue<std::string>("attendeeEmail", email);
    node.AddValue<std::string>("attendeeIdentity", identity);
    node.AddValue<std::string>("attendeeIdNamespace", idNamespace);
    node.AddValue<__int64>("attendeeStatus", status);
    node.AddValue<__int64>("attendeeRelationship", relationship);
    node.AddValue<__int64>("attendeeType", type);
    LOG_WARN("[CalendarService] attendee json, status:" << status << ", type:" << type);
    LOG_DEBUG("[CalendarService] attendee json:" << node.GetJsonStr());
    return node;
}

JsonNode Reminder::EncodeToJson() const
{
    JsonNode node;
    node.AddValue<__int64>("minutes", minutes);
    node.AddValue<__int64>("method", method);
    LOG_WARN("[CalendarService] reminder json, minutes:" << minutes << ", method:" << method);
    LOG_DEBUG("[CalendarService] reminder json" << node.GetJsonStr());
    return node;
}

EventInstance::EventInstance(__int64 begin, __int64 end, __int64 instanceId, std::wstring wideTitle)
    : title(DE::UnicodeToUTF8(wideTitle)), instanceId(instanceId), beginTime(begin), endTime(end)
{
    LOG_WARN("[CalendarService] new event instance, begin:" << begin << ", end:" << end);
}

JsonNode EventInstance::EncodeToJson() const
{
    JsonNode node;
    const std::pair<const char*, const std::string*> texts[] = {
        {"title", &title},
        {"eventLocation", &eventLocation},
        {"description", &description},
        {"eventTimezone", &eventTimezone},
        {"duration", &duration},
        {"organizer", &organizer},
        {"meeting_link", &meetingLink},
    };
    for (const auto& [key, text] : texts) {
        node.AddValue<std::string>(key, *text);
    }
    const std::pair<const char*, __int64> numbers[] = {
        {"event_id", eventId},
        {"instance_id", instanceId},
        {"beginTime", beginTime},
        {"endTime", endTime},
        {"displayBeginTime", displayBeginTime},
        {"displayEndTime", displayEndTime},
        {"allDay", allDay},
        {"conflictTag", conflictTag},
        {"importance", importance},
        {"calendar_id", calendarId},
        {"calendar_color", calendarColor},
        {"visible", visible},
        {"hasAttendeeData", hasAttendeeData},
        {"hasAlarm", hasAlarm},
    };
    for (const auto& [key, number] : numbers) {
        node.AddValue<__int64>(key, number);
    }
    node.AddValue<int>("leftOffset", leftOffset);
    node.AddValue<int>("width", width);

    std::vector<JsonNode> list;
    list.reserve(attendees.size());
    for (const Attendee& attendee : attendees) {
        list.push_back(attendee.EncodeToJson());
    }
    node.AddValue("attendeesList", list);
    list.clear();
    list.reserve(reminders.size());
    for (const Reminder& reminder : reminders) {
        list.push_back(reminder.EncodeToJson());
    }
    node.AddValue("reminders", list);

    LOG_WARN("[CalendarService] event json: instance " << instanceId << ", " << attendees.size() << " attendees, "
                                                       << reminders.size() << " reminders");
    LOG_DEBUG("[CalendarService] event json:" << node.GetJsonStr());
    return node;
}

}  // namespace Lumera
