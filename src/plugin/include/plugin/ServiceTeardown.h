// The ordered stop of the service's parts, so that no service thread runs
// and no handler is called once the library is being unloaded; never left to
// static destruction, whose order nobody controls. The plug-in's UnInit and
// the library's detach both run it; only the first run does anything, and
// only when the services were started. The host's thread, one caller at a time.
#pragma once

namespace Lumera {

class ServiceTeardown {
public:
    ServiceTeardown() = delete;

    // Called by the plug-in's Init before its first step.
    static void MarkStarted();
    // Runs the steps in order (see ServiceTeardown.cpp), once.
    static void Run();
    // Whether the tear-down has run: the parts are stopped for good.
    static bool HasRun();
};

}  // namespace Lumera
