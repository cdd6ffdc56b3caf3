#include "win/WinTimer.h"

MMRESULT timeSetEvent(UINT, UINT, LPTIMECALLBACK, DWORD_PTR, UINT) { return 0; }
MMRESULT timeKillEvent(UINT) { return MMSYSERR_INVALPARAM; }
namespace Win {
TimerTestMode::TimerTestMode() = default;
TimerTestMode::~TimerTestMode() = default;
int TimerTestMode::Advance(std::chrono::milliseconds) { return 0; }
}  // namespace Win
