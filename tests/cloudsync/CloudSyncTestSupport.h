// Shared pieces of the cloud-sync tests: hermetic surroundings with the fake
// cloud installed, the calendar UI, a host module and the account module as
// fake bus peers, and record builders.
#pragma once

#include "CalendarTestSupport.h"
#include "brindle/BrProcess.h"
#include "brindle/DERegistry.h"
#include "cloudsync/CLoudSyncManager.h"
#include "cloudsync/CalendarDbCommon.h"
#include "logging/CapturingAppender.h"
#include "messaging/IPCHandler.h"
#include "nimbrel/FakeCloud.h"

#include <quaylink/QuaylinkTestKit.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace Lumera::Test {

using namespace MessageIds;
using Nimbrel::SyncRecord;
using Nimbrel::Test::FakeCloud;
using Nimbrel::Test::ScriptedSession;
using Quaylink::Test::FakePeer;

inline const std::wstring kSwitchKey = L"\\SOFTWARE\\CORVEL\\Dravon\\Tandra";

// The switch value in the registry, nullopt when there is none.
inline std::optional<int> StoredSwitch()
{
    int value = 0;
    if (!DE::Registry::GetValue(HKEY_USERS, BRPROCESS::GetCurrentUserSidstr() + kSwitchKey, L"DvCalendarSwitch",
                                value, KEY_ALL_ACCESS)) {
        return std::nullopt;
    }
    return value;
}

inline void StoreSwitch(int value)
{
    DE::Registry::SetValue(HKEY_USERS, BRPROCESS::GetCurrentUserSidstr() + kSwitchKey, L"DvCalendarSwitch", value,
                           KEY_ALL_ACCESS);
}

// Payloads of the messages the UI received with msgId, in order.
inline std::vector<std::string> PayloadsOf(const FakePeer& peer, int msgId)
{
    std::vector<std::string> payloads;
    for (const auto& message : peer.ReceivedOf(msgId)) {
        payloads.push_back(message.payload);
    }
    return payloads;
}

inline const __int64 kStart = LocalMillis(2026, 3, 2, 9);

inline std::string EventText(__int64 id, const std::string& title = "Meeting")
{
    return EventRecord(id, kStart + id * kHour, kStart + id * kHour + kHour, title).Text();
}

// const: "[" + AddItem(...) then appends to a copy; GCC 12 at -O3 warns
// falsely (-Wrestrict) about the insert it would make into a temporary.
inline const std::string AddItem(const std::string& guid, const std::string& localId)
{
    return R"({"appName":"calendar","deleteFileVec":null,"downFileVec":null,"guid":")" + guid +
           R"(","localId":")" + localId + R"(","localRecycleTime":0})";
}

// A device-id reply: error code at 812, the UTF-16LE text and its NUL at 828.
inline std::string DeviceIdReply(const std::string& ascii)
{
    std::string reply(828 + 2 * (ascii.size() + 1), '\0');
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        reply[828 + 2 * i] = ascii[i];
    }
    return reply;
}

// A token reply: status 0 at 0, the text and its NUL at 1028.
inline std::string TokenReply(const std::string& token)
{
    std::string reply(1028 + token.size() + 1, '\0');
    reply.replace(1028, token.size(), token);
    return reply;
}

class CloudSyncFixture : public ::testing::Test {
protected:
    // The account module answers at once, so that sessions never wait for
    // its time-out unless a test stops it.
    CloudSyncFixture()
    {
        account_.Answer(kMsgAccessTokenRequest, kMsgAccessTokenReply, TokenReply("tok-1"));
        account_.Answer(kMsgDeviceIdRequest, kMsgDeviceIdReply, DeviceIdReply("dev-1"));
    }

    void TearDown() override
    {
        // Held sessions first, so that a sync under way can end.
        cloud_->JoinAll();
        Manager().Stop();
        cloud_->JoinAll();
        Quaylink::Test::WaitIdle();
    }

    static CLoudSyncManager& Manager() { return CLoudSyncManager::GetInstance(); }
    static CalendarDbCommon& Bridge() { return CalendarDbCommon::GetInstance(); }

    // The manager with the given loop pause; waits until the UI has the
    // switch.
    void Start(std::chrono::milliseconds pause = CLoudSyncManager::kLoopPause)
    {
        Manager().SetLoopPause(pause);
        Manager().Init();
        ASSERT_TRUE(ui_.WaitFor(kMsgCloudSyncSwitch));
    }

    // Runs sync starts until count more sessions have ended.
    void SyncAndWait(int sessions = 2)
    {
        const int before = static_cast<int>(cloud_->Sessions().size());
        StartCloudSync(CLOUD_SYNC_NORMAL);
        ASSERT_TRUE(cloud_->WaitSessions(before + sessions));
    }

    TestEnvironment env_;
    log4cplus::helpers::SharedObjectPtr<Logging::CapturingAppender> log_ = Logging::CapturingAppender::Install();
    std::shared_ptr<FakeCloud> cloud_ = FakeCloud::Install();
    FakePeer ui_{kModuleCalendarUi};
    FakePeer host_{kModuleHostDefault};
    FakePeer account_{kModuleAccount};
};

}  // namespace Lumera::Test
