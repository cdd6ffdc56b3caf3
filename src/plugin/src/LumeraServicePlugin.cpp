#include "plugin/LumeraServicePlugin.h"

#include "plugin/ServiceTeardown.h"

#include "alerts/AlertService.h"
#include "cloudsync/CLoudSyncManager.h"
#include "logging/Logging.h"
#include "plugin/IpcRoutes.h"
#include "settings/SwitchesMgr.h"
#include "uiquery/CalendarUIHelper.h"

namespace Lumera {

bool LumeraServicePlugin::Init(InitContext*)
{
    LOG_DEBUG("LumeraServicePlugin::Init()");
    ServiceTeardown::MarkStarted();
    // The start-up order; each service's Init runs once per process, so a
    // second plug-in Init changes nothing. Results are the services' own
    // to log.
    IpcRoutes::GetInstance().Init();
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
