// The incoming routes through the real bus: fake peers play the user
// interface, the host and the notification centre; the notes application is
// a program that records how it was started.
#include "messaging/IPCHandler.h"
#include "messaging/EndpointSettings.h"
#include "plugin/LumeraServicePlugin.h"
#include "settings/SwitchesMgr.h"

#include "logging/CapturingAppender.h"
#include "logging/Logging.h"
#include "testsupport/FakeNotesProgram.h"
#include "testsupport/TestEnvironment.h"

#include <quaylink/QuaylinkTestKit.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Lumera::MessageIds;
using namespace std::string_literals;
using Quaylink::Test::FakePeer;
using Quaylink::Test::Message;
using Quaylink::Test::Tap;
using Quaylink::Test::WaitIdle;

constexpr const char* kStartedLog = "[Brindle:Process] started";
constexpr const char* kNotSupported = "[Lumera] Not support";
constexpr const char* kRefused = "[CalendarService] refused message";

// A payload as a peer posts it: absent, or bytes (a data pointer even for none).
struct Payload {
    bool present = false;
    std::string bytes;
};
const Payload kAbsent{};
Payload Bytes(std::string bytes)
{
    return {true, std::move(bytes)};
}

std::string Statuses(std::int32_t first, std::int32_t status)
{
    std::string bytes(8, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((static_cast<std::uint32_t>(first) >> (8 * i)) & 0xFF);
        bytes[4 + i] = static_cast<char>((static_cast<std::uint32_t>(status) >> (8 * i)) & 0xFF);
    }
    return bytes;
}

class RoutesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(notes_.Registered());
        plugin_.Init(nullptr);
        ASSERT_TRUE(ui_.WaitFor(kMsgServiceStatus));
        ASSERT_TRUE(WaitIdle());
        tap_.Clear();
        ui_.Clear();
        log_->Clear();
    }

    // Posts as peer, waits until the bus is idle and returns what the service posted.
    std::vector<Message> Exchange(FakePeer& peer, int msgId, const Payload& payload)
    {
        tap_.Clear();
        TagQuaylinkItem item;
        item.destId = kModuleService;
        item.sourceId = peer.ModuleId();
        item.msgId = msgId;
        std::string bytes = payload.bytes;
        if (payload.present) {
            item.data = bytes.data();
            item.dataLen = static_cast<int>(bytes.size());
        }
        EXPECT_TRUE(peer.Post(item));
        EXPECT_TRUE(WaitIdle());
        std::vector<Message> sent;
        for (const auto& record : tap_.Records()) {
            if (record.message.sender == kModuleService) {
                sent.push_back(record.message);
            }
        }
        return sent;
    }

    Lumera::Test::TestEnvironment env_;
    log4cplus::helpers::SharedObjectPtr<Lumera::Logging::CapturingAppender> log_ =
        Lumera::Logging::CapturingAppender::Install();
    Lumera::Test::FakeNotesProgram notes_{env_.Root()};
    Tap tap_;
    FakePeer ui_{kModuleCalendarUi};
    FakePeer host_{kModuleHostDefault};
    FakePeer glintboard_{kModuleNotificationCentre};
    Lumera::LumeraServicePlugin plugin_;
};

TEST(RoutesStartup, TheServiceAnnouncesItselfOnceAfterEveryRouteIsInPlace)
{
    Lumera::Test::TestEnvironment env;
    FakePeer ui(kModuleCalendarUi);
    // The interface asks for the settings as soon as it hears of the service.
    ui.AnswerWith(kMsgServiceStatus, kMsgGetSettingContent, [](const Message&) { return std::optional<std::string>(""); });
    Lumera::LumeraServicePlugin first;
    Lumera::LumeraServicePlugin second;
    EXPECT_TRUE(first.Init(nullptr));
    EXPECT_TRUE(second.Init(nullptr));
    Message reply;
    ASSERT_TRUE(ui.WaitFor(kMsgSettingContent, &reply));
    EXPECT_EQ(reply.payload, R"({"ShowAllEvents":0})");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ui.ReceivedOf(kMsgServiceStatus).size(), 1u);
}

TEST(RoutesStartup, AFailingSettingsStoreDoesNotStopTheStartUp)
{
    Lumera::Test::TestEnvironment env;
    FakePeer ui(kModuleCalendarUi);
    DE::Registry::FailNextForTesting(DE::Registry::Operation::Create);
    Lumera::LumeraServicePlugin plugin;
    EXPECT_TRUE(plugin.Init(nullptr));
    EXPECT_TRUE(ui.WaitFor(kMsgServiceStatus));
}

TEST_F(RoutesTest, ChangeSettingChecksItsPayloadAndTellsTheInterfaceOfAChange)
{
    const std::string spaces(1 << 20, ' ');
    // One after the other, from the setting 0.
    const struct {
        const char* name;
        Payload payload;
        bool invalid;
        bool changed;
        int value;
    } cases[] = {
        {"absent", kAbsent, true, false, 0},
        {"empty", Bytes(""), true, false, 0},
        {"short, not JSON", Bytes("{"), false, false, 0},
        {"new value", Bytes(R"({"ShowAllEvents":1})"), false, true, 1},
        {"same value", Bytes(R"({"ShowAllEvents":1})"), false, false, 1},
        {"text up to the NUL", Bytes("{\"ShowAllEvents\":0}\0{\"ShowAllEvents\":1}"s), false, true, 0},
        {"oversized", Bytes(R"({"ShowAllEvents":2})" + spaces), false, true, 2},
        {"not a number", Bytes(R"({"ShowAllEvents":"3"})"), false, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_->Clear();
        const auto sent = Exchange(ui_, kMsgChangeSetting, c.payload);
        EXPECT_EQ(log_->Contains("[CalendarService] OnChangeSetting, invalid message."), c.invalid);
        ASSERT_EQ(sent.size(), c.changed ? 1u : 0u);
        if (c.changed) {
            EXPECT_EQ(sent[0].item.destId, kModuleCalendarUi);
            EXPECT_EQ(sent[0].item.msgId, kMsgEventsChanged);
            EXPECT_FALSE(sent[0].hasData);
        }
        EXPECT_EQ(Lumera::SwitchesMgr::GetInstance().GetShowAllEvents(), c.value);
    }
}

TEST_F(RoutesTest, SettingContentAndStatusRequestsAreAnsweredWhateverTheirPayload)
{
    for (const Payload& payload : {kAbsent, Bytes(""), Bytes("x"), Bytes(std::string(100000, 'x'))}) {
        SCOPED_TRACE(payload.bytes.size());
        auto sent = Exchange(ui_, kMsgGetSettingContent, payload);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].item.msgId, kMsgSettingContent);
        EXPECT_EQ(sent[0].payload, R"({"ShowAllEvents":0})");

        sent = Exchange(ui_, kMsgServiceStatusRequest, payload);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].item.msgId, kMsgServiceStatus);
        EXPECT_EQ(sent[0].item.destId, kModuleCalendarUi);
        EXPECT_FALSE(sent[0].hasData);
    }
    EXPECT_TRUE(Exchange(ui_, kMsgIgnored, Bytes("x")).empty());
    EXPECT_TRUE(Exchange(host_, kMsgIgnored, kAbsent).empty());
    EXPECT_FALSE(log_->Contains(kRefused));
}

TEST_F(RoutesTest, AccountLoginNoticeStartsTheNotesApplicationWithTheAccountState)
{
    const struct {
        const char* name;
        Payload payload;
        const char* words;  // nullptr: nothing started
    } cases[] = {
        {"status 1", Bytes(Statuses(9, 1)), "accountstatus\n1\n"},
        {"status 2", Bytes(Statuses(9, 2)), "accountstatus\n1\n"},
        {"status 0", Bytes(Statuses(9, 0)), "accountstatus\n0\n"},
        {"status 3", Bytes(Statuses(9, 3)), "accountstatus\n0\n"},
        {"status -1 and more integers", Bytes(Statuses(9, -1) + Statuses(2, 2)), "accountstatus\n0\n"},
        {"absent", kAbsent, nullptr},
        {"empty", Bytes(""), nullptr},
        {"seven bytes", Bytes(Statuses(9, 2).substr(0, 7)), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_->Clear();
        Exchange(host_, kMsgAccountLoginNotify, c.payload);
        EXPECT_EQ(log_->Contains(kStartedLog), c.words != nullptr);
        if (c.words != nullptr) {
            EXPECT_EQ(notes_.TakeWords(), c.words);
        }
    }
}

TEST_F(RoutesTest, ApplicationNoticesForTheNotesApplicationAreMatchedByTheirExactBytes)
{
    const struct {
        int msgId;
        Payload payload;
        const char* words;  // nullptr: nothing started
        bool notSupported;
    } cases[] = {
        {kMsgOpenCloudSyncSwitch, Bytes("notepad"), "syncswitch\n1\n", false},
        {kMsgOpenCloudSyncSwitch, Bytes("notepad\0"s), nullptr, true},
        {kMsgOpenCloudSyncSwitch, kAbsent, nullptr, true},
        {kMsgCloseCloudSyncSwitch, Bytes("notepad"), "syncswitch\n0\n", false},
        {kMsgCloseCloudSyncSwitch, Bytes("Notepad"), nullptr, true},
        {kMsgReserveDataNotify, Bytes("notepad"), "datareserve\n1\n", false},
        {kMsgReserveDataNotify, Bytes("calendar"), nullptr, false},
        {kMsgReserveDataNotify, Bytes("other"), nullptr, false},
        {kMsgClearDataNotify, Bytes("notepad"), "datareserve\n0\n", false},
        {kMsgClearDataNotify, Bytes("notepadnotepad"), nullptr, true},
        {kMsgClearDataNotify, Bytes(""), nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.msgId) + " " + c.payload.bytes);
        log_->Clear();
        EXPECT_TRUE(Exchange(host_, c.msgId, c.payload).empty());
        EXPECT_EQ(log_->Contains(kNotSupported), c.notSupported);
        EXPECT_EQ(log_->Contains(kStartedLog), c.words != nullptr);
        if (c.words != nullptr) {
            EXPECT_EQ(notes_.TakeWords(), c.words);
        }
    }
}

TEST_F(RoutesTest, EveryRouteRefusesASenderThatIsNotItsPeerAndChangesNothing)
{
    FakePeer stranger(0x1990000);
    const struct {
        FakePeer* sender;
        int msgId;
        Payload payload;
    } cases[] = {
        {&ui_, kMsgAccountLoginNotify, Bytes(Statuses(9, 2))},
        {&stranger, kMsgIgnored, kAbsent},
        {&glintboard_, kMsgOpenCloudSyncSwitch, Bytes("notepad")},
        {&ui_, kMsgCloseCloudSyncSwitch, Bytes("notepad")},
        {&stranger, kMsgReserveDataNotify, Bytes("notepad")},
        {&ui_, kMsgClearDataNotify, Bytes("notepad")},
        {&host_, kMsgChangeSetting, Bytes(R"({"ShowAllEvents":1})")},
        {&glintboard_, kMsgGetSettingContent, kAbsent},
        {&host_, kMsgServiceStatusRequest, kAbsent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msgId);
        log_->Clear();
        EXPECT_TRUE(Exchange(*c.sender, c.msgId, c.payload).empty());
        EXPECT_TRUE(log_->Contains(kRefused));
        EXPECT_FALSE(log_->Contains(kStartedLog));
    }
    EXPECT_EQ(Lumera::SwitchesMgr::GetInstance().GetShowAllEvents(), 0);
}

TEST_F(RoutesTest, NoHandlerRunsAfterTheTearDown)
{
    EXPECT_TRUE(plugin_.UnInit());
    EXPECT_TRUE(plugin_.UnInit());
    EXPECT_TRUE(Exchange(ui_, kMsgServiceStatusRequest, kAbsent).empty());
    EXPECT_TRUE(Exchange(ui_, kMsgChangeSetting, Bytes(R"({"ShowAllEvents":1})")).empty());
    EXPECT_EQ(Lumera::SwitchesMgr::GetInstance().GetShowAllEvents(), 0);
    // A later Init starts nothing again and says so, from any plug-in object.
    log_->Clear();
    EXPECT_FALSE(plugin_.Init(nullptr));
    EXPECT_TRUE(log_->Contains("[CalendarService] Init refused: the service was torn down by UnInit"));
    Lumera::LumeraServicePlugin other;
    EXPECT_FALSE(other.Init(nullptr));
    EXPECT_TRUE(Exchange(ui_, kMsgServiceStatusRequest, kAbsent).empty());
}

TEST(RoutesHostModules, TheHostModulesAreASetting)
{
    Lumera::Test::TestEnvironment env;
    env.SetEnv(Lumera::EndpointSettings::kHostModulesVariable, "0xAB0001");
    auto log = Lumera::Logging::CapturingAppender::Install();
    FakePeer ui(kModuleCalendarUi);
    FakePeer configured(0xAB0001);
    FakePeer standIn(kModuleHostDefault);
    Lumera::LumeraServicePlugin plugin;
    plugin.Init(nullptr);

    ASSERT_TRUE(configured.Post(kModuleService, kMsgOpenCloudSyncSwitch, "other"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(log->Contains(kNotSupported));
    EXPECT_FALSE(log->Contains(kRefused));

    log->Clear();
    ASSERT_TRUE(standIn.Post(kModuleService, kMsgOpenCloudSyncSwitch, "other"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(log->Contains(kRefused));
    EXPECT_FALSE(log->Contains(kNotSupported));
}

}  // namespace

TEST_F(RoutesTest, TheQueryHandlersAndTheTestDriverLogTheirNameOnEntry)
{
    const struct {
        FakePeer* peer;
        int msgId;
        const char* line;
    } cases[] = {
        {&ui_, kMsgBriefQuery, "[CalendarService] IPCHandler::OnGetBriefCalendarInfo"},
        {&ui_, kMsgDetailQuery, "[CalendarService] IPCHandler::OnGetDetailCalendarInfo"},
        {&ui_, kMsgKeywordQuery, "[CalendarService] IPCHandler::OnCearchEventByKeyWord"},
        {&host_, kMsgAlertsTest, "[CalendarService] IPCHandler::OnAlertsTest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        log_->Clear();
        Exchange(*c.peer, c.msgId, Bytes("{}"));
        EXPECT_EQ(log_->Count(c.line), 1);
    }
}

// Both texts come from the bus with no size limit: above DEBUG only their
// size shows.
TEST_F(RoutesTest, IncomingSettingsAndTestCommandsAreLoggedWholeOnlyAtDebug)
{
    const std::string settings = R"({"ShowAllEvents":0,"note":"private-words"})";
    const std::string command = "private-command";
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        GetLogger().setLogLevel(debug ? log4cplus::ALL_LOG_LEVEL : log4cplus::WARN_LOG_LEVEL);
        log_->Clear();
        Exchange(ui_, kMsgChangeSetting, Bytes(settings));
        Exchange(host_, kMsgAlertsTest, Bytes(command + '\0'));
        EXPECT_EQ(log_->Contains("private-words"), debug);
        EXPECT_EQ(log_->Contains("private-command"), debug);
        EXPECT_TRUE(log_->Contains("msg = " + std::to_string(settings.size()) + " bytes"));
        EXPECT_TRUE(log_->Contains("HandleTestMsg, msg:" + std::to_string(command.size()) + " bytes"));
    }
}
