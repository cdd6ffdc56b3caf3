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
    // The start-up order. A part that runs already is left as it is, so a
    // second plug-in Init changes nothing; after UnInit every part starts
    // again. Results are the parts' own to log.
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
