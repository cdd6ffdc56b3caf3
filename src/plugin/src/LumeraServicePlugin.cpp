#include "plugin/LumeraServicePlugin.h"

#include "plugin/ServiceTeardown.h"

#include "alerts/AlertService.h"
#include "cloudsync/CLoudSyncManager.h"
#include "logging/Logging.h"
#include "messaging/IPCHandler.h"
#include "settings/SwitchesMgr.h"
#include "uiquery/CalendarUIHelper.h"

namespace Lumera {

bool LumeraServicePlugin::Init(InitContext*)
{
    LOG_DEBUG("LumeraServicePlugin::Init()");
    // The parts start once per process and their stop is final: an Init
    // after the tear-down would report success with no route, timer or
    // sync loop behind it.
    if (ServiceTeardown::HasRun()) {
        LOG_ERROR("[CalendarService] Init refused: the service was torn down by UnInit and cannot start again "
                  "in this process; unload and load the library to start it.");
        return false;
    }
    ServiceTeardown::MarkStarted();
    // The start-up order; each service's Init runs once per process, so a
    // second plug-in Init changes nothing. Results are the services' own
    // to log.
    IPCHandler::GetInstance()->Init();
    SwitchesMgr::GetInstance().Init();
    AlertService::GetInstance().Init();
    CLoudSyncManager::GetInstance().Init();
    CalendarUIHelper::GetInstance().Init();
    return true;
}

bool LumeraServicePlugin::UnInit()
{
    LOG_DEBUG("LumeraServicePlugin::UnInit()");
    ServiceTeardown::Run();
    return true;
}

bool LumeraServicePlugin::Start()
{
    LOG_DEBUG("LumeraServicePlugin::Start()");
    return true;
}

bool LumeraServicePlugin::Stop()
{
    LOG_DEBUG("LumeraServicePlugin::Stop()");
    return true;
}

}  // namespace Lumera
