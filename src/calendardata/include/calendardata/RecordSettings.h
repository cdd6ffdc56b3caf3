// How much one event or account record may hold.
//
// The bound is a setting: the environment variable LUMERA_MAX_RECORD_BYTES
// (a positive decimal byte count), else kDefaultMaxRecordBytes. A record
// text longer than that is refused where it comes in; texts stored before
// the bound existed are cut to it on the range queries, which copy an
// event's texts into every instance row.
//
// Reads the environment only; callable from any thread.
#pragma once

#include <cstddef>

namespace Lumera {

class RecordSettings {
public:
    static constexpr const char* kMaxRecordVariable = "LUMERA_MAX_RECORD_BYTES";
    // Far above any real event (titles, descriptions, attendee lists).
    static constexpr std::size_t kDefaultMaxRecordBytes = 1024 * 1024;

    RecordSettings() = delete;

    // The setting when it is a positive number, else the default.
    static std::size_t MaxRecordBytes();
};

}  // namespace Lumera
