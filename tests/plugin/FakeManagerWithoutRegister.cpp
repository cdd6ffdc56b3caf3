// A plug-in manager library that lacks RegisterPlugin, for the failing
// attach: it only counts the withdrawals it gets.
#include <atomic>

namespace {
std::atomic<int> unregisterCalls{0};
}

extern "C" {

bool UnRegisterPlugin(const void*)
{
    ++unregisterCalls;
    return true;
}

int FakeManagerUnregisterCalls()
{
    return unregisterCalls.load();
}

}  // extern "C"
