// Runs the real lumera-host in a child process with its standard input on
// a pipe and its standard output and error merged on another, so that a
// test can wait for a line, type an answer and collect the exit code.
// Main (test) thread.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace LumeraHost::Test {

class HostProcess {
public:
    // Starts program with arguments; the child inherits the environment.
    HostProcess(const std::string& program, const std::vector<std::string>& arguments);
    // Kills a child that is still running and reaps it.
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Reads output until it holds text (counted from the start of the run);
    // false at the time-out or when the output ends first.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Types a line on the child's input.
    void Type(const std::string& line);
    // Sends the child a signal (SIGINT as Ctrl-C does, SIGTERM).
    void Signal(int signal);
    // Closes the child's input, reads the rest of its output and returns its
    // exit code (-1 when it did not exit by itself within the time-out).
    int Finish(std::chrono::milliseconds timeout = std::chrono::seconds(120));

    const std::string& Output() const { return output_; }

private:
    // Reads what is there within the wait; false at the end of the output.
    bool ReadSome(int waitMs);

    int pid_ = -1;
    int input_ = -1;
    int output_fd_ = -1;
    std::string output_;
};

// Runs lumera-host with arguments and no input to its end.
struct HostRun {
    int code = -1;
    std::string output;
};
HostRun RunHost(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace LumeraHost::Test
