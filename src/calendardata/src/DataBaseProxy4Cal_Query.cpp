// The read side: instances of a range or matching a keyword, reminders and
// attendees of an event, and rows of any table by a condition.
#include "calendardata/DataBaseProxy4Cal.h"

#include "ProxyInternal.h"
#include "brindle/DEText.h"
#include "calendardata/CalendarDbConstants.h"
#include "calendardata/RecordSettings.h"
#include "storage/Column.h"
#include "storage/SelectSqlBuilder.h"

#include <algorithm>
#include <limits>

namespace Lumera {

namespace Db = CalendarDb;

namespace {

// The instances that share an instant with the closed range: under way at
// its start, under way at its end, or wholly inside it.
std::string RangeCondition(const __int64 start, const __int64 end)
{
    const Column underwayAtStart = (Column("EventInstances.begin") <= start) && (Column("EventInstances.end") >= start);
    const Column underwayAtEnd = (Column("EventInstances.begin") <= end) && (Column("EventInstances.end") >= end);
    const Column inside = (Column("EventInstances.begin") >= start) && (Column("EventInstances.end") <= end);
    return " (" + underwayAtStart.GetText() + ") or (" + underwayAtEnd.GetText() + ") or (" + inside.GetText() + ")";
}

// Every instance that satisfies the range condition and lasts at most
// maxSpan begins inside [min(start, end) - maxSpan, max(start, end)]: the
// bound the index on begin serves. It removes no row of the condition.
std::string BeginBound(const __int64 start, const __int64 end, const __int64 maxSpan)
{
    const __int64 low = std::min(start, end);
    __int64 lower = 0;
    if (__builtin_sub_overflow(low, maxSpan, &lower)) {
        lower = std::numeric_limits<__int64>::min();
    }
    return ((Column("EventInstances.begin") >= lower) && (Column("EventInstances.begin") <= std::max(start, end)))
        .GetText();
}

// A text column of Events cut to the record bound, under its bare name:
// every instance row carries its own copy of the event's texts, so a text
// stored before the bound existed must not be multiplied whole.
std::string BoundedText(const std::string& column)
{
    return "substr(Events." + column + ", 1, " + std::to_string(RecordSettings::MaxRecordBytes()) + ") AS " + column;
}

void DumpRows(const RowSet<std::any>& rows)
{
    if (!Detail::DebugEnabled()) {
        return;
    }
    for (const auto& row : rows.Rows()) {
        CalendarServiceUtils::DumpRow(row);
    }
}

}  // namespace

bool DataBaseProxy4Cal::QueryInstancesFromStartToEnd(const __int64 start, const __int64 end, RowSet<std::any>& rows)
{
    LUMERA_FACADE_LOCK();
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] enter from " << start << " to " << end);
    CHECK_NULL_RETURN(dataManager_, false);
    // The window first: its re-expansion may write longer instances, which
    // the bound on begin must take in.
    UpdateOrInsertMeta(start, end, true);
    const std::string condition = RangeCondition(start, end);
    SelectSqlBuilder builder;
    builder
        .Select("EventInstances.*", BoundedText("title"), "Events.allDay", "Events.conflictTag",
                BoundedText("eventLocation"), BoundedText("description"), BoundedText("meeting_link"),
                "Events.hasAttendeeData", "Events.hasAlarm",
                "CalendarsAccounts.calendar_color", "CalendarsAccounts.visible", "CalendarsAccounts.account_name")
        .From(Db::kInstancesTable)
        .LeftJoin(Db::kEventsTable)
        .On(Column("EventInstances.event_id") == Column("Events.id"))
        .LeftJoin(Db::kAccountsTable)
        .On(Column("CalendarsAccounts.id") == Column("Events.calendarId"))
        .Where("(" + condition + ")")
        .Where(BeginBound(start, end, maxInstanceSpan_));
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] condition: " << condition);
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] sqlBuilder: " << builder.GetSql());
    const QUERY_CODE code = dataManager_->QueryList(builder, rows);
    if (code != QUERY_OK) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] QueryList fail: " << static_cast<int>(code));
        return false;
    }
    DumpRows(rows);
    return true;
}

bool DataBaseProxy4Cal::QueryInstancesByKeyWord(const std::string& keyWord, const __int64 start, const __int64 end,
                                                RowSet<std::any>& rows)
{
    LUMERA_FACADE_LOCK();
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] keyWord:" << keyWord);
    CHECK_NULL_RETURN(dataManager_, false);
    UpdateOrInsertMeta(start, end, true);
    // The keyword travels as one SQL literal (quotes doubled); its % and _
    // keep their LIKE meaning.
    const std::string condition =
        std::string("(").append(RangeCondition(start, end)) + ") and (" + Column("Events.title").Like(keyWord).GetText() + ")";
    SelectSqlBuilder builder;
    // The importance tag and the calendar's visibility come along, so that
    // the search hides what the range queries hide.
    builder.Select("EventInstances.*", BoundedText("title"), "Events.conflictTag", "CalendarsAccounts.visible")
        .From(Db::kInstancesTable)
        .LeftJoin(Db::kEventsTable)
        .On(Column("EventInstances.event_id") == Column("Events.id"))
        .LeftJoin(Db::kAccountsTable)
        .On(Column("CalendarsAccounts.id") == Column("Events.calendarId"))
        .Where(condition)
        .Where(BeginBound(start, end, maxInstanceSpan_));
    LOG_WARN("[CalendarService] QueryInstancesByKeyWord, UTF8ToUnicode sql = " << DE::UTF8ToUnicode(builder.GetSql()));
    const QUERY_CODE code = dataManager_->QueryList(builder, rows);
    if (code != QUERY_OK) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] QueryList fail: " << static_cast<int>(code));
        return false;
    }
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] QueryList : " << static_cast<int>(code) << "  rowSet size:"
                                                          << rows.GetSetSize());
    DumpRows(rows);
    return true;
}

namespace {

// The statement with the id pasted in, as the log line shows it.
std::string SelectByEventIdText(const char* table, const __int64 eventId)
{
    SelectSqlBuilder builder;
    builder.Select("*").From(table).Where(Column(Db::kEventId) == eventId);
    return builder.GetSql();
}

bool QueryByEventId(DataManagerBase& engine, const char* table, const __int64 eventId, RowSet<std::any>& rows)
{
    // Run for every event of a reply: bound, so that it is prepared once.
    SelectSqlBuilder builder;
    builder.Select("*").From(table).Where(Column(Db::kEventId) == Column("?"));
    LOG_WARN("[CalendarService] UTF8ToUnicode sql = " << DE::UTF8ToUnicode(SelectByEventIdText(table, eventId)));
    const QUERY_CODE code = engine.QueryList(builder, {eventId}, rows);
    if (code != QUERY_OK) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] QueryList fail: " << static_cast<int>(code));
        return false;
    }
    return true;
}

}  // namespace

bool DataBaseProxy4Cal::QueryRemindersByEventID(const __int64 eventId, RowSet<std::any>& rows)
{
    LUMERA_FACADE_LOCK();
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] eventId:" << eventId);
    CHECK_NULL_RETURN(dataManager_, false);
    return QueryByEventId(*dataManager_, Db::kRemindersTable, eventId, rows);
}

bool DataBaseProxy4Cal::QueryAttendeesByEventID(const __int64 eventId, RowSet<std::any>& rows)
{
    LUMERA_FACADE_LOCK();
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] eventId:" << eventId);
    CHECK_NULL_RETURN(dataManager_, false);
    return QueryByEventId(*dataManager_, Db::kAttendeesTable, eventId, rows);
}

bool DataBaseProxy4Cal::GetRowSetByCondition(const std::string& table, const std::string& condition,
                                             RowSet<std::any>& rows)
{
    CHECK_NULL_RETURN(dataManager_, false);
    return dataManager_->QueryList(table, "", condition, rows) == QUERY_OK;
}

}  // namespace Lumera
