// Deleting events with every row that hangs on them, clearing the calendar
// data, and listing a table's ids.
#include "calendardata/DataBaseProxy4Cal.h"

#include "ProxyInternal.h"
#include "calendardata/CalendarDbConstants.h"
#include "calendardata/TransactionGuard.h"
#include "storage/Column.h"
#include "storage/DeleteSqlBuilder.h"
#include "storage/SelectSqlBuilder.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace Lumera {

namespace Db = CalendarDb;

namespace {

// The tables an event's rows live in, with the column that names the event
// and the word logged when the step fails.
struct EventTableStep {
    const char* table;
    const char* column;
    const char* word;
};

constexpr EventTableStep kEventSteps[] = {
    {Db::kEventsTable, Db::kId, "event"},
    {Db::kRemindersTable, Db::kEventId, "reminder"},
    {Db::kInstancesTable, Db::kEventId, "instances"},
    {Db::kAlertsTable, Db::kEventId, "alerts"},
    {Db::kAttendeesTable, Db::kEventId, "attendees"},
};

struct ClearStep {
    const char* table;
    const char* word;
};

constexpr ClearStep kClearSteps[] = {
    {Db::kAccountsTable, "account"},    {Db::kExtendedPropertiesTable, "property"},
    {Db::kEventsTable, "event"},        {Db::kRemindersTable, "reminder"},
    {Db::kInstancesTable, "instances"}, {Db::kAlertsTable, "alerts"},
    {Db::kAttendeesTable, "attendees"},
};

// Runs the five deletes of the events matched by term(column); false at the
// first that fails (logged).
template <typename Term>
bool DeleteEventRows(DataManagerBase& engine, Term term)
{
    for (const auto& step : kEventSteps) {
        DeleteSqlBuilder builder;
        builder.Delete().From(step.table).Where(term(Column(step.column)));
        if (!engine.Delete(builder)) {
            LOG_WARN("[Calendar:DataBaseProxy4Cal] fail: " << step.word);
            return false;
        }
    }
    return true;
}

// A whole decimal 64-bit integer, optionally signed, leading blanks allowed.
bool ParseWholeId(const std::string& text, __int64& id)
{
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || end == text.c_str() || *end != '\0') {
        return false;
    }
    id = static_cast<__int64>(value);
    return true;
}

}  // namespace

bool DataBaseProxy4Cal::DeleteCalendarEventData(const std::vector<__int64>& eventIds)
{
    LUMERA_FACADE_LOCK();
    CHECK_NULL_RETURN(dataManager_, false);
    bool result = true;
    TransactionGuard guard(dataManager_.get());
    if (!DeleteEventRows(*dataManager_, [&eventIds](Column column) { return column.In(eventIds); })) {
        guard.RollBack();
        result = false;
    } else if (!guard.End()) {
        result = false;
    }
    LOG_WARN("[Calendar:DataBaseProxy4Cal] Delete ret :" << (result ? 1 : 0));
    return result;
}

bool DataBaseProxy4Cal::DeleteCalendarEventData(const std::string& document)
{
    LUMERA_FACADE_LOCK();
    CHECK_NULL_RETURN(dataManager_, false);
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] enter DeleteCalendarEventData,str:" << document);
    if (document.empty()) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] str is empty.");
        return false;
    }
    std::vector<std::string> ids;
    if (!ParseDeleteData(document, ids)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] ParseDeleteData fail.");
        return false;
    }
    // All ids in one transaction: a failure leaves every event in place.
    bool result = true;
    TransactionGuard guard(dataManager_.get());
    for (const std::string& text : ids) {
        LOG_DEBUG("[Calendar:DataBaseProxy4Cal] Delete event id:" << text);
        __int64 id = 0;
        ParseWholeId(text, id);
        if (!DeleteEventRows(*dataManager_, [id](Column column) { return column == id; })) {
            result = false;
            break;
        }
    }
    if (!result) {
        guard.RollBack();
    } else if (!guard.End()) {
        result = false;
    }
    LOG_WARN("[Calendar:DataBaseProxy4Cal] Delete ret :" << (result ? 1 : 0));
    return result;
}

bool DataBaseProxy4Cal::ParseDeleteData(const std::string& document, std::vector<std::string>& ids)
{
    JsonNode node;
    std::vector<JsonNode> items;
    if (!node.Parse(document) || !node.GetValue(items)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] Parse deleteStr fail.");
        return false;
    }
    for (const JsonNode& item : items) {
        std::string text;
        if (!item.GetValue<std::string>(Db::kLocalId, text)) {
            LOG_WARN("[Calendar:DataBaseProxy4Cal] GetValue LOCAL_ID fail.");
            continue;
        }
        __int64 id = 0;
        if (!ParseWholeId(text, id) || id == 0) {
            LOG_WARN("[Calendar:DataBaseProxy4Cal] can not cast to int:" << text);
            continue;
        }
        ids.push_back(text);
    }
    return true;
}

bool DataBaseProxy4Cal::DeleteAllCalendarData()
{
    LUMERA_FACADE_LOCK();
    CHECK_NULL_RETURN(dataManager_, false);
    bool result = true;
    TransactionGuard guard(dataManager_.get());
    for (const auto& step : kClearSteps) {
        if (!dataManager_->Truncate(step.table)) {
            LOG_WARN("[Calendar:DataBaseProxy4Cal] fail: " << step.word);
            result = false;
            break;
        }
    }
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] Delete all calendar data, ret = " << (result ? 1 : 0));
    if (!result) {
        guard.RollBack();
    } else if (!guard.End()) {
        result = false;
    }
    return result;
}

bool DataBaseProxy4Cal::GetTableIDs(std::string table, std::vector<__int64>& ids)
{
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] enter: " << table);
    CHECK_NULL_RETURN(dataManager_, false);
    SelectSqlBuilder builder;
    builder.Select(Db::kId).Distinct().From(table);
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] sql: " << builder.GetSql());
    RowSet<std::any> rows;
    const QUERY_CODE code = dataManager_->QueryList(builder, rows);
    if (code != QUERY_OK) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] QueryList fail: " << static_cast<int>(code));
        return false;
    }
    if (!rows.GetColumnValues(Db::kId, ids)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] Get fail: ");
        return false;
    }
    return true;
}

}  // namespace Lumera
