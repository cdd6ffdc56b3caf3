#include "uiquery/CalendarUIHelper.h"

#include "DayBounds.h"
#include "LogDocument.h"
#include "calendardata/CalendarDbConstants.h"
#include "calendardata/DataBaseProxy4Cal.h"
#include "logging/Logging.h"
#include "messaging/IPCHandler.h"
#include "messaging/MessageIds.h"
#include "settings/SwitchesMgr.h"
#include "uiquery/EventLayoutCalculate.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace Lumera {

namespace {

namespace Db = CalendarDb;
namespace Ids = MessageIds;

constexpr __int64 kDay = Db::kMillisPerDay;
// A request decides how much work is done: the range of one query and the
// number of days of a detail request stay within this many days.
constexpr __int64 kMaxQueryDays = 400;
constexpr const char* kStartDate = "startDate";
constexpr const char* kEndDate = "endDate";
constexpr const char* kKeyWord = "keyWorld";  // as the UI spells it
constexpr const char* kDate = "date";
constexpr const char* kEvents = "events";
// "ShowAllEvents" = 1 shows only important events; 2 marks an important one.
constexpr int kShowImportantOnly = 1;
constexpr __int64 kImportantTag = 2;

// A day start to which a day can be added, and from which one can be taken,
// without leaving the 64-bit range.
bool DayStartInBounds(__int64 dayStart)
{
    return dayStart >= std::numeric_limits<__int64>::min() + kDay &&
           dayStart <= std::numeric_limits<__int64>::max() - kDay;
}

// The range bound of every query from the bus; logs the refusal.
bool RangeAccepted(__int64 start, __int64 end)
{
    const bool ordered = start <= end;
    // Compared unsigned: the difference of two ordered int64 values always fits.
    const bool shortEnough = ordered && static_cast<unsigned long long>(end) - static_cast<unsigned long long>(start) <=
                                             static_cast<unsigned long long>(kMaxQueryDays * kDay);
    if (ordered && shortEnough && DayStartInBounds(start) && DayStartInBounds(end)) {
        return true;
    }
    LOG_WARN("[CalendarService] query range refused (reversed, longer than " << kMaxQueryDays
                                                                          << " days or at the limits), start:" << start
                                                                          << ", end:" << end);
    return false;
}

// Row columns copied into an instance; a missing or NULL cell leaves the
// field at its default.
const std::pair<const char*, std::string EventInstance::*> kTextColumns[] = {
    {Db::kTitle, &EventInstance::title},
    {Db::kEventLocation, &EventInstance::eventLocation},
    {Db::kDescription, &EventInstance::description},
    {"eventTimezone", &EventInstance::eventTimezone},
    {Db::kDuration, &EventInstance::duration},
    {"organizer", &EventInstance::organizer},
    {Db::kMeetingLink, &EventInstance::meetingLink},
};
const std::pair<const char*, __int64 EventInstance::*> kNumberColumns[] = {
    {Db::kEventId, &EventInstance::eventId},
    {Db::kBegin, &EventInstance::beginTime},
    {Db::kEnd, &EventInstance::endTime},
    {Db::kAllDay, &EventInstance::allDay},
    {Db::kConflictTag, &EventInstance::conflictTag},
    {Db::kConflictTag, &EventInstance::importance},  // importance is the conflict tag
    {"calendar_id", &EventInstance::calendarId},
    {Db::kCalendarColor, &EventInstance::calendarColor},
    {Db::kVisible, &EventInstance::visible},
    {Db::kHasAttendeeData, &EventInstance::hasAttendeeData},
    {Db::kHasAlarm, &EventInstance::hasAlarm},
    {Db::kId, &EventInstance::instanceId},  // the instance row's own id
};

EventInstance InstanceFromRow(const Row<std::any>& row)
{
    EventInstance instance;
    for (const auto& [column, field] : kTextColumns) {
        row.GetValue<std::string>(column, instance.*field);
    }
    for (const auto& [column, field] : kNumberColumns) {
        row.GetValue<__int64>(column, instance.*field);
    }
    return instance;
}

Attendee AttendeeFromRow(const Row<std::any>& row)
{
    Attendee attendee;
    row.GetValue<std::string>(Db::kAttendeeName, attendee.name);
    row.GetValue<std::string>(Db::kAttendeeEmail, attendee.email);
    row.GetValue<std::string>(Db::kAttendeeIdentity, attendee.identity);
    row.GetValue<std::string>(Db::kAttendeeIdNamespace, attendee.idNamespace);
    row.GetValue<__int64>(Db::kAttendeeStatus, attendee.status);
    row.GetValue<__int64>(Db::kAttendeeRelationShip, attendee.relationship);
    row.GetValue<__int64>(Db::kAttendeeType, attendee.type);
    return attendee;
}

Reminder ReminderFromRow(const Row<std::any>& row)
{
    Reminder reminder;
    row.GetValue<__int64>(Db::kMinutes, reminder.minutes);
    row.GetValue<__int64>(Db::kMethod, reminder.method);
    return reminder;
}

// One record per row of an event's attendees or reminders, appended in row
// order; false when the facade query failed.
template <typename T>
bool ReadEventList(bool (DataBaseProxy4Cal::*query)(const __int64, RowSet<std::any>&), __int64 eventId,
                   T (*fromRow)(const Row<std::any>&), std::vector<T>& out)
{
    RowSet<std::any> rows;
    if (!(DataBaseProxy4Cal::GetInstance().*query)(eventId, rows)) {
        LOG_ERROR("[CalendarService] failed to get data from database");
        return false;
    }
    for (const Row<std::any>& row : rows.Rows()) {
        out.push_back(fromRow(row));
    }
    return true;
}

// The list of an event from the per-call cache, else from the database
// (cached only when the read succeeded).
template <typename T, typename Read>
bool CachedList(std::unordered_map<__int64, std::vector<T>>& cache, __int64 eventId, std::vector<T>& out, Read read)
{
    const auto found = cache.find(eventId);
    if (found != cache.end()) {
        out = found->second;
        return true;
    }
    std::vector<T> list;
    if (!read(eventId, list)) {
        return false;
    }
    out = list;
    cache.emplace(eventId, std::move(list));
    return true;
}

// The times of one instance row.
struct Span {
    __int64 begin;
    __int64 end;
};

// The times of every row, in row order; a row without them is logged and
// left out.
std::vector<Span> SpansOf(const RowSet<std::any>& rows)
{
    std::vector<Span> spans;
    spans.reserve(rows.Rows().size());
    for (int i = 0; i < rows.GetSetSize(); ++i) {
        const Row<std::any>& row = rows.RowAt(i);
        Span span{};
        if (!row.GetValue<__int64>(Db::kBegin, span.begin) || !row.GetValue<__int64>(Db::kEnd, span.end)) {
            LOG_ERROR("[CalendarService] failed to get event time, index:" << i);
            continue;
        }
        spans.push_back(span);
    }
    return spans;
}

// Whether a span shares an instant with [from, to]. Both bounds included: an
// instance ending exactly at the day start marks the day.
bool SpansMeet(const __int64 from, const __int64 to, const std::vector<Span>& spans)
{
    if (spans.empty()) {
        LOG_ERROR("[CalendarService] no events input");
        return false;
    }
    for (const Span& span : spans) {
        if ((from <= span.begin && span.begin <= to) || (from <= span.end && span.end <= to) ||
            (span.begin < from && span.end > to)) {
            return true;
        }
    }
    return false;
}

// The rows whose flag is set, in order.
RowSet<std::any> KeepShown(const RowSet<std::any>& rows, const std::vector<bool>& shown)
{
    RowSet<std::any> kept;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i]) {
            kept.AddRow(rows.Rows()[i]);
        }
    }
    return kept;
}

// Logs the request under its prefix and parses it; false (logged) when it
// is not JSON.
bool ParseRequest(const char* logPrefix, const std::string& request, JsonNode& document)
{
    LOG_DOCUMENT(logPrefix, request);
    if (!document.Parse(request)) {
        LOG_ERROR("[CalendarService] failed to parse msg");
        return false;
    }
    return true;
}

// An empty array, not null: a reply with nothing to show keeps its shape.
JsonNode EmptyArray()
{
    return JsonNode(nlohmann::json::array());
}

}  // namespace

CalendarUIHelper& CalendarUIHelper::GetInstance()
{
    static CalendarUIHelper instance;
    return instance;
}

bool CalendarUIHelper::Init()
{
    static std::once_flag once;
    std::call_once(once, [this] { SubscribeDbChange(); });
    return true;
}

void CalendarUIHelper::SubscribeDbChange()
{
    LOG_INFO("[CalendarService] Subscribe db changes for calendar UI");
    const bool subscribed = DataBaseProxy4Cal::GetInstance().RegisterTableChange(
        Db::kEventsTable, [this](std::any data, NOTIFY_TYPE type) { CallBackOnEventTableChange(std::move(data), type); });
    if (subscribed) {
        LOG_INFO("[CalendarService] Subscribe db changes successful");
    } else {
        LOG_ERROR("[CalendarService] failed to subscribe db changes");
    }
}

void CalendarUIHelper::CallBackOnEventTableChange(std::any, NOTIFY_TYPE type)
{
    LOG_INFO("[CalendarService] CallBackOnEventTableChange for calendar UI, type:" << static_cast<int>(type));
    // Runs on the writing thread inside its transaction: only a post, which
    // never waits for the peer.
    const bool sent = IPCHandler::GetInstance()->SendIPCMsg(Ids::kModuleCalendarUi, Ids::kMsgEventsChanged, 0, 0,
                                                            nullptr);
    LOG_INFO("[CalendarService] Send result:" << sent);
}

void CalendarUIHelper::PostToUi(int msgId, const std::string& reply)
{
    // The bus copies the bytes; the text goes without its NUL.
    IPCHandler::GetInstance()->SendIPCMsg(Ids::kModuleCalendarUi, msgId, 0, static_cast<int>(reply.size()),
                                          const_cast<char*>(reply.data()));
}

bool CalendarUIHelper::ImportantOnly() const
{
    return SwitchesMgr::GetInstance().GetShowAllEvents() == kShowImportantOnly;
}

void CalendarUIHelper::GetBriefCalendarInfo(const std::string& request)
{
    std::string reply;
    if (BuildBriefReply(request, reply)) {
        PostToUi(Ids::kMsgBriefReply, reply);
        LOG_DOCUMENT("[CalendarService] GetBriefCalendarInfo result:", reply);
    }
}

void CalendarUIHelper::GetDetailCalendarInfo(const std::string& request)
{
    std::string reply;
    if (BuildDetailReply(request, reply)) {
        PostToUi(Ids::kMsgDetailReply, reply);
        LOG_DOCUMENT("[CalendarService] GetDetailCalendarInfo result:", reply);
    }
}

void CalendarUIHelper::SearchEventByKeyWord(const std::string& request)
{
    std::string reply;
    if (BuildKeywordReply(request, reply)) {
        PostToUi(Ids::kMsgKeywordReply, reply);
        LOG_DOCUMENT("[CalendarService] SearchEventByKeyWord result:", reply);
    }
}

bool CalendarUIHelper::BuildBriefReply(const std::string& request, std::string& reply)
{
    JsonNode document;
    if (!ParseRequest("[CalendarService] GetBriefCalendarInfo, msg = ", request, document)) {
        return false;
    }
    __int64 startDate = 0;
    __int64 endDate = 0;
    if (!document.GetValue<__int64>(kStartDate, startDate) || !document.GetValue<__int64>(kEndDate, endDate)) {
        LOG_ERROR("[CalendarService] failed to get value from json");
        return false;
    }
    if (!RangeAccepted(startDate, endDate)) {
        return false;
    }
    RowSet<std::any> rows;
    if (!GetInstancesByTimeAndSettings(startDate, DayBounds::NextLocalMidnight(endDate), rows)) {
        LOG_ERROR("[CalendarService] failed to get data from database");
        return false;
    }
    JsonNode days = EmptyArray();
    // One row set for the whole range, its times read once; every day is
    // tested in memory. Days step from local midnight to local midnight.
    const std::vector<Span> spans = SpansOf(rows);
    for (__int64 day = startDate; day <= endDate;) {
        const __int64 next = DayBounds::NextLocalMidnight(day);
        if (SpansMeet(day, next, spans)) {
            days.AddValue<__int64>(day);
        }
        day = next;
    }
    reply = days.GetJsonStr();
    return true;
}

bool CalendarUIHelper::BuildDetailReply(const std::string& request, std::string& reply)
{
    JsonNode document;
    if (!ParseRequest("[CalendarService] GetDetailCalendarInfo, msg = ", request, document)) {
        return false;
    }
    std::vector<__int64> dayStarts;
    if (!document.GetValue<std::vector<__int64>>(dayStarts)) {
        LOG_ERROR("[CalendarService] failed to get value from json");
        return false;
    }
    if (dayStarts.empty()) {
        LOG_ERROR("[CalendarService] wrong input, no date found");
        return false;
    }
    if (dayStarts.size() > static_cast<std::size_t>(kMaxQueryDays)) {
        LOG_WARN("[CalendarService] detail request refused, more than " << kMaxQueryDays
                                                                        << " days:" << dayStarts.size());
        return false;
    }
    for (const __int64 dayStart : dayStarts) {
        if (!DayStartInBounds(dayStart)) {
            LOG_WARN("[CalendarService] detail request refused, day start at the limits:" << dayStart);
            return false;
        }
    }
    // The window grows once for all the days, not once per day read.
    const auto [first, last] = std::minmax_element(dayStarts.begin(), dayStarts.end());
    DataBaseProxy4Cal::GetInstance().UpdateOrInsertMeta(*first, *last + kDay, true);
    JsonNode days = EmptyArray();
    for (const __int64 dayStart : dayStarts) {
        RowSet<std::any> rows;
        if (!GetInstancesByTimeAndSettings(dayStart, DayBounds::NextLocalMidnight(dayStart), rows)) {
            LOG_ERROR("[CalendarService] failed to get data from database, date:" << dayStart);
            continue;
        }
        JsonNode day;
        GenerateEventsJson(rows, dayStart, day);
        days.AddValue(day);
    }
    reply = days.GetJsonStr();
    return true;
}

bool CalendarUIHelper::BuildKeywordReply(const std::string& request, std::string& reply)
{
    JsonNode document;
    if (!ParseRequest("[CalendarService] SearchEventByKeyWord, ANSIToUTF8 msg = ", request, document)) {
        return false;
    }
    std::string keyWord;
    __int64 startDate = 0;
    __int64 endDate = 0;
    if (!document.GetValue<std::string>(kKeyWord, keyWord) || !document.GetValue<__int64>(kStartDate, startDate) ||
        !document.GetValue<__int64>(kEndDate, endDate)) {
        LOG_ERROR("[CalendarService] failed to get value from json");
        return false;
    }
    if (!RangeAccepted(startDate, endDate)) {
        return false;
    }
    RowSet<std::any> rows;
    if (!DataBaseProxy4Cal::GetInstance().QueryInstancesByKeyWord(keyWord, startDate, endDate, rows)) {
        LOG_ERROR("[CalendarService] failed to get data from database");
        return false;
    }
    DropExcluded(rows);
    JsonNode result;
    // Day start 0: no "date" member.
    GenerateEventsJson(rows, 0, result);
    result.AddValue<__int64>(kStartDate, startDate);
    result.AddValue<__int64>(kEndDate, endDate);
    reply = result.GetJsonStr();
    return true;
}

bool CalendarUIHelper::GetInstancesByTimeAndSettings(const __int64 start, const __int64 end, RowSet<std::any>& rows)
{
    if (!DataBaseProxy4Cal::GetInstance().QueryInstancesFromStartToEnd(start, end, rows)) {
        LOG_ERROR("[CalendarService] failed to get instances from db");
        return false;
    }
    LOG_INFO("[CalendarService] before excluding, instance numbers:" << rows.GetSetSize());
    DropExcluded(rows);
    LOG_INFO("[CalendarService] after excluding, instance numbers:" << rows.GetSetSize());
    return true;
}

RowSet<std::any> CalendarUIHelper::ExcludeInstances(const RowSet<std::any>& rows)
{
    return KeepShown(rows, ShownRows(rows, ImportantOnly()));
}

void CalendarUIHelper::DropExcluded(RowSet<std::any>& rows)
{
    const std::vector<bool> shown = ShownRows(rows, ImportantOnly());
    // Mostly nothing is dropped: the rows are copied only when something is.
    if (std::find(shown.begin(), shown.end(), false) != shown.end()) {
        rows = KeepShown(rows, shown);
    }
}

std::vector<bool> CalendarUIHelper::ShownRows(const RowSet<std::any>& rows, bool importantOnly)
{
    std::vector<bool> shown;
    shown.reserve(rows.Rows().size());
    for (const Row<std::any>& row : rows.Rows()) {
        shown.push_back(!ShouldBeExcluded(row, importantOnly));
    }
    return shown;
}

bool CalendarUIHelper::ShouldBeExcluded(const Row<std::any>& row)
{
    return ShouldBeExcluded(row, ImportantOnly());
}

bool CalendarUIHelper::ShouldBeExcluded(const Row<std::any>& row, bool importantOnly)
{
    __int64 id = -1;
    __int64 visible = -1;
    row.GetValue<__int64>(Db::kId, id);
    row.GetValue<__int64>(Db::kVisible, visible);
    if (visible == 0) {
        LOG_DEBUG("[CalendarService] exclude this instance since calendar is not visible,instanceId:" << id);
        return true;
    }
    __int64 conflictTag = -1;
    row.GetValue<__int64>(Db::kConflictTag, conflictTag);
    if (importantOnly && conflictTag != kImportantTag) {
        LOG_DEBUG("[CalendarService] exclude this instance since it is not important,instanceId:" << id);
        return true;
    }
    return false;
}

bool CalendarUIHelper::HasEventsBetweenGivenTime(const __int64 from, const __int64 to, const RowSet<std::any>& rows)
{
    return SpansMeet(from, to, SpansOf(rows));
}

bool CalendarUIHelper::GenerateEventsJson(const RowSet<std::any>& rows, const __int64 dayStart, JsonNode& out)
{
    if (dayStart > 0) {
        out.AddValue<__int64>(kDate, dayStart);
    }
    if (rows.GetSetSize() == 0) {
        LOG_ERROR("[CalendarService] no event for this date:" << dayStart);
        out.AddValue(kEvents, "");
        return true;
    }
    const std::vector<EventInstance> instances = GetEventInstances(rows, dayStart);
    LOG_INFO("[CalendarService] there're " << instances.size() << " events for this date:" << dayStart);
    if (instances.empty()) {
        // Every row was dropped: the same "" as a day without rows.
        out.AddValue(kEvents, "");
        return true;
    }
    std::vector<JsonNode> events;
    events.reserve(instances.size());
    for (const EventInstance& instance : instances) {
        events.push_back(instance.EncodeToJson());
    }
    out.AddValue(kEvents, events);
    LOG_DEBUG("[CalendarService] events json for date " << dayStart << ":" << out.GetJsonStr());
    return true;
}

std::vector<EventInstance> CalendarUIHelper::GetEventInstances(const RowSet<std::any>& rows, const __int64 dayStart)
{
    // Several instances of one event share its lists: each is read once per call.
    std::unordered_map<__int64, std::vector<Attendee>> attendeeCache;
    std::unordered_map<__int64, std::vector<Reminder>> reminderCache;
    std::vector<EventInstance> instances;
    instances.reserve(static_cast<std::size_t>(rows.GetSetSize()));
    const auto readAttendees = [this](__int64 id, std::vector<Attendee>& list) { return GetAttendees(id, list); };
    const auto readReminders = [this](__int64 id, std::vector<Reminder>& list) { return GetReminders(id, list); };
    for (const Row<std::any>& row : rows.Rows()) {
        EventInstance instance = InstanceFromRow(row);
        if (!CachedList(attendeeCache, instance.eventId, instance.attendees, readAttendees)) {
            LOG_WARN("[CalendarService] GetAttendees fail:" << instance.eventId);
            continue;
        }
        if (!CachedList(reminderCache, instance.eventId, instance.reminders, readReminders)) {
            LOG_WARN("[CalendarService] GetReminders fail:" << instance.eventId);
            continue;
        }
        instances.push_back(std::move(instance));
    }
    const bool laidOut = EventLayoutCalculate::GetInstance().PerformCalculate(instances, dayStart);
    LOG_INFO("[CalendarService] event layout calculation result:" << laidOut);
    return instances;
}

bool CalendarUIHelper::GetAttendees(__int64 eventId, std::vector<Attendee>& attendees)
{
    return ReadEventList(&DataBaseProxy4Cal::QueryAttendeesByEventID, eventId, AttendeeFromRow, attendees);
}

bool CalendarUIHelper::GetReminders(__int64 eventId, std::vector<Reminder>& reminders)
{
    return ReadEventList(&DataBaseProxy4Cal::QueryRemindersByEventID, eventId, ReminderFromRow, reminders);
}

}  // namespace Lumera
