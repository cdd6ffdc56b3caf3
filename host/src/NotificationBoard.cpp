#include "NotificationBoard.h"

#include "LocalTime.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace LumeraHost {

namespace {

std::string Text(const nlohmann::json& object, const char* member)
{
    const auto it = object.find(member);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool ReadShown(const nlohmann::json& notification, NotificationBoard::Shown& shown)
{
    if (!notification.is_object()) {
        return false;
    }
    shown.messageId = Text(notification, "messageId");
    shown.title = Text(notification, "contentTitle");
    shown.text = Text(notification, "contentText");
    const auto when = notification.find("when");
    shown.when = when != notification.end() && when->is_number_integer() ? when->get<std::int64_t>() : 0;
    const auto actions = notification.find("actions");
    if (actions != notification.end() && actions->is_array()) {
        for (const auto& action : *actions) {
            shown.actions.push_back(action.is_object() ? Text(action, "title") : std::string());
        }
    }
    return !shown.messageId.empty();
}

std::string Describe(const NotificationBoard::Shown& shown)
{
    std::string line = "[";
    line += std::to_string(shown.number);
    line += "] ";
    line += shown.title.empty() ? "(no title)" : shown.title;
    line += " (" + shown.text + ")";
    if (!shown.actions.empty()) {
        line += "; buttons:";
        for (const auto& action : shown.actions) {
            line += " \"" + action + "\"";
        }
    }
    return line;
}

}  // namespace

void NotificationBoard::Remove(const std::string& messageId, std::vector<std::string>& lines)
{
    const auto it = std::find_if(shown_.begin(), shown_.end(),
                                 [&](const Shown& shown) { return shown.messageId == messageId; });
    if (it == shown_.end()) {
        lines.push_back("reminder of event " + messageId + " withdrawn (it was not on screen)");
        return;
    }
    lines.push_back("reminder [" + std::to_string(it->number) + "] " + it->title + " withdrawn");
    shown_.erase(it);
}

bool NotificationBoard::Apply(const std::string& json, std::vector<std::string>& lines)
{
    const nlohmann::json message = nlohmann::json::parse(json, nullptr, false);
    const std::string kind = message.is_object() ? Text(message, "bzType") : std::string();
    if (kind == "add" && message.contains("notifications") && message["notifications"].is_array()) {
        for (const auto& notification : message["notifications"]) {
            Shown shown;
            if (!ReadShown(notification, shown)) {
                lines.push_back("a notification without a message id was left out");
                continue;
            }
            shown.number = nextNumber_++;
            lines.push_back("reminder " + Describe(shown) + " due " + LocalTime::Format(shown.when, "%H:%M:%S"));
            shown_.push_back(std::move(shown));
        }
        return true;
    }
    if (kind == "update" && message.contains("notification")) {
        Shown shown;
        if (!ReadShown(message["notification"], shown)) {
            lines.push_back("an update without a message id was left out");
            return false;
        }
        const auto it = std::find_if(shown_.begin(), shown_.end(),
                                     [&](const Shown& old) { return old.messageId == shown.messageId; });
        shown.number = it != shown_.end() ? it->number : nextNumber_++;
        lines.push_back("reminder updated " + Describe(shown));
        if (it != shown_.end()) {
            *it = std::move(shown);
        } else {
            shown_.push_back(std::move(shown));
        }
        return true;
    }
    if (kind == "remove") {
        Remove(Text(message, "messageId"), lines);
        return true;
    }
    if (kind == "removeAll") {
        lines.push_back("every reminder withdrawn (" + std::to_string(shown_.size()) + " on screen)");
        shown_.clear();
        return true;
    }
    lines.push_back("the service sent a notification that is not understood: " + json.substr(0, 200));
    return false;
}

bool NotificationBoard::Respond(int number, Answer answer, std::string& response, std::string& error)
{
    const auto it =
        std::find_if(shown_.begin(), shown_.end(), [&](const Shown& shown) { return shown.number == number; });
    if (it == shown_.end()) {
        error = "no reminder [" + std::to_string(number) + "] on screen";
        return false;
    }
    nlohmann::json reply;
    if (answer == Answer::Dismiss) {
        reply = {{"bzType", "remove"}, {"messageIds", {it->messageId}}};
    } else {
        // The service lists "join meeting" first when there is a link and
        // "remind again" always last.
        const std::size_t count = it->actions.size();
        if (count == 0 || (answer == Answer::JoinMeeting && count < 2)) {
            error = "reminder [" + std::to_string(number) + "] has no such button";
            return false;
        }
        const int intent = answer == Answer::JoinMeeting ? 0 : static_cast<int>(count) - 1;
        reply = {{"bzType", "click"}, {"messageId", it->messageId}, {"clickId", intent}};
    }
    response = reply.dump();
    // The centre takes a notification off the screen once it is answered.
    shown_.erase(it);
    return true;
}

std::string NotificationBoard::RespondClearAll()
{
    shown_.clear();
    return nlohmann::json{{"bzType", "removeAll"}}.dump();
}

}  // namespace LumeraHost
