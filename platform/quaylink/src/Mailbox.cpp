#include "Mailbox.h"

namespace Quaylink {

bool Mailbox::Push(Envelope&& envelope)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) {
            return false;
        }
        queue_.push_back(std::move(envelope));
    }
    ready_.notify_one();
    return true;
}

bool Mailbox::Pop(Envelope& out)
{
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return closed_ || !queue_.empty(); });
    if (closed_) {
        return false;
    }
    out = std::move(queue_.front());
    queue_.pop_front();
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
