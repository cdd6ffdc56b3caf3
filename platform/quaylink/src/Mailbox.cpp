#include "Mailbox.h"

namespace Quaylink {

Mailbox::PushResult Mailbox::Push(Envelope&& envelope, std::size_t bound)
{
    bool wasEmpty = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) {
            return PushResult::Closed;
        }
        if (queue_.size() >= bound) {
            return PushResult::Full;
        }
        wasEmpty = queue_.empty();
        queue_.push_back(std::move(envelope));
    }
    // The one taker waits only on an empty queue.
    if (wasEmpty) {
        ready_.notify_one();
    }
    return PushResult::Queued;
}

bool Mailbox::Take(std::deque<Envelope>& out)
{
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return closed_ || !queue_.empty(); });
    if (closed_) {
        return false;
    }
    out.swap(queue_);
    return true;
}

std::size_t Mailbox::Close()
{
    std::deque<Envelope> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        dropped.swap(queue_);
    }
    ready_.notify_all();
    return dropped.size();
}

}  // namespace Quaylink
