// Handlers of the host's account and application notices, the settings
// messages and the status request.

#include "plugin/IpcRoutes.h"

#include "messaging/IPCHandler.h"

#include "cloudsync/CLoudSyncManager.h"
#include "cloudsync/CalendarDbCommon.h"
#include "logging/Logging.h"
#include "messaging/IpcPayload.h"
#include "settings/NotepadManager.h"
#include "settings/SwitchesMgr.h"

#include <functional>

namespace Lumera {

using namespace MessageIds;

namespace {

// Runs the action of the application a host notice names; a name without an
// action is refused with a WARN when warnOther, else ignored.
void DispatchAppNotice(const std::string& appName, const std::function<void()>& forNotepad,
                       const std::function<void()>& forCalendar, bool warnOther)
{
    // The name must match exactly and its action must be set. A null action converts to an empty
    // std::function, which tests false, so the notice falls through to the warning branch. For a
    // reserve notice naming kAppCalendar, forCalendar is empty and warnOther is false, so nothing
    // happens and nothing is logged.
    if (appName == kAppNotepad && forNotepad) {
        forNotepad();
    } else if (appName == kAppCalendar && forCalendar) {
        forCalendar();
    } else if (warnOther) {
        LOG_WARN("[Lumera] Not support");
    }
}

}  // namespace

void IpcRoutes::OnRecvAccountLoginNotify(TagQuaylinkItem& item)
{
    LOG_DEBUG("[Lumera] Rcv account login notify");
    if (!IpcPayload::PresenceCheck(item)) {
        return;
    }
    const std::vector<std::int32_t> values = IpcPayload::ReadIntegers(item);
    // The status is the second integer, so a shorter list is dropped before values[1] is read. The
    // first integer is not used.
    if (values.size() < 2) {
        return;
    }
    const std::int32_t status = values[1];
    LOG_DEBUG("[Lumera] status = " << status);
    // Statuses 1 and 2 are both reported as true and any other value as false: a payload read as
    // {7, 2} gives true, {7, 0} gives false, and {7} never gets here.
    NotepadManager::GetInstance().NotifyAccountStatus(status == 1 || status == 2);
}

void IpcRoutes::OnIgnoredMessage(TagQuaylinkItem&) {}

void IpcRoutes::OnRecvOpenCloudSyncSwitch(TagQuaylinkItem& item)
{
    const std::string appName = IpcPayload::ReadCountedText(item);
    LOG_DEBUG("[Lumera] Rcv open cloud sync switch, appName = " << appName);
    // The actions are lambdas that DispatchAppNotice runs before it returns, so the switch changes
    // on the delivery thread and the next message waits for it. Unlike OnRecvSyncOperCode, this
    // handler does not itself send the switch state to the interface.
    DispatchAppNotice(appName, [] { NotepadManager::GetInstance().NotifyCloudSyncSwitch(true); },
                      [] { CLoudSyncManager::GetInstance().SetCloudSyncSwitch(true); }, true);
}

void IpcRoutes::OnRecvCloseCloudSyncSwitch(TagQuaylinkItem& item)
{
    const std::string appName = IpcPayload::ReadCountedText(item);
    LOG_DEBUG("[Lumera] Rcv close cloud sync switch, appName = " << appName);
    DispatchAppNotice(appName, [] { NotepadManager::GetInstance().NotifyCloudSyncSwitch(false); },
                      [] { CLoudSyncManager::GetInstance().SetCloudSyncSwitch(false); }, true);
}

void IpcRoutes::OnRecvReserveDataNotify(TagQuaylinkItem& item)
{
    const std::string appName = IpcPayload::ReadCountedText(item);
    LOG_DEBUG("[Lumera] Rcv reserve data notify, appName = " << appName);
    // Shares NotifyDataReserve with the clear notice: true here, false there. The calendar has no
    // action for this notice, hence the nullptr, and the final false keeps that case silent.
    DispatchAppNotice(appName, [] { NotepadManager::GetInstance().NotifyDataReserve(true); }, nullptr, false);
}

void IpcRoutes::OnRecvClearDataNotify(TagQuaylinkItem& item)
{
    const std::string appName = IpcPayload::ReadCountedText(item);
    LOG_DEBUG("[Lumera] Rcv clear data notify, appName = " << appName);
    DispatchAppNotice(appName, [] { NotepadManager::GetInstance().NotifyDataReserve(false); },
                      [] { CalendarDbCommon::GetInstance().ClearAllData(); }, true);
}

void IpcRoutes::OnChangeSetting(TagQuaylinkItem& item)
{
    LOG_WARN("[CalendarService] IPCHandler::OnChangeSetting");
    if (!IpcPayload::FullCheck(item, "OnChangeSetting")) {
        return;
    }
    const std::string text = IpcPayload::ReadText(item);
    LOG_DEBUG("[CalendarService] IPCHandler::OnChangeSetting message:" << text);
    // Starts as false, so the interface is notified only when OnCalChangeSetting reports a change
    // through this reference.
    bool changed = false;
    SwitchesMgr::GetInstance().OnCalChangeSetting(text, changed);
    if (changed) {
        // The same notice as for changed events: the interface queries again.
        const bool sent = IPCHandler::GetInstance()->SendIPCMsg(kModuleCalendarUi, kMsgEventsChanged, 0, 0, nullptr);
        LOG_WARN("[CalendarService] Send result:" << sent);
    }
}

// The request's payload is not read. The answer goes out as a separate message,
// kMsgSettingContent, addressed to the calendar UI.
void IpcRoutes::OnGetSettingContent(TagQuaylinkItem&)
{
    LOG_WARN("[CalendarService] IPCHandler::OnGetSettingContent");
    std::string text = SwitchesMgr::GetInstance().GetSettingContext();
    // The length is text.size(), which leaves out the terminating null, so the receiver has to go
    // by the length and not look for an end mark.
    const bool sent =
        IPCHandler::GetInstance()->SendIPCMsg(kModuleCalendarUi, kMsgSettingContent, 0, static_cast<int>(text.size()), text.data());
    LOG_WARN("[CalendarService] Send result:" << sent);
}

// Sends the same message that InitIpcClient sends after registration, so an interface that was not
// running at that moment can still learn the status.
void IpcRoutes::OnRecvServiceStatusRequest(TagQuaylinkItem&)
{
    LOG_WARN("[CalendarService] Service Status Request");
    IPCHandler::GetInstance()->SendServiceStatus(kModuleCalendarUi, kMsgServiceStatus);
}

}  // namespace Lumera
