#include "plugin/ServiceTeardown.h"

#include "alerts/AlertService.h"
#include "cloudsync/CLoudSyncManager.h"
#include "messaging/IPCHandler.h"

#include <atomic>

namespace Lumera {

namespace {

std::atomic<bool> started{false};
std::atomic<bool> done{false};

}  // namespace

void ServiceTeardown::MarkStarted()
{
    started.store(true);
}

bool ServiceTeardown::HasRun()
{
    return done.load();
}

void ServiceTeardown::Run()
{
    // Nothing to stop when nothing was started; and a service started after
    // its stop would run unowned, so the stop happens once.
    if (!started.load() || done.exchange(true)) {
        return;
    }
    // 1. No handler runs from here on (waits for one that is running); the
    //    endpoint can still send, for the steps below.
    IPCHandler::GetInstance()->UnInitIpcClient();
    // 2.-4. Alerts: stop the timer (waiting for a running tick), stop and
    //    join the refresh worker, withdraw the shown alerts ("removeAll").
    AlertService::GetInstance().StopService();
    // 5. Cloud sync: stop and join the sync loop (its pause is interrupted).
    CLoudSyncManager::GetInstance().Stop();
}

}  // namespace Lumera
