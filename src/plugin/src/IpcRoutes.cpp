// The table of incoming routes: each message id, the handler it runs and the
// peers it is accepted from. The order of registration is fixed.

#include "plugin/IpcRoutes.h"

#include "logging/Logging.h"
#include "messaging/IPCHandler.h"

namespace Lumera {

using namespace MessageIds;

namespace {

// Peer sets are template arguments of AddRoute, so they must be compile-time constants. They are
// joined with |: kPeerCalendarUi | kPeerHost accepts a message from either of the two.
constexpr unsigned kPeerCalendarUi = IPCHandler::kPeerCalendarUi;
constexpr unsigned kPeerService = IPCHandler::kPeerService;
constexpr unsigned kPeerNotificationCentre = IPCHandler::kPeerNotificationCentre;
constexpr unsigned kPeerHost = IPCHandler::kPeerHost;

}  // namespace

IpcRoutes& IpcRoutes::GetInstance()
{
    static IpcRoutes instance;
    return instance;
}

bool IpcRoutes::Init()
{
    // Held until the last route is in place, so a second caller of Init returns only once
    // registration is complete.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!registered_) {
        InitIpcClient();
        registered_ = true;
    }
    return true;
}

void IpcRoutes::UnInit()
{
    // The lock stays held while the endpoint waits for a running handler. A handler must therefore
    // never call Init or UnInit: it would block on this mutex while UnInit waits for it.
    std::lock_guard<std::mutex> lock(mutex_);
    IPCHandler::GetInstance()->UnInitIpcClient();
    registered_ = false;
}

// Turns a handler and its peer set into one instantiation of Guarded, so the endpoint gets an
// ordinary member function and the peer set needs no storage at run time. Both templates are
// defined here because InitIpcClient is their only user; a call from another source file would not
// link.
template <void (IpcRoutes::*Handler)(TagQuaylinkItem&), unsigned Peers>
void IpcRoutes::AddRoute(int msgId)
{
    IPCHandler::GetInstance()->RegisterMessageCallback(msgId, this, &IpcRoutes::Guarded<Handler, Peers>);
}

template <void (IpcRoutes::*Handler)(TagQuaylinkItem&), unsigned Peers>
void IpcRoutes::Guarded(TagQuaylinkItem& item)
{
    // Every route passes through this check, so the handlers hold no sender check of their own. A
    // refused message ends here without its handler seeing it.
    if (IPCHandler::GetInstance()->CheckSender(item, Peers)) {
        (this->*Handler)(item);
    }
}

void IpcRoutes::InitIpcClient()
{
    LOG_WARN("[CalendarService] IPCHandler::InitIpcClient()");
    // One line per route: handler, accepted peers, message id.
    AddRoute<&IpcRoutes::OnAlertsTest, kPeerHost>(kMsgAlertsTest);
    AddRoute<&IpcRoutes::OnRecvAccountLoginNotify, kPeerHost>(kMsgAccountLoginNotify);
    // The handler does nothing, but the id still has a route and a sender check like the others.
    AddRoute<&IpcRoutes::OnIgnoredMessage, kPeerCalendarUi | kPeerHost>(kMsgIgnored);
    AddRoute<&IpcRoutes::OnNotificationResponse, kPeerNotificationCentre>(kMsgNotificationResponse);
    AddRoute<&IpcRoutes::OnRecvCloudSyncSwitchQuery, kPeerCalendarUi | kPeerHost>(kMsgCloudSyncSwitchQuery);
    AddRoute<&IpcRoutes::OnRecvSetCloudSyncSwitch, kPeerCalendarUi | kPeerHost>(kMsgSetCloudSyncSwitch);
    AddRoute<&IpcRoutes::OnCloudSyncRequest, kPeerCalendarUi | kPeerHost>(kMsgCloudSyncRequest);
    // The host's open and close notices name an application, while kMsgSetCloudSyncSwitch above
    // carries 0 or 1 and is also open to the calendar UI.
    AddRoute<&IpcRoutes::OnRecvOpenCloudSyncSwitch, kPeerHost>(kMsgOpenCloudSyncSwitch);
    AddRoute<&IpcRoutes::OnRecvCloseCloudSyncSwitch, kPeerHost>(kMsgCloseCloudSyncSwitch);
    AddRoute<&IpcRoutes::OnRecvReserveDataNotify, kPeerHost>(kMsgReserveDataNotify);
    AddRoute<&IpcRoutes::OnRecvClearDataNotify, kPeerHost>(kMsgClearDataNotify);
    // The brief and detail queries also accept the service itself as sender; the keyword query
    // between them is for the UI alone.
    AddRoute<&IpcRoutes::OnGetBriefCalendarInfo, kPeerCalendarUi | kPeerService>(kMsgBriefQuery);
    AddRoute<&IpcRoutes::OnSearchEventByKeyWord, kPeerCalendarUi>(kMsgKeywordQuery);
    AddRoute<&IpcRoutes::OnGetDetailCalendarInfo, kPeerCalendarUi | kPeerService>(kMsgDetailQuery);
    AddRoute<&IpcRoutes::OnChangeSetting, kPeerCalendarUi>(kMsgChangeSetting);
    AddRoute<&IpcRoutes::OnGetSettingContent, kPeerCalendarUi>(kMsgGetSettingContent);
    AddRoute<&IpcRoutes::OnRecvSyncOperCode, kPeerHost>(kMsgSyncOperCode);
    AddRoute<&IpcRoutes::OnRecvDataOperCode, kPeerHost>(kMsgDataOperCode);
    AddRoute<&IpcRoutes::OnRecvServiceStatusRequest, kPeerCalendarUi>(kMsgServiceStatusRequest);

    // Last, so that a user interface reacting to it finds every route in place.
    IPCHandler::GetInstance()->SendServiceStatus(kModuleCalendarUi, kMsgServiceStatus);
}

}  // namespace Lumera
