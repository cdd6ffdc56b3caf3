/*
 * Turns a JSON reply from Glintboard into calls on AlertsMgr. HandleAlertResponse parses the text
 * and picks a handler by bzType; the handler reads the fields it needs and passes them on. Nothing
 * is kept between calls, and a message that lacks a needed field is logged and dropped.
 */
#include "alerts/AlertResponseHandling.h"

#include "alerts/AlertsMgr.h"
#include "logging/Logging.h"
#include "tandrakit/JsonNode.h"

#include <vector>

namespace Lumera {

AlertResponseHandling& AlertResponseHandling::GetInstance()
{
    static AlertResponseHandling instance;
    return instance;
}

// For example, {"bzType":"click","messageId":"42","clickId":1} ends in
// OnAlertClickedFromGlintboard("42", 1). The match on bzType is exact, case included.
void AlertResponseHandling::HandleAlertResponse(std::string response)
{
    // The response may carry the user's data: its size at WARN, the text at DEBUG.
    LOG_WARN("[CalendarService] HandleAlertResponse, size:" << response.size());
    LOG_DEBUG("[CalendarService] HandleAlertResponse:" << response);
    if (response.empty()) {
        LOG_ERROR("[CalendarService] empty response");
        return;
    }
    JsonNode document;
    if (!document.Parse(response)) {
        LOG_ERROR("[CalendarService] response is not valid json.");
        return;
    }
    std::string kind;
    if (!document.GetValue("bzType", kind)) {
        LOG_ERROR("[CalendarService] msg does not contain bztype.");
        return;
    }
    if (kind == "remove") {
        HandleAlertsRemove(document);
    } else if (kind == "removeAll") {
        HandleAlertsRemoveAll();
    } else if (kind == "click") {
        HandleAlertClick(document);
    } else {
        LOG_ERROR("[CalendarService] unsupported bztype.");
    }
}

void AlertResponseHandling::HandleAlertClick(JsonNode& response)
{
    LOG_WARN("[CalendarService] HandleAlertClick");
    // This is the event id as decimal text, the form AlertsMgr sends and compares, not the id of
    // the alert row.
    std::string messageId;
    if (!response.GetValue("messageId", messageId)) {
        LOG_ERROR("[CalendarService] failed to parse messageId");
        return;
    }
    int clickId = -1;
    if (!response.GetValue("clickId", clickId)) {
        LOG_ERROR("[CalendarService] failed to parse btn intent");
        return;
    }
    AlertsMgr::GetInstance().OnAlertClickedFromGlintboard(messageId, clickId);
}

void AlertResponseHandling::HandleAlertsRemove(JsonNode& response)
{
    LOG_WARN("[CalendarService] HandleAlertsRemove");
    std::vector<std::string> messageIds;
    if (!response.GetValue("messageIds", messageIds)) {
        LOG_ERROR("[CalendarService] failed to parse messageIds");
        return;
    }
    // Each id takes the manager's lock anew; one that matches no shown alert changes nothing.
    for (const std::string& messageId : messageIds) {
        AlertsMgr::GetInstance().OnAlertRemovalFromGlintboard(messageId);
    }
}

// Takes no document: ids in the message are not read, and the whole list of shown alerts is
// cleared.
void AlertResponseHandling::HandleAlertsRemoveAll()
{
    LOG_WARN("[CalendarService] HandleAlertsRemoveAll");
    AlertsMgr::GetInstance().OnAlertCleanUpFromGlintboard();
}

}  // namespace Lumera
