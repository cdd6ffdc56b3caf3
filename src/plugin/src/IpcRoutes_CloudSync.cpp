// Handlers of the cloud-sync messages: the switch query and setting, sync
// requests, and the host's sync and data operation codes.

#include "plugin/IpcRoutes.h"

#include "messaging/IPCHandler.h"

#include "cloudsync/CLoudSyncManager.h"
#include "cloudsync/CalendarDbCommon.h"
#include "logging/Logging.h"
#include "messaging/IpcPayload.h"
#include "tandrakit/JsonNode.h"

#include <string>

namespace Lumera {

namespace {

// The member "calendar" of a host operation code message; false when the
// text is no JSON object with that member as a string.
bool ReadOperCode(const TagQuaylinkItem& item, std::string& code)
{
    const std::string text = IpcPayload::ReadCountedText(item);
    LOG_DEBUG("msgStr = " << text);
    JsonNode document;
    document.Parse(text);
    if (!document.GetValue<std::string>(MessageIds::kAppCalendar, code)) {
        return false;
    }
    LOG_DEBUG("operCode = " << code);
    return true;
}

}  // namespace

void IpcRoutes::OnRecvCloudSyncSwitchQuery(TagQuaylinkItem&)
{
    IPCHandler::GetInstance()->SendCloudSyncSwitch(CLoudSyncManager::GetInstance().GetCloudSyncSwitch());
}

void IpcRoutes::OnRecvSetCloudSyncSwitch(TagQuaylinkItem& item)
{
    if (!IpcPayload::PresenceCheck(item)) {
        return;
    }
    int value = 0;
    const bool read = IpcPayload::ReadNumberText(item, value);
    LOG_DEBUG("[CalendarService] syncSwitch = " << value);
    if (!read || (value != 0 && value != 1)) {
        LOG_WARN("[CalendarService] sync switch value is neither 0 nor 1, ignored");
        return;
    }
    CLoudSyncManager::GetInstance().SetCloudSyncSwitch(value == 1);
}

void IpcRoutes::OnCloudSyncRequest(TagQuaylinkItem& item)
{
    if (!IpcPayload::PresenceCheck(item)) {
        return;
    }
    // A text without a number asks for a plain sync.
    int type = CLOUD_SYNC_NORMAL;
    IpcPayload::ReadNumberText(item, type);
    LOG_DEBUG("[CalendarService] syncType = " << type);
    // A full sync clears the local data itself, as one step with the sync
    // that downloads it again.
    StartCloudSync(type == CLOUD_SYNC_FULL ? CLOUD_SYNC_FULL : CLOUD_SYNC_NORMAL);
}

void IpcRoutes::OnRecvSyncOperCode(TagQuaylinkItem& item)
{
    LOG_DEBUG("[Lumera] Recv sync oper code.");
    std::string code;
    if (!IpcPayload::PresenceCheck(item) || !ReadOperCode(item, code)) {
        return;
    }
    if (code == "0") {
        CLoudSyncManager::GetInstance().SetCloudSyncSwitch(false);
        IPCHandler::GetInstance()->SendCloudSyncSwitch(false);
    } else if (code == "1") {
        // Only the interface is told; the stored switch stays as it is.
        IPCHandler::GetInstance()->SendCloudSyncSwitch(true);
    } else {
        StartCloudSync(CLOUD_SYNC_NORMAL);
    }
}

void IpcRoutes::OnRecvDataOperCode(TagQuaylinkItem& item)
{
    LOG_DEBUG("[Lumera] Recv data oper code.");
    std::string code;
    if (!IpcPayload::PresenceCheck(item) || !ReadOperCode(item, code)) {
        return;
    }
    if (code == "0") {
        CalendarDbCommon::GetInstance().ClearAllData();
    }
}

}  // namespace Lumera
