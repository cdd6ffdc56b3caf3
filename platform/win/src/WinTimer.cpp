#include "win/WinTimer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr UINT kMaxDelayMs = 1000000;

// Every timer of the process and the one dispatcher thread that fires them.
// Never destroyed: a timer may be killed by a static object destroyed after
// the exit guard has stopped the dispatcher.
class TimerQueue {
public:
    static TimerQueue& GetInstance()
    {
        static TimerQueue* const queue = MakeImmortal();
        static ExitGuard guard(*queue);
        return *queue;
    }

    // A copy of this code inside a library that is unloaded (the service's)
    // loses its queue with the mapping, after the exit guard has stopped the
    // dispatcher; the leak checker is told so.
    static TimerQueue* MakeImmortal()
    {
        TimerQueue* queue = new TimerQueue();
#if defined(__SANITIZE_ADDRESS__)
        __lsan_ignore_object(queue);
#endif
        return queue;
    }

    MMRESULT Set(UINT delayMs, LPTIMECALLBACK callback, DWORD_PTR user, bool periodic)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_) {
            return 0;
        }
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { Dispatch(); });
        }
        const UINT id = NextId();
        const Clock::duration period = std::chrono::milliseconds(delayMs);
        timers_.emplace(id, Timer{callback, user, periodic, period, Now() + period});
        changed_.notify_all();
        return id;
    }

    MMRESULT Kill(UINT id)
    {
        if (id == 0) {
            return MMSYSERR_INVALPARAM;  // 0 is "no callback running"
        }
        std::unique_lock<std::mutex> lock(mutex_);
        const bool found = timers_.erase(id) > 0;
        changed_.notify_all();
        // A one-shot timer is gone from the map while its callback runs.
        if (runningId_ == id && std::this_thread::get_id() != runningThread_) {
            callbackDone_.wait(lock, [this, id] { return runningId_ != id; });
        }
        return found ? TIMERR_NOERROR : MMSYSERR_INVALPARAM;
    }

    void EnterTestMode()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        testNow_ = Clock::now();
        testMode_ = true;
        changed_.notify_all();
    }

    void LeaveTestMode()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Keep each timer's remaining time on the real clock.
        const Clock::time_point now = Clock::now();
        for (auto& [id, timer] : timers_) {
            timer.due = now + (timer.due - testNow_);
        }
        testMode_ = false;
        changed_.notify_all();
    }

    int Advance(Clock::duration step)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        testNow_ += step;
        int fired = 0;
        // Each timer is rescheduled past the clock when it fires, so every
        // timer fires at most once here.
        for (auto next = EarliestDue(); next != timers_.end() && next->second.due <= testNow_; next = EarliestDue()) {
            Fire(lock, next);
            ++fired;
        }
        return fired;
    }

private:
    struct Timer {
        LPTIMECALLBACK callback;
        DWORD_PTR user;
        bool periodic;
        Clock::duration period;
        Clock::time_point due;
    };
    using Timers = std::map<UINT, Timer>;

    // Stops and joins the dispatcher when the process exits.
    struct ExitGuard {
        explicit ExitGuard(TimerQueue& queue) : queue_(queue) {}
        ~ExitGuard() { queue_.Stop(); }
        ExitGuard(const ExitGuard&) = delete;
        ExitGuard& operator=(const ExitGuard&) = delete;
        TimerQueue& queue_;
    };

    TimerQueue() = default;

    void Stop()
    {
        std::thread thread;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
            changed_.notify_all();
            thread.swap(thread_);
        }
        if (thread.joinable()) {
            thread.join();
        }
    }

    Clock::time_point Now() const { return testMode_ ? testNow_ : Clock::now(); }

    UINT NextId()
    {
        // Ids are never 0 and never one still in use, also after wrapping.
        while (nextId_ == 0 || timers_.count(nextId_) > 0) {
            ++nextId_;
        }
        return nextId_++;
    }

    Timers::iterator EarliestDue()
    {
        auto earliest = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (earliest == timers_.end() || it->second.due < earliest->second.due) {
                earliest = it;
            }
        }
        return earliest;
    }

    // Runs one due timer with the lock released. A periodic timer stays on
    // its grid of due times; after a late tick it skips the ticks it missed.
    void Fire(std::unique_lock<std::mutex>& lock, Timers::iterator it)
    {
        const UINT id = it->first;
        const Timer timer = it->second;
        if (timer.periodic) {
            const Clock::time_point now = Now();
            Clock::time_point next = timer.due + timer.period;
            if (next <= now) {
                next += timer.period * ((now - next) / timer.period + 1);
            }
            it->second.due = next;
        } else {
            timers_.erase(it);
        }
        runningId_ = id;
        runningThread_ = std::this_thread::get_id();
        lock.unlock();
        timer.callback(id, 0, timer.user, 0, 0);
        lock.lock();
        runningId_ = 0;
        runningThread_ = std::thread::id();
        callbackDone_.notify_all();
    }

    void Dispatch()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopped_) {
            const auto next = EarliestDue();
            if (testMode_ || next == timers_.end()) {
                changed_.wait(lock);
            } else if (const Clock::time_point due = next->second.due; due > Clock::now()) {
                changed_.wait_until(lock, due);  // a copy: the timer may go meanwhile
            } else {
                Fire(lock, next);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;       // timers, mode or stop changed
    std::condition_variable callbackDone_;  // a callback returned
    Timers timers_;
    UINT nextId_ = 1;
    UINT runningId_ = 0;
    std::thread::id runningThread_;
    bool testMode_ = false;
    Clock::time_point testNow_;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace

MMRESULT timeSetEvent(UINT delayMs, UINT /*resolutionMs*/, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags)
{
    if (delayMs == 0 || delayMs > kMaxDelayMs || callback == nullptr || (flags & ~TIME_PERIODIC) != 0) {
        return 0;
    }
    return TimerQueue::GetInstance().Set(delayMs, callback, user, (flags & TIME_PERIODIC) != 0);
}

MMRESULT timeKillEvent(UINT timerId)
{
    return TimerQueue::GetInstance().Kill(timerId);
}

namespace Win {

TimerTestMode::TimerTestMode()
{
    TimerQueue::GetInstance().EnterTestMode();
}

TimerTestMode::~TimerTestMode()
{
    TimerQueue::GetInstance().LeaveTestMode();
}

int TimerTestMode::Advance(std::chrono::milliseconds step)
{
    return TimerQueue::GetInstance().Advance(step);
}

}  // namespace Win
