// Symbol visibility of the day-view layout engine. The library is built with
// hidden visibility; only the calculation interface and its value types are
// exported. The engine's internal records are exported as well when the
// build asks for it (LUMERA_LAYOUT_EXPORT_INTERNALS), so that the tests can
// drive the individual layout stages.
#pragma once

#define LUMERA_LAYOUT_EXPORT __attribute__((visibility("default")))

#if defined(LUMERA_LAYOUT_EXPORT_INTERNALS)
#define LUMERA_LAYOUT_INTERNAL LUMERA_LAYOUT_EXPORT
#else
#define LUMERA_LAYOUT_INTERNAL
#endif
