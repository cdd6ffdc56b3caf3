// The one router of the process: it knows every client's mailbox by module
// id, hands each post to the destination's mailbox or to a SendQuaylink
// waiting for it, feeds the test kit's taps and counts the messages not yet
// handled (for WaitIdle). Never destroyed; at process exit it shuts down:
// posts are refused, waiters return and every mailbox closes. Thread-safe.
#pragma once

#include "Mailbox.h"

#include "quaylink/TagQuaylinkItemRecv.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Quaylink {

namespace Test {
class Tap;
enum class PostOutcome;
}

class Router {
public:
    static Router& GetInstance();

    Router(const Router&) = delete;
    Router& operator=(const Router&) = delete;

    // Makes the mailbox the destination of moduleId; false when the id has
    // a live client already or the bus is shutting down.
    bool Join(int moduleId, std::shared_ptr<Mailbox> mailbox);
    // Forgets moduleId if it still leads to this mailbox.
    void Leave(int moduleId, const Mailbox* mailbox);

    // Routes a post of client `sender` (see QuaylinkClient::PostQuaylink).
    bool Post(int sender, const TagQuaylinkItem& item);
    // Posts the request and waits for its reply (see
    // QuaylinkClient::SendQuaylink).
    bool Request(int sender, const TagQuaylinkItem& item, int replyId, TagQuaylinkItemRecv& reply,
                 unsigned timeoutMs);

    // Called by a delivery thread after each message it took has been
    // handled (or found no handler), and by a closing client for the
    // messages its mailbox dropped.
    void MessagesDone(std::size_t count);
    bool WaitIdle(std::chrono::milliseconds timeout);

    void AddTap(Test::Tap* tap);
    void RemoveTap(Test::Tap* tap);

private:
    // One SendQuaylink waiting for its reply.
    struct Waiter {
        Waiter(int requesterId, int fromId, int awaitedId, TagQuaylinkItemRecv* into)
            : requester(requesterId), from(fromId), replyId(awaitedId), reply(into) {}
        int requester;
        int from;
        int replyId;
        TagQuaylinkItemRecv* reply;
        bool done = false;
        std::condition_variable cv;
    };

    Router() = default;
    void Shutdown();
    // Checks the record's length and copies its payload; false (refused)
    // for a bad length.
    bool Prepare(int sender, const TagQuaylinkItem& item, Envelope& envelope);
    // Hands a prepared message to a waiting request or to the destination's
    // mailbox; mutex_ held.
    bool Route(int sender, const TagQuaylinkItem& item, Envelope&& envelope);
    bool Refuse(int sender, const TagQuaylinkItem& item, const char* why);
    bool TakeReply(int sender, const TagQuaylinkItem& item);
    void Record(int sender, const TagQuaylinkItem& item, Test::PostOutcome outcome);

    std::mutex mutex_;  // guards everything below but the idle count
    bool shuttingDown_ = false;
    std::map<int, std::shared_ptr<Mailbox>> mailboxes_;
    std::vector<Waiter*> waiters_;
    std::vector<Test::Tap*> taps_;

    std::atomic<long> unhandled_{0};
    std::mutex idleMutex_;
    std::condition_variable idle_;
};

}  // namespace Quaylink
