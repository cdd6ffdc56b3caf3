// Documents from and to the UI hold titles, addresses and links: the log
// gets their size at INFO and the text itself only at DEBUG.
#pragma once

#include "logging/Logging.h"

#define LOG_DOCUMENT(prefix, text)                                       \
    do {                                                                 \
        LOG_INFO(prefix << (text).size() << " bytes");                   \
        LOG_DEBUG(prefix << (text));                                     \
    } while (0)
