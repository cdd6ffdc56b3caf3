/*
 * Keeps the list of alerts now on screen, alerts_, in step with their rows in the database and
 * with what Glintboard displays. A due alert is read from the database, completed from its event,
 * claimed so that it is shown once, then listed and sent. It leaves the list when its event ends,
 * when the clock moves back before its alarm, when a newer alert for the event replaces it, or
 * when the user answers. mutex_ guards the list, and messages about it go out under that lock, in
 * the order of the changes.
 */
#include "alerts/AlertsMgr.h"

#include "UiText.h"
#include "alerts/AlertDbDelegate.h"
#include "brindle/DEText.h"
#include "common/CalendarServiceUtils.h"
#include "logging/Logging.h"
#include "messaging/IPCHandler.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>

namespace Lumera {

namespace {

// Alerts that end this soon, and the due test's width.
constexpr __int64 kGraceMs = 3000;
constexpr const char* kPackageName = "localCalendar";

std::string IconPath()
{
    return DE::UnicodeToUTF8(CalendarServiceUtils::GetCalendarIconPath());
}

// Compact, members sorted, UTF-8 as is; text from the database that is not
// valid UTF-8 is replaced rather than thrown on.
std::string Compact(const nlohmann::json& message)
{
    return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The header members shared by "add" and "update".
nlohmann::json NotificationMessage(const char* kind, const char* headerId)
{
    // A braced list of pairs that each start with a string becomes a JSON object, so callers can
    // add further members by key.
    return nlohmann::json{{"bzType", kind},
                          {"headerAppname", AlertText::Localised(headerId)},
                          {"packageName", kPackageName},
                          {"smallIconPath", IconPath()}};
}

}  // namespace

AlertsMgr& AlertsMgr::GetInstance()
{
    static AlertsMgr instance;
    return instance;
}

// Takes no lock on mutex_, so it can run beside list changes. A result of -1 leaves the earlier
// nextAlarmTime_ in place.
void AlertsMgr::RefreshNextAlertTime()
{
    LOG_WARN("[CalendarService] RefreshNextAlertTime");
    const __int64 next = AlertDbDelegate::GetInstance().FindNextAlarmTime();
    if (next != -1) {
        nextAlarmTime_ = next;
    } else {
        LOG_ERROR("[CalendarService] failed to refresh next alarm time");
    }
}

void AlertsMgr::CheckNewAlerts(__int64 now)
{
    // Read once, so that the window test and the query below use the same time even if another
    // thread refreshes it meanwhile.
    const __int64 next = nextAlarmTime_.load();
    // The window is closed at the start and open at the end: with next at 10000, ticks at 10000 to
    // 12999 pass and 13000 does not. A negative value means no alarm time is known.
    if (next < 0 || now - next < 0 || now - next >= kGraceMs) {
        return;
    }
    LOG_WARN("[CalendarService] time to send the alert, current time:" << now);
    // Only alerts whose time has come: one fetched ahead would be withdrawn
    // as early by the next tick and never shown again.
    std::vector<Alert> alerts = AlertDbDelegate::GetInstance().GetUnhandledAlerts(next, now);
    if (alerts.empty()) {
        LOG_ERROR("[CalendarService] faied to find any alerts");
        // Without this, the next tick inside the window would search for the same time again.
        RefreshNextAlertTime();
        return;
    }
    CompleteAlerts(alerts);
    AddAlerts(alerts);
    RefreshNextAlertTime();
}

// A failed event lookup is only logged: the alert still gets InitValues and stays in the vector.
void AlertsMgr::CompleteAlerts(std::vector<Alert>& alerts)
{
    for (Alert& alert : alerts) {
        const bool found = AlertDbDelegate::GetInstance().GetAlertInfoFromEventTable(alert.eventId, alert);
        LOG_WARN("[CalendarService] get alert info from event table, result:" << (found ? 1 : 0));
        alert.InitValues();
    }
}

// Narrows the caller's vector in place, in three steps: alerts about to end, alerts already shown,
// and alerts whose claim failed. Call CompleteAlerts first and do not hold mutex_. The lock stays
// held from the shown test to the send, so two threads cannot both list the same alert.
void AlertsMgr::AddAlerts(std::vector<Alert>& alerts, Claim claim)
{
    LOG_WARN("[CalendarService] Add alerts, numbers:" << alerts.size());
    const __int64 now = CalendarServiceUtils::GetCurrentTimeMillis();
    for (auto it = alerts.begin(); it != alerts.end();) {
        // With now at 10000, an end of 13000 is dropped and 13001 is kept. Dropped alerts are
        // never claimed, so their rows are not changed here.
        if (it->end <= now + kGraceMs) {
            LOG_WARN("[CalendarService] This alert is expired or will expire in 3 seconds, ignore it. eventId:"
                     << it->eventId);
            it = alerts.erase(it);
        } else {
            ++it;
        }
    }
    if (alerts.empty()) {
        LOG_WARN("[CalendarService] No Alerts need to be added");
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The tick and the refresh may both have read a row as due: only the
    // one that takes it shows it, and never a second time.
    std::erase_if(alerts, [this](const Alert& alert) { return IsShown(alert.id); });
    std::vector<__int64> ids;
    for (const Alert& alert : alerts) {
        ids.push_back(alert.id);
    }
    LOG_WARN("[CalendarService] Mark alert state as fired in DB");
    // A normal claim takes only PENDING rows, which leaves alone those another caller has fired.
    // After a restart, FIRED rows may be taken too, since they were on screen when the last run
    // ended.
    const std::vector<__int64> fromStates =
        claim == Claim::PendingOrFired ? std::vector<__int64>{PENDING, FIRED} : std::vector<__int64>{PENDING};
    const std::vector<__int64> taken = AlertDbDelegate::GetInstance().ClaimAlerts(ids, fromStates);
    std::erase_if(alerts, [&taken](const Alert& alert) {
        return std::find(taken.begin(), taken.end(), alert.id) == taken.end();
    });
    if (alerts.empty()) {
        LOG_WARN("[CalendarService] No Alerts need to be added");
        return;
    }
    // Must run before the insert, or each new alert would match its own event id and be erased. It
    // also puts the old alert's remove message ahead of the add; that message names only the
    // event, so sent later it could not tell the old alert from the new.
    for (const Alert& alert : alerts) {
        RemoveDuplicatedAlert(alert);
    }
    alerts_.insert(alerts_.end(), alerts.begin(), alerts.end());
    LOG_WARN("[CalendarService] Alerts number after adding alerts:" << alerts_.size());
    SendAlertsToGlintboard(alerts);
}

// Compares the alert's row id, not its event id, as one event can have several alerts. The caller
// must hold mutex_; locking it here would deadlock AddAlerts.
bool AlertsMgr::IsShown(__int64 alertId) const
{
    return std::any_of(alerts_.begin(), alerts_.end(), [alertId](const Alert& shown) { return shown.id == alertId; });
}

void AlertsMgr::RaiseMissedAlerts()
{
    const __int64 now = CalendarServiceUtils::GetCurrentTimeMillis();
    std::vector<Alert> alerts = AlertDbDelegate::GetInstance().GetMissedAlerts(now);
    LOG_WARN("[CalendarService] found " << alerts.size() << " alerts left from the last run");
    if (alerts.empty()) {
        return;
    }
    CompleteAlerts(alerts);
    // Alerts already shown in this run may be FIRED as well; the IsShown test in AddAlerts keeps
    // them from being claimed again.
    AddAlerts(alerts, Claim::PendingOrFired);
}

void AlertsMgr::RemoveDuplicatedAlert(const Alert& alert)
{
    for (auto it = alerts_.begin(); it != alerts_.end();) {
        if (it->eventId == alert.eventId) {
            LOG_WARN("[CalendarService] There's a new alert for this event, remove the previous one. eventId:"
                     << alert.eventId);
            SendRemoveAlert(alert.eventId);
            it = alerts_.erase(it);
        } else {
            ++it;
        }
    }
}

// Ticks with nothing on screen return before any database or message work. The refresh waits until
// the lock is released, so the list is not held during that query.
void AlertsMgr::UpdateAlerts(__int64 now)
{
    bool withdrawnEarly = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (alerts_.empty()) {
            return;
        }
        // Expiry goes first, so an alert that meets both tests ends as EXPIRED and is not put back
        // to PENDING.
        RemoveExpiredAlerts(now);
        withdrawnEarly = RemoveInvalidAlerts(now);
    }
    // An alert put back to PENDING may now be the next one due.
    if (withdrawnEarly) {
        RefreshNextAlertTime();
    }
}

void AlertsMgr::RemoveExpiredAlerts(__int64 now)
{
    for (auto it = alerts_.begin(); it != alerts_.end();) {
        if (IsAlertExpired(*it, now)) {
            SendRemoveAlert(it->eventId);
            AlertDbDelegate::GetInstance().SetAlertState(it->id, EXPIRED);
            it = alerts_.erase(it);
        } else {
            ++it;
        }
    }
}

// Finds alerts that the clock has left too early: one shown at 10:00 is withdrawn if the time is
// set back to 9:30. Returns true if at least one went, which tells UpdateAlerts to look up the
// next alarm again.
bool AlertsMgr::RemoveInvalidAlerts(__int64 now)
{
    bool removed = false;
    for (auto it = alerts_.begin(); it != alerts_.end();) {
        if (IsAlertInvalid(*it, now)) {
            SendRemoveAlert(it->eventId);
            // Not shown yet after all: due again when its time comes.
            AlertDbDelegate::GetInstance().SetAlertState(it->id, PENDING);
            it = alerts_.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    return removed;
}

bool AlertsMgr::IsAlertExpired(const Alert& alert, __int64 now)
{
    // The end itself still counts as running: with end at 5000, the alert stays at 5000 and goes
    // at 5001.
    if (now > alert.end) {
        LOG_WARN("[CalendarService] event " << alert.eventId << " expired");
        return true;
    }
    return false;
}

bool AlertsMgr::IsAlertInvalid(const Alert& alert, __int64 now)
{
    // Shown at its exact alarm time is on time, not early.
    return alert.alarmTime > now;
}

// Used when the service stops. It writes no state to the database, unlike the clean-up asked for
// by the user, so the rows are not marked HANDLED and RaiseMissedAlerts can bring them back at the
// next start.
void AlertsMgr::CleanUpAlerts()
{
    LOG_WARN("[CalendarService] Clean up all alerts.");
    std::lock_guard<std::mutex> lock(mutex_);
    if (alerts_.empty()) {
        return;
    }
    LOG_WARN("[CalendarService] Start to remove " << alerts_.size() << " alerts.");
    // Must come before clear, because the message takes its ids from alerts_.
    SendRemoveAllAlerts();
    alerts_.clear();
}

// An error while building the message is logged and not passed on; the alerts stay in alerts_.
void AlertsMgr::SendAlertsToGlintboard(const std::vector<Alert>& alerts)
{
    if (alerts.empty()) {
        LOG_WARN("[CalendarService] there's no alert need to send.");
        return;
    }
    LOG_WARN("[CalendarService] Send " << alerts.size() << " alert(s) to Glintboard module.");
    try {
        nlohmann::json message = NotificationMessage("add", AlertText::kCalendar);
        nlohmann::json& notifications = message["notifications"];
        notifications = nlohmann::json::array();
        for (const Alert& alert : alerts) {
            notifications.push_back(alert.EncodeNotification());
        }
        Post("add", Compact(message));
    } catch (const std::exception& e) {
        LOG_ERROR("[CalendarService] failed to build the add message: " << e.what());
    }
}

void AlertsMgr::SendUpdateAlert(Alert& alert)
{
    LOG_WARN("[CalendarService] Send update alert msg, eventId:" << alert.eventId);
    try {
        nlohmann::json message = NotificationMessage("update", AlertText::kCorvelCalendar);
        // An update carries a single object under "notification", where an add carries an array
        // under "notifications".
        message["notification"] = alert.EncodeNotification();
        Post("update", Compact(message));
    } catch (const std::exception& e) {
        LOG_ERROR("[CalendarService] failed to build the update message: " << e.what());
    }
}

void AlertsMgr::SendRemoveAlert(__int64 eventId)
{
    LOG_WARN("[CalendarService] Send remove alert, eventId:" << eventId);
    // For event 42 this gives {"bzType":"remove","messageId":"42"}; the id is sent as text, not as
    // a number.
    const nlohmann::json message{{"bzType", "remove"}, {"messageId", std::to_string(eventId)}};
    Post("remove", Compact(message));
}

// Reads alerts_ without locking, so the caller must hold mutex_.
void AlertsMgr::SendRemoveAllAlerts()
{
    LOG_WARN("[CalendarService] Send remove all alerts");
    nlohmann::json ids = nlohmann::json::array();
    for (const Alert& alert : alerts_) {
        ids.push_back(std::to_string(alert.eventId));
    }
    const nlohmann::json message{{"bzType", "removeAll"}, {"messageIds", ids}};
    Post("removeAll", Compact(message));
}

// Send errors derived from std::exception stop here, so a failed message does not break off the
// loops that update the list and the database.
void AlertsMgr::Post(const std::string& kind, const std::string& text)
{
    // Titles and links are the user's data: whole documents at DEBUG only.
    LOG_DEBUG("[CalendarService] " << kind << " message: " << text);
    try {
        IPCHandler::GetInstance()->SendMsgToGlintboard(text);
    } catch (const std::exception& e) {
        LOG_ERROR("[CalendarService] failed to send the " << kind << " message: " << e.what());
    }
}

void AlertsMgr::OnAlertClickedFromGlintboard(const std::string& messageId, const int& clickId)
{
    LOG_WARN("[CalendarService] OnAlertClickedFromGlintboard");
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = alerts_.begin(); it != alerts_.end(); ++it) {
        // Compared as text, so a malformed id just finds no match and needs no parsing.
        if (std::to_string(it->eventId) == messageId) {
            LOG_WARN("[CalendarService] found the alert that has been clicked");
            // Runs with mutex_ held: the action must not call back into a method here that takes
            // the lock.
            it->HandleActions(clickId);
            // The erase makes the iterator invalid, so the loop has to end here.
            alerts_.erase(it);
            break;
        }
    }
    LOG_WARN("[CalendarService] OnAlertClickedFromGlintboard end");
}

void AlertsMgr::OnAlertRemovalFromGlintboard(const std::string& messageId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    LOG_WARN("[CalendarService] OnAlertRemovalFromGlintboard, alerts number before removal:" << alerts_.size());
    for (auto it = alerts_.begin(); it != alerts_.end(); ++it) {
        if (std::to_string(it->eventId) == messageId) {
            LOG_WARN("[CalendarService] found the alert and remove it.");
            // HANDLED keeps a dismissed alert from being claimed again, as claims take only
            // PENDING or FIRED rows. No remove message is sent, since the removal came from
            // Glintboard.
            AlertDbDelegate::GetInstance().SetAlertState(it->id, HANDLED);
            alerts_.erase(it);
            break;
        }
    }
    LOG_WARN("[CalendarService] OnAlertRemovalFromGlintboard, alerts number after removal:" << alerts_.size());
}

void AlertsMgr::OnAlertCleanUpFromGlintboard()
{
    LOG_WARN("[CalendarService] OnAlertCleanUpFromGlintboard");
    std::lock_guard<std::mutex> lock(mutex_);
    if (alerts_.empty()) {
        return;
    }
    // States are written before the clear, while the list still holds the row ids.
    for (const Alert& alert : alerts_) {
        AlertDbDelegate::GetInstance().SetAlertState(alert.id, HANDLED);
    }
    alerts_.clear();
    LOG_WARN("[CalendarService] alerts number after clean up:" << alerts_.size());
}

// Returns a copy made under the lock, so the caller can read it freely while ticks change the
// list.
std::vector<Alert> AlertsMgr::ShownAlerts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return alerts_;
}

}  // namespace Lumera
