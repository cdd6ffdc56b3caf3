// A scripted cloud for tests, installed as the library's backend. Each
// StartSyncData plays the next scripted session of its data type (an
// unscripted one only asks the token, the device id and the local ids and
// ends with 0) inline on the caller's thread, or on a thread of its own so
// that sessions overlap; held sessions wait for Release first. Records
// every call, registration and answer; waits are for its own signals.
//
// Threads: any. The destructor releases held sessions and joins every
// session thread (so do JoinAll and the test's tear-down).
#pragma once

#include "nimbrel/CloudBackend.h"
#include "nimbrel/SyncSession.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Nimbrel::Test {

struct ScriptedSession {
    std::vector<SyncRecord> added;
    std::vector<SyncRecord> modified;
    std::vector<std::string> deleted;  // local ids
    int resultCode = 0;
};

// What one session saw, in the order of its steps.
struct SessionLog {
    std::string dataType;
    int callIndex = 0;
    std::string accessToken;
    std::string deviceId;
    std::string localIdsAnswer;
    std::string updateAnswer;  // "" when nothing was offered
    std::string deleteAnswer;  // "" when nothing was deleted
    int resultCode = 0;
};

class FakeCloud : public CloudBackend {
public:
    enum class Mode { Inline, Threaded };

    // A new fake, installed as the library's backend.
    static std::shared_ptr<FakeCloud> Install();

    FakeCloud() = default;
    ~FakeCloud() override;

    void SetMode(Mode mode);
    // What Init answers from now on (0 at first).
    void SetInitResult(int code);
    // Queues a session for dataType.
    void Script(const std::string& dataType, ScriptedSession session);
    // The next count sessions wait for Release before they run.
    void HoldNext(int count);
    // Lets every session that waits run.
    void Release();
    // True once count sessions are waiting (held) at the same time.
    bool WaitHeld(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // True once count sessions have ended since the fake was made.
    bool WaitSessions(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Joins the session threads (after releasing the held ones), also
    // those started by sessions that ended meanwhile.
    void JoinAll();

    // "Init calendar 10 <path>", "StartSyncData calendar_account 1 100 7",
    // "ClearSyncTag calendar", in call order.
    std::vector<std::string> Calls() const;
    // The ended sessions, in order of their end.
    std::vector<SessionLog> Sessions() const;
    // Every fault of every session (null answers, answers after the end).
    std::vector<std::string> Faults() const;

    int Init(const std::string& moduleName, int version, const std::string& downloadPath) override;
    int StartSyncData(const std::string& dataType, int callIndex, int pageSize, int flags,
                      const Callbacks& callbacks) override;
    int ClearSyncTag(const std::string& moduleName) override;

private:
    void Play(const std::string& dataType, int callIndex, const Callbacks& callbacks, ScriptedSession script,
              bool held);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Mode mode_ = Mode::Inline;
    int initResult_ = 0;
    int holdNext_ = 0;
    int waiting_ = 0;
    unsigned releaseGeneration_ = 0;
    std::map<std::string, std::deque<ScriptedSession>> scripts_;
    std::vector<std::string> calls_;
    std::vector<SessionLog> sessions_;
    std::vector<std::string> faults_;
    std::vector<std::thread> threads_;
};

}  // namespace Nimbrel::Test
