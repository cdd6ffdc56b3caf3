/*
 * Runs refresh handlers on one background thread, so that code reporting a change only sets a flag
 * and returns. Marks set alertsDirty_ or eventsDirty_ under mutex_ and wake Run, which takes the
 * flags, drops the lock and calls one handler. Marks that arrive before a pass collapse into it;
 * marks made during a pass cause another.
 */
#include "alerts/AlertRefreshWorker.h"

#include "logging/Logging.h"

#include <exception>
#include <utility>

namespace Lumera {

void AlertRefreshWorker::SetHandlers(Handler onAlertsChanged, Handler onEventsChanged)
{
    std::lock_guard<std::mutex> lock(mutex_);
    onAlertsChanged_ = std::move(onAlertsChanged);
    onEventsChanged_ = std::move(onEventsChanged);
}

AlertRefreshWorker::~AlertRefreshWorker()
{
    Stop();
}

void AlertRefreshWorker::Start()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (running_) {
        return;
    }
    // A worker that stopped itself is still joinable here, and assigning over a joinable
    // std::thread would terminate the process.
    JoinLocked(lock);
    alertsDirty_ = false;
    eventsDirty_ = false;
    stopRequested_ = false;
    running_ = true;
    thread_ = std::thread(&AlertRefreshWorker::Run, this);
}

void AlertRefreshWorker::Stop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    stopRequested_ = true;
    running_ = false;
    wake_.notify_all();
    idle_.notify_all();
    // A handler may call Stop on the worker thread, which cannot join itself; a later Start, or a
    // Stop from another thread, joins it.
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
        return;
    }
    JoinLocked(lock);
}

void AlertRefreshWorker::JoinLocked(std::unique_lock<std::mutex>& lock)
{
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) {
        return;
    }
    // Moved out first, so another caller finds nothing to join; unlocked because Run needs mutex_
    // to see the stop and exit.
    std::thread finished = std::move(thread_);
    lock.unlock();
    finished.join();
    lock.lock();
}

void AlertRefreshWorker::MarkAlertsChanged() noexcept
{
    Mark(true);
}

void AlertRefreshWorker::MarkEventsChanged() noexcept
{
    Mark(false);
}

void AlertRefreshWorker::Mark(bool alerts) noexcept
{
    try {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_) {
            return;
        }
        (alerts ? alertsDirty_ : eventsDirty_) = true;
        wake_.notify_one();
    } catch (...) {
        // Called inside the engine's write: nothing may escape into it.
    }
}

// Returns false on timeout, and true at once when the worker is not running.
bool AlertRefreshWorker::WaitIdle(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, timeout,
                          [this] { return !running_ || (!passRunning_ && !alertsDirty_ && !eventsDirty_); });
}

void AlertRefreshWorker::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopRequested_ || alertsDirty_ || eventsDirty_; });
        if (stopRequested_) {
            idle_.notify_all();
            return;
        }
        const bool alerts = alertsDirty_;
        alertsDirty_ = false;
        eventsDirty_ = false;
        passRunning_ = true;
        // With both flags set, one pass runs onAlertsChanged_ alone and uses up both marks.
        const Handler handler = alerts ? onAlertsChanged_ : onEventsChanged_;
        // The handler runs unlocked, on a copy, so it can mark again or call Stop without
        // deadlock.
        lock.unlock();
        try {
            if (handler) {
                handler();
            }
        } catch (const std::exception& e) {
            LOG_ERROR("[CalendarService] alert refresh failed: " << e.what());
        } catch (...) {
            LOG_ERROR("[CalendarService] alert refresh failed");
        }
        lock.lock();
        passRunning_ = false;
        idle_.notify_all();
    }
}

}  // namespace Lumera
