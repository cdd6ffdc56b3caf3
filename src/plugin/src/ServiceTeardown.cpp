#include "plugin/ServiceTeardown.h"

#include "alerts/AlertService.h"
#include "cloudsync/CLoudSyncManager.h"
#include "plugin/IpcRoutes.h"

#include <atomic>

namespace Lumera {

namespace {

std::atomic<bool> running{false};

}  // namespace

void ServiceTeardown::MarkStarted()
{
    running.store(true);
}

void ServiceTeardown::Run()
{
    // Nothing to stop when nothing runs: the detach after an UnInit, or a
    // second UnInit, does nothing.
    if (!running.exchange(false)) {
        return;
    }
    // 1. No handler runs from here on (waits for one that is running); the
    //    endpoint can still send, for the steps below.
    IpcRoutes::GetInstance().UnInit();
    // 2.-4. Alerts: stop the timer (waiting for a running tick), stop and
    //    join the refresh worker, withdraw the shown alerts ("removeAll").
    AlertService::GetInstance().StopService();
    // 5. Cloud sync: stop and join the sync loop (its pause is interrupted).
    CLoudSyncManager::GetInstance().Stop();
}

}  // namespace Lumera
