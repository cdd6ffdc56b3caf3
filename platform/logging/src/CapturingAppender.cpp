/*
 * Keeps the message of each event that reaches the appender in memory, so that a caller can search
 * what was logged. Install hooks it to the shared logger, append fills the list on the logging
 * thread, and the queries read it under the same mutex.
 */
#include "logging/CapturingAppender.h"

#include "logging/Logging.h"

#include <log4cplus/spi/loggingevent.h>

namespace Lumera::Logging {

CapturingAppender::CapturingAppender()
{
    setName(LOG4CPLUS_TEXT("capture"));
}

CapturingAppender::~CapturingAppender()
{
    // Must run in this destructor: it calls the virtual close, which no longer reaches this class
    // once the base destructor runs.
    destructorImpl();
}

log4cplus::helpers::SharedObjectPtr<CapturingAppender> CapturingAppender::Install()
{
    log4cplus::helpers::SharedObjectPtr<CapturingAppender> appender(new CapturingAppender());
    log4cplus::Logger logger = GetLogger();
    // The reference count lives in the appender itself, so this second pointer shares ownership
    // with the returned one.
    logger.addAppender(log4cplus::SharedAppenderPtr(appender.get()));
    logger.setLogLevel(log4cplus::ALL_LOG_LEVEL);
    return appender;
}

void CapturingAppender::close()
{
    closed = true;
}

void CapturingAppender::append(const log4cplus::spi::InternalLoggingEvent& event)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(event.getMessage());
}

std::vector<std::string> CapturingAppender::Lines() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

bool CapturingAppender::Contains(const std::string& text) const
{
    // Takes no lock here: Count locks mutex_, which is not recursive.
    return Count(text) > 0;
}

int CapturingAppender::Count(const std::string& text) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    // Counts lines, not occurrences: "a" adds 1 for "banana". An empty text matches every line.
    for (const auto& line : lines_) {
        if (line.find(text) != std::string::npos) {
            ++n;
        }
    }
    return n;
}

void CapturingAppender::Clear()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

}  // namespace Lumera::Logging
