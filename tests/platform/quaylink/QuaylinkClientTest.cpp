#include "quaylink/QuaylinkClient.h"
#include "quaylink/QuaylinkTestKit.h"

#include "logging/CapturingAppender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Quaylink::Test::FakePeer;
using Quaylink::Test::Message;
using Quaylink::Test::PostOutcome;
using Quaylink::Test::Tap;
using Quaylink::Test::WaitIdle;

namespace {

constexpr int kService = 0x1440000;
constexpr int kUi = 0x1450000;
constexpr int kAccount = 0x80000;
constexpr int kOther = 0xAB0000;

// A record pointing at the payload, which must outlive the post.
TagQuaylinkItem Item(int destId, int msgId, const std::string& payload)
{
    TagQuaylinkItem item;
    item.destId = destId;
    item.msgId = msgId;
    item.dataLen = static_cast<std::int32_t>(payload.size());
    item.data = payload.empty() ? nullptr : const_cast<char*>(payload.data());
    return item;
}
TagQuaylinkItem Item(int destId, int msgId, std::string&& payload) = delete;

TagQuaylinkItem Item(int destId, int msgId, const char* text = "")
{
    TagQuaylinkItem item;
    item.destId = destId;
    item.msgId = msgId;
    item.dataLen = static_cast<std::int32_t>(std::strlen(text));
    item.data = item.dataLen > 0 ? const_cast<char*>(text) : nullptr;
    return item;
}

// A client whose handlers record what they see, as the service's endpoint
// would register them.
class RecordingClient : public QuaylinkClient {
public:
    explicit RecordingClient(int id) : QuaylinkClient(id, false, false) {}
    ~RecordingClient() override { UnRegisterMessageCallbackAll(); }

    void Record(TagQuaylinkItem& item)
    {
        Seen seen{item.msgId, item.sourceId, CurrentSender(), item.dataLen, item.data != nullptr, {}, false,
                  std::this_thread::get_id()};
        if (item.data != nullptr) {
            seen.payload.assign(item.data, static_cast<std::size_t>(item.dataLen));
            seen.nulAfterPayload = item.data[item.dataLen] == '\0';
        }
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(seen);
    }

    struct Seen {
        int msgId;
        int sourceId;
        int realSender;
        int dataLen;
        bool hasData;
        std::string payload;
        bool nulAfterPayload;
        std::thread::id thread;
    };

    std::vector<Seen> SeenList()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

// A gate a handler can wait at until the test opens it.
class Gate {
public:
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

}  // namespace

TEST(QuaylinkRecords, LayoutAndDefaults)
{
    const TagQuaylinkItem item;
    EXPECT_EQ(item.destId, -1);
    EXPECT_EQ(item.sourceId, -1);
    EXPECT_EQ(item.msgId, -1);
    EXPECT_EQ(item.param, -1);
    EXPECT_EQ(item.reserved1, -1);
    EXPECT_EQ(item.reserved2, 0);
    EXPECT_EQ(item.dataLen, 0);
    EXPECT_EQ(item.data, nullptr);
    EXPECT_FALSE(item.isSync);
    const TagQuaylinkItemRecv recv;
    EXPECT_EQ(recv.reserved1, -1);
    EXPECT_EQ(recv.reserved2, 0);
    EXPECT_TRUE(recv.payload.empty());
}

TEST(QuaylinkClient, DeliversInOrderOnItsOwnThreadWithTheRealSender)
{
    RecordingClient service(kService);
    service.RegisterMessageCallback(7, &service, &RecordingClient::Record);
    FakePeer ui(kUi);
    for (int i = 0; i < 300; ++i) {
        const std::string text = std::to_string(i);
        TagQuaylinkItem item = Item(kService, 7, text);
        item.sourceId = kAccount;  // forged: the bus stamps the real sender beside it
        ASSERT_TRUE(ui.Post(item));
    }
    ASSERT_TRUE(WaitIdle());
    const auto seen = service.SeenList();
    ASSERT_EQ(seen.size(), 300u);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(seen[i].payload, std::to_string(i));
        EXPECT_EQ(seen[i].sourceId, kAccount);
        EXPECT_EQ(seen[i].realSender, kUi);
        EXPECT_NE(seen[i].thread, std::this_thread::get_id());
        EXPECT_EQ(seen[i].thread, seen[0].thread);
    }
    EXPECT_EQ(QuaylinkClient::CurrentSender(), -1);
}

TEST(QuaylinkClient, CopiesExactlyTheCountedBytesPlusANul)
{
    RecordingClient service(kService);
    service.RegisterMessageCallback(1, &service, &RecordingClient::Record);
    Tap tap;
    char buffer[] = "abc\0def-and-more";
    TagQuaylinkItem item = Item(kService, 1);
    item.data = buffer;
    item.dataLen = 7;
    ASSERT_TRUE(service.PostQuaylink(item));
    std::memset(buffer, 'x', sizeof buffer);  // the caller's buffer may go at once

    TagQuaylinkItem empty = Item(kService, 1);
    empty.data = buffer;  // a pointer with no length: an empty payload that is present
    ASSERT_TRUE(service.PostQuaylink(empty));
    ASSERT_TRUE(service.PostQuaylink(Item(kService, 1)));  // no payload at all
    ASSERT_TRUE(WaitIdle());

    const auto seen = service.SeenList();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].payload, std::string("abc\0def", 7));
    EXPECT_TRUE(seen[0].nulAfterPayload);
    EXPECT_TRUE(seen[1].hasData);
    EXPECT_EQ(seen[1].dataLen, 0);
    EXPECT_TRUE(seen[1].nulAfterPayload);
    EXPECT_FALSE(seen[2].hasData);
    // A post to the client's own id loops back through its queue.
    EXPECT_EQ(seen[0].realSender, kService);

    const auto records = tap.RecordsOf(1);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].message.payload, std::string("abc\0def", 7));
    EXPECT_EQ(records[0].outcome, PostOutcome::Queued);
    EXPECT_EQ(records[0].message.sender, kService);
}

TEST(QuaylinkClient, RefusesBadPostsAndDeliversNothing)
{
    auto capture = Lumera::Logging::CapturingAppender::Install();
    RecordingClient service(kService);
    service.RegisterMessageCallback(2, &service, &RecordingClient::Record);
    FakePeer ui(kUi);
    Tap tap;
    char byte = 'a';
    struct Case {
        const char* name;
        int destId;
        int dataLen;
        char* data;
        const char* log;
    } cases[] = {
        {"negative length", kService, -1, &byte, "negative length"},
        {"length without data", kService, 5, nullptr, "length without data"},
        {"unknown destination", 0x7777, 1, &byte, "unknown destination"},
    };
    for (const Case& c : cases) {
        TagQuaylinkItem item = Item(c.destId, 2);
        item.dataLen = c.dataLen;
        item.data = c.data;
        EXPECT_FALSE(ui.Post(item)) << c.name;
        EXPECT_TRUE(capture->Contains(c.log)) << c.name;
    }
    TagQuaylinkItemRecv reply;
    TagQuaylinkItem request = Item(0x7777, 2);
    EXPECT_FALSE(ui.Client().SendQuaylink(request, 3, reply, 1000));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(service.SeenList().empty());
    const auto records = tap.Records();
    ASSERT_EQ(records.size(), 4u);
    for (const auto& record : records) {
        EXPECT_EQ(record.outcome, PostOutcome::Refused);
        EXPECT_EQ(record.message.sender, kUi);
    }
}

TEST(QuaylinkClient, AHandlerMayPostRegisterAndBlockOnARequest)
{
    FakePeer account(kAccount);
    account.Answer(0x80029, 0x660001, std::string("tok\0en", 6));

    struct Service : QuaylinkClient {
        Service() : QuaylinkClient(kService, false, false) {}
        ~Service() override { UnRegisterMessageCallbackAll(); }
        void OnQuery(TagQuaylinkItem&)
        {
            // Registering from a handler: the map's mutex is not held here.
            RegisterMessageCallback(2, this, &Service::OnSecond);
            TagQuaylinkItem request = Item(kAccount, 0x80029, "req");
            request.param = 0x660001;
            request.isSync = true;
            gotReply = SendQuaylink(request, 0x660001, reply, 5000);
            PostQuaylink(Item(kService, 2));
        }
        void OnSecond(TagQuaylinkItem&) { secondSeen = true; }
        TagQuaylinkItemRecv reply;
        bool gotReply = false;
        bool secondSeen = false;
    } service;
    service.RegisterMessageCallback(1, &service, &Service::OnQuery);

    FakePeer ui(kUi);
    ASSERT_TRUE(ui.Post(kService, 1));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(service.gotReply);
    EXPECT_EQ(service.reply.payload, std::string("tok\0en", 6));
    EXPECT_EQ(service.reply.sourceId, kAccount);
    EXPECT_EQ(service.reply.msgId, 0x660001);
    EXPECT_TRUE(service.secondSeen);
    Message request;
    ASSERT_TRUE(account.WaitFor(0x80029, &request));
    EXPECT_EQ(request.sender, kService);
    EXPECT_EQ(request.payload, "req");
    EXPECT_TRUE(request.item.isSync);
}

TEST(QuaylinkClient, RequestsAnsweredAtOnceNeverMissTheirReply)
{
    // The peer answers on its own thread, often before the requester waits.
    FakePeer account(kAccount);
    account.AnswerWith(10, 11, [](const Message& m) { return std::optional<std::string>("re:" + m.payload); });
    QuaylinkClient service(kService, false, false);
    Tap tap;
    for (int i = 0; i < 200; ++i) {
        TagQuaylinkItemRecv reply;
        const std::string text = std::to_string(i);
        ASSERT_TRUE(service.SendQuaylink(Item(kAccount, 10, text), 11, reply, 5000)) << i;
        EXPECT_EQ(reply.payload, "re:" + text);
    }
    ASSERT_TRUE(WaitIdle());
    const auto replies = tap.RecordsOf(11);
    ASSERT_EQ(replies.size(), 200u);
    for (const auto& r : replies) {
        EXPECT_EQ(r.outcome, PostOutcome::Replied);
    }
}

TEST(QuaylinkClient, AReplyCountsOnlyFromTheRequestsDestinationWithTheAwaitedId)
{
    RecordingClient service(kService);
    service.RegisterMessageCallback(11, &service, &RecordingClient::Record);
    service.RegisterMessageCallback(12, &service, &RecordingClient::Record);
    FakePeer account(kAccount);
    FakePeer intruder(kOther);
    // Before the true reply, the intruder posts the awaited id and the
    // account module posts another id; neither is the reply.
    account.AnswerWith(10, 11, [&](const Message&) {
        intruder.Post(kService, 11, "forged");
        account.Post(kService, 12, "other");
        return std::optional<std::string>("genuine");
    });
    TagQuaylinkItemRecv reply;
    ASSERT_TRUE(service.SendQuaylink(Item(kAccount, 10), 11, reply, 5000));
    EXPECT_EQ(reply.payload, "genuine");
    EXPECT_EQ(reply.sourceId, kAccount);
    ASSERT_TRUE(WaitIdle());
    // The two others reached the handlers as ordinary messages.
    const auto seen = service.SeenList();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].payload, "forged");
    EXPECT_EQ(seen[0].realSender, kOther);
    EXPECT_EQ(seen[1].payload, "other");
}

TEST(QuaylinkClient, ATimedOutRequestLeavesItsReplyAloneAndTheLateReplyIsNotTaken)
{
    RecordingClient service(kService);
    service.RegisterMessageCallback(11, &service, &RecordingClient::Record);
    FakePeer account(kAccount);  // records the request, answers nothing
    Tap tap;
    TagQuaylinkItemRecv reply;
    reply.payload = "untouched";
    EXPECT_FALSE(service.SendQuaylink(Item(kAccount, 10), 11, reply, 50));
    EXPECT_EQ(reply.payload, "untouched");
    EXPECT_EQ(reply.msgId, -1);

    ASSERT_TRUE(account.WaitFor(10));
    ASSERT_TRUE(account.Post(kService, 11, "late"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(reply.payload, "untouched");
    ASSERT_EQ(tap.RecordsOf(11).size(), 1u);
    EXPECT_EQ(tap.RecordsOf(11)[0].outcome, PostOutcome::Queued);

    // The next request gets its own reply.
    account.Answer(10, 11, "fresh");
    ASSERT_TRUE(service.SendQuaylink(Item(kAccount, 10), 11, reply, 5000));
    EXPECT_EQ(reply.payload, "fresh");
}

TEST(QuaylinkClient, UnregisterWaitsForTheRunningHandlerAndNothingRunsAfterIt)
{
    struct Service : QuaylinkClient {
        Service() : QuaylinkClient(kService, false, false) {}
        ~Service() override { UnRegisterMessageCallbackAll(); }
        void OnSlow(TagQuaylinkItem&)
        {
            entered.Open();
            release.Wait();
            finished = true;
        }
        Gate entered;
        Gate release;
        std::atomic<bool> finished{false};
        std::atomic<int> calls{0};
        void OnCount(TagQuaylinkItem&) { ++calls; }
    } service;
    service.RegisterMessageCallback(1, &service, &Service::OnSlow);
    service.RegisterMessageCallback(2, &service, &Service::OnCount);
    FakePeer ui(kUi);
    ASSERT_TRUE(ui.Post(kService, 1));
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(ui.Post(kService, 2));  // queued behind the slow handler
    }
    service.entered.Wait();

    Gate calling;
    bool finishedWhenReturned = false;
    int callsWhenReturned = -1;
    std::thread unregister([&] {
        calling.Open();
        service.UnRegisterMessageCallbackAll();
        finishedWhenReturned = service.finished;
        callsWhenReturned = service.calls;
    });
    calling.Wait();
    service.release.Open();
    unregister.join();
    EXPECT_TRUE(finishedWhenReturned);

    // Whatever was still queued, or comes now, reaches no handler.
    ASSERT_TRUE(ui.Post(kService, 2));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(service.calls, callsWhenReturned);
}

TEST(QuaylinkClient, UnregisterFromInsideAHandlerDoesNotWaitForItself)
{
    struct Service : QuaylinkClient {
        Service() : QuaylinkClient(kService, false, false) {}
        ~Service() override { UnRegisterMessageCallbackAll(); }
        void OnStop(TagQuaylinkItem&) { returned = UnRegisterMessageCallbackAll(); }
        std::atomic<bool> returned{false};
    } service;
    service.RegisterMessageCallback(1, &service, &Service::OnStop);
    ASSERT_TRUE(service.PostQuaylink(Item(kService, 1)));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(service.returned);
}

TEST(QuaylinkClient, AThrowingHandlerIsLoggedAndDeliveryGoesOn)
{
    auto capture = Lumera::Logging::CapturingAppender::Install();
    struct Service : RecordingClient {
        Service() : RecordingClient(kService) {}
        void OnThrow(TagQuaylinkItem&) { throw std::runtime_error("boom"); }
    } service;
    service.RegisterMessageCallback(1, &service, &Service::OnThrow);
    service.RegisterMessageCallback<RecordingClient>(2, &service, &RecordingClient::Record);
    ASSERT_TRUE(service.PostQuaylink(Item(kService, 1)));
    ASSERT_TRUE(service.PostQuaylink(Item(kService, 2, "after")));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(capture->Contains("threw: boom"));
    ASSERT_EQ(service.SeenList().size(), 1u);
    EXPECT_EQ(service.SeenList()[0].payload, "after");
}

TEST(QuaylinkClient, ASecondRegistrationReplacesTheFirst)
{
    struct Service : QuaylinkClient {
        Service() : QuaylinkClient(kService, false, false) {}
        ~Service() override { UnRegisterMessageCallbackAll(); }
        void OnA(TagQuaylinkItem&) { ++a; }
        void OnB(TagQuaylinkItem&) { ++b; }
        std::atomic<int> a{0};
        std::atomic<int> b{0};
    } service;
    service.RegisterMessageCallback(1, &service, &Service::OnA);
    service.RegisterMessageCallback(1, &service, &Service::OnB);
    ASSERT_TRUE(service.PostQuaylink(Item(kService, 1)));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(service.a, 0);
    EXPECT_EQ(service.b, 1);
}

TEST(QuaylinkClient, ADuplicateModuleIdIsLeftOffTheBus)
{
    FakePeer first(kUi);
    QuaylinkClient second(kUi, false, false);
    EXPECT_FALSE(second.PostQuaylink(Item(kUi, 1)));
    QuaylinkClient other(kOther, false, false);
    ASSERT_TRUE(other.PostQuaylink(Item(kUi, 1)));
    ASSERT_TRUE(first.WaitFor(1));
}

TEST(QuaylinkClient, ADestroyedClientDropsItsQueueAndIsGoneFromTheBus)
{
    FakePeer ui(kUi);
    {
        struct Service : QuaylinkClient {
            Service() : QuaylinkClient(kService, false, false) {}
            ~Service() override { UnRegisterMessageCallbackAll(); }
            void OnSlow(TagQuaylinkItem&) { release.Wait(); }
            Gate release;
        } service;
        service.RegisterMessageCallback(1, &service, &Service::OnSlow);
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(ui.Post(kService, 1));
        }
        service.release.Open();
    }
    EXPECT_TRUE(WaitIdle());
    EXPECT_FALSE(ui.Post(kService, 1));
}

TEST(QuaylinkClient, ManyClientsAndThreads)
{
    constexpr int kClients = 6;
    constexpr int kThreads = 6;
    constexpr int kPosts = 400;
    // Leaves only answer; nodes count posts and answer requests after asking
    // a leaf themselves (a request from inside a handler). Nodes never ask
    // nodes, so no ring of handlers can wait on each other.
    std::vector<std::unique_ptr<FakePeer>> leaves;
    for (int i = 0; i < kClients; ++i) {
        leaves.push_back(std::make_unique<FakePeer>(0x2000 + i));
        leaves.back()->Answer(100, 101, "leaf");
    }
    struct Node : QuaylinkClient {
        explicit Node(int id) : QuaylinkClient(id, false, false) {}
        ~Node() override { UnRegisterMessageCallbackAll(); }
        void OnPost(TagQuaylinkItem&) { ++posts; }
        void OnRequest(TagQuaylinkItem&)
        {
            TagQuaylinkItemRecv reply;
            if (SendQuaylink(Item(leaf, 100), 101, reply, 10000) && reply.payload == "leaf") {
                ++nestedReplies;
            }
            PostQuaylink(Item(CurrentSender(), 101, "ok"));
        }
        int leaf = 0;
        std::atomic<int> posts{0};
        std::atomic<int> nestedReplies{0};
    };
    std::vector<std::unique_ptr<Node>> nodes;
    for (int i = 0; i < kClients; ++i) {
        nodes.push_back(std::make_unique<Node>(0x1000 + i));
        nodes.back()->leaf = 0x2000 + i;
        nodes.back()->RegisterMessageCallback(1, nodes.back().get(), &Node::OnPost);
        nodes.back()->RegisterMessageCallback(100, nodes.back().get(), &Node::OnRequest);
    }
    // Each thread posts as its own client, so that replies find one waiter.
    std::vector<std::unique_ptr<QuaylinkClient>> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.push_back(std::make_unique<QuaylinkClient>(0x3000 + t, false, false));
    }
    std::atomic<int> replies{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            QuaylinkClient& from = *senders[t];
            for (int i = 0; i < kPosts; ++i) {
                from.PostQuaylink(Item(0x1000 + (t + i) % kClients, 1, "x"));
                if (i % 20 == 0) {
                    TagQuaylinkItemRecv reply;
                    if (from.SendQuaylink(Item(0x1000 + (t + i + 1) % kClients, 100), 101, reply, 10000) &&
                        reply.payload == "ok") {
                        ++replies;
                    }
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(WaitIdle());
    int posts = 0;
    int nested = 0;
    for (const auto& node : nodes) {
        posts += node->posts;
        nested += node->nestedReplies;
    }
    EXPECT_EQ(posts, kThreads * kPosts);
    EXPECT_EQ(replies, kThreads * kPosts / 20);
    EXPECT_EQ(nested, kThreads * kPosts / 20);
}

namespace {

// A client whose handler holds the delivery thread until the test lets it go.
class HeldClient : public QuaylinkClient {
public:
    explicit HeldClient(int id) : QuaylinkClient(id, false, false)
    {
        RegisterMessageCallback(2, this, &HeldClient::Handle);
    }
    ~HeldClient() override { UnRegisterMessageCallbackAll(); }
    void Handle(TagQuaylinkItem&)
    {
        entered_.Open();
        release_.Wait();
        handled_.fetch_add(1);
    }
    Gate entered_;
    Gate release_;
    std::atomic<int> handled_{0};
};

}  // namespace

// Both bounds are settings (made small here); what is over them is refused
// to its sender with a log line, and nothing accepted is lost.
TEST(QuaylinkClient, PostsAboveTheSizeBoundOrToAFullMailboxAreRefused)
{
    ::setenv("LUMERA_BUS_MAX_POST_BYTES", "16", 1);
    ::setenv("LUMERA_BUS_MAX_QUEUED", "3", 1);
    auto capture = Lumera::Logging::CapturingAppender::Install();
    HeldClient service(kService);
    FakePeer ui(kUi);
    const std::string fits(16, 'x');
    const std::string tooLarge(17, 'x');
    EXPECT_FALSE(ui.Post(Item(kService, 2, tooLarge)));
    EXPECT_TRUE(capture->Contains("payload above LUMERA_BUS_MAX_POST_BYTES"));
    TagQuaylinkItemRecv reply;
    EXPECT_FALSE(ui.Client().SendQuaylink(Item(kService, 2, tooLarge), 3, reply, 1000));

    // The first message is with the (held) handler; three more wait.
    ASSERT_TRUE(ui.Post(Item(kService, 2, fits)));
    service.entered_.Wait();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(ui.Post(Item(kService, 2, "queued"))) << i;
    }
    EXPECT_FALSE(ui.Post(Item(kService, 2, "one too many")));
    EXPECT_TRUE(capture->Contains("destination mailbox full"));
    service.release_.Open();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(service.handled_.load(), 4);
    // Room again once the handler has taken them.
    EXPECT_TRUE(ui.Post(Item(kService, 2, "later")));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(service.handled_.load(), 5);
    ::unsetenv("LUMERA_BUS_MAX_POST_BYTES");
    ::unsetenv("LUMERA_BUS_MAX_QUEUED");
}
