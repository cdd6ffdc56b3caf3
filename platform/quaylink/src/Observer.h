// What a test program may see of the router: every post with its outcome,
// and when a message is accepted and when it has been handled (for
// WaitIdle). The shipped bus library holds no observer and no way to
// install one: the test kit, a library of its own that only test programs
// link, defines QuaylinkTestKitObserver, which the bus library references
// weakly. So in a shipped process no module can watch the traffic, token
// replies included. Called under the router's lock (Posted, Accepted) or
// from delivery threads (Done); the implementation is thread-safe.
#pragma once

#include "quaylink/TagQuaylinkItem.h"

#include <cstddef>

namespace Quaylink {

class Observer {
public:
    // outcome: a Quaylink::Test::PostOutcome.
    virtual void Posted(int sender, const TagQuaylinkItem& item, int outcome) = 0;
    virtual void Accepted() = 0;
    virtual void Done(std::size_t count) = 0;

protected:
    ~Observer() = default;
};

}  // namespace Quaylink

// Defined by the test kit only; null in a shipped process.
extern "C" Quaylink::Observer* QuaylinkTestKitObserver() __attribute__((weak));
