// The blocking requests to the account module through the real bus, with a
// fake account module that answers as told.
#include "messaging/EndpointSettings.h"
#include "messaging/IPCHandler.h"

#include "logging/CapturingAppender.h"
#include "testsupport/TestEnvironment.h"

#include <quaylink/QuaylinkTestKit.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

using namespace Lumera::MessageIds;
using namespace std::string_literals;
using Lumera::IPCHandler;
using Quaylink::Test::FakePeer;
using Quaylink::Test::Message;

const std::string kAppId = "123456789";
const std::string kScopes = "https://scope.test/a https://scope.test/b https://scope.test/c";

// Writes the value low byte first, whatever the machine's own order: 5 becomes 05 00 00 00. The
// string must already reach past the offset, as nothing here makes it grow.
void PutInt32(std::string& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// A token reply: status at 0, the text (and its NUL when it fits) at 1028.
std::string TokenReply(std::int32_t status, const std::string& token, std::size_t size = 0)
{
    // A size of 0 means just large enough: "first" gives 1028 + 5 + 1 = 1034 bytes. Another size
    // cuts the reply short, to test the length checks.
    std::string reply(size != 0 ? size : 1028 + token.size() + 1, '\0');
    PutInt32(reply, 0, static_cast<std::uint32_t>(status));
    if (reply.size() > 1028) {
        // The text is clipped to the room left, so the replacement never changes the reply's size.
        // With size 1032, "tail" fills the last four bytes and no NUL follows.
        reply.replace(1028, std::min(token.size(), reply.size() - 1028), token.substr(0, reply.size() - 1028));
    }
    return reply;
}

// A device-id reply: error code at 812, UTF-16LE text and its NUL at 828.
std::string DeviceReply(std::uint32_t errorCode, const std::u16string& id, std::size_t size = 0)
{
    std::string reply(size != 0 ? size : 828 + 2 * (id.size() + 1), '\0');
    // With size 815 the code's fourth byte falls on the string's own terminator, which may only be
    // written as zero; such a short reply therefore needs error code 0.
    PutInt32(reply, 812, errorCode);
    // Stops before a unit whose high byte would lie outside the reply, so a given size is kept.
    for (std::size_t i = 0; i < id.size() && 828 + 2 * i + 1 < reply.size(); ++i) {
        reply[828 + 2 * i] = static_cast<char>(id[i] & 0xFF);
        reply[828 + 2 * i + 1] = static_cast<char>(id[i] >> 8);
    }
    return reply;
}

class AccountRequestTest : public ::testing::Test {
protected:
    // The body runs after the members are built, so endpoint_ is obtained before these settings
    // exist; the tests rely on them being read at the request.
    AccountRequestTest()
    {
        env_.SetEnv(Lumera::EndpointSettings::kAppIdVariable, kAppId);
        env_.SetEnv(Lumera::EndpointSettings::kScopesVariable, kScopes);
    }

    // Tests call this again to change the answer, so a later reply has to replace the earlier one.
    void AnswerToken(std::string reply) { account_.Answer(kMsgAccessTokenRequest, kMsgAccessTokenReply, reply); }
    void AnswerDevice(std::string reply) { account_.Answer(kMsgDeviceIdRequest, kMsgDeviceIdReply, reply); }

    Lumera::Test::TestEnvironment env_;
    log4cplus::helpers::SharedObjectPtr<Lumera::Logging::CapturingAppender> log_ =
        Lumera::Logging::CapturingAppender::Install();
    FakePeer account_{kModuleAccount};
    IPCHandler& endpoint_ = *IPCHandler::GetInstance();
};

TEST_F(AccountRequestTest, TokenRequestHasItsLayoutAndTheTokenIsKeptAndNeverLogged)
{
    AnswerToken(TokenReply(0, "tok-secret-1"));
    EXPECT_STREQ(endpoint_.GetAccessToken(), "tok-secret-1");
    EXPECT_EQ(endpoint_.GetKeptAccessToken(), "tok-secret-1");

    Message request;
    ASSERT_TRUE(account_.WaitFor(kMsgAccessTokenRequest, &request));
    EXPECT_EQ(request.sender, kModuleService);
    EXPECT_EQ(request.item.sourceId, kModuleService);
    EXPECT_EQ(request.item.destId, kModuleAccount);
    EXPECT_EQ(request.item.param, kMsgAccessTokenReply);
    EXPECT_TRUE(request.item.isSync);
    // The app id has the 40 bytes from 8 to 48, the scopes the 1024 from there to the end.
    // Comparing the whole payload also proves that the bytes between and after them are zero.
    std::string expected(1072, '\0');
    expected.replace(8, kAppId.size(), kAppId);
    expected.replace(48, kScopes.size(), kScopes);
    EXPECT_EQ(request.payload, expected);

    EXPECT_TRUE(log_->Contains("[CalendarService] Get access token succ."));
    // Looks for the beginning of the token only, so that a shortened token in the log fails too.
    EXPECT_FALSE(log_->Contains("tok-secret"));
}

TEST_F(AccountRequestTest, AFailedTokenRequestReturnsEmptyAndKeepsTheLastToken)
{
    AnswerToken(TokenReply(0, "first"));
    ASSERT_STREQ(endpoint_.GetAccessToken(), "first");
    // Each reply must give an empty text, not null, and leave "first" as the kept token. The s
    // suffix on the three NULs matters: as a plain literal they would make an empty string. A
    // reply of 1028 bytes ends just where the token would begin.
    const struct {
        const char* name;
        std::string reply;
    } cases[] = {
        {"error status", TokenReply(5, "second")},
        {"empty reply", ""},
        {"status only", TokenReply(0, "", 4)},
        {"too short for the status", "\0\0\0"s},
        {"too short for the token", TokenReply(0, "", 1028)},
        {"token of 1024 bytes", TokenReply(0, std::string(1024, 't'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnswerToken(c.reply);
        char* token = endpoint_.GetAccessToken();
        ASSERT_NE(token, nullptr);
        EXPECT_STREQ(token, "");
        EXPECT_EQ(endpoint_.GetKeptAccessToken(), "first");
    }
    // The longest token that fits, and one that runs to the end of the reply.
    AnswerToken(TokenReply(0, std::string(1023, 'x')));
    // 1023 characters and the NUL make 1024 bytes; the case above with 1024 characters is one too
    // many.
    EXPECT_EQ(std::string(endpoint_.GetAccessToken()), std::string(1023, 'x'));
    // 1032 is 1028 + 4, so the reply has no NUL and the token's length must come from the reply's
    // size.
    AnswerToken(TokenReply(0, "tail", 1032));
    EXPECT_STREQ(endpoint_.GetAccessToken(), "tail");
}

TEST_F(AccountRequestTest, ATokenSettingThatDoesNotFitSendsNothing)
{
    AnswerToken(TokenReply(0, "never"));
    // 40 characters fill the app id's field and leave no room for a NUL.
    env_.SetEnv(Lumera::EndpointSettings::kAppIdVariable, std::string(40, '1'));
    EXPECT_STREQ(endpoint_.GetAccessToken(), "");
    // With a good app id back in place, only the scopes can stop the next request.
    env_.SetEnv(Lumera::EndpointSettings::kAppIdVariable, kAppId);
    env_.SetEnv(Lumera::EndpointSettings::kScopesVariable, std::string(1024, 's'));
    EXPECT_STREQ(endpoint_.GetAccessToken(), "");
    // Lets the bus settle first; a request still on its way would otherwise be missed by the check
    // for none.
    ASSERT_TRUE(Quaylink::Test::WaitIdle());
    EXPECT_TRUE(account_.Received().empty());
}

TEST_F(AccountRequestTest, OnlyTheAccountModuleCanAnswerARequest)
{
    // Before the account module answers, another module posts a reply of the
    // awaited id to the service: it must not count.
    FakePeer forger(kModuleCalendarUi);
    // The forged reply is posted from within the answer, while the request is still waiting, so it
    // is sent ahead of the genuine one.
    account_.AnswerWith(kMsgAccessTokenRequest, kMsgAccessTokenReply, [&](const Message&) {
        forger.Post(kModuleService, kMsgAccessTokenReply, TokenReply(0, "forged"));
        return std::optional<std::string>(TokenReply(0, "genuine"));
    });
    EXPECT_STREQ(endpoint_.GetAccessToken(), "genuine");
    EXPECT_EQ(endpoint_.GetKeptAccessToken(), "genuine");
}

TEST_F(AccountRequestTest, ARequestWithoutAnswerTimesOutWithTheEmptyText)
{
    // No answer was set for account_, so the request can only run out its time. Only the lower
    // bound is checked, which a slow machine cannot break.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_STREQ(endpoint_.GetDeviceId(), "");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(IPCHandler::kAccountRequestTimeoutMs));
    EXPECT_TRUE(log_->Contains("[CalendarService] Get device id result fail"));
}

TEST_F(AccountRequestTest, DeviceIdRequestIsTheUtf16AppIdAndTheReplyIsConverted)
{
    // The two characters beyond ASCII test both bytes of a unit: U+4E2D travels as 2D 4E and
    // becomes three bytes of UTF-8.
    AnswerDevice(DeviceReply(0, u"dev-\u00e9\u4e2d-42"));
    EXPECT_STREQ(endpoint_.GetDeviceId(), "dev-\u00e9\u4e2d-42");
    EXPECT_EQ(endpoint_.GetKeptDeviceId(), "dev-\u00e9\u4e2d-42");

    Message request;
    ASSERT_TRUE(account_.WaitFor(kMsgDeviceIdRequest, &request));
    EXPECT_EQ(request.item.param, kMsgDeviceIdReply);
    EXPECT_TRUE(request.item.isSync);
    // 80 bytes hold 40 UTF-16 units. The digits are ASCII, so each takes an even offset and its
    // high byte stays zero: '1' is 31 00.
    std::string expected(80, '\0');
    for (std::size_t i = 0; i < kAppId.size(); ++i) {
        expected[2 * i] = kAppId[i];
    }
    EXPECT_EQ(request.payload, expected);
    EXPECT_FALSE(log_->Contains("dev-"));
}

TEST_F(AccountRequestTest, AFailedDeviceIdRequestReturnsEmptyAndKeepsTheLastId)
{
    AnswerDevice(DeviceReply(0, u"first"));
    ASSERT_STREQ(endpoint_.GetDeviceId(), "first");
    // The code occupies 812 to 815, so 815 bytes lack its last one; 829 bytes hold only half a
    // unit of the id.
    const struct {
        const char* name;
        std::string reply;
    } cases[] = {
        {"error code", DeviceReply(3, u"second")},
        {"empty reply", ""},
        {"too short for the error code", DeviceReply(0, u"", 815)},
        {"too short for the id", DeviceReply(0, u"", 829)},
        {"id of 128 bytes", DeviceReply(0, std::u16string(128, u'd'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnswerDevice(c.reply);
        EXPECT_STREQ(endpoint_.GetDeviceId(), "");
        EXPECT_EQ(endpoint_.GetKeptDeviceId(), "first");
    }
    // An id running to the end of the reply, without its NUL.
    AnswerDevice(DeviceReply(0, u"tail", 836));
    // 836 is 828 + 2 * 4: four units and nothing after them.
    EXPECT_STREQ(endpoint_.GetDeviceId(), "tail");
}

TEST_F(AccountRequestTest, ARequestOnAnotherThreadNeverChangesTheTextAReaderHolds)
{
    AnswerToken(TokenReply(0, "mine"));
    const char* mine = endpoint_.GetAccessToken();
    ASSERT_STREQ(mine, "mine");
    std::string theirs;
    std::thread other([&] {
        AnswerToken(TokenReply(0, "theirs"));
        // Copied inside the thread, so that the check after the join does not depend on a pointer
        // obtained there.
        theirs = endpoint_.GetAccessToken();
    });
    other.join();
    EXPECT_EQ(theirs, "theirs");
    // The pointer from before the other request must still read "mine", while the kept token is
    // shared between threads and follows the latest success.
    EXPECT_STREQ(mine, "mine");
    EXPECT_EQ(endpoint_.GetKeptAccessToken(), "theirs");
}

}  // namespace
