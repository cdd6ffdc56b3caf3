// The host's notification centre: keeps the service's notifications that
// are on screen, describes each message the service sends ("add",
// "update", "remove", "removeAll") in a line a person reads, and turns a
// person's answer into the response the service expects. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace LumeraHost {

class NotificationBoard {
public:
    enum class Answer {
        RemindAgain,  // the last action of a notification
        JoinMeeting,  // the first of two actions
        Dismiss,
    };

    struct Shown {
        int number = 0;          // what the person types
        std::string messageId;   // the event id as text
        std::string title;
        std::string text;        // the time span
        std::int64_t when = 0;
        std::vector<std::string> actions;  // action titles by intent
    };

    // Applies one message from the service; the lines describe it. False
    // (with a line saying so) for a message that is no notification JSON.
    bool Apply(const std::string& json, std::vector<std::string>& lines);

    // The response JSON for the answer to notification number; false with
    // a reason in error when there is no such notification or action.
    bool Respond(int number, Answer answer, std::string& response, std::string& error);
    // The response of a person clearing every notification; the screen is
    // then empty, so later answers to them are refused.
    std::string RespondClearAll();

    const std::vector<Shown>& OnScreen() const { return shown_; }

private:
    void Remove(const std::string& messageId, std::vector<std::string>& lines);

    std::vector<Shown> shown_;
    int nextNumber_ = 1;
};

}  // namespace LumeraHost
