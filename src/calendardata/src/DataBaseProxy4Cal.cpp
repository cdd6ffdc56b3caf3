// The facade object: construction, the engine it shares, the change
// subscriptions and today's time of the expansion.
#include "calendardata/DataBaseProxy4Cal.h"

#include "ProxyInternal.h"
#include "calendardata/CalendarDbConstants.h"
#include "calendardata/TransactionGuard.h"
#include "storage/DataManagerFactory.h"
#include "storage/SelectSqlBuilder.h"

namespace Lumera {

namespace Db = CalendarDb;

DataBaseProxy4Cal& DataBaseProxy4Cal::GetInstance()
{
    static DataBaseProxy4Cal instance;
    return instance;
}

DataBaseProxy4Cal::DataBaseProxy4Cal() : configFile_(Db::kConfigFile)
{
    dataManager_ = DataManagerFactory::GetInstance().Create(configFile_);
    if (dataManager_ == nullptr) {
        LOG_WARN("[Calendar] CHECK_NULL_RETURN dataManager_");
        return;
    }
    // An engine the alert service initialised before only answers that it
    // is ready; a failure shows in the later operations' own results.
    dataManager_->Initialize();
    RegisterCB4InstancesOnEvents();
    RegisterCB4AlertsOnInstances();
    SetTodayTime(0);
    LoadInstanceSpan();
    UpdateInstanceOnMetaData();
}

DataBaseProxy4Cal::~DataBaseProxy4Cal() = default;

bool DataBaseProxy4Cal::RegisterTableChange(const std::string& table,
                                            const std::function<void(std::any, NOTIFY_TYPE)>& callback)
{
    CHECK_NULL_RETURN(dataManager_, false);
    return dataManager_->RegisterNotification(table, callback);
}

bool DataBaseProxy4Cal::RunInOneTransaction(const std::function<bool()>& work,
                                            const std::function<void()>& committed)
{
    LUMERA_FACADE_LOCK_QUIET();
    CHECK_NULL_RETURN(dataManager_, false);
    TransactionGuard guard(dataManager_.get());
    if (!work()) {
        guard.RollBack();
        return false;
    }
    if (!guard.End()) {
        return false;
    }
    if (committed) {
        committed();
    }
    return true;
}

void DataBaseProxy4Cal::SetTodayTime(const __int64 time)
{
    LUMERA_FACADE_LOCK_QUIET();
    if (time != 0) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] time: " << time);
    }
    pinnedTodayTime_ = time;
    RefreshTodayTime();
}

void DataBaseProxy4Cal::RefreshTodayTime()
{
    Detail::Expander().SetTodayTime(pinnedTodayTime_ != 0 ? pinnedTodayTime_
                                                           : CalendarServiceUtils::GetCurrentTimeMillis());
}

void DataBaseProxy4Cal::NoteInstanceSpan(const Row<std::any>& instance)
{
    __int64 begin = 0;
    __int64 end = 0;
    __int64 span = 0;
    if (instance.GetValue<__int64>(Db::kBegin, begin) && instance.GetValue<__int64>(Db::kEnd, end) &&
        !__builtin_sub_overflow(end, begin, &span) && span > maxInstanceSpan_) {
        maxInstanceSpan_ = span;
    }
}

void DataBaseProxy4Cal::LoadInstanceSpan()
{
    SelectSqlBuilder builder;
    builder.Select("max(end - begin) as span").From(Db::kInstancesTable);
    RowSet<std::any> rows;
    __int64 span = 0;
    if (dataManager_->QueryList(builder, rows) == QUERY_OK && rows.GetValue<__int64>("span", 0, span) &&
        span > maxInstanceSpan_) {
        maxInstanceSpan_ = span;
    }
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] maxInstanceSpan:" << maxInstanceSpan_);
}

void DataBaseProxy4Cal::Callback4InstancesOnEvents(std::any /*data*/, NOTIFY_TYPE type)
{
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] no need to handle,type:" << static_cast<int>(type));
}

void DataBaseProxy4Cal::CallbackB4AlertsOnInstances(std::any /*data*/, NOTIFY_TYPE type)
{
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] no need to handle ,type:" << static_cast<int>(type));
}

void DataBaseProxy4Cal::RegisterCB4InstancesOnEvents()
{
    CHECK_NULL_RETURN(dataManager_, );
    dataManager_->RegisterNotification(Db::kEventsTable, [this](std::any data, NOTIFY_TYPE type) {
        Callback4InstancesOnEvents(std::move(data), type);
    });
}

void DataBaseProxy4Cal::RegisterCB4AlertsOnInstances()
{
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] enter RegisterCB4AlertsOnInstances");
    CHECK_NULL_RETURN(dataManager_, );
    dataManager_->RegisterNotification(Db::kInstancesTable, [this](std::any data, NOTIFY_TYPE type) {
        CallbackB4AlertsOnInstances(std::move(data), type);
    });
}

}  // namespace Lumera
