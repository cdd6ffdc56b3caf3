#include "messaging/IPCHandler.h"

#include "logging/Logging.h"
#include "messaging/EndpointSettings.h"
#include "tandrakit/JsonNode.h"
#include "win/WinTypes.h"

#include <algorithm>
#include <vector>

namespace Lumera {

using namespace MessageIds;

namespace {

// Posts a fixed notice: a record with its defaults (source and param stay
// -1), and text as payload, its NUL counted when withNul; no payload for an
// empty text without NUL.
void PostNotice(QuaylinkClient& client, int destId, int msgId, std::string text, bool withNul)
{
    TagQuaylinkItem item;
    item.destId = destId;
    item.msgId = msgId;
    const std::size_t length = text.size() + (withNul ? 1 : 0);
    if (length > 0) {
        item.dataLen = static_cast<std::int32_t>(length);
        item.data = text.data();
    }
    if (!client.PostQuaylink(item)) {
        LOG_ERROR("[CalendarService] Post ipc msg fail");
    }
}

}  // namespace

IPCHandler* IPCHandler::GetInstance()
{
    static IPCHandler instance;
    return &instance;
}

IPCHandler::IPCHandler() : QuaylinkClient(kModuleService, false, false) {}

IPCHandler::~IPCHandler()
{
    UnInitIpcClient();
}

void IPCHandler::UnInitIpcClient()
{
    LOG_WARN("[CalendarService] IPCHandler::UnInitIpcClient");
    UnRegisterMessageCallbackAll();
}

bool IPCHandler::CheckSender(const TagQuaylinkItem& item, unsigned peers) const
{
    const int sender = QuaylinkClient::CurrentSender();
    const auto& hostModules = EndpointSettings::GetHostModules();
    const bool accepted =
        ((peers & kPeerCalendarUi) != 0 && sender == kModuleCalendarUi) ||
        ((peers & kPeerService) != 0 && sender == kModuleService) ||
        ((peers & kPeerNotificationCentre) != 0 && sender == kModuleNotificationCentre) ||
        ((peers & kPeerHost) != 0 && std::find(hostModules.begin(), hostModules.end(), sender) != hostModules.end());
    if (!accepted) {
        LOG_WARN("[CalendarService] refused message 0x" << std::hex << item.msgId << " from module 0x" << sender);
    }
    return accepted;
}

bool IPCHandler::SendIPCMsg(int destId, int msgId, int param, int dataLen, char* data)
{
    if (dataLen < 0) {
        LOG_ERROR("[CalendarService] invalid ipc message.");
        return false;
    }
    TagQuaylinkItem item;
    item.destId = destId;
    item.sourceId = kModuleService;
    item.msgId = msgId;
    item.param = param;
    item.reserved1 = 0;
    item.reserved2 = 0;
    item.dataLen = 0;
    item.data = nullptr;
    item.isSync = false;
    if (data != nullptr && dataLen >= 1) {
        item.dataLen = dataLen;
        item.data = data;
    }
    return PostQuaylink(item);
}

void IPCHandler::SendServiceStatus(int destId, int msgId)
{
    LOG_WARN("[CalendarService] Service Status Reponse");
    PostNotice(*this, destId, msgId, std::string(), false);
}

void IPCHandler::SendCloudSyncSwitch(bool on)
{
    PostNotice(*this, kModuleCalendarUi, kMsgCloudSyncSwitch, on ? "1" : "0", true);
}

void IPCHandler::SendSyncEventEndNotify(int code)
{
    LOG_WARN("[CalendarService] Send sync end notify.");
    PostNotice(*this, kModuleCalendarUi, kMsgSyncEventEnd, std::to_string(code), true);
}

void IPCHandler::SendWorkFreeDay(const std::vector<__int64>& workDays, const std::vector<__int64>& freeDays)
{
    JsonNode days;
    days.AddValue("workday", workDays);
    days.AddValue("freeday", freeDays);
    PostNotice(*this, kModuleCalendarUi, kMsgWorkFreeDay, days.GetJsonStr(), false);
}

void IPCHandler::SendMsgToGlintboard(const std::string& json)
{
    LOG_WARN("[CalendarService] IPCHandler::SendMsgToGlintboard");
    if (json.empty()) {
        LOG_ERROR("L[CalendarService] empty msg, nothing to do");
        return;
    }
    std::string text = json;
    SendIPCMsg(kModuleNotificationCentre, kMsgToGlintboard, 0, static_cast<int>(text.size() + 1), text.data());
}

}  // namespace Lumera
