// Handlers of the alert messages: the notification centre's responses and
// the built-in test driver's commands. Their senders are checked by the
// route table before these run.

#include "plugin/IpcRoutes.h"

#include "messaging/IPCHandler.h"

#include "alerts/AlertResponseHandling.h"
#include "alerts/AlertsTest.h"
#include "logging/Logging.h"
#include "messaging/IpcPayload.h"

namespace Lumera {

void IpcRoutes::OnAlertsTest(TagQuaylinkItem& item)
{
    LOG_WARN("[CalendarService] IPCHandler::OnAlertsTest");
    if (!IpcPayload::FullCheck(item, "OnAlertsTest")) {
        return;
    }
    AlertsTest::GetInstance().HandleTestMsg(IpcPayload::ReadText(item));
}

void IpcRoutes::OnNotificationResponse(TagQuaylinkItem& item)
{
    if (!IpcPayload::FullCheck(item, "OnNotificationResponse")) {
        return;
    }
    AlertResponseHandling::GetInstance().HandleAlertResponse(IpcPayload::ReadText(item));
}

}  // namespace Lumera
