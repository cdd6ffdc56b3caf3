#include "calendardata/EventEntity.h"

#include "calendardata/CalendarDbConstants.h"
#include "calendardata/RecordSettings.h"
#include "common/CalendarServiceUtils.h"
#include "logging/Logging.h"


namespace Lumera {

namespace Db = CalendarDb;

template <typename T>
bool CheckEventChange(Row<std::any>& queryRow, Row<std::any>& eventRow, T& eventValue, T& queryValue,
                      std::string key, bool& changed)
{
    if (!eventRow.GetValue<T>(key, eventValue)) {
        LOG_WARN("[Calendar:EventEntity] eventRow " << key << "fail.");
        return false;
    }
    if (!queryRow.GetValue<T>(key, queryValue)) {
        LOG_WARN("[Calendar:EventEntity] queryRow " << key << " fail.");
        return false;
    }
    if (eventValue != queryValue) {
        changed = true;
    }
    return true;
}

template bool CheckEventChange<std::string>(Row<std::any>&, Row<std::any>&, std::string&, std::string&, std::string,
                                            bool&);
template bool CheckEventChange<__int64>(Row<std::any>&, Row<std::any>&, __int64&, __int64&, std::string, bool&);

EventEntity& EventEntity::GetInstance()
{
    static EventEntity instance;
    return instance;
}

bool EventEntity::ParseEventStrToJson(const std::string& text, JsonNode& record, __int64& id)
{
    if (text.empty()) {
        LOG_WARN("[Calendar:EventEntity] str is empty.");
        return false;
    }
    const std::size_t limit = RecordSettings::MaxRecordBytes();
    if (text.size() > limit) {
        LOG_WARN("[Calendar:EventEntity] record refused: " << text.size() << " bytes, more than "
                                                         << RecordSettings::kMaxRecordVariable << "=" << limit);
        return false;
    }
    LOG_DEBUG("[Calendar:EventEntity] enter ,str:" << text);
    if (!record.Parse(text)) {
        LOG_WARN("[Calendar:EventEntity] Parse fail.");
        return false;
    }
    if (!record.GetValue<__int64>(Db::kId, id)) {
        LOG_WARN("[Calendar:EventEntity] GetValue id fail.");
        return false;
    }
    return true;
}

bool EventEntity::ParseEventData2Map(JsonNode& record, Row<std::any>& row)
{
    return CalendarServiceUtils::ParseJsonNodeData2Map(record, row);
}

bool EventEntity::HasAlarm(Row<std::any>& event, bool& hasAlarm)
{
    __int64 value = 0;
    if (!event.GetValue<__int64>(Db::kHasAlarm, value)) {
        return false;
    }
    hasAlarm = value != 0;
    return true;
}

bool EventEntity::IsRecurrenceEvent(Row<std::any>& event, bool& isRecurrence)
{
    std::string rule;
    if (!event.GetValue<std::string>(Db::kRrule, rule)) {
        return false;
    }
    isRecurrence = !rule.empty();
    return true;
}

bool EventEntity::ParseAttendeesData(JsonNode& record, __int64 eventId, RowSet<std::any>& attendees)
{
    std::string text;
    if (!record.GetValue<std::string>(Db::kAttendeesList, text)) {
        LOG_WARN("[Calendar:EventEntity] GetValue fail for attendeesList");
        return false;
    }
    LOG_DEBUG("[Calendar:EventEntity] attendeesList" << text);
    if (text.empty()) {
        LOG_WARN("[Calendar:EventEntity] attendeesList is empty.");
        return true;
    }
    LOG_DEBUG("[Calendar:EventEntity] enter ,str:" << text);
    JsonNode list;
    if (!list.Parse(text)) {
        LOG_WARN("[Calendar:EventEntity] Parse fail.");
        return false;
    }
    // A document that is no object reads as no members: no attendees. The
    // members are read in place, in ascending name order.
    const nlohmann::json& members = list.Json();
    if (!members.is_object()) {
        return true;
    }
    for (auto member = members.begin(); member != members.end(); ++member) {
        const std::string& name = member.key();
        LOG_DEBUG("[Calendar:EventEntity] attendeeIt ,name:" << name);
        Row<std::any> row;
        if (!CalendarServiceUtils::ParseJsonNodeData2Map(member.value(), row)) {
            LOG_WARN("[Calendar:EventEntity] ParseJsonNodeData2Map fail:" << name);
            return false;
        }
        row.Set(Db::kEventId, eventId);
        CalendarServiceUtils::DumpRow(row);
        attendees.AddRow(std::move(row));
    }
    return true;
}

namespace {

// One member test: the outcome of CheckEventChange, logged.
template <typename T>
bool ChangeTest(Row<std::any>& queryRow, Row<std::any>& eventRow, const char* key, const char* failText,
                const char* label)
{
    bool changed = false;
    T eventValue{};
    T queryValue{};
    if (!CheckEventChange<T>(queryRow, eventRow, eventValue, queryValue, key, changed)) {
        LOG_WARN(failText << key);
        return false;
    }
    LOG_WARN("[Calendar:EventEntity] is" << label << "Change:" << (changed ? 1 : 0) << " event" << label << ":"
                                          << eventValue << " query" << label << ":" << queryValue);
    return changed;
}

std::string TextCell(Row<std::any>& row, const char* key)
{
    std::string value;
    row.GetValue<std::string>(key, value);
    return value;
}

__int64 IntCell(Row<std::any>& row, const char* key)
{
    __int64 value = 0;
    row.GetValue<__int64>(key, value);
    return value;
}

}  // namespace

bool EventEntity::IsDtstartChanged(Row<std::any>& queryRow, Row<std::any>& eventRow)
{
    return ChangeTest<__int64>(queryRow, eventRow, Db::kDtstart, "[Calendar:EventEntity] CheckEventChange fail for",
                               "Dtstart");
}

bool EventEntity::IsDtendChanged(Row<std::any>& queryRow, Row<std::any>& eventRow)
{
    return ChangeTest<__int64>(queryRow, eventRow, Db::kDtend, "[Calendar:EventEntity] CheckEventChange fail for ",
                               "Dtend");
}

bool EventEntity::IsTitleChanged(Row<std::any>& queryRow, Row<std::any>& eventRow)
{
    return ChangeTest<std::string>(queryRow, eventRow, Db::kTitle,
                                   "[Calendar:EventEntity] CheckEventChange fail for", "Title");
}

bool EventEntity::IsMeetingLinkChanged(Row<std::any>& queryRow, Row<std::any>& eventRow)
{
    return ChangeTest<std::string>(queryRow, eventRow, Db::kMeetingLink,
                                   "[Calendar:EventEntity] CheckEventChange fail for ", "MeetingLink");
}

bool EventEntity::IsExpansionChanged(Row<std::any>& queryRow, Row<std::any>& eventRow)
{
    const bool changed = TextCell(queryRow, Db::kRrule) != TextCell(eventRow, Db::kRrule) ||
                         TextCell(queryRow, Db::kExdate) != TextCell(eventRow, Db::kExdate) ||
                         TextCell(queryRow, Db::kDuration) != TextCell(eventRow, Db::kDuration) ||
                         IntCell(queryRow, Db::kEventCalendarType) != IntCell(eventRow, Db::kEventCalendarType);
    LOG_DEBUG("[Calendar:EventEntity] isExpansionChange:" << (changed ? 1 : 0));
    return changed;
}

bool EventEntity::IsHasAlarmChanged(Row<std::any>& queryRow, Row<std::any>& eventRow)
{
    const bool changed = IntCell(queryRow, Db::kHasAlarm) != IntCell(eventRow, Db::kHasAlarm);
    LOG_DEBUG("[Calendar:EventEntity] isHasAlarmChange:" << (changed ? 1 : 0));
    return changed;
}

}  // namespace Lumera
