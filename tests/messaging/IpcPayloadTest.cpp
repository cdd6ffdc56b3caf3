#include "messaging/EndpointSettings.h"
#include "messaging/IpcPayload.h"

#include "logging/CapturingAppender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lumera::IpcPayload;

// A received record over bytes (null data for std::nullopt).
struct Payload {
    explicit Payload(std::optional<std::string> bytes, int dataLen = -1) : bytes_(std::move(bytes))
    {
        if (bytes_) {
            item.data = bytes_->data();
            item.dataLen = dataLen >= 0 ? dataLen : static_cast<int>(bytes_->size());
        } else {
            item.dataLen = dataLen >= 0 ? dataLen : 0;
        }
    }
    std::optional<std::string> bytes_;
    TagQuaylinkItem item;
};

TEST(IpcPayload, ChecksAndTextsStayWithinTheCountedBytes)
{
    using namespace std::string_literals;
    const struct {
        const char* name;
        Payload payload;
        bool full;
        bool present;
        std::string text;
        std::string counted;
    } cases[] = {
        {"absent", Payload(std::nullopt), false, false, "", ""},
        {"absent with a length", Payload(std::nullopt, 5), false, false, "", ""},
        {"empty", Payload(""s), false, true, "", ""},
        {"text without NUL", Payload("notepad"s), true, true, "notepad", "notepad"},
        {"text with counted NUL", Payload("notepad\0"s), true, true, "notepad", "notepad\0"s},
        {"NUL inside", Payload("{}\0tail"s), true, true, "{}", "{}\0tail"s},
        {"length shorter than the bytes", Payload("calendar"s, 3), true, true, "cal", "cal"},
        {"one NUL byte", Payload("\0"s), true, true, "", "\0"s},
    };
    auto log = Lumera::Logging::CapturingAppender::Install();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->Clear();
        EXPECT_EQ(IpcPayload::FullCheck(c.payload.item, "OnSomething"), c.full);
        EXPECT_EQ(log->Contains("[CalendarService] OnSomething, invalid message."), !c.full);
        EXPECT_EQ(IpcPayload::PresenceCheck(c.payload.item), c.present);
        EXPECT_EQ(IpcPayload::ReadText(c.payload.item), c.text);
        EXPECT_EQ(IpcPayload::ReadCountedText(c.payload.item), c.counted);
    }
}

TEST(IpcPayload, NumberTextIsADecimalIntegerAfterBlanks)
{
    using namespace std::string_literals;
    const struct {
        std::string text;
        bool ok;
        int value;
    } cases[] = {
        {"1", true, 1},       {"0", true, 0},          {" \t7", true, 7},       {"-3", true, -3},
        {"+2", true, 2},      {"12abc", true, 12},     {"1\0"s, true, 1},       {"abc", false, 0},
        {"", false, 0},       {"+-1", false, 0},       {"- 1", false, 0},       {"0x10", true, 0},
        {"99999999999", false, 0}, {"-2147483648", true, -2147483647 - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Payload payload(c.text);
        int value = 42;
        EXPECT_EQ(IpcPayload::ReadNumberText(payload.item, value), c.ok);
        EXPECT_EQ(value, c.value);
    }
}

TEST(IpcPayload, IntegersAreLittleEndianAndAShortTailIsDropped)
{
    const std::string bytes("\x01\x00\x00\x00\xfe\xff\xff\xff\x02\x00\x00", 11);
    EXPECT_EQ(IpcPayload::ReadIntegers(Payload(bytes).item), (std::vector<std::int32_t>{1, -2}));
    EXPECT_EQ(IpcPayload::ReadIntegers(Payload(bytes, 7).item), (std::vector<std::int32_t>{1}));
    EXPECT_TRUE(IpcPayload::ReadIntegers(Payload(std::nullopt, 8).item).empty());
}

TEST(EndpointSettings, HostModulesAreIdsWithTheHostStandInAsDefault)
{
    using Lumera::EndpointSettings;
    const struct {
        const char* text;
        std::vector<int> modules;
    } cases[] = {
        {nullptr, {0xAB0000}},
        {"", {0xAB0000}},
        {"0xAB0001", {0xAB0001}},
        {"0xAB0001, 11206656 0x12", {0xAB0001, 11206656, 0x12}},
        {"0xAB0001,host,-1,0x1ffffffff", {0xAB0001}},
        {"nothing", {0xAB0000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(unset)");
        EXPECT_EQ(EndpointSettings::ParseHostModules(c.text), c.modules);
    }
}

}  // namespace
