// One reminder of an event as the calendar UI shows it, filled from a
// Reminders row. A plain value type: make, copy and encode on any thread.
#pragma once

#include "tandrakit/JsonNode.h"
#include "win/WinTypes.h"

namespace Lumera {

struct Reminder {
    __int64 minutes = 0;  // how long before the occurrence's start it is due
    __int64 method = 0;   // the method code as stored with the event

    // {"method": n, "minutes": n}.
    JsonNode EncodeToJson() const;

    bool operator==(const Reminder&) const = default;
};

}  // namespace Lumera
