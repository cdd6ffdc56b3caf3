// The one router of the process: it knows every client's mailbox by module
// id and hands each post to the destination's mailbox or to a SendQuaylink
// waiting for it; in a test program it tells the test kit's observer what
// it did. Never destroyed; at process exit it shuts down: posts are
// refused, waiters return and every mailbox closes. Thread-safe.
#pragma once

#include "Mailbox.h"
#include "Observer.h"

#include "quaylink/TagQuaylinkItemRecv.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Quaylink {

namespace Test {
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

    // Bounds: no post above LUMERA_BUS_MAX_POST_BYTES (default 64 MiB), and
    // none to a mailbox that holds LUMERA_BUS_MAX_QUEUED messages not yet
    // taken (default 100000); read once, when the router is made.
    static constexpr std::size_t kDefaultMaxPostBytes = 64u * 1024 * 1024;
    static constexpr std::size_t kDefaultMaxQueued = 100000;

    Router();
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

    const std::size_t maxPostBytes_;
    const std::size_t maxQueued_;
    std::mutex mutex_;  // guards everything below but the idle count
    bool shuttingDown_ = false;
    std::map<int, std::shared_ptr<Mailbox>> mailboxes_;
    std::vector<Waiter*> waiters_;
    Observer* const observer_;  // the test kit's; null when shipped
};

}  // namespace Quaylink
