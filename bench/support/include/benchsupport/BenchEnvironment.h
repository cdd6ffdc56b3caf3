// The set-up every database benchmark shares: a fresh temporary
// application-data folder, the zone the benchmarks' times are written for,
// and the log at ERROR so that logging does not distort the figures. The
// folder is removed at the end unless $LUMERA_BENCH_KEEP is set. Make one,
// first thing in main, before any service singleton.
#pragma once

#include "logging/Logging.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace Lumera::Bench {

class BenchEnvironment {
public:
    explicit BenchEnvironment(const std::string& name)
    {
        std::string pattern = "/tmp/" + name + "_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        folder_ = pattern;
        setenv("LUMERA_APPDATA_DIR", folder_.c_str(), 1);
        setenv("TZ", "Asia/Shanghai", 1);
        tzset();
        GetLogger().setLogLevel(log4cplus::ERROR_LOG_LEVEL);
    }
    ~BenchEnvironment()
    {
        if (folder_.empty()) {
            return;
        }
        if (std::getenv("LUMERA_BENCH_KEEP") != nullptr) {
            std::fprintf(stderr, "databases kept in %s\n", folder_.c_str());
            return;
        }
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    BenchEnvironment(const BenchEnvironment&) = delete;
    BenchEnvironment& operator=(const BenchEnvironment&) = delete;

    // False when the folder could not be made; the benchmark should stop.
    bool Ok() const { return !folder_.empty(); }
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
};

}  // namespace Lumera::Bench
