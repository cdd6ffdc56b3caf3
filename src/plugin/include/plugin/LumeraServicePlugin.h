// The plug-in object the host creates through the factory table and drives
// through KestoPlugin. It has no state of its own: Init starts the service's
// parts, each a process-wide singleton, in their fixed order; UnInit stops
// them (ServiceTeardown). The host calls these on a thread of its choosing,
// one at a time.
#pragma once

#include <kesto/KestoPlugin.h>

namespace Lumera {

class LumeraServicePlugin : public KestoPlugin {
public:
    LumeraServicePlugin() = default;
    virtual ~LumeraServicePlugin() = default;
    LumeraServicePlugin(const LumeraServicePlugin&) = delete;
    LumeraServicePlugin& operator=(const LumeraServicePlugin&) = delete;

    // Starts the message endpoint, the settings switches, the alert service,
    // cloud sync and the UI queries, in that order, each once per process:
    // a second Init (from this or another plug-in object) changes nothing.
    // A step's failure is logged by that step and stops nothing. True,
    // except after UnInit: the stop is final, so a later Init starts
    // nothing, logs an ERROR saying why and returns false.
    bool Init(InitContext* context) override;
    // Stops the services in their tear-down order (once; later calls and the
    // library's detach then do nothing). Always true.
    bool UnInit() override;
    // Only log. Always true.
    bool Start() override;
    bool Stop() override;
};

}  // namespace Lumera
