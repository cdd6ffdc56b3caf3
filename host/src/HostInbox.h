// The messages the host's peers received, queued for the main thread: the
// peers' delivery threads push, the main thread waits and takes them in
// arrival order. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace LumeraHost {

struct PeerMessage {
    int peer = -1;   // module id of the peer that received it
    int msgId = -1;
    std::string payload;  // the bytes as sent, a trailing NUL removed
};

class HostInbox {
public:
    HostInbox() = default;
    HostInbox(const HostInbox&) = delete;
    HostInbox& operator=(const HostInbox&) = delete;

    void Push(PeerMessage message);
    // The oldest message; false when none came before the deadline.
    bool Pop(PeerMessage& message, std::chrono::steady_clock::time_point deadline);

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<PeerMessage> messages_;
};

}  // namespace LumeraHost
