// Reaps the programs that CreateProcessNormal starts, so that none is left
// a zombie while nobody waits for it. One background thread, started on the
// first child and stopped and joined when the process (or the library that
// holds this code) goes away; children still running then are left to the
// system. Thread-safe.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace BRPROCESS::HELPER {

class ChildReaper {
public:
    static ChildReaper& GetInstance();

    ~ChildReaper();
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;

    // Takes over pid, a child of this process that nobody else waits for.
    void Adopt(pid_t pid);

private:
    ChildReaper() = default;
    void Run();
    // Reaps the children that have ended; caller holds mutex_.
    void ReapEnded();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<pid_t> children_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace BRPROCESS::HELPER
