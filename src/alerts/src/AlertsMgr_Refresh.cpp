// The shown alerts brought back in line with the database after changes;
// run by the refresh worker, never on the writing thread.
#include "alerts/AlertDbDelegate.h"
#include "alerts/AlertsMgr.h"
#include "common/CalendarServiceUtils.h"
#include "logging/Logging.h"

namespace Lumera {

// Newly due alerts are handled first, then the next alert time, and the shown alerts are checked
// last. UpdateAlertsWhenDbChange locks mutex_ itself, so this must run without that lock held.
void AlertsMgr::OnAlertTableChange()
{
    LOG_WARN("[CalendarService] OnAlertTableChange");
    ProcessUnhandledAlerts();
    RefreshNextAlertTime();
    UpdateAlertsWhenDbChange();
}

// An event change only rechecks alerts already shown; picking up due alerts and the next alert
// time is left to OnAlertTableChange.
void AlertsMgr::OnEventTableChange()
{
    LOG_WARN("[CalendarService] OnEventTableChange");
    UpdateAlertsWhenDbChange();
}

void AlertsMgr::ProcessUnhandledAlerts()
{
    LOG_WARN("[CalendarService] check if any unhandled alerts");
    const __int64 start = serviceStartTime_.load();
    const __int64 now = CalendarServiceUtils::GetCurrentTimeMillis();
    // Rows of ended occurrences are left out before one alert per event is
    // picked, so a running occurrence's alert is not passed over for them.
    std::vector<Alert> alerts = AlertDbDelegate::GetInstance().GetUnhandledAlerts(start, now, now);
    LOG_WARN("[CalendarService] found " << alerts.size() << " unhandled alerts from service start to now");
    if (alerts.empty()) {
        LOG_WARN("[CalendarService] no unhandled alerts need to be handled");
        return;
    }
    LOG_WARN("[CalendarService] " << alerts.size() << " unhandled alerts need to be handled");
    CompleteAlerts(alerts);
    AddAlerts(alerts);
}

void AlertsMgr::UpdateAlertsWhenDbChange()
{
    LOG_WARN("[CalendarService] UpdateAlertsWhenDbChange");
    // Held for the whole pass, database reads and sends included. std::mutex is not recursive, so
    // nothing called from the loop may lock mutex_ again.
    std::lock_guard<std::mutex> lock(mutex_);
    if (alerts_.empty()) {
        return;
    }
    LOG_WARN("[CalendarService] current " << alerts_.size() << " alerts have been sent out, start to check");
    AlertDbDelegate& db = AlertDbDelegate::GetInstance();
    // No increment in the header, as erase already returns the next element: removing the second
    // of three leaves it on the third, which a further ++it would skip.
    for (auto it = alerts_.begin(); it != alerts_.end();) {
        LOG_WARN("[CalendarService] checking alert, alertId:" << it->id);
        Alert fresh;
        if (!db.GetAlertInfoFromEventTable(it->eventId, fresh)) {
            LOG_WARN("[CalendarService] event has been removed, alertId:" << it->id);
            SendRemoveAlert(it->eventId);
            it = alerts_.erase(it);
            continue;
        }
        if (!db.GetAlertInfoFromAlertTable(it->id, fresh)) {
            LOG_WARN("[CalendarService] alert has been removed in alert DB, alertId:" << it->id);
            // On success *it has been overwritten, so it->id below is the new row's id; on failure
            // it is untouched and still names the event to remove.
            if (!RefreshAlertAfterEventChanged(*it)) {
                LOG_WARN("[CalendarService] alert to be removed");
                SendRemoveAlert(it->eventId);
                it = alerts_.erase(it);
                continue;
            }
            // The replacement arrives complete (details, content, buttons)
            // and is due and running: show it in place of the old one.
            LOG_WARN("[CalendarService] alert has been refreshed, new alertId:" << it->id);
            // Replacements are chosen among PENDING rows, so a row left in that state could be
            // picked again for this event.
            db.SetAlertState(it->id, FIRED);
            SendUpdateAlert(*it);
            ++it;
            continue;
        }
        LOG_DEBUG("[CalendarService] alert still in DB");
        const __int64 now = CalendarServiceUtils::GetCurrentTimeMillis();
        if (IsAlertExpired(fresh, now)) {
            LOG_WARN("[CalendarService] alert expired, alertId:" << it->id);
            SendRemoveAlert(it->eventId);
            it = alerts_.erase(it);
            continue;
        }
        if (it->IsAlertInfoChanged(fresh)) {
            LOG_WARN("[CalendarService] alert info changed, alertId:" << it->id);
            *it = fresh;
            // fresh has not been through InitValues, so the copy needs it before it is sent.
            it->InitValues();
            SendUpdateAlert(*it);
        }
        ++it;
    }
}

bool AlertsMgr::RefreshAlertAfterEventChanged(Alert& alert)
{
    AlertDbDelegate& db = AlertDbDelegate::GetInstance();
    const std::vector<Alert> candidates = db.GetAlertsByCondition(alert.eventId, PENDING);
    LOG_WARN("[CalendarService] found " << candidates.size() << " alerts that matched the given eventId "
                                        << alert.eventId);
    const __int64 now = CalendarServiceUtils::GetCurrentTimeMillis();
    for (const Alert& candidate : candidates) {
        // Both bounds are inclusive: with now at 1000, an alarm at 1000 and an end at 1000 pass,
        // while an alarm at 1001 is ahead and an end at 999 is over. The first candidate that
        // passes wins.
        if (candidate.alarmTime > now) {
            LOG_WARN("[CalendarService] alarm time is in future");
        } else if (candidate.end < now) {
            LOG_WARN("[CalendarService] the event already ended");
        } else {
            // alert is written only from here on, so a false result leaves it unchanged. The copy
            // comes first because it would wipe out details read from the event table before it.
            alert = candidate;
            db.GetAlertInfoFromEventTable(alert.eventId, alert);
            alert.InitValues();
            return true;
        }
    }
    LOG_WARN("[CalendarService] didn't find the target new alert");
    return false;
}

}  // namespace Lumera
