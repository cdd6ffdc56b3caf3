/*
 * Fills an alert's display values, encodes it as the notification JSON and carries out the button
 * a user clicks. InitActions numbers the buttons, EncodeAlertActions sends those numbers out, and
 * HandleActions maps a returned number to a remind-again copy or to opening the meeting link. Both
 * click paths change the alert's database row through AlertDbDelegate, while the encoding only
 * reads the object's fields.
 */
#include "alerts/Alert.h"

#include "UiText.h"
#include "alerts/AlertDbDelegate.h"
#include "common/CalendarServiceUtils.h"
#include "logging/Logging.h"
#include "storage/LinkSafeText.h"
#include "time/TimeFormat.h"

namespace Lumera {

namespace {
// In milliseconds: 300000 / 1000 / 60 = 5 minutes, counted from the moment of the click and not
// from the old alarm time.
constexpr __int64 kRemindAgainDelayMs = 300000;
}

// Meant to run once per alert: a second call would append another set of buttons, numbered from 0
// again.
void Alert::InitValues()
{
    LOG_DEBUG("[CalendarService] Init values of the alert, alertId:" << id);
    InitAlertContent();
    InitConflictTag();
    InitActions();
}

void Alert::InitAlertContent()
{
    content = FormatHourMinute(begin, ':') + " - " + FormatHourMinute(end, ':');
}

void Alert::InitConflictTag()
{
    conflictTag = true;
}

void Alert::InitActions()
{
    // With a link, join gets 0 and remind-again 1; without one, remind-again gets 0. A number
    // therefore has no fixed meaning across alerts.
    int next = 0;
    if (!meetingLink.empty()) {
        actions.push_back(AlertAction{next++, AlertText::Localised(AlertText::kJoinMeeting), JOIN_MEETING});
    }
    actions.push_back(AlertAction{next++, AlertText::Localised(AlertText::kDelayRemind), DELAY_REMIND});
}

nlohmann::json Alert::EncodeNotification() const
{
    nlohmann::json notification = nlohmann::json::object();
    notification["sbnKey"] = std::to_string(id);
    notification["messageId"] = std::to_string(eventId);
    notification["when"] = alarmTime;
    notification["contentTitle"] = title;
    notification["contentText"] = content;
    notification["conflictTag"] = conflictTag;
    notification["importance"] = importance;
    EncodeAlertActions(notification);
    return notification;
}

void Alert::EncodeAlertActions(nlohmann::json& notification) const
{
    // For a missing key, operator[] inserts a null, which the check below turns into an empty
    // array.
    nlohmann::json& list = notification["actions"];
    if (!list.is_array()) {
        list = nlohmann::json::array();
    }
    for (const AlertAction& action : actions) {
        list.push_back({{"title", action.title}, {"intent", action.id}});
    }
    LOG_DEBUG("[CalendarService] There's " << list.size() << " actions for alert " << id);
}

void Alert::HandleActions(const int& clickId)
{
    LOG_WARN("[CalendarService] HandleActions");
    if (clickId < 0 || static_cast<std::size_t>(clickId) >= actions.size()) {
        LOG_ERROR("[CalendarService] wrong input btn intent");
        return;
    }
    // 0 is no ALERT_ACTION_TYPE, so it still stands for "not found" after the loop.
    int type = 0;
    for (const AlertAction& action : actions) {
        if (action.id == clickId) {
            type = action.type;
        }
    }
    if (type == DELAY_REMIND) {
        OnDelayRemind();
    } else if (type == JOIN_MEETING) {
        OnJoinMeeting();
    } else if (type == 0) {
        LOG_ERROR("[CalendarService] unknown response");
    }
}

void Alert::OnDelayRemind()
{
    LOG_WARN("[CalendarService] OnDelayRemind");
    const __int64 now = CalendarServiceUtils::GetCurrentTimeMillis();
    // One transaction: marking first and then failing the copy would lose
    // the reminder.
    const bool result = AlertDbDelegate::GetInstance().RemindAgain(id, now, now + kRemindAgainDelayMs);
    LOG_WARN("[CalendarService] OnDelayRemind result:" << result);
}

void Alert::OnJoinMeeting()
{
    LOG_WARN("[CalendarService] OnJoinMeeting");
    // Marked before the link is checked, so the row is set HANDLED even when the method returns
    // early for lack of a link.
    AlertDbDelegate::GetInstance().SetAlertState(id, HANDLED);
    if (meetingLink.empty()) {
        LOG_ERROR("[CalendarService] There's no meeting link for this event");
        return;
    }
    LOG_DEBUG("[CalendarService] open meeting link " << LinkSafeText(meetingLink));
    CalendarServiceUtils::OpenMeetingLink(meetingLink);
}

bool Alert::IsAlertInfoChanged(const Alert& other) const
{
    return title != other.title || begin != other.begin || end != other.end || meetingLink != other.meetingLink ||
           eventLocation != other.eventLocation || importance != other.importance;
}

}  // namespace Lumera
