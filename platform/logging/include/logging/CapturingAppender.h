// A log4cplus appender that keeps every message in memory, for tests that
// assert the few log texts that carry meaning. Thread-safe.
#pragma once

#include <log4cplus/appender.h>
#include <log4cplus/helpers/pointer.h>

#include <mutex>
#include <string>
#include <vector>

namespace Lumera::Logging {

class CapturingAppender : public log4cplus::Appender {
public:
    CapturingAppender();
    ~CapturingAppender() override;
    CapturingAppender(const CapturingAppender&) = delete;
    CapturingAppender& operator=(const CapturingAppender&) = delete;

    // Attaches a new capturing appender to GetLogger() and lowers the
    // logger's level to ALL. The appender stays attached for the process.
    static log4cplus::helpers::SharedObjectPtr<CapturingAppender> Install();

    void close() override;

    std::vector<std::string> Lines() const;
    // Whether some captured message contains the text.
    bool Contains(const std::string& text) const;
    // Number of captured messages that contain the text.
    int Count(const std::string& text) const;
    void Clear();

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace Lumera::Logging
