// The modules of the host suite that talk to the calendar service over the
// message bus, played by this program: the calendar UI (0x1450000), the
// notification centre (0x12D0000) and a host module (0xAB0000) queue what
// they receive in the inbox for the main thread; the account module
// (0x80000) answers the service's token and device-id requests at once, on
// its own delivery thread, with demo values.
//
// Made and destroyed on the main thread; the Post operations may be called
// from any thread.
#pragma once

#include "HostInbox.h"

#include <quaylink/QuaylinkClient.h>

#include <string>
#include <vector>

namespace LumeraHost {

class HostPeers {
public:
    static constexpr const char* kDemoAccessToken = "lumera-host-demo-token";
    static constexpr const char* kDemoDeviceId = "lumera-host-device";

    explicit HostPeers(HostInbox& inbox);
    ~HostPeers();
    HostPeers(const HostPeers&) = delete;
    HostPeers& operator=(const HostPeers&) = delete;

    // Posts text (with its NUL when withNul) from the calendar UI to the
    // service; false when the bus refused it.
    bool PostFromUi(int msgId, const std::string& text, bool withNul = true);
    // Posts a response from the notification centre to the service.
    bool PostFromNotificationCentre(int msgId, const std::string& text);

private:
    // A peer that queues every message of its ids in the inbox.
    class QueuingPeer : public QuaylinkClient {
    public:
        QueuingPeer(int moduleId, HostInbox& inbox, const std::vector<int>& msgIds);
        ~QueuingPeer() override;

    private:
        void OnMessage(TagQuaylinkItem& item);
        HostInbox& inbox_;
    };

    class AccountPeer : public QuaylinkClient {
    public:
        AccountPeer();
        ~AccountPeer() override;

    private:
        void OnAccessTokenRequest(TagQuaylinkItem& item);
        void OnDeviceIdRequest(TagQuaylinkItem& item);
        void Reply(int msgId, const std::string& payload);
    };

    static bool Post(QuaylinkClient& from, int msgId, const std::string& payload);

    QueuingPeer ui_;
    QueuingPeer notificationCentre_;
    QueuingPeer hostModule_;
    AccountPeer account_;
};

}  // namespace LumeraHost
