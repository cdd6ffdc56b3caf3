#include "HostPeers.h"

#include <messaging/MessageIds.h>

#include <cstdint>
#include <cstring>

namespace LumeraHost {

namespace Ids = Lumera::MessageIds;

namespace {

// Reply layouts of the account module: the status at 0 and the token at
// 1028; the error code at 812 and the UTF-16 device id at 828.
constexpr std::size_t kTokenAt = 1028;
constexpr std::size_t kDeviceErrorAt = 812;
constexpr std::size_t kDeviceIdAt = 828;

std::string TokenReply(const std::string& token)
{
    std::string payload(kTokenAt, '\0');  // status 0: success
    payload += token;
    payload.push_back('\0');
    return payload;
}

std::string DeviceIdReply(const std::string& deviceId)
{
    std::string payload(kDeviceIdAt, '\0');  // error code 0 at 812: success
    static_assert(kDeviceErrorAt + 4 <= kDeviceIdAt);
    for (const char c : deviceId) {  // ASCII, so one UTF-16 unit each, little-endian
        payload.push_back(c);
        payload.push_back('\0');
    }
    payload.append(2, '\0');
    return payload;
}

}  // namespace

HostPeers::QueuingPeer::QueuingPeer(int moduleId, HostInbox& inbox, const std::vector<int>& msgIds)
    : QuaylinkClient(moduleId, false, false), inbox_(inbox)
{
    for (const int msgId : msgIds) {
        RegisterMessageCallback(msgId, this, &QueuingPeer::OnMessage);
    }
}

HostPeers::QueuingPeer::~QueuingPeer()
{
    // Before the members go, not in the base's destructor after them.
    UnRegisterMessageCallbackAll();
}

void HostPeers::QueuingPeer::OnMessage(TagQuaylinkItem& item)
{
    PeerMessage message;
    message.peer = ModuleId();
    message.msgId = item.msgId;
    if (item.data != nullptr && item.dataLen > 0) {
        message.payload.assign(item.data, static_cast<std::size_t>(item.dataLen));
        if (!message.payload.empty() && message.payload.back() == '\0') {
            message.payload.pop_back();
        }
    }
    inbox_.Push(std::move(message));
}

HostPeers::AccountPeer::AccountPeer() : QuaylinkClient(Ids::kModuleAccount, false, false)
{
    RegisterMessageCallback(Ids::kMsgAccessTokenRequest, this, &AccountPeer::OnAccessTokenRequest);
    RegisterMessageCallback(Ids::kMsgDeviceIdRequest, this, &AccountPeer::OnDeviceIdRequest);
}

HostPeers::AccountPeer::~AccountPeer()
{
    UnRegisterMessageCallbackAll();
}

void HostPeers::AccountPeer::OnAccessTokenRequest(TagQuaylinkItem&)
{
    Reply(Ids::kMsgAccessTokenReply, TokenReply(kDemoAccessToken));
}

void HostPeers::AccountPeer::OnDeviceIdRequest(TagQuaylinkItem&)
{
    Reply(Ids::kMsgDeviceIdReply, DeviceIdReply(kDemoDeviceId));
}

void HostPeers::AccountPeer::Reply(int msgId, const std::string& payload)
{
    // To the module that really asked, whatever its record claims.
    const int asker = CurrentSender();
    TagQuaylinkItem reply;
    reply.destId = asker;
    reply.sourceId = ModuleId();
    reply.msgId = msgId;
    reply.dataLen = static_cast<std::int32_t>(payload.size());
    reply.data = const_cast<char*>(payload.data());
    PostQuaylink(reply);
}

HostPeers::HostPeers(HostInbox& inbox)
    : ui_(Ids::kModuleCalendarUi, inbox,
          {Ids::kMsgCloudSyncSwitch, Ids::kMsgSyncEventEnd, Ids::kMsgEventsChanged, Ids::kMsgBriefReply,
           Ids::kMsgDetailReply, Ids::kMsgServiceStatus, Ids::kMsgWorkFreeDay, Ids::kMsgKeywordReply,
           Ids::kMsgSettingContent}),
      notificationCentre_(Ids::kModuleNotificationCentre, inbox, {Ids::kMsgToGlintboard}),
      hostModule_(Ids::kModuleHostDefault, inbox, {})
{
}

HostPeers::~HostPeers() = default;

bool HostPeers::Post(QuaylinkClient& from, int msgId, const std::string& payload)
{
    TagQuaylinkItem item;
    item.destId = Ids::kModuleService;
    item.sourceId = from.ModuleId();
    item.msgId = msgId;
    item.param = 0;
    item.dataLen = static_cast<std::int32_t>(payload.size());
    item.data = payload.empty() ? nullptr : const_cast<char*>(payload.data());
    return from.PostQuaylink(item);
}

bool HostPeers::PostFromUi(int msgId, const std::string& text, bool withNul)
{
    return Post(ui_, msgId, withNul ? text + std::string(1, '\0') : text);
}

bool HostPeers::PostFromNotificationCentre(int msgId, const std::string& text)
{
    return Post(notificationCentre_, msgId, text + std::string(1, '\0'));
}

}  // namespace LumeraHost
