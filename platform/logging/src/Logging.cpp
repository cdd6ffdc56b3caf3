#include "logging/Logging.h"

#include "win/Utf8.h"

#include <log4cplus/configurator.h>
#include <log4cplus/consoleappender.h>
#include <log4cplus/initializer.h>
#include <log4cplus/layout.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

namespace {

log4cplus::Logger ConfigureLogger()
{
    log4cplus::initialize();
    log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("Lumera"));
    // Each shared library that links this code (the service library, the bus)
    // has its own copy of GetLogger over the one log4cplus hierarchy: the
    // first copy configures the logger, the others take it as it is.
    if (!logger.getAllAppenders().empty() || !log4cplus::Logger::getRoot().getAllAppenders().empty()) {
        return logger;
    }
    const char* config = std::getenv("LUMERA_LOG_CONFIG");
    std::error_code ec;
    if (config != nullptr && *config != '\0' && std::filesystem::is_regular_file(config, ec)) {
        log4cplus::PropertyConfigurator::doConfigure(config);
        return logger;
    }
    log4cplus::SharedAppenderPtr console(new log4cplus::ConsoleAppender(true /*stderr*/, true));
    console->setLayout(std::make_unique<log4cplus::PatternLayout>(
        LOG4CPLUS_TEXT("%D{%Y-%m-%d %H:%M:%S.%q} %-5p [%t] %m (%b:%L)%n")));
    logger.addAppender(console);
    logger.setLogLevel(log4cplus::WARN_LOG_LEVEL);
    return logger;
}

}  // namespace

log4cplus::Logger& GetLogger()
{
    // Never torn down: singletons may still log while the process exits.
    static log4cplus::Logger logger = ConfigureLogger();
    return logger;
}

namespace Lumera::Logging {

std::string WideToUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const wchar_t wc : text) {
        Win::AppendUtf8(static_cast<char32_t>(static_cast<std::uint32_t>(wc)), out);
    }
    return out;
}

std::string QualifiedFunctionName(const char* prettyFunction)
{
    if (prettyFunction == nullptr) {
        return {};
    }
    const std::string_view sig(prettyFunction);
    // The argument list is the first '(' outside template brackets.
    int depth = 0;
    std::size_t open = std::string_view::npos;
    for (std::size_t i = 0; i < sig.size(); ++i) {
        const char c = sig[i];
        if (c == '<') {
            ++depth;
        } else if (c == '>' && depth > 0) {
            --depth;
        } else if (c == '(' && depth == 0) {
            // "operator()" names its own brackets.
            if (i >= 8 && sig.substr(i - 8, 8) == "operator" && i + 1 < sig.size() && sig[i + 1] == ')') {
                continue;
            }
            open = i;
            break;
        }
    }
    if (open == std::string_view::npos) {
        return std::string(sig);
    }
    // The name starts after the last blank outside template brackets.
    depth = 0;
    std::size_t start = 0;
    for (std::size_t i = open; i-- > 0;) {
        const char c = sig[i];
        if (c == '>') {
            ++depth;
        } else if (c == '<') {
            --depth;
        } else if (c == ' ' && depth == 0) {
            start = i + 1;
            break;
        }
    }
    return std::string(sig.substr(start, open - start));
}

void Emit(const log4cplus::Logger& logger, log4cplus::LogLevel level, const std::string& text,
          const char* file, int line, const char* prettyFunction)
{
    std::string message = text;
    message += '(';
    message += QualifiedFunctionName(prettyFunction);
    message += ')';
    logger.forcedLog(level, message, file, line, prettyFunction);
}

}  // namespace Lumera::Logging
