// The host's plug-in interface: the four life-cycle operations the host
// calls, on a thread of its choosing. The host owns every plug-in through
// the std::shared_ptr its factory returned, so the base has no virtual
// destructor; it is protected so that nobody deletes through the base.
#pragma once

#include "kesto/InitContext.h"
#include "kesto/PluginFactoryEntry.h"

class KestoPlugin {
public:
    virtual bool Init(InitContext* context) = 0;
    virtual bool UnInit() = 0;
    virtual bool Start() = 0;
    virtual bool Stop() = 0;

protected:
    KestoPlugin() = default;
    KestoPlugin(const KestoPlugin&) = default;
    KestoPlugin& operator=(const KestoPlugin&) = default;
    ~KestoPlugin() = default;
};
