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

namespace Lumera {

namespace Db = CalendarDb;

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
    Detail::Expander().SetMaxAndMinOfInstance(minInstance, maxInstance);
    // Instances an earlier run made beyond the stored window are replaced
    // by this expansion, whether or not the window grew.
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
    const auto expandAll = [this, &events] {
        for (int i = 0; i < events.GetSetSize(); ++i) {
            Row<std::any> row;
            if (!events.GetRow(i, row)) {
                LOG_WARN("[Calendar:DataBaseProxy4Cal] GetRow fail: " << i);
                continue;
            }
            UpdateInsatanceOnRcEventRow(row, false);
        }
    };
    expandAll();
    // A failed write of one event rolls back the shared transaction, and
    // with it every other event's new instances, while the window has grown
    // already (no later query would expand them again): then each event is
    // expanded again in a transaction of its own, so that only the failing
    // one keeps its old instances.
    const bool owned = guard.Owns();
    if (!guard.End() && owned) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] re-expansion rolled back, again event by event");
        expandAll();
    }
    return true;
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
    DeleteSqlBuilder deleteBuilder;
    deleteBuilder.Delete().From(Db::kInstancesTable).Where(Column(Db::kEventId) == eventId);
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] sql:" << deleteBuilder.GetSql());
    if (!dataManager_->Delete(deleteBuilder)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] Delete fail: ");
        guard.RollBack();
        return false;
    }
    RowSet<std::any> instances;
    RefreshTodayTime();
    Detail::Expander().UpdateInstances(event, instances, eventId);
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] GetSetSize:" << instances.GetSetSize());
    bool result = true;
    for (int i = 0; i < instances.GetSetSize(); ++i) {
        Row<std::any> row;
        if (!instances.GetRow(i, row)) {
            LOG_WARN("[Calendar:DataBaseProxy4Cal] GetRow fail: " << i);
            continue;
        }
        if (!InsertInstanceAndUpdateAlerts(row, plainInsertAlerts)) {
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
    LUMERA_FACADE_LOCK_QUIET();
    CHECK_NULL_RETURN(dataManager_, false);
    if (!dataManager_->Insert(Db::kInstancesTable, instance)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] Insert ins fail");
        return false;
    }
    NoteInstanceSpan(instance);
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] InsertAlertsOnInstancesInsert");
    return InsertAlertsOnInstancesInsert(instance, !plainInsertAlerts);
}

}  // namespace Lumera
