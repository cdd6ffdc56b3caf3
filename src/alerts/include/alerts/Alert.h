// One due reminder on its way through the alert code: the CalendarAlerts
// row's times, its event's display details, the content text and the
// notification buttons. A plain copyable value without a lock: the shown
// alerts are read and changed only under AlertsMgr's mutex; the actions
// run on the thread that delivered the notification centre's click.
#pragma once

#include "alerts/AlertAction.h"
#include "win/WinTypes.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace Lumera {

class Alert {
public:
    Alert() = default;
    Alert(const Alert&) = default;
    Alert(Alert&&) noexcept = default;
    Alert& operator=(const Alert&) = default;
    Alert& operator=(Alert&&) noexcept = default;
    ~Alert() = default;

    // Content, conflict flag and actions, in this order; begin, end and
    // meetingLink must be filled already.
    void InitValues();
    // "HH:MM - HH:MM" of begin and end in local time (times only, also
    // across midnight).
    void InitAlertContent();
    void InitConflictTag();
    // Appends join-meeting (when there is a link) and then remind-again,
    // numbered from 0 by their place; never clears the list.
    void InitActions();

    // The notification object: "sbnKey" and "messageId" as decimal texts,
    // "when", "contentTitle", "contentText", "conflictTag", "importance",
    // "actions".
    nlohmann::json EncodeNotification() const;
    // Appends {"title", "intent"} per action to notification["actions"].
    void EncodeAlertActions(nlohmann::json& notification) const;

    // Runs the action numbered clickId; an id outside the list is logged
    // and changes nothing.
    void HandleActions(const int& clickId);
    // Marks the row handled and writes a pending copy due in five minutes,
    // both or neither.
    void OnDelayRemind();
    // Marks the row handled and opens the meeting link (only what
    // CalendarServiceUtils::OpenMeetingLink accepts).
    void OnJoinMeeting();

    // Whether title, begin, end, meetingLink, eventLocation or importance
    // differ; ids, times of alarm, content, actions and the flag do not count.
    bool IsAlertInfoChanged(const Alert& other) const;

    __int64 id = 0;
    __int64 eventId = 0;
    __int64 begin = 0;
    __int64 end = 0;
    __int64 importance = 0;
    __int64 alarmTime = 0;
    __int64 createReason = 0;
    std::string title;
    std::string content;
    std::string meetingLink;
    std::string eventLocation;
    std::vector<AlertAction> actions;
    bool conflictTag = false;
};

}  // namespace Lumera
