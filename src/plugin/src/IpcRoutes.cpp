// The table of incoming routes: each message id, the handler it runs and the
// peers it is accepted from. The order of registration is fixed.

#include "messaging/IPCHandler.h"

#include "logging/Logging.h"

namespace Lumera {

using namespace MessageIds;

bool IPCHandler::Init()
{
    std::call_once(initOnce_, [this] { InitIpcClient(); });
    return true;
}

void IPCHandler::InitIpcClient()
{
    LOG_WARN("[CalendarService] IPCHandler::InitIpcClient()");
    // One line per route: handler, accepted peers, message id.
    AddRoute<&IPCHandler::OnAlertsTest, kPeerHost>(kMsgAlertsTest);
    AddRoute<&IPCHandler::OnRecvAccountLoginNotify, kPeerHost>(kMsgAccountLoginNotify);
    AddRoute<&IPCHandler::OnIgnoredMessage, kPeerCalendarUi | kPeerHost>(kMsgIgnored);
    AddRoute<&IPCHandler::OnNotificationResponse, kPeerNotificationCentre>(kMsgNotificationResponse);
    AddRoute<&IPCHandler::OnRecvCloudSyncSwitchQuery, kPeerCalendarUi | kPeerHost>(kMsgCloudSyncSwitchQuery);
    AddRoute<&IPCHandler::OnRecvSetCloudSyncSwitch, kPeerCalendarUi | kPeerHost>(kMsgSetCloudSyncSwitch);
    AddRoute<&IPCHandler::OnCloudSyncRequest, kPeerCalendarUi | kPeerHost>(kMsgCloudSyncRequest);
    AddRoute<&IPCHandler::OnRecvOpenCloudSyncSwitch, kPeerHost>(kMsgOpenCloudSyncSwitch);
    AddRoute<&IPCHandler::OnRecvCloseCloudSyncSwitch, kPeerHost>(kMsgCloseCloudSyncSwitch);
    AddRoute<&IPCHandler::OnRecvReserveDataNotify, kPeerHost>(kMsgReserveDataNotify);
    AddRoute<&IPCHandler::OnRecvClearDataNotify, kPeerHost>(kMsgClearDataNotify);
    AddRoute<&IPCHandler::OnGetBriefCalendarInfo, kPeerCalendarUi | kPeerService>(kMsgBriefQuery);
    AddRoute<&IPCHandler::OnSearchEventByKeyWord, kPeerCalendarUi>(kMsgKeywordQuery);
    AddRoute<&IPCHandler::OnGetDetailCalendarInfo, kPeerCalendarUi | kPeerService>(kMsgDetailQuery);
    AddRoute<&IPCHandler::OnChangeSetting, kPeerCalendarUi>(kMsgChangeSetting);
    AddRoute<&IPCHandler::OnGetSettingContent, kPeerCalendarUi>(kMsgGetSettingContent);
    AddRoute<&IPCHandler::OnRecvSyncOperCode, kPeerHost>(kMsgSyncOperCode);
    AddRoute<&IPCHandler::OnRecvDataOperCode, kPeerHost>(kMsgDataOperCode);
    AddRoute<&IPCHandler::OnRecvServiceStatusRequest, kPeerCalendarUi>(kMsgServiceStatusRequest);

    // Last, so that a user interface reacting to it finds every route in place.
    SendServiceStatus(kModuleCalendarUi, kMsgServiceStatus);
}

}  // namespace Lumera
