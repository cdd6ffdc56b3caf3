// Symbol visibility of the day-view layout engine. The library is built with
// hidden visibility; only the calculation interface and its value types are
// exported, whatever else is built alongside it.
#pragma once

#define LUMERA_LAYOUT_EXPORT __attribute__((visibility("default")))
