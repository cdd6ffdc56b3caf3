#include "win/WinTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// What a timer's callbacks saw; the callback's user data points at it.
struct Ticks {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<UINT> ids;
    bool killSelf = false;
    MMRESULT killResult = 0xFFFF;

    static void Callback(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
    {
        auto* self = reinterpret_cast<Ticks*>(user);
        if (self->killSelf) {
            self->killResult = timeKillEvent(id);
        }
        std::lock_guard<std::mutex> lock(self->mutex);
        self->ids.push_back(id);
        self->cv.notify_all();
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ids.size();
    }
    bool WaitFor(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, 10s, [&] { return ids.size() >= n; });
    }
    DWORD_PTR User() { return reinterpret_cast<DWORD_PTR>(this); }
};

}  // namespace

TEST(WinTimer, PeriodicTimerKeepsItsRateWithoutABurstAfterALateTick)
{
    Win::TimerTestMode clock;
    Ticks ticks;
    const MMRESULT id = timeSetEvent(1000, 10, &Ticks::Callback, ticks.User(), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    const struct {
        int advanceMs;
        int fired;
    } steps[] = {
        {999, 0},   // t=999
        {1, 1},     // t=1000: first tick
        {1000, 1},  // t=2000
        {5500, 1},  // t=7500: one late tick, the missed ones are skipped
        {400, 0},   // t=7900
        {100, 1},   // t=8000: back on the 1000 ms grid
    };
    for (const auto& step : steps) {
        EXPECT_EQ(clock.Advance(std::chrono::milliseconds(step.advanceMs)), step.fired) << step.advanceMs;
    }
    EXPECT_EQ(ticks.Count(), 4u);
    EXPECT_EQ(ticks.ids.front(), id);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    EXPECT_EQ(clock.Advance(5000ms), 0);
}

TEST(WinTimer, OneShotFiresOnce)
{
    Win::TimerTestMode clock;
    Ticks ticks;
    const MMRESULT id = timeSetEvent(50, 10, &Ticks::Callback, ticks.User(), TIME_ONESHOT);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(clock.Advance(50ms), 1);
    EXPECT_EQ(clock.Advance(500ms), 0);
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);  // already gone
}

TEST(WinTimer, RefusesBadArgumentsAndHandsOutDistinctNonZeroIds)
{
    Win::TimerTestMode clock;
    Ticks ticks;
    EXPECT_EQ(timeSetEvent(0, 10, &Ticks::Callback, ticks.User(), TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(1000, 10, nullptr, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(1000, 10, &Ticks::Callback, ticks.User(), 0x10), 0u);
    EXPECT_EQ(timeKillEvent(0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(timeKillEvent(123456), MMSYSERR_INVALPARAM);
    std::set<MMRESULT> ids;
    for (int i = 0; i < 50; ++i) {
        const MMRESULT id = timeSetEvent(1000, 10, &Ticks::Callback, ticks.User(), TIME_PERIODIC);
        EXPECT_NE(id, 0u);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 50u);
    for (const MMRESULT id : ids) {
        EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
        EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
    }
}

TEST(WinTimer, KillFromInsideATickDoesNotWaitForItself)
{
    Win::TimerTestMode clock;
    Ticks ticks;
    ticks.killSelf = true;
    const MMRESULT id = timeSetEvent(1000, 10, &Ticks::Callback, ticks.User(), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(clock.Advance(1000ms), 1);
    EXPECT_EQ(ticks.killResult, TIMERR_NOERROR);
    EXPECT_EQ(clock.Advance(3000ms), 0);
}

TEST(WinTimer, TheDispatcherTicksOnItsOwnAndKillFromInsideEndsIt)
{
    Ticks ticks;
    const MMRESULT id = timeSetEvent(5, 1, &Ticks::Callback, ticks.User(), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(ticks.WaitFor(3));
    EXPECT_NE(ticks.ids.front(), 0u);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    // Once kill has returned, no callback of the timer runs.
    const std::size_t seen = ticks.Count();
    Ticks other;
    other.killSelf = true;
    ASSERT_NE(timeSetEvent(20, 1, &Ticks::Callback, other.User(), TIME_PERIODIC), 0u);
    ASSERT_TRUE(other.WaitFor(1));  // 20 ms later, long after the first timer's period
    EXPECT_EQ(other.killResult, TIMERR_NOERROR);
    EXPECT_EQ(ticks.Count(), seen);
}

TEST(WinTimer, KillFromAnotherThreadWaitsForTheRunningTick)
{
    struct Slow {
        std::mutex mutex;
        std::condition_variable cv;
        bool entered = false;
        bool release = false;
        std::atomic<bool> finished{false};
        static void Callback(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
        {
            auto* self = reinterpret_cast<Slow*>(user);
            std::unique_lock<std::mutex> lock(self->mutex);
            self->entered = true;
            self->cv.notify_all();
            self->cv.wait(lock, [self] { return self->release; });
            self->finished = true;
        }
    } slow;
    const MMRESULT id = timeSetEvent(1, 1, &Slow::Callback, reinterpret_cast<DWORD_PTR>(&slow), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    {
        std::unique_lock<std::mutex> lock(slow.mutex);
        slow.cv.wait(lock, [&] { return slow.entered; });
    }
    std::atomic<bool> calling{false};
    bool finishedWhenKilled = false;
    std::thread killer([&] {
        calling = true;
        timeKillEvent(id);
        finishedWhenKilled = slow.finished;
    });
    while (!calling) {
        std::this_thread::yield();
    }
    {
        std::lock_guard<std::mutex> lock(slow.mutex);
        slow.release = true;
        slow.cv.notify_all();
    }
    killer.join();
    EXPECT_TRUE(finishedWhenKilled);
}
