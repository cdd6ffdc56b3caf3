// Helpers shared by the layout engine's tests: an engine object that is
// released at the end of the test, a log callback that records the
// messages, and the time-axis formula written out independently.
#pragma once

#include "LayoutSettings.h"
#include "calendarlayout/CalendarInterface.h"
#include "calendarlayout/MyException.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <ostream>

// Readable rectangles in test failures.
inline void PrintTo(const CalendarCoordinate& c, std::ostream* out)
{
    *out << "{x " << c.x << ", y " << c.y << ", width " << c.width << ", length " << c.length << "}";
}

namespace Lumera::Layout {

class EngineHandle {
public:
    EngineHandle() : engine_(CalendarInterface::createInterface()) {}
    ~EngineHandle() { CalendarInterface::releaseInterface(engine_); }
    EngineHandle(const EngineHandle&) = delete;
    EngineHandle& operator=(const EngineHandle&) = delete;
    CalendarInterface* operator->() const { return engine_; }
    CalendarInterface* get() const { return engine_; }

private:
    CalendarInterface* engine_;
};

struct LoggedMessage {
    LogLevel level;
    std::string tag;
    std::string format;
    std::string text;
};

// Every message the engine logged since the last Clear().
inline std::vector<LoggedMessage>& LoggedMessages()
{
    static std::vector<LoggedMessage> messages;
    return messages;
}

inline void RecordingCallback(LogLevel level, const char* tag, const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    LoggedMessages().push_back(LoggedMessage{level, tag, format, buffer});
}

inline bool WasLogged(LogLevel level, const std::string& text)
{
    for (const LoggedMessage& message : LoggedMessages()) {
        if (message.level == level && message.text == text) {
            return true;
        }
    }
    return false;
}

// Layout units of a minute: exact on half hours, else truncated.
inline uint32_t MinuteUnits(uint32_t minute, uint32_t lengthPer30Min)
{
    if (minute % 30 == 0) {
        return minute / 30 * lengthPer30Min;
    }
    return static_cast<uint32_t>(minute * (lengthPer30Min / 30.0));
}

// Runs action and expects MyException with the given code.
inline void ExpectThrows(uint32_t code, const std::function<void()>& action)
{
    try {
        action();
        ADD_FAILURE() << "no MyException";
    } catch (const MyException& e) {
        EXPECT_EQ(e.code(), code) << e.what();
    }
}

// Starts every test from the settings the library has when it is loaded and
// with no message recorded.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings() = LayoutSettings{};
        LoggedMessages().clear();
    }
    void TearDown() override { Settings() = LayoutSettings{}; }
};

}  // namespace Lumera::Layout
