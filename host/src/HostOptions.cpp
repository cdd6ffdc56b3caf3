#include "HostOptions.h"

#include "LocalTime.h"
#include "ServiceLog.h"

#include <cerrno>
#include <cstdlib>

namespace LumeraHost {

namespace {

bool ReadSeconds(const std::string& text, int low, int high, int& out)
{
    if (text.empty() || text.size() > 9) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == nullptr || *end != '\0' || value < low || value > high) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

}  // namespace

std::string HostOptions::Usage()
{
    return "usage: lumera-host [options]\n"
           "Runs the Lumera calendar service as its host would: syncs the sample calendar from a\n"
           "folder cloud, asks the service for this month and today, and shows its reminders.\n"
           "\n"
           "  --data DIR         keep the service's data, settings, log and folder cloud in DIR\n"
           "                     (default: $XDG_DATA_HOME/Lumera, else ~/.local/share/Lumera)\n"
           "  --cloud DIR        sync with the folder cloud DIR instead (accounts/ and events/\n"
           "                     holding one JSON record per file); the host adds nothing to it\n"
           "  --sample FILE      fill the host's own folder cloud from FILE (first run only;\n"
           "                     default: the sample shipped beside lumera-host)\n"
           "  --library FILE     the service library (default: liblumera_service.so beside lumera-host)\n"
           "  --watch SECONDS    keep the service running that long, showing its reminders and\n"
           "                     later syncs, and answer reminders from the keyboard: r N remind\n"
           "                     again, j N join the meeting, x N dismiss, c clear all, q quit\n"
           "                     (default 0: the run ends after today's report, before the host's\n"
           "                     own reminder is due)\n"
           "  --remind-in SECONDS  when the host's own reminder comes due, counted from the first\n"
           "                     sync's end (default 60)\n"
           "  --day-svg FILE     also draw today's day view as an SVG picture (default: none)\n"
           "  --clock YYYY-MM-DDTHH:MM[:SS]  start the wall clock of the process (the service\n"
           "                     included) at this local time; for reproducible runs and tests\n"
           "                     (default: the system clock)\n"
           "  --sync-timeout SECONDS  how long to wait for a sync's end (default 60)\n"
           "  --log-level LEVEL  what the service's log file keeps: TRACE, DEBUG, INFO, WARN,\n"
           "                     ERROR or OFF (default ERROR); the file lumera-host.log in the\n"
           "                     data folder rolls over at 4 MB, keeping 3 older files\n"
           "  --help             show this text\n"
           "\n"
           "LUMERA_LOG_CONFIG names a log4cplus properties file to use instead of that log file.\n"
           "Exit status: 0 when every step worked and every record was taken, 1 when a step\n"
           "failed or the service refused a record, 2 for a wrong command line, 130 after Ctrl-C\n"
           "(SIGINT), 143 after SIGTERM.\n";
}

bool HostOptions::Parse(int argc, char** argv, HostOptions& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            options.help = true;
            return true;
        }
        if (i + 1 >= argc) {
            error = option.rfind("--", 0) == 0 ? option + " needs a value" : "unknown argument " + option;
            return false;
        }
        const std::string value = argv[++i];
        if (value.empty()) {
            error = option + " needs a value";
            return false;
        }
        if (option == "--data") {
            options.dataDir = value;
        } else if (option == "--cloud") {
            options.cloudDir = value;
        } else if (option == "--sample") {
            options.sampleFile = value;
        } else if (option == "--library") {
            options.libraryFile = value;
        } else if (option == "--day-svg") {
            options.daySvgFile = value;
        } else if (option == "--clock") {
            if (!LocalTime::ParseLocal(value, options.clockMillis)) {
                error = "--clock takes a local time YYYY-MM-DDTHH:MM[:SS] and nothing more, not " + value;
                return false;
            }
            options.haveClock = true;
        } else if (option == "--watch") {
            if (!ReadSeconds(value, 0, 86400, options.watchSeconds)) {
                error = "--watch takes 0 to 86400 seconds, not " + value;
                return false;
            }
        } else if (option == "--remind-in") {
            if (!ReadSeconds(value, 1, 3600, options.remindInSeconds)) {
                error = "--remind-in takes 1 to 3600 seconds, not " + value;
                return false;
            }
        } else if (option == "--log-level") {
            if (!ServiceLog::ReadLevel(value, options.logLevel)) {
                error = "--log-level takes TRACE, DEBUG, INFO, WARN, ERROR or OFF, not " + value;
                return false;
            }
            options.logLevelGiven = true;
        } else if (option == "--sync-timeout") {
            if (!ReadSeconds(value, 1, 3600, options.syncTimeoutSeconds)) {
                error = "--sync-timeout takes 1 to 3600 seconds, not " + value;
                return false;
            }
        } else {
            error = "unknown option " + option;
            return false;
        }
    }
    if (!options.cloudDir.empty() && !options.sampleFile.empty()) {
        error = "--sample fills the host's own folder cloud; with --cloud the records come from " +
                options.cloudDir + " as they are";
        return false;
    }
    return true;
}

}  // namespace LumeraHost
