// Logging and failure reporting of the layout engine. Messages go to the
// log callback of the settings, with the settings' tag; without a callback
// nothing is logged. Formats are the engine's own literals; texts composed
// at run time are passed as data ("%s"), never as a format.
#pragma once

#include "LayoutSettings.h"
#include "calendarlayout/MyException.h"

#include <string>

namespace Lumera::Layout {

// Logs format with its printf arguments (ints, unsigneds and doubles only).
template <typename... Args>
void LayoutLog(LogLevel level, const char* format, Args... args)
{
    const LayoutSettings& settings = Settings();
    if (settings.logCallback != nullptr) {
        settings.logCallback(level, settings.logTag, format, args...);
    }
}

// Logs a composed text as data.
inline void LayoutLogText(LogLevel level, const std::string& text)
{
    LayoutLog(level, "%s", text.c_str());
}

// Logs format at LOG_ERROR and throws MyException(code, exceptionText).
template <typename... Args>
[[noreturn]] void LayoutFail(uint32_t code, const char* exceptionText, const char* format, Args... args)
{
    LayoutLog(LOG_ERROR, format, args...);
    throw MyException(code, exceptionText);
}

// The texts the exceptions carry.
inline constexpr const char* kNullptrText = "nullptr error";
inline constexpr const char* kTimeOrderText = "the calendar start time is greater or equal than end time.";
inline constexpr const char* kInputTypeText = " the input type is error";
inline constexpr const char* kRunConditionText = " the run condition is error";
inline constexpr const char* kOutOfBoundsText = "subscript index is out of bounds";
inline constexpr const char* kEmptyListText = "the list is empty";

// Throws NULLPTR_ERROR when pointer is null.
template <typename T>
void CheckNotNull(const T* pointer)
{
    if (pointer == nullptr) {
        LayoutFail(MyException::NULLPTR_ERROR, kNullptrText, kNullptrText);
    }
}

}  // namespace Lumera::Layout
