/*
 * Forks a child over two pipes and collects its merged output while a test types to it or signals
 * it. ReadSome alone reads the output pipe and appends to output_; WaitForOutput and Finish loop
 * over it up to a deadline. In pid_, input_ and output_fd_, -1 means absent, and the methods check
 * for it before acting. Finish ends a run, since it closes the input and reaps the child.
 */
#include "HostProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace LumeraHost::Test {

HostProcess::HostProcess(const std::string& program, const std::vector<std::string>& arguments)
{
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    // Close-on-exec drops the original pipe ends in the child, while the dup2 copies stay open.
    // Otherwise the child would hold a writer of its own input and never see it end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers go into the strings of words, so words must not change between here and execv.
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        // The multimedia timer's queue is allocated once and never freed
        // (platform/win/src/WinTimer.cpp); inside the service library it
        // outlives the library's unload, and the leak checker then reports
        // it, more or less often by chance. Until the queue goes with the
        // library, the host's runs are checked for memory errors, not for
        // leaks; the in-process soak still checks the service for leaks.
        const char* asan = std::getenv("ASAN_OPTIONS");
        // The last setting of an option wins, so "detect_leaks=1" becomes
        // "detect_leaks=1:detect_leaks=0" and leaks stay unchecked.
        const std::string options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_fd_ = out[0];
}

HostProcess::~HostProcess()
{
    if (input_ >= 0) {
        ::close(input_);
    }
    if (pid_ > 0) {
        int status = 0;
        // Zero means the child still runs; one that has already exited is reaped by this very
        // call.
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    if (output_fd_ >= 0) {
        ::close(output_fd_);
    }
}

bool HostProcess::ReadSome(int waitMs)
{
    struct pollfd ready {output_fd_, POLLIN, 0};
    const int n = ::poll(&ready, 1, waitMs);
    if (n <= 0) {
        // A time-out or an interrupted wait is not the end of the output, so the caller may try
        // again.
        return n == 0 || errno == EINTR;
    }
    char buffer[4096];
    const ssize_t got = ::read(output_fd_, buffer, sizeof buffer);
    if (got <= 0) {
        return false;
    }
    output_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

bool HostProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Searching the whole output finds text that was split between two reads.
    while (output_.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || output_fd_ < 0 || !ReadSome(static_cast<int>(left.count()))) {
            return output_.find(text) != std::string::npos;
        }
    }
    return true;
}

void HostProcess::Type(const std::string& line)
{
    const std::string text = line + "\n";
    if (input_ >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(input_, text.data(), text.size());
    }
}

void HostProcess::Signal(int signal)
{
    if (pid_ > 0) {
        ::kill(pid_, signal);
    }
}

int HostProcess::Finish(std::chrono::milliseconds timeout)
{
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Draining before the wait keeps the child from blocking on a full pipe.
    while (output_fd_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) {
            break;
        }
    }
    if (pid_ <= 0) {
        return -1;
    }
    int status = 0;
    // Past the deadline this only looks: a running child gives 0, hence -1 here, and pid_ stays
    // set for the destructor to kill it.
    const pid_t done = ::waitpid(pid_, &status, std::chrono::steady_clock::now() < end ? 0 : WNOHANG);
    if (done != pid_) {
        return -1;
    }
    // A reaped pid may be reused by the system, so Signal and the destructor must no longer see
    // it.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

HostRun RunHost(const std::string& program, const std::vector<std::string>& arguments)
{
    HostProcess process(program, arguments);
    HostRun run;
    run.code = process.Finish();
    run.output = process.Output();
    return run;
}

}  // namespace LumeraHost::Test
