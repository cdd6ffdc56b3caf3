#include "HostClock.h"

#include <dlfcn.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <chrono>

namespace {

std::atomic<std::int64_t> g_offsetNanos{0};

using ClockGettime = int (*)(clockid_t, struct timespec*);
using Gettimeofday = int (*)(struct timeval*, void*);

ClockGettime RealClockGettime()
{
    static const auto real = reinterpret_cast<ClockGettime>(::dlsym(RTLD_NEXT, "clock_gettime"));
    return real;
}

Gettimeofday RealGettimeofday()
{
    static const auto real = reinterpret_cast<Gettimeofday>(::dlsym(RTLD_NEXT, "gettimeofday"));
    return real;
}

void Shift(struct timespec* ts, std::int64_t nanos)
{
    constexpr std::int64_t kPerSecond = 1000000000;
    std::int64_t total = static_cast<std::int64_t>(ts->tv_nsec) + nanos % kPerSecond;
    std::int64_t seconds = static_cast<std::int64_t>(ts->tv_sec) + nanos / kPerSecond + total / kPerSecond;
    total %= kPerSecond;
    if (total < 0) {
        total += kPerSecond;
        --seconds;
    }
    ts->tv_sec = static_cast<time_t>(seconds);
    ts->tv_nsec = static_cast<long>(total);
}

}  // namespace

extern "C" int clock_gettime(clockid_t id, struct timespec* ts)
{
    const ClockGettime real = RealClockGettime();
    if (real == nullptr) {
        return -1;
    }
    const int result = real(id, ts);
    const std::int64_t offset = g_offsetNanos.load(std::memory_order_relaxed);
    if (result == 0 && offset != 0 && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE)) {
        Shift(ts, offset);
    }
    return result;
}

extern "C" int gettimeofday(struct timeval* tv, void* tz)
{
    const Gettimeofday real = RealGettimeofday();
    if (real == nullptr) {
        return -1;
    }
    const int result = real(tv, tz);
    const std::int64_t offset = g_offsetNanos.load(std::memory_order_relaxed);
    if (result == 0 && offset != 0) {
        struct timespec ts {tv->tv_sec, tv->tv_usec * 1000};
        Shift(&ts, offset);
        tv->tv_sec = ts.tv_sec;
        tv->tv_usec = ts.tv_nsec / 1000;
    }
    return result;
}

namespace LumeraHost {

void HostClock::StartAt(std::int64_t startMillis)
{
    g_offsetNanos.store(0);
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t nowNanos = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    g_offsetNanos.store(startMillis * 1000000 - nowNanos);
}

std::int64_t HostClock::NowMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace LumeraHost
