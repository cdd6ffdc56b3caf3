// Levels of the layout engine's log messages, and the callback that
// receives them. The callback is printf-style: the engine passes a format
// text and its arguments, and it is called synchronously on the calculating
// thread.
#pragma once

enum LogLevel {
    LOG_INFO = 1,   // settings dump and per-node lines of a calculation
    LOG_DEBUG = 2,  // success of a setter or of a calculation
    LOG_WARN = 3,   // not used by the engine
    LOG_ERROR = 4,  // every failure
};

using LayoutLogCallback = void (*)(LogLevel level, const char* tag, const char* format, ...);
