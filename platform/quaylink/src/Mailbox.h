// The delivery queue of one bus client: the router pushes, the client's one
// delivery thread takes what has come, in order. Thread-safe.
#pragma once

#include "quaylink/TagQuaylinkItem.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

namespace Quaylink {

// One message on its way: the record as posted, the real sender and the
// bus's own copy of the payload (dataLen bytes and a NUL; none when the post
// carried no data pointer).
struct Envelope {
    TagQuaylinkItem item;
    int sender = -1;
    std::unique_ptr<char[]> bytes;
};

class Mailbox {
public:
    Mailbox() = default;
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    enum class PushResult { Queued, Full, Closed };
    // Queues the message unless the mailbox is closed or already holds
    // `bound` messages not yet taken by the delivery thread.
    PushResult Push(Envelope&& envelope, std::size_t bound);
    // Waits for messages and moves all that are queued into out (which must
    // be empty), oldest first; false once the mailbox is closed.
    bool Take(std::deque<Envelope>& out);
    // Refuses further messages, wakes the delivery thread and drops what is
    // still queued; returns the number dropped.
    std::size_t Close();

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Envelope> queue_;
    bool closed_ = false;
};

}  // namespace Quaylink
