// One attendee of an event as the calendar UI shows it, filled from an
// Attendees row. A plain value type: make, copy and encode on any thread.
#pragma once

#include "tandrakit/JsonNode.h"
#include "win/WinTypes.h"

#include <string>

namespace Lumera {

struct Attendee {
    std::string name;         // "attendeeName"
    std::string email;        // "attendeeEmail"
    std::string identity;     // "attendeeIdentity"
    std::string idNamespace;  // "attendeeIdNamespace"
    __int64 status = 0;        // "attendeeStatus"
    __int64 relationship = 0;  // "attendeeRelationship"
    __int64 type = 0;          // "attendeeType"

    // A JSON object with the seven members under the keys noted above.
    JsonNode EncodeToJson() const;

    bool operator==(const Attendee&) const = default;
};

}  // namespace Lumera
