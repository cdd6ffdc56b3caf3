// The wall clock of the whole process, the service inside it included,
// started at a chosen instant for reproducible runs (lumera-host --clock):
// from the call on, the calendar time reads as the given start plus the
// real time elapsed since. The program defines the C library's
// clock_gettime and gettimeofday (exported from the executable, so the
// dynamic linker binds every library's calls to them) and adds the offset
// to the calendar clocks only; the monotonic clocks that timers and waits
// use are left alone.
#pragma once

#include <cstdint>

namespace LumeraHost {

class HostClock {
public:
    HostClock() = delete;

    // Makes the calendar clock read startMillis (ms since 1970 UTC) now.
    // Call before any other thread starts.
    static void StartAt(std::int64_t startMillis);
    // The calendar time in ms since 1970 UTC, as the service reads it.
    static std::int64_t NowMillis();
};

}  // namespace LumeraHost
