// The two blocking requests to the account module and the values they keep.

#include "messaging/IPCHandler.h"

#include "brindle/DEText.h"
#include "logging/Logging.h"
#include "messaging/EndpointSettings.h"

#include <cstring>

namespace Lumera {

using namespace MessageIds;

namespace {

// Access-token request: two zero int32, the application id, the scopes.
constexpr std::size_t kTokenRequestSize = 1072;
constexpr std::size_t kTokenAppIdOffset = 8;
constexpr std::size_t kTokenAppIdSize = 40;
constexpr std::size_t kTokenScopesOffset = 48;
constexpr std::size_t kTokenScopesSize = 1024;
// Access-token reply: int32 status at 0, the token text at 1028.
constexpr std::size_t kTokenTextOffset = 1028;

// Device-id request: 40 UTF-16 units of application id.
constexpr std::size_t kDeviceRequestUnits = 40;
// Device-id reply: uint32 error code at 812, UTF-16 device id at 828.
constexpr std::size_t kDeviceErrorOffset = 812;
constexpr std::size_t kDeviceTextOffset = 828;

std::uint32_t ReadLittleEndian32(const std::string& bytes, std::size_t offset)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Copies text with its NUL into a field of size bytes (text.size() < size).
void CopyWithNul(char* field, std::size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), text.size());
}

// Each calling thread's copy of the value handed out, so that a request on
// another thread never rewrites text its caller is still reading.
thread_local char tokenCopy[IPCHandler::kAccessTokenSize];
thread_local char deviceIdCopy[IPCHandler::kDeviceIdSize];

}  // namespace

bool IPCHandler::RequestFromAccount(int msgId, int replyId, std::string& request, std::string& reply)
{
    TagQuaylinkItem item;
    item.destId = kModuleAccount;
    item.sourceId = kModuleService;
    item.msgId = msgId;
    item.param = replyId;
    item.isSync = true;
    item.dataLen = static_cast<std::int32_t>(request.size());
    item.data = request.data();
    TagQuaylinkItemRecv received;
    // The bus hands over only a reply from the request's destination; the
    // sender is tested again so that nothing else can answer for the account module.
    if (!SendQuaylink(item, replyId, received, kAccountRequestTimeoutMs) || received.sourceId != kModuleAccount) {
        return false;
    }
    reply = std::move(received.payload);
    return true;
}

char* IPCHandler::GetAccessToken()
{
    LOG_DEBUG("[CalendarService] Get access token");
    tokenCopy[0] = '\0';
    const std::string appId = EndpointSettings::GetAccountAppId();
    const std::string scopes = EndpointSettings::GetAccountScopes();
    if (appId.size() >= kTokenAppIdSize || scopes.size() >= kTokenScopesSize) {
        return tokenCopy;
    }
    std::string request(kTokenRequestSize, '\0');
    std::memcpy(request.data() + kTokenAppIdOffset, appId.data(), appId.size());
    std::memcpy(request.data() + kTokenScopesOffset, scopes.data(), scopes.size());

    std::string reply;
    // A reply too short for the token field counts as no reply.
    if (!RequestFromAccount(kMsgAccessTokenRequest, kMsgAccessTokenReply, request, reply) ||
        reply.size() < sizeof(std::int32_t)) {
        LOG_ERROR("[CalendarService] Get access token result fail");
        return tokenCopy;
    }
    const auto status = static_cast<std::int32_t>(ReadLittleEndian32(reply, 0));
    LOG_DEBUG("[CalendarService] accountStatus = " << status);
    if (status != 0) {
        return tokenCopy;
    }
    if (reply.size() <= kTokenTextOffset) {
        LOG_ERROR("[CalendarService] Get access token result fail");
        return tokenCopy;
    }
    const char* text = reply.data() + kTokenTextOffset;
    const std::string token(text, strnlen(text, reply.size() - kTokenTextOffset));
    if (token.size() >= kAccessTokenSize) {
        LOG_ERROR("[CalendarService] access token of " << token.size() << " bytes does not fit");
        return tokenCopy;
    }
    {
        std::lock_guard<std::mutex> lock(accountMutex_);
        CopyWithNul(accessToken_, sizeof accessToken_, token);
    }
    CopyWithNul(tokenCopy, sizeof tokenCopy, token);
    LOG_DEBUG("[CalendarService] Get access token succ.");
    return tokenCopy;
}

char* IPCHandler::GetDeviceId()
{
    LOG_DEBUG("[CalendarService] Get device id");
    deviceIdCopy[0] = '\0';
    std::string request(2 * kDeviceRequestUnits, '\0');
    DE::UTF8ToUTF16LEField(EndpointSettings::GetAccountAppId(), request.data(), kDeviceRequestUnits);

    std::string reply;
    if (!RequestFromAccount(kMsgDeviceIdRequest, kMsgDeviceIdReply, request, reply) ||
        reply.size() < kDeviceErrorOffset + sizeof(std::uint32_t)) {
        LOG_DEBUG("[CalendarService] Get device id result fail");
        return deviceIdCopy;
    }
    const std::uint32_t errorCode = ReadLittleEndian32(reply, kDeviceErrorOffset);
    LOG_DEBUG("[CalendarService] errorCode = " << errorCode);
    if (errorCode != 0) {
        return deviceIdCopy;
    }
    // At least one whole UTF-16 unit must follow.
    if (reply.size() < kDeviceTextOffset + 2) {
        LOG_DEBUG("[CalendarService] Get device id result fail");
        return deviceIdCopy;
    }
    const std::string deviceId =
        DE::UTF16LEFieldToUTF8(reply.data() + kDeviceTextOffset, reply.size() - kDeviceTextOffset);
    if (deviceId.size() >= kDeviceIdSize) {
        LOG_DEBUG("[CalendarService] device id of " << deviceId.size() << " bytes does not fit");
        return deviceIdCopy;
    }
    {
        std::lock_guard<std::mutex> lock(accountMutex_);
        CopyWithNul(deviceId_, sizeof deviceId_, deviceId);
    }
    CopyWithNul(deviceIdCopy, sizeof deviceIdCopy, deviceId);
    LOG_DEBUG("[CalendarService] Get deviceId2 succ.");
    return deviceIdCopy;
}

std::string IPCHandler::GetKeptAccessToken() const
{
    std::lock_guard<std::mutex> lock(accountMutex_);
    return accessToken_;
}

std::string IPCHandler::GetKeptDeviceId() const
{
    std::lock_guard<std::mutex> lock(accountMutex_);
    return deviceId_;
}

}  // namespace Lumera
