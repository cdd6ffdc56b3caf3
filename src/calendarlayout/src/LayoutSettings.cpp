#include "LayoutSettings.h"

namespace Lumera::Layout {

LayoutSettings& Settings()
{
    // Constant-initialised, so every value is in place before any code of
    // the library runs.
    static constinit LayoutSettings settings;
    return settings;
}

}  // namespace Lumera::Layout
