#include "alerts/AlertService.h"

#include "alerts/AlertDbDelegate.h"
#include "alerts/AlertsMgr.h"
#include "common/CalendarServiceUtils.h"
#include "logging/Logging.h"
#include "settings/SwitchesMgr.h"
#include "win/WinTimer.h"

namespace Lumera {

namespace {
constexpr unsigned int kTickMs = 1000;
constexpr unsigned int kResolutionMs = 10;
// Ticks further apart than this mean the clock was set forward or ticks
// were missed (sleep).
constexpr __int64 kJumpMs = 3000;
}  // namespace

AlertService& AlertService::GetInstance()
{
    static AlertService instance;
    return instance;
}

AlertService::AlertService()
{
    // Made before the service, so that they outlive it; the manager before
    // the delegate, so that the delegate's worker (which calls the manager)
    // is stopped before the manager goes, should no tear-down have run.
    AlertsMgr::GetInstance();
    AlertDbDelegate::GetInstance();
}

bool AlertService::Init()
{
    std::call_once(initOnce_, [this] { LaunchService(); });
    return true;
}

void AlertService::LaunchService()
{
    LOG_WARN("[CalendarService] Alert Service start.");
    SwitchesMgr& switches = SwitchesMgr::GetInstance();
    if (!switches.GetAccountStatus() || !switches.GetPrivacyStatus()) {
        return;
    }
    LOG_WARN("[CalendarService] Alert Service start success.");
    lastTickTime_ = -1;
    StartTimer();
    AlertDbDelegate& db = AlertDbDelegate::GetInstance();
    db.SetRefreshHandlers([] { AlertsMgr::GetInstance().OnAlertTableChange(); },
                          [] { AlertsMgr::GetInstance().OnEventTableChange(); });
    db.SubscribeDbChange();
    AlertsMgr::GetInstance().RefreshNextAlertTime();
    isRunning_ = true;
    serviceStartTime_ = CalendarServiceUtils::GetCurrentTimeMillis();
    // What fell due while the service was down, and what was on screen
    // unanswered when it went down: the tick and the refresh look only
    // from now and from the service start on.
    AlertsMgr::GetInstance().RaiseMissedAlerts();
}

void AlertService::StartTimer()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (isTimerStarted_) {
        LOG_WARN("[CalendarService] AlertService timer already started.");
        return;
    }
    timerId_ = timeSetEvent(kTickMs, kResolutionMs, &AlertService::OnTimer, reinterpret_cast<DWORD_PTR>(this),
                            TIME_PERIODIC);
    if (timerId_ != 0) {
        isTimerStarted_ = true;
        LOG_WARN("[CalendarService] AlertService StartTimer success.");
    } else {
        isTimerStarted_ = false;
        LOG_ERROR("[CalendarService] AlertService StartTimer failed.");
    }
}

void AlertService::KillTimer()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (timerId_ != 0) {
        LOG_WARN("[CalendarService] AlertService kill timer.");
        timeKillEvent(timerId_);
        timerId_ = 0;
        isTimerStarted_ = false;
    } else {
        LOG_DEBUG("[CalendarService] No need to kill timer.");
    }
}

void AlertService::OnTimer(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    GetInstance().QueryAndUpdateAlerts();
}

void AlertService::QueryAndUpdateAlerts()
{
    const __int64 now = CalendarServiceUtils::GetCurrentTimeMillis();
    if (lastTickTime_ < 0) {
        lastTickTime_ = now;
    }
    const __int64 sinceLastTick = now - lastTickTime_;
    const bool jumpedForward = sinceLastTick > kJumpMs;
    if (sinceLastTick < 0 || jumpedForward) {
        LOG_WARN("[CalendarService] It seems system time has been changed");
        AlertsMgr::GetInstance().RefreshNextAlertTime();
    }
    lastTickTime_ = now;
    AlertsMgr& alerts = AlertsMgr::GetInstance();
    alerts.UpdateAlerts(now);
    // Alarms skipped over by the jump (or a sleep) whose events still run.
    if (jumpedForward) {
        alerts.ProcessUnhandledAlerts();
    }
    alerts.CheckNewAlerts(now);
}

void AlertService::StopService()
{
    LOG_WARN("[CalendarService] Alert Service stop.");
    isRunning_ = false;
    serviceStartTime_ = 0;
    KillTimer();
    AlertDbDelegate::GetInstance().StopRefreshWorker();
    AlertsMgr::GetInstance().CleanUpAlerts();
}

bool AlertService::IsAlertServiceRunning()
{
    if (!isRunning_) {
        LOG_WARN("[CalendarService] Alert Service is not running, either no account or privacy not agreed.");
        return false;
    }
    if (SwitchesMgr::GetInstance().GetCloudSyncSwitch()) {
        return true;
    }
    LOG_WARN("[CalendarService] Alert Service is not running.");
    return false;
}

}  // namespace Lumera
