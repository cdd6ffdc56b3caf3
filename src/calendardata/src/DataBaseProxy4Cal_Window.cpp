// The instance window: its stored row, the start-up load and the
// re-expansion of recurring events when it grows.
#include "calendardata/DataBaseProxy4Cal.h"

#include "ProxyInternal.h"
#include "calendardata/CalendarDbConstants.h"
#include "calendardata/TransactionGuard.h"
#include "storage/Column.h"
#include "storage/DeleteSqlBuilder.h"
#include "storage/InsertSqlBuilder.h"
#include "storage/SelectSqlBuilder.h"

#include <algorithm>
#include <climits>
#include <sstream>
#include <tuple>

namespace Lumera {

namespace Db = CalendarDb;

namespace {

// The instance rows outside [min, max]: beginning after it or ending before
// it (an instance ends at or after its begin, so the index on begin serves
// both). One bracketed term, since the builder joins its conditions with a
// bare "and". Integers only, pasted as decimal.
std::string OutsideTerm(__int64 min, __int64 max)
{
    std::ostringstream term;
    term << "((EventInstances.begin > " << max << ") or (EventInstances.begin < " << min
         << " and EventInstances.end < " << min << "))";
    return term.str();
}

// Deletes the instance rows the term selects; false (logged) when that failed.
bool DeleteInstanceRows(DataManagerBase& engine, const Column& where)
{
    DeleteSqlBuilder deleteBuilder;
    deleteBuilder.Delete().From(Db::kInstancesTable).Where(where);
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] sql:" << deleteBuilder.GetSql());
    if (!engine.Delete(deleteBuilder)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] Delete fail: ");
        return false;
    }
    return true;
}

// The instance rows of recurring events. With a term on the instants
// beside it, the unary plus keeps SQLite from reading every row of every
// recurring event through the index on event_id: the few rows outside the
// window are then found through the index on begin.
const char* RcInstancesTerm(bool withOutsideTerm)
{
    return withOutsideTerm
               ? "+EventInstances.event_id in (select id from Events where (rrule is not null) and (rrule != ''))"
               : "EventInstances.event_id in (select id from Events where (rrule is not null) and (rrule != ''))";
}

}  // namespace

bool DataBaseProxy4Cal::GetMaxAndMinFormDB(Row<std::any>& row)
{
    CHECK_NULL_RETURN(dataManager_, false);
    SelectSqlBuilder builder;
    builder.Select(Db::kMaxInstance, Db::kMinInstance).From(Db::kMetaDataTable);
    RowSet<std::any> rows;
    const QUERY_CODE code = dataManager_->QueryList(builder, rows);
    if (code != QUERY_OK) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] QueryList fail: " << static_cast<int>(code));
        return false;
    }
    if (rows.GetSetSize() > 1) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] GetSetSize: " << rows.GetSetSize());
        return false;
    }
    if (!rows.GetRow(0, row)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] GetRow fail: ");
        return false;
    }
    return true;
}

void DataBaseProxy4Cal::UpdateInstanceOnMetaData()
{
    LUMERA_FACADE_LOCK_QUIET();
    Row<std::any> row;
    if (!GetMaxAndMinFormDB(row)) {
        return;
    }
    __int64 maxInstance = 0;
    if (!row.GetValue<__int64>(Db::kMaxInstance, maxInstance)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] get MAX_INSATANCE fail: ");
        return;
    }
    __int64 minInstance = 0;
    if (!row.GetValue<__int64>(Db::kMinInstance, minInstance)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] get MIN_INSATANCE fail: ");
        return;
    }
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] minInstance:" << minInstance << " maxInstance:" << maxInstance);
    metaStored_ = true;
    storedMin_ = minInstance;
    storedMax_ = maxInstance;
    InstancesHelper& expander = Detail::Expander();
    expander.SetMaxAndMinOfInstance(minInstance, maxInstance);
    LoadWrittenWindow();
    // Instances an earlier run made for another window are brought to this
    // one, whether or not the window grew. When they were written for this
    // very window, nothing is expanded: only today's window could add rows
    // beyond its end, or have added some there earlier.
    if (writtenKnown_ && writtenMin_ == expander.GetMinInstance() && writtenMax_ == expander.GetMaxInstance()) {
        RefreshTodayTime();
        const __int64 todayEnd = expander.GetTodayTime() > INT64_MAX - InstancesHelper::kTodayHalfWindow
                                     ? INT64_MAX
                                     : expander.GetTodayTime() + InstancesHelper::kTodayHalfWindow;
        if (todayEnd <= writtenMax_ && !HasStrayRcInstances(writtenMin_, writtenMax_)) {
            LOG_DEBUG("[Calendar:DataBaseProxy4Cal] instances written for this window");
            return;
        }
    }
    UpdateInsatanceWhenMetaRangeChange();
}

bool DataBaseProxy4Cal::UpdateOrInsertMeta(const __int64 start, const __int64 end, const bool updateInstances)
{
    LUMERA_FACADE_LOCK_QUIET();
    CHECK_NULL_RETURN(dataManager_, false);
    bool inserted = true;
    // A query repeating the stored range leaves the row as it is: rewriting
    // it would cost a commit of its own on every query.
    if (!(metaStored_ && storedMin_ == start && storedMax_ == end)) {
        InsertSqlBuilder builder;
        builder.OrReplace()
            .Into(Db::kMetaDataTable)
            .AddValue<__int64>(Db::kMinInstance, start)
            .AddValue<__int64>(Db::kMaxInstance, end)
            .AddValue<__int64>(Db::kId, Db::kMetaDataRowId);
        LOG_WARN("[Calendar:DataBaseProxy4Cal] insertSql :" << builder.GetSql());
        inserted = dataManager_->Insert(builder);
        metaStored_ = inserted;
        storedMin_ = start;
        storedMax_ = end;
    }
    if (!updateInstances) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] return updateInstance:" << updateInstances);
        return inserted;
    }
    if (!Detail::Expander().SetMaxAndMinOfInstance(start, end)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] return no need to update ins");
        return inserted;
    }
    LOG_WARN("[Calendar:DataBaseProxy4Cal] update ins");
    return UpdateInsatanceWhenMetaRangeChange();
}

bool DataBaseProxy4Cal::UpdateInsatanceWhenMetaRangeChange()
{
    LUMERA_FACADE_LOCK_QUIET();
    CHECK_NULL_RETURN(dataManager_, false);
    // One transaction for all events: the per-event guards below join it.
    TransactionGuard guard(dataManager_.get());
    SelectSqlBuilder builder;
    builder.Select("*").From(Db::kEventsTable).Where(Column(Db::kRrule).IsNotNull() && (Column(Db::kRrule) != ""));
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] sqlBuilder: " << builder.GetSql());
    RowSet<std::any> events;
    const QUERY_CODE code = dataManager_->QueryList(builder, events);
    if (code != QUERY_OK) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] QueryList fail: " << static_cast<int>(code));
        return false;
    }
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] eventRs GetSetSize: " << events.GetSetSize());

    // Rows inside the window the instances were written for stay as they
    // are when the lower end did not move up: only the rows outside it can
    // differ from a fresh expansion, so only those are read and compared.
    const InstancesHelper& expander = Detail::Expander();
    const __int64 newMin = expander.GetMinInstance();
    const __int64 newMax = expander.GetMaxInstance();
    const bool hasCore = writtenKnown_ && newMin <= writtenMin_ && writtenMin_ <= std::min(writtenMax_, newMax);
    const __int64 coreMin = writtenMin_;
    const __int64 coreMax = std::min(writtenMax_, newMax);
    std::map<__int64, std::vector<StoredInstance>> stored;
    const bool storedRead = LoadStoredRcInstances(hasCore, coreMin, coreMax, stored);
    // Only instances outside the core are added then, so the alert sources
    // for them are read once for all events.
    std::map<__int64, EventAlertSources> alertSources;
    const bool alertsRead = storedRead && hasCore && LoadRcAlertSources(coreMin, coreMax, alertSources);

    const auto expandAll = [&] {
        bool all = true;
        for (int i = 0; i < events.GetSetSize(); ++i) {
            Row<std::any> row;
            if (!events.GetRow(i, row)) {
                LOG_WARN("[Calendar:DataBaseProxy4Cal] GetRow fail: " << i);
                all = false;
                continue;
            }
            if (!storedRead) {
                // Without the stored rows each event is replaced whole.
                all = UpdateInsatanceOnRcEventRow(row, false) && all;
                continue;
            }
            __int64 eventId = 0;
            std::vector<StoredInstance> rows;
            if (row.GetValue<__int64>(Db::kId, eventId)) {
                const auto it = stored.find(eventId);
                if (it != stored.end()) {
                    rows = it->second;
                }
            }
            all = ReconcileRcEventInstances(row, std::move(rows), hasCore, coreMin, coreMax,
                                            alertsRead ? &alertSources : nullptr) &&
                  all;
        }
        return all;
    };
    bool all = expandAll();
    // A failed write of one event rolls back the shared transaction, and
    // with it every other event's new instances, while the window has grown
    // already (no later query would expand them again): then each event is
    // expanded again in a transaction of its own, so that only the failing
    // one keeps its old instances.
    const bool owned = guard.Owns();
    if (!guard.End() && owned) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] re-expansion rolled back, again event by event");
        all = expandAll();
    }
    // An event that kept instances of the former window makes the written
    // window unknown: the next start then compares every row.
    StoreWrittenWindow(all);
    return true;
}

bool DataBaseProxy4Cal::LoadStoredRcInstances(bool hasCore, __int64 coreMin, __int64 coreMax,
                                              std::map<__int64, std::vector<StoredInstance>>& stored)
{
    SelectSqlBuilder builder;
    builder.Select("EventInstances.id as id", "EventInstances.event_id as event_id", "EventInstances.begin as begin",
                   "EventInstances.end as end")
        .From(Db::kInstancesTable)
        .Where(RcInstancesTerm(hasCore));
    if (hasCore) {
        // Integers only, pasted as decimal.
        builder.Where(OutsideTerm(coreMin, coreMax));
    }
    RowSet<std::any> rows;
    const QUERY_CODE code = dataManager_->QueryList(builder, rows);
    if (code != QUERY_OK) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] QueryList fail: " << static_cast<int>(code));
        return false;
    }
    for (const auto& row : rows.Rows()) {
        StoredInstance instance;
        __int64 eventId = 0;
        if (row.GetValue<__int64>(Db::kId, instance.id) && row.GetValue<__int64>(Db::kEventId, eventId) &&
            row.GetValue<__int64>(Db::kBegin, instance.begin) && row.GetValue<__int64>(Db::kEnd, instance.end)) {
            stored[eventId].push_back(instance);
        }
    }
    return true;
}

bool DataBaseProxy4Cal::LoadRcAlertSources(__int64 coreMin, __int64 coreMax,
                                           std::map<__int64, EventAlertSources>& sources)
{
    const char* const alerting = "(Events.hasAlarm = 1) and (Events.rrule is not null) and (Events.rrule != '')";
    SelectSqlBuilder reminders;
    // Each event's reminders in the order its own select reads them (by
    // minutes, through the index on event_id and minutes).
    reminders.Select("Reminders.*", "Events.hasAlarm")
        .From(Db::kRemindersTable)
        .LeftJoin(Db::kEventsTable)
        .On(Column("Reminders.event_id") == Column("Events.id"))
        .Where(alerting)
        .OrderBy("Reminders.event_id, Reminders.minutes, Reminders.id");
    RowSet<std::any> reminderRows;
    QUERY_CODE code = dataManager_->QueryList(reminders, reminderRows);
    if (code != QUERY_OK) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] QueryList fail: " << static_cast<int>(code));
        return false;
    }
    for (const auto& row : reminderRows.Rows()) {
        __int64 eventId = 0;
        if (!row.GetValue<__int64>(Db::kEventId, eventId)) {
            continue;
        }
        EventAlertSources& event = sources[eventId];
        event.eventId = eventId;
        event.loaded = true;
        event.reminders.AddRow(row);
    }
    // Integers only, pasted as decimal.
    std::ostringstream outside;
    outside << "((CalendarAlerts.begin > " << coreMax << ") or (CalendarAlerts.begin < " << coreMin << "))";
    SelectSqlBuilder existing;
    existing.Select("CalendarAlerts.event_id as event_id", "CalendarAlerts.minutes as minutes",
                    "CalendarAlerts.begin as begin")
        .From(Db::kAlertsTable)
        .Where(Column("CalendarAlerts.createReason") == static_cast<__int64>(Db::kCreateReasonReminder))
        .Where(outside.str())
        .Where(std::string("+CalendarAlerts.event_id in (select id from Events where ") + alerting + ")");
    RowSet<std::any> alertRows;
    code = dataManager_->QueryList(existing, alertRows);
    if (code != QUERY_OK) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] QueryList fail: " << static_cast<int>(code));
        return false;
    }
    for (const auto& row : alertRows.Rows()) {
        __int64 eventId = 0;
        __int64 minutes = 0;
        __int64 begin = 0;
        if (row.GetValue<__int64>(Db::kEventId, eventId) && row.GetValue<__int64>(Db::kMinutes, minutes) &&
            row.GetValue<__int64>(Db::kBegin, begin)) {
            const auto it = sources.find(eventId);
            if (it != sources.end()) {
                it->second.storedMinutes[begin].insert(minutes);
            }
        }
    }
    return true;
}

bool DataBaseProxy4Cal::HasStrayRcInstances(__int64 windowMin, __int64 windowMax)
{
    // A row of a recurring event outside the window other than its first
    // occurrence (which is always kept) came from today's window or from a
    // wider window.
    SelectSqlBuilder builder;
    builder.Select("count(*) as n")
        .From(Db::kInstancesTable)
        .Where(RcInstancesTerm(true))
        .Where("EventInstances.begin != (select dtstart from Events where Events.id = EventInstances.event_id)")
        .Where(OutsideTerm(windowMin, windowMax));
    RowSet<std::any> rows;
    __int64 count = 0;
    if (dataManager_->QueryList(builder, rows) != QUERY_OK || !rows.GetValue<__int64>("n", 0, count)) {
        return true;
    }
    return count > 0;
}

void DataBaseProxy4Cal::LoadWrittenWindow()
{
    writtenKnown_ = false;
    SelectSqlBuilder builder;
    builder.Select(Db::kMinInstance, Db::kMaxInstance).From(Db::kInstanceWindowTable);
    RowSet<std::any> rows;
    if (dataManager_->QueryList(builder, rows) == QUERY_OK && rows.GetSetSize() == 1 &&
        rows.GetValue<__int64>(Db::kMinInstance, 0, writtenMin_) &&
        rows.GetValue<__int64>(Db::kMaxInstance, 0, writtenMax_)) {
        writtenKnown_ = true;
    }
}

void DataBaseProxy4Cal::StoreWrittenWindow(bool known)
{
    const InstancesHelper& expander = Detail::Expander();
    if (known && writtenKnown_ && writtenMin_ == expander.GetMinInstance() &&
        writtenMax_ == expander.GetMaxInstance()) {
        return;
    }
    writtenKnown_ = false;
    DeleteSqlBuilder clear;
    clear.Delete().From(Db::kInstanceWindowTable);
    if (!dataManager_->Delete(clear) || !known) {
        return;
    }
    InsertSqlBuilder builder;
    builder.OrReplace()
        .Into(Db::kInstanceWindowTable)
        .AddValue<__int64>(Db::kMinInstance, expander.GetMinInstance())
        .AddValue<__int64>(Db::kMaxInstance, expander.GetMaxInstance())
        .AddValue<__int64>(Db::kId, Db::kMetaDataRowId);
    if (dataManager_->Insert(builder)) {
        writtenKnown_ = true;
        writtenMin_ = expander.GetMinInstance();
        writtenMax_ = expander.GetMaxInstance();
    }
}

bool DataBaseProxy4Cal::ReconcileRcEventInstances(Row<std::any>& event, std::vector<StoredInstance> stored,
                                                  bool hasCore, __int64 coreMin, __int64 coreMax,
                                                  const std::map<__int64, EventAlertSources>* presetAlerts)
{
    LUMERA_FACADE_LOCK_QUIET();
    CHECK_NULL_RETURN(dataManager_, false);
    __int64 eventId = 0;
    if (!event.GetValue<__int64>(Db::kId, eventId)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] Get ID fail: ");
        return false;
    }
    RefreshTodayTime();
    InstancesHelper& expander = Detail::Expander();
    std::vector<std::pair<__int64, __int64>> fresh;
    expander.ExpandInstances(event, fresh);
    if (hasCore && expander.LastExpansionLimited()) {
        // At the instance bound a row inside may move too: compare them all.
        SelectSqlBuilder all;
        all.Select(Db::kId, Db::kBegin, Db::kEnd).From(Db::kInstancesTable).Where(Column(Db::kEventId) == Column("?"));
        RowSet<std::any> rows;
        const QUERY_CODE code = dataManager_->QueryList(all, {eventId}, rows);
        if (code != QUERY_OK) {
            LOG_WARN("[Calendar:DataBaseProxy4Cal] QueryList fail: " << static_cast<int>(code));
            return false;
        }
        stored.clear();
        for (const auto& row : rows.Rows()) {
            StoredInstance instance;
            if (row.GetValue<__int64>(Db::kId, instance.id) && row.GetValue<__int64>(Db::kBegin, instance.begin) &&
                row.GetValue<__int64>(Db::kEnd, instance.end)) {
                stored.push_back(instance);
            }
        }
        hasCore = false;
    }
    if (hasCore) {
        fresh.erase(std::remove_if(fresh.begin(), fresh.end(),
                                   [&](const auto& span) { return span.first <= coreMax && span.second >= coreMin; }),
                    fresh.end());
    }
    // Both sides in (begin, end) order; equal pairs are kept as they are.
    std::sort(stored.begin(), stored.end(), [](const StoredInstance& a, const StoredInstance& b) {
        return std::tie(a.begin, a.end, a.id) < std::tie(b.begin, b.end, b.id);
    });
    std::sort(fresh.begin(), fresh.end());
    std::vector<__int64> gone;
    std::vector<std::pair<__int64, __int64>> added;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < stored.size() || j < fresh.size()) {
        if (j == fresh.size() ||
            (i < stored.size() && std::make_pair(stored[i].begin, stored[i].end) < fresh[j])) {
            gone.push_back(stored[i++].id);
        } else if (i == stored.size() || fresh[j] < std::make_pair(stored[i].begin, stored[i].end)) {
            added.push_back(fresh[j++]);
        } else {
            ++i;
            ++j;
        }
    }
    if (gone.empty() && added.empty()) {
        return true;
    }
    TransactionGuard guard(dataManager_.get());
    for (const __int64 id : gone) {
        if (!DeleteInstanceRows(*dataManager_, Column(Db::kId) == id)) {
            guard.RollBack();
            return false;
        }
    }
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] GetSetSize:" << added.size());
    bool result = true;
    EventAlertSources sources;
    // The preset sources cover the rows outside the core alone, which are
    // all that is added while the core holds.
    if (presetAlerts != nullptr && hasCore && !added.empty()) {
        const auto it = presetAlerts->find(eventId);
        if (it != presetAlerts->end()) {
            sources = it->second;
        } else {
            sources.eventId = eventId;
            sources.loaded = true;
        }
        LOG_DEBUG("[Calendar:DataBaseProxy4Cal] remindsRows GetSetSize:" << sources.reminders.GetSetSize());
    }
    for (const auto& [begin, end] : added) {
        Row<std::any> row;
        row.Set(Db::kEventId, eventId);
        row.Set(Db::kBegin, begin);
        row.Set(Db::kEnd, end);
        if (!InsertInstanceAndUpdateAlerts(row, false, sources)) {
            result = false;
        }
    }
    if (!guard.End()) {
        result = false;
    }
    return result;
}

bool DataBaseProxy4Cal::UpdateInsatanceOnRcEventRow(Row<std::any>& event, bool plainInsertAlerts)
{
    LUMERA_FACADE_LOCK_QUIET();
    CHECK_NULL_RETURN(dataManager_, false);
    __int64 eventId = 0;
    if (!event.GetValue<__int64>(Db::kId, eventId)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] Get ID fail: ");
        return false;
    }
    TransactionGuard guard(dataManager_.get());
    if (!DeleteInstanceRows(*dataManager_, Column(Db::kEventId) == eventId)) {
        guard.RollBack();
        return false;
    }
    RowSet<std::any> instances;
    RefreshTodayTime();
    Detail::Expander().UpdateInstances(event, instances, eventId);
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] GetSetSize:" << instances.GetSetSize());
    bool result = true;
    // The event's reminders and stored alerts are read once, not per instance.
    EventAlertSources sources;
    for (int i = 0; i < instances.GetSetSize(); ++i) {
        Row<std::any> row;
        if (!instances.GetRow(i, row)) {
            LOG_WARN("[Calendar:DataBaseProxy4Cal] GetRow fail: " << i);
            continue;
        }
        if (!InsertInstanceAndUpdateAlerts(row, plainInsertAlerts, sources)) {
            result = false;
        }
    }
    if (!guard.End()) {
        result = false;
    }
    return result;
}

bool DataBaseProxy4Cal::InsertInstanceAndUpdateAlerts(Row<std::any>& instance, bool plainInsertAlerts)
{
    EventAlertSources sources;
    return InsertInstanceAndUpdateAlerts(instance, plainInsertAlerts, sources);
}

bool DataBaseProxy4Cal::InsertInstanceAndUpdateAlerts(Row<std::any>& instance, bool plainInsertAlerts,
                                                      EventAlertSources& sources)
{
    LUMERA_FACADE_LOCK_QUIET();
    CHECK_NULL_RETURN(dataManager_, false);
    if (!dataManager_->Insert(Db::kInstancesTable, instance)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] Insert ins fail");
        return false;
    }
    NoteInstanceSpan(instance);
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] InsertAlertsOnInstancesInsert");
    return InsertAlertsForInstance(instance, !plainInsertAlerts, sources);
}

}  // namespace Lumera
