// The notification centre's responses to the service's notifications: a
// click on a button, the removal of some notifications, or clearing them
// all. Checks and parses the response and forwards it to AlertsMgr; a
// malformed response is logged and dropped.
//
// A stateless singleton, called on the bus's receive thread once the
// message endpoint has checked that the sender is the notification centre.
#pragma once

#include <string>

class JsonNode;

namespace Lumera {

class AlertResponseHandling {
public:
    static AlertResponseHandling& GetInstance();

    AlertResponseHandling(const AlertResponseHandling&) = delete;
    AlertResponseHandling& operator=(const AlertResponseHandling&) = delete;

    // The response JSON: {"bzType": "click", "messageId", "clickId"},
    // {"bzType": "remove", "messageIds": [...]} or {"bzType": "removeAll"}.
    void HandleAlertResponse(std::string response);

private:
    AlertResponseHandling() = default;
    ~AlertResponseHandling() = default;

    void HandleAlertClick(JsonNode& response);
    void HandleAlertsRemove(JsonNode& response);
    void HandleAlertsRemoveAll();
};

}  // namespace Lumera
