// Helpers shared by the facade's source files; not part of the interface.
#pragma once

#include "common/CalendarServiceUtils.h"
#include "logging/Logging.h"
#include "recurrence/InstancesHelper.h"
#include "storage/Row.h"
#include "tandrakit/JsonNode.h"

#include <any>
#include <mutex>

// The facade lock with its two log lines, both on the lock's source line.
#define LUMERA_FACADE_LOCK()                                                                        \
    LOG_DEBUG("[Calendar] before lock_guard "); const std::lock_guard<std::recursive_mutex> facadeLock_(mutex_); LOG_DEBUG("[Calendar] Afert lock_guard ")

// The facade lock without log lines, for the window and instance writers:
// their callers normally hold the lock already (it is recursive), and a
// direct call from another thread must not race on the expansion's state.
#define LUMERA_FACADE_LOCK_QUIET() const std::lock_guard<std::recursive_mutex> facadeLock_(mutex_)

namespace Lumera::Detail {

inline bool DebugEnabled()
{
    try {
        return GetLogger().isEnabledFor(log4cplus::DEBUG_LOG_LEVEL);
    } catch (...) {
        return false;
    }
}

inline InstancesHelper& Expander()
{
    return InstancesHelper::GetInstance();
}

// True when the record carries the member with a value: not null and not
// the empty text (a record's way of saying "none").
inline bool HasMember(const JsonNode& record, const char* name)
{
    const auto& json = record.Json();
    if (!json.is_object()) {
        return false;
    }
    const auto it = json.find(name);
    return it != json.end() && !it->is_null() && !(it->is_string() && it->get_ref<const std::string&>().empty());
}

}  // namespace Lumera::Detail
