// The service's one endpoint on the host's message bus, module 0x1440000.
//
// The sending side (every outgoing message and the two blocking account
// requests) may be called from any thread: message handlers, the alert timer
// and worker, the cloud-sync threads. The incoming routes, which call into
// every part of the service, are the plug-in's (IpcRoutes); they register on
// this client and run each handler only after CheckSender has passed.
//
// One process-wide object (GetInstance); not copyable or movable.
#pragma once

#include "messaging/MessageIds.h"

#include <quaylink/QuaylinkClient.h>

#include "win/WinTypes.h"

#include <mutex>
#include <string>
#include <vector>

namespace Lumera {

class IPCHandler : public QuaylinkClient {
public:
    // Who may send a route's message; a route names a combination.
    enum Peer : unsigned {
        kPeerCalendarUi = 1u << 0,           // 0x1450000
        kPeerService = 1u << 1,              // 0x1440000 itself: the test driver's self-posted queries
        kPeerNotificationCentre = 1u << 2,   // 0x12D0000
        kPeerHost = 1u << 3,                 // the host's modules (setting LUMERA_HOST_MODULES)
    };

    // The kept account values' capacities, NUL included.
    static constexpr std::size_t kAccessTokenSize = 1024;
    static constexpr std::size_t kDeviceIdSize = 128;
    // How long a blocking account request waits for its reply.
    static constexpr unsigned kAccountRequestTimeoutMs = 2000;

    // The singleton, built on first use.
    static IPCHandler* GetInstance();

    IPCHandler(const IPCHandler&) = delete;
    IPCHandler& operator=(const IPCHandler&) = delete;
    IPCHandler(IPCHandler&&) = delete;
    IPCHandler& operator=(IPCHandler&&) = delete;

    // Unregisters every handler; returns after a handler that is running on
    // another thread has returned. Nothing is delivered afterwards.
    void UnInitIpcClient();

    // ---- Sending side ----

    // Posts one message from the service (source 0x1440000, record zeroed
    // first). A null data or a dataLen of 0 sends no payload; a negative
    // dataLen sends nothing and returns false. The bus's result otherwise.
    bool SendIPCMsg(int destId, int msgId, int param, int dataLen, char* data);
    // Posts an empty message (the service-status announcement).
    void SendServiceStatus(int destId, int msgId);
    // Posts 0x1440004 with "1" or "0" and its NUL to the user interface.
    void SendCloudSyncSwitch(bool on);
    // Posts 0x1440006 with the decimal code and its NUL to the user interface.
    void SendSyncEventEndNotify(int code);
    // Posts 0x145000D with the year's working and free days.
    void SendWorkFreeDay(const std::vector<__int64>& workDays, const std::vector<__int64>& freeDays);
    // Posts 0x12D000B with the JSON text and its NUL to the notification
    // centre; an empty text is logged and not sent.
    void SendMsgToGlintboard(const std::string& json);

    // Blocking requests to the account module (at most
    // kAccountRequestTimeoutMs). On success the value is kept and returned;
    // on any failure the kept value stays and the empty text is returned.
    // The returned text is the calling thread's own copy, valid (and
    // writable) until that thread's next call of the same operation, so a
    // request on another thread never changes it under its reader.
    char* GetAccessToken();
    char* GetDeviceId();

    // The last values a request obtained ("" before the first success).
    std::string GetKeptAccessToken() const;
    std::string GetKeptDeviceId() const;

    // ---- Incoming side ----

    // True when the message being handled on this thread comes from one of
    // peers (its real, router-stamped sender); otherwise logs a WARN with
    // the message id and the sender and returns false. Every route runs it
    // before its handler.
    bool CheckSender(const TagQuaylinkItem& item, unsigned peers) const;

private:
    IPCHandler();
    ~IPCHandler();

    // Runs one blocking request to the account module; true with the reply
    // payload when the account module answered with replyId in time.
    bool RequestFromAccount(int msgId, int replyId, std::string& request, std::string& reply);

    mutable std::mutex accountMutex_;  // guards the two kept values
    char accessToken_[kAccessTokenSize] = {};
    char deviceId_[kDeviceIdSize] = {};
};

}  // namespace Lumera
