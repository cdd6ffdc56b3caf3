// The service's logging: one process-wide log4cplus logger and the macros
// every part of the service logs through. Thread-safe.
//
//   LOG_WARN("[Calendar:DataManager] exe SQLite exception: " << e.what());
//
// The macros test the level first, compose the text only when it will be
// written, append the qualified name of the calling function in brackets
// ("...text(Lumera::DataManager::Insert)") and pass file, line and function
// to log4cplus. Wide text is converted to UTF-8 here, once. A failure inside
// a log statement is swallowed: logging never takes the service down.
#pragma once

#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>

#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

// The one logger of the process. Configured on first use from the
// properties file named by $LUMERA_LOG_CONFIG, else a console appender on
// standard error at WARN.
log4cplus::Logger& GetLogger();

namespace Lumera::Logging {

// UTF-8 form of a wide text (wchar_t holds UTF-32 on Linux).
std::string WideToUtf8(std::wstring_view text);

// "Lumera::DataManager::Insert" from "bool Lumera::DataManager::Insert(...)".
std::string QualifiedFunctionName(const char* prettyFunction);

// Collects the pieces of one log text as UTF-8.
class LogLine {
public:
    LogLine& operator<<(const std::wstring& text) { out_ << WideToUtf8(text); return *this; }
    LogLine& operator<<(std::wstring_view text) { out_ << WideToUtf8(text); return *this; }
    LogLine& operator<<(const wchar_t* text) { out_ << (text != nullptr ? WideToUtf8(text) : std::string("(null)")); return *this; }
    LogLine& operator<<(wchar_t c) { out_ << WideToUtf8(std::wstring_view(&c, 1)); return *this; }
    LogLine& operator<<(const char* text) { out_ << (text != nullptr ? text : "(null)"); return *this; }
    LogLine& operator<<(bool value) { out_ << (value ? "true" : "false"); return *this; }

    template <typename T>
    LogLine& operator<<(const T& value)
    {
        out_ << value;
        return *this;
    }

    std::string Text() const { return out_.str(); }

private:
    std::ostringstream out_;
};

// Writes text + "(" + qualified function + ")" at the given level.
void Emit(const log4cplus::Logger& logger, log4cplus::LogLevel level, const std::string& text,
          const char* file, int line, const char* prettyFunction);

}  // namespace Lumera::Logging

#define LUMERA_LOG(level, expr)                                                                 \
    do {                                                                                        \
        try {                                                                                   \
            const log4cplus::Logger& lumeraLogger_ = GetLogger();                               \
            if (lumeraLogger_.isEnabledFor(level)) {                                            \
                ::Lumera::Logging::LogLine lumeraLine_;                                         \
                lumeraLine_ << expr;                                                            \
                ::Lumera::Logging::Emit(lumeraLogger_, level, lumeraLine_.Text(), __FILE__,     \
                                        __LINE__, __PRETTY_FUNCTION__);                         \
            }                                                                                   \
        } catch (...) {                                                                         \
        }                                                                                       \
    } while (0)

#define LOG_DEBUG(expr) LUMERA_LOG(log4cplus::DEBUG_LOG_LEVEL, expr)
#define LOG_INFO(expr) LUMERA_LOG(log4cplus::INFO_LOG_LEVEL, expr)
#define LOG_WARN(expr) LUMERA_LOG(log4cplus::WARN_LOG_LEVEL, expr)
#define LOG_ERROR(expr) LUMERA_LOG(log4cplus::ERROR_LOG_LEVEL, expr)

// Null check of the service's convention: logs and returns the failure value.
#define CHECK_NULL_RETURN(ptr, ret)                                    \
    do {                                                               \
        if ((ptr) == nullptr) {                                        \
            LOG_WARN("[Calendar] CHECK_NULL_RETURN " << #ptr);         \
            return ret;                                                \
        }                                                              \
    } while (0)
