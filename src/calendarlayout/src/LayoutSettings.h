// The layout engine's process-wide settings. Every engine object reads the
// same values and the setters of CalendarInterface change them for all
// objects. Unguarded: set them only while no calculation runs.
#pragma once

#include "calendarlayout/LogLevel.h"

#include <cstddef>
#include <cstdint>

namespace Lumera::Layout {

struct LayoutSettings {
    static constexpr std::size_t kLogTagSize = 50;  // 49 characters and the terminator

    uint32_t TIME_BIAS = 420;       // minute at the top of the time axis
    uint32_t UXlength = 1200;       // only stored and reported
    uint32_t UXwidth = 960;         // extent of the column axis
    uint32_t lengthPer30Min = 40;   // layout units per half hour
    double lengthPerMinute = 40 / 30.0;
    uint32_t divLevelTime = 45;     // length of the time slice of a level
    uint32_t paraTime = 90;         // start distance that lifts a node into a level
    uint32_t overlapTime = 45;      // start distance beyond which a node is cascaded
    double overlapBias = 0.3;       // shift of a cascaded node, in columns
    int32_t rightMargin = 0;        // taken off every width but the full one
    LayoutLogCallback logCallback = nullptr;
    char logTag[kLogTagSize] = "[CalendarLayout]";
};

// The one settings record of the process.
LayoutSettings& Settings();

}  // namespace Lumera::Layout
