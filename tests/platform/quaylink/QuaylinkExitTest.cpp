// A client that is destroyed after the bus has shut down at process exit,
// while its handler waits for a reply that never comes: the process must end
// cleanly (the test fails if it crashes or hangs on the way out).
#include "quaylink/QuaylinkClient.h"
#include "quaylink/QuaylinkTestKit.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace {

struct LateClient : QuaylinkClient {
    LateClient() : QuaylinkClient(0x5000, false, false) {}
    ~LateClient() override { UnRegisterMessageCallbackAll(); }
    void OnWait(TagQuaylinkItem&)
    {
        TagQuaylinkItem request;
        request.destId = 0x5001;
        request.msgId = 1;
        TagQuaylinkItemRecv reply;
        entered.set_value();
        SendQuaylink(request, 2, reply, 600000);  // ended by the bus shutting down
    }
    std::promise<void> entered;
};

// Built before main, so destroyed after everything made later, the bus's
// exit guard included.
std::unique_ptr<LateClient> lateClient;
std::unique_ptr<QuaylinkClient> silentPeer;

}  // namespace

TEST(QuaylinkExit, ClientsOutlivingTheBusEndCleanly)
{
    lateClient = std::make_unique<LateClient>();
    silentPeer = std::make_unique<QuaylinkClient>(0x5001, false, false);
    lateClient->RegisterMessageCallback(9, lateClient.get(), &LateClient::OnWait);
    TagQuaylinkItem item;
    item.destId = 0x5000;
    item.msgId = 9;
    ASSERT_TRUE(silentPeer->PostQuaylink(item));
    lateClient->entered.get_future().wait();
}
