// The sending side of the endpoint through the real bus, with fake peers for
// the user interface and the notification centre.
#include "messaging/IPCHandler.h"

#include "logging/CapturingAppender.h"
#include "testsupport/TestEnvironment.h"

#include <quaylink/QuaylinkTestKit.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Lumera::MessageIds;
using namespace std::string_literals;
using Lumera::IPCHandler;
using Quaylink::Test::FakePeer;
using Quaylink::Test::PostOutcome;
using Quaylink::Test::Tap;
using Quaylink::Test::WaitIdle;

class SendingTest : public ::testing::Test {
protected:
    // The posts the service made, after the bus went idle.
    std::vector<Tap::Record> Posted()
    {
        EXPECT_TRUE(WaitIdle());
        std::vector<Tap::Record> posted;
        for (const auto& record : tap_.Records()) {
            if (record.message.sender == kModuleService) {
                posted.push_back(record);
            }
        }
        return posted;
    }

    Lumera::Test::TestEnvironment env_;
    log4cplus::helpers::SharedObjectPtr<Lumera::Logging::CapturingAppender> log_ =
        Lumera::Logging::CapturingAppender::Install();
    Tap tap_;
    FakePeer ui_{kModuleCalendarUi};
    FakePeer glintboard_{kModuleNotificationCentre};
    IPCHandler& endpoint_ = *IPCHandler::GetInstance();
};

TEST_F(SendingTest, SendIPCMsgSendsAZeroedRecordWithThePayloadOnlyWhenThereIsOne)
{
    char bytes[] = "abcde";
    const struct {
        const char* name;
        int dataLen;
        char* data;
        bool result;
        bool posted;
        std::string payload;
    } cases[] = {
        {"three bytes", 3, bytes, true, true, "abc"},
        {"length 0 with data", 0, bytes, true, true, ""},
        {"null data with length 5", 5, nullptr, true, true, ""},
        {"negative length", -1, bytes, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tap_.Clear();
        EXPECT_EQ(endpoint_.SendIPCMsg(kModuleCalendarUi, 0x1450099, 7, c.dataLen, c.data), c.result);
        const auto posted = Posted();
        ASSERT_EQ(posted.size(), c.posted ? 1u : 0u);
        if (!c.posted) {
            continue;
        }
        const auto& message = posted[0].message;
        EXPECT_EQ(message.item.destId, kModuleCalendarUi);
        EXPECT_EQ(message.item.sourceId, kModuleService);
        EXPECT_EQ(message.item.msgId, 0x1450099);
        EXPECT_EQ(message.item.param, 7);
        EXPECT_EQ(message.item.reserved1, 0);
        EXPECT_EQ(message.item.dataLen, static_cast<int>(c.payload.size()));
        EXPECT_EQ(message.hasData, !c.payload.empty());
        EXPECT_EQ(message.payload, c.payload);
    }
    EXPECT_TRUE(log_->Contains("[CalendarService] invalid ipc message."));
}

TEST_F(SendingTest, FixedNoticesCarryTheirTextsAndKeepTheDefaultFields)
{
    const struct {
        const char* name;
        std::function<void()> send;
        int destId;
        int msgId;
        std::string payload;
    } cases[] = {
        {"switch on", [&] { endpoint_.SendCloudSyncSwitch(true); }, kModuleCalendarUi, kMsgCloudSyncSwitch, "1\0"s},
        {"switch off", [&] { endpoint_.SendCloudSyncSwitch(false); }, kModuleCalendarUi, kMsgCloudSyncSwitch, "0\0"s},
        {"sync end", [&] { endpoint_.SendSyncEventEndNotify(-3); }, kModuleCalendarUi, kMsgSyncEventEnd, "-3\0"s},
        {"status", [&] { endpoint_.SendServiceStatus(kModuleCalendarUi, kMsgServiceStatus); }, kModuleCalendarUi,
         kMsgServiceStatus, ""},
        {"notification", [&] { endpoint_.SendMsgToGlintboard("{}"); }, kModuleNotificationCentre, kMsgToGlintboard,
         "{}\0"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tap_.Clear();
        c.send();
        const auto posted = Posted();
        ASSERT_EQ(posted.size(), 1u);
        const auto& message = posted[0].message;
        EXPECT_EQ(message.item.destId, c.destId);
        EXPECT_EQ(message.item.msgId, c.msgId);
        EXPECT_EQ(message.payload, c.payload);
        EXPECT_EQ(posted[0].outcome, PostOutcome::Queued);
    }
    // The notices leave source and param as the record's defaults.
    tap_.Clear();
    endpoint_.SendCloudSyncSwitch(true);
    const auto posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message.item.sourceId, -1);
    EXPECT_EQ(posted[0].message.item.param, -1);
}

TEST_F(SendingTest, AnEmptyNotificationIsNotSentAndARefusedNoticeIsLogged)
{
    endpoint_.SendMsgToGlintboard("");
    EXPECT_TRUE(Posted().empty());
    EXPECT_TRUE(log_->Contains("empty msg, nothing to do"));

    // No such module on the bus: the post is refused.
    endpoint_.SendServiceStatus(0x1990000, kMsgServiceStatus);
    EXPECT_TRUE(log_->Contains("[CalendarService] Post ipc msg fail"));
}

}  // namespace
