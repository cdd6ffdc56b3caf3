#include "HostInbox.h"

namespace LumeraHost {

void HostInbox::Push(PeerMessage message)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(std::move(message));
    }
    arrived_.notify_one();
}

bool HostInbox::Pop(PeerMessage& message, std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!arrived_.wait_until(lock, deadline, [this] { return !messages_.empty(); })) {
        return false;
    }
    message = std::move(messages_.front());
    messages_.pop_front();
    return true;
}

}  // namespace LumeraHost
