// One laid-out event rectangle, in layout units. x and width run along the
// column axis, y and length along the time axis; y is measured from the
// minute at the top of the view.
#pragma once

#include <cstdint>

struct CalendarCoordinate {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t length = 0;

    bool operator==(const CalendarCoordinate&) const = default;
};
