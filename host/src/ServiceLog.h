// Where the service's log goes when the host runs it: a rolling file in the
// data folder (bounded in size, a few files kept) at ERROR unless another
// level is asked for, or what a log4cplus properties file named by
// LUMERA_LOG_CONFIG says. Either way the host keeps the service's ERROR
// lines of the current sync pass in memory, so that it can name the records
// the service refused and why.
//
// Configured on the main thread before the service is loaded; the kept
// lines are added from the service's threads and taken on the main thread.
#pragma once

#include <log4cplus/appender.h>
#include <log4cplus/loglevel.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace LumeraHost {

class ServiceLog {
public:
    static constexpr long kMaxFileBytes = 4L << 20;
    static constexpr int kKeptFiles = 3;

    ServiceLog();
    ~ServiceLog();
    ServiceLog(const ServiceLog&) = delete;
    ServiceLog& operator=(const ServiceLog&) = delete;

    // A level name (TRACE, DEBUG, INFO, WARN, ERROR, FATAL, OFF, any case);
    // false for another text.
    static bool ReadLevel(const std::string& name, log4cplus::LogLevel& level);

    // Sends the service's log to file at level, or where the properties
    // file of LUMERA_LOG_CONFIG says (at level only when levelGiven). False
    // with the reason in error when the file cannot be written or the
    // properties file cannot be read. usesOwnFile tells whether the log
    // went to file.
    bool Configure(const std::string& file, log4cplus::LogLevel level, bool levelGiven, bool& usesOwnFile,
                   std::string& error);

    // The ERROR and FATAL lines the service wrote since the last call.
    std::vector<std::string> TakeErrors();

private:
    class Keeper;
    log4cplus::SharedAppenderPtr keeper_;
};

}  // namespace LumeraHost
