#include "ServiceLog.h"

#include <log4cplus/configurator.h>
#include <log4cplus/fileappender.h>
#include <log4cplus/initializer.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace LumeraHost {

namespace {

constexpr const char* kServiceLogger = "Lumera";
// A pass that refuses thousands of records names the first ones.
constexpr std::size_t kKeptLines = 1000;

}  // namespace

class ServiceLog::Keeper : public log4cplus::Appender {
public:
    Keeper() { setThreshold(log4cplus::ERROR_LOG_LEVEL); }
    ~Keeper() override { destructorImpl(); }

    void close() override {}

    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> lines(lines_.begin(), lines_.end());
        lines_.clear();
        return lines;
    }

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (lines_.size() < kKeptLines) {
            lines_.push_back(event.getMessage());
        }
    }

private:
    std::mutex mutex_;
    std::deque<std::string> lines_;
};

ServiceLog::ServiceLog() : keeper_(new Keeper) {}

ServiceLog::~ServiceLog()
{
    log4cplus::Logger::getInstance(kServiceLogger).removeAppender(keeper_);
}

bool ServiceLog::ReadLevel(const std::string& name, log4cplus::LogLevel& level)
{
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    static const std::pair<const char*, log4cplus::LogLevel> kLevels[] = {
        {"TRACE", log4cplus::TRACE_LOG_LEVEL}, {"DEBUG", log4cplus::DEBUG_LOG_LEVEL},
        {"INFO", log4cplus::INFO_LOG_LEVEL},   {"WARN", log4cplus::WARN_LOG_LEVEL},
        {"ERROR", log4cplus::ERROR_LOG_LEVEL}, {"FATAL", log4cplus::FATAL_LOG_LEVEL},
        {"OFF", log4cplus::OFF_LOG_LEVEL},
    };
    for (const auto& [text, value] : kLevels) {
        if (upper == text) {
            level = value;
            return true;
        }
    }
    return false;
}

bool ServiceLog::Configure(const std::string& file, log4cplus::LogLevel level, bool levelGiven, bool& usesOwnFile,
                           std::string& error)
{
    log4cplus::initialize();
    log4cplus::Logger logger = log4cplus::Logger::getInstance(kServiceLogger);
    usesOwnFile = false;
    const char* config = std::getenv("LUMERA_LOG_CONFIG");
    if (config != nullptr && *config != '\0') {
        // Read here, since the service takes a logger that has appenders
        // as it is.
        const int fd = ::open(config, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            error = std::string("LUMERA_LOG_CONFIG names ") + config + ", which cannot be read: " + std::strerror(errno);
            return false;
        }
        ::close(fd);
        log4cplus::PropertyConfigurator::doConfigure(config);
        if (levelGiven) {
            logger.setLogLevel(level);
        }
    } else {
        // Opened once here to name a folder that cannot take the log; the
        // appender itself only reports such a failure on its own.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            error = "cannot write the log " + file + ": " + std::strerror(errno);
            return false;
        }
        ::close(fd);
        log4cplus::SharedAppenderPtr rolling(
            new log4cplus::RollingFileAppender(file, kMaxFileBytes, kKeptFiles, true, false));
        rolling->setLayout(
            std::make_unique<log4cplus::PatternLayout>("%D{%Y-%m-%d %H:%M:%S.%q} %-5p [%t] %m (%b:%L)%n"));
        logger.addAppender(rolling);
        logger.setLogLevel(level);
        usesOwnFile = true;
    }
    logger.addAppender(keeper_);
    return true;
}

std::vector<std::string> ServiceLog::TakeErrors()
{
    return static_cast<Keeper*>(keeper_.get())->Take();
}

}  // namespace LumeraHost
