// One keyword of a recurrence rule (FREQ, BYDAY, ...): reads the keyword's
// value into an EventRecurrence. Implementations are stateless; any thread.
#pragma once

#include <string>

namespace Lumera {

class EventRecurrence;

class IPartParser {
public:
    IPartParser() = default;
    virtual ~IPartParser() = default;
    IPartParser(const IPartParser&) = delete;
    IPartParser& operator=(const IPartParser&) = delete;

    // Reads value into er and returns the keyword's flag, or -1 when the
    // value is unusable; on -1 er is exactly as it was before the call.
    virtual int ParsePart(std::string value, EventRecurrence& er) = 0;

    // The keyword handled, in upper case.
    virtual std::string GetPartName() = 0;
};

}  // namespace Lumera
