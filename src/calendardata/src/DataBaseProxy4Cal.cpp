// The facade object: construction, the engine it shares, the change
// subscriptions and today's time of the expansion.
#include "calendardata/DataBaseProxy4Cal.h"

#include "ProxyInternal.h"
#include "calendardata/CalendarDbConstants.h"
#include "storage/DataManagerFactory.h"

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
    UpdateInstanceOnMetaData();
}

DataBaseProxy4Cal::~DataBaseProxy4Cal() = default;

bool DataBaseProxy4Cal::RegisterTableChange(const std::string& table,
                                            const std::function<void(std::any, NOTIFY_TYPE)>& callback)
{
    CHECK_NULL_RETURN(dataManager_, false);
    return dataManager_->RegisterNotification(table, callback);
}

void DataBaseProxy4Cal::SetTodayTime(const __int64 time)
{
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
