// The command line of lumera-host. Main thread.
#pragma once

#include <log4cplus/loglevel.h>

#include <cstdint>
#include <string>

namespace LumeraHost {

struct HostOptions {
    std::string dataDir;     // empty: the user's data folder
    std::string cloudDir;    // empty: the folder cloud inside the data folder
    std::string sampleFile;  // empty: the sample shipped beside the program
    std::string libraryFile; // empty: liblumera_service.so beside the program
    std::string daySvgFile;  // empty: no picture
    bool haveClock = false;
    std::int64_t clockMillis = 0;  // with haveClock: the calendar time at start
    int watchSeconds = 0;
    int remindInSeconds = 60;
    int syncTimeoutSeconds = 60;
    log4cplus::LogLevel logLevel = log4cplus::ERROR_LOG_LEVEL;
    bool logLevelGiven = false;
    bool help = false;

    // Fills options from argv; false with a message naming the option in
    // error. --help sets help and stops.
    static bool Parse(int argc, char** argv, HostOptions& options, std::string& error);
    static std::string Usage();
};

}  // namespace LumeraHost
