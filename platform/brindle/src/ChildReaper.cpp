#include "ChildReaper.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>

namespace {

// A started program usually runs long; ending ones are picked up this often.
constexpr auto kPollInterval = std::chrono::milliseconds(100);

}  // namespace

namespace BRPROCESS::HELPER {

ChildReaper& ChildReaper::GetInstance()
{
    static ChildReaper reaper;
    return reaper;
}

ChildReaper::~ChildReaper()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void ChildReaper::Adopt(pid_t pid)
{
    std::lock_guard<std::mutex> lock(mutex_);
    children_.push_back(pid);
    if (!thread_.joinable() && !stopping_) {
        thread_ = std::thread(&ChildReaper::Run, this);
    }
    wake_.notify_all();
}

void ChildReaper::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        ReapEnded();
        if (children_.empty()) {
            wake_.wait(lock, [this] { return stopping_ || !children_.empty(); });
        } else {
            wake_.wait_for(lock, kPollInterval, [this] { return stopping_; });
        }
    }
}

void ChildReaper::ReapEnded()
{
    children_.erase(std::remove_if(children_.begin(), children_.end(),
                                   [](pid_t pid) {
                                       const pid_t rc = ::waitpid(pid, nullptr, WNOHANG);
                                       // Ended and reaped, or no longer ours to wait for.
                                       return rc == pid || rc < 0;
                                   }),
                    children_.end());
}

}  // namespace BRPROCESS::HELPER
