// lumera-demo end to end: the sample is imported once and reused, and a
// sample it cannot use gives a message and a non-zero exit.
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using Lumera::Test::TestEnvironment;

namespace {

// The code stays -1 when the pipe cannot be opened, and is also -1 when the run does not exit
// normally.
struct DemoRun {
    int code = -1;
    std::string output;
};

// The command goes through the shell, so callers quote paths in arguments themselves; 2>&1 puts
// error messages into the same output.
DemoRun Demo(const std::string& arguments)
{
    DemoRun run;
    FILE* pipe = ::popen((std::string(LUMERA_DEMO_PATH) + " " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    std::size_t n = 0;
    // Reads to the end of the output before pclose waits for the exit status.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.output.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(LumeraDemoTest, SampleIsImportedOnceAndReused)
{
    TestEnvironment env("Asia/Shanghai");
    const std::string sample = "--sample '" LUMERA_SAMPLE_PATH "' ";
    // Both runs share one env, so the second can find the calendar that the first stored.
    const DemoRun first = Demo(sample + "--month 2026-12");
    EXPECT_EQ(first.code, 0) << first.output;
    EXPECT_NE(first.output.find("Imported 2 account(s) and 35 event(s)"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("December 2026: 52 event instance(s)"), std::string::npos) << first.output;
    const DemoRun second = Demo(sample + "--month 2026-12");
    EXPECT_EQ(second.code, 0) << second.output;
    EXPECT_NE(second.output.find("Using the stored calendar"), std::string::npos) << second.output;
    EXPECT_NE(second.output.find("December 2026: 52 event instance(s)"), std::string::npos) << second.output;
}

TEST(LumeraDemoTest, UnusableSampleIsRefusedWithAMessage)
{
    TestEnvironment env("Asia/Shanghai");
    // Some samples are not JSON at all, others parse but have the wrong shape: an array at the
    // top, a number for accounts, or no events.
    const std::vector<std::pair<std::string, std::string>> samples = {
        {"truncated", "{\"accounts\": [], \"events\": ["},
        {"array", "[1, 2]"},
        {"empty", ""},
        {"wrong shapes", "{\"accounts\": 5, \"events\": {\"a\": 1}}"},
        {"no events", "{\"accounts\": []}"},
    };
    for (const auto& [name, text] : samples) {
        const auto path = env.Root() / (name + ".json");
        std::ofstream(path) << text;
        const DemoRun run = Demo("--sample '" + path.string() + "'");
        EXPECT_NE(run.code, 0) << name << ": " << run.output;
        // The exit check alone would also pass for a crash, which Demo gives as -1; the prefix
        // shows that the program reported the problem itself.
        EXPECT_NE(run.output.find("lumera-demo: "), std::string::npos) << name << ": " << run.output;
    }
    // This file is never created, so the failure is in reading, not in parsing.
    const DemoRun missing = Demo("--sample '" + (env.Root() / "missing.json").string() + "'");
    EXPECT_NE(missing.code, 0);
    EXPECT_NE(missing.output.find("cannot read the sample calendar"), std::string::npos) << missing.output;
}

}  // namespace
