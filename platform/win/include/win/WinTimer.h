// The Windows multimedia timer over one dispatcher thread on the steady
// clock. A periodic timer keeps a fixed rate; a tick that comes late is not
// followed by a burst of the missed ones. Callbacks of all timers run one at
// a time on the dispatcher thread. Thread-safe.
//
// Test mode (Win::TimerTestMode): while it lives, no timer fires by itself;
// the test moves a clock of its own by hand and the due callbacks run on the
// calling thread.
#pragma once

#include "win/WinTypes.h"

#include <chrono>

using MMRESULT = UINT;
using LPTIMECALLBACK = void (*)(UINT timerId, UINT msg, DWORD_PTR user, DWORD_PTR reserved1, DWORD_PTR reserved2);

constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;
constexpr UINT TIME_CALLBACK_FUNCTION = 0x0000;

constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;

// Starts a timer that calls callback(id, 0, user, 0, 0) after delayMs, and
// then every delayMs when flags holds TIME_PERIODIC. The resolution is
// accepted and not needed. Returns the timer's id, never 0; 0 when no timer
// was made (delay 0, no callback, unknown flags, or the process exiting).
MMRESULT timeSetEvent(UINT delayMs, UINT resolutionMs, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);

// Destroys the timer. From another thread it returns only after a running
// callback of that timer has returned; from inside that callback it does not
// wait. No callback of the timer starts afterwards. MMSYSERR_INVALPARAM for
// an unknown id.
MMRESULT timeKillEvent(UINT timerId);

namespace Win {

// Hand-driven timers for tests: while the object lives, timers use a clock
// that only Advance moves (starting where the steady clock stood), and the
// dispatcher thread fires nothing. Main (test) thread.
class TimerTestMode {
public:
    TimerTestMode();
    // Back to the steady clock; timers still alive fire from it again.
    ~TimerTestMode();
    TimerTestMode(const TimerTestMode&) = delete;
    TimerTestMode& operator=(const TimerTestMode&) = delete;

    // Moves the clock by step and runs, on the calling thread and in time
    // order, every tick that became due (as the real dispatcher would: at
    // most one tick per timer per call to catch up, no burst). Returns the
    // number of callbacks run.
    int Advance(std::chrono::milliseconds step);
};

}  // namespace Win
