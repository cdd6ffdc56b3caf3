#include "nimbrel/FakeCloud.h"

#include <utility>

namespace Nimbrel::Test {

std::shared_ptr<FakeCloud> FakeCloud::Install()
{
    auto cloud = std::make_shared<FakeCloud>();
    InstallBackend(cloud);
    return cloud;
}

FakeCloud::~FakeCloud()
{
    JoinAll();
}

void FakeCloud::SetMode(Mode mode)
{
    std::lock_guard<std::mutex> lock(mutex_);
    mode_ = mode;
}

void FakeCloud::SetInitResult(int code)
{
    std::lock_guard<std::mutex> lock(mutex_);
    initResult_ = code;
}

void FakeCloud::Script(const std::string& dataType, ScriptedSession session)
{
    std::lock_guard<std::mutex> lock(mutex_);
    scripts_[dataType].push_back(std::move(session));
}

void FakeCloud::HoldNext(int count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    holdNext_ = count;
}

void FakeCloud::Release()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++releaseGeneration_;
    changed_.notify_all();
}

bool FakeCloud::WaitHeld(int count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return waiting_ >= count; });
}

bool FakeCloud::WaitSessions(int count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return static_cast<int>(sessions_.size()) >= count; });
}

void FakeCloud::JoinAll()
{
    // A session's end may start further sessions (a sync asked for
    // meanwhile): join until none is left.
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            holdNext_ = 0;
            ++releaseGeneration_;
            changed_.notify_all();
            threads.swap(threads_);
        }
        if (threads.empty()) {
            return;
        }
        for (auto& thread : threads) {
            thread.join();
        }
    }
}

std::vector<std::string> FakeCloud::Calls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<SessionLog> FakeCloud::Sessions() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sessions_;
}

std::vector<std::string> FakeCloud::Faults() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
}

int FakeCloud::Init(const std::string& moduleName, int version, const std::string& downloadPath)
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("Init " + moduleName + " " + std::to_string(version) + " " + downloadPath);
    return initResult_;
}

int FakeCloud::ClearSyncTag(const std::string& moduleName)
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("ClearSyncTag " + moduleName);
    return 0;
}

int FakeCloud::StartSyncData(const std::string& dataType, int callIndex, int pageSize, int flags,
                             const Callbacks& callbacks)
{
    ScriptedSession script;
    bool held = false;
    Mode mode;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back("StartSyncData " + dataType + " " + std::to_string(callIndex) + " " +
                         std::to_string(pageSize) + " " + std::to_string(flags));
        auto& queue = scripts_[dataType];
        if (!queue.empty()) {
            script = std::move(queue.front());
            queue.pop_front();
        }
        if (holdNext_ > 0) {
            --holdNext_;
            held = true;
        }
        mode = mode_;
    }
    if (mode == Mode::Inline) {
        Play(dataType, callIndex, callbacks, std::move(script), held);
    } else {
        std::lock_guard<std::mutex> lock(mutex_);
        threads_.emplace_back(&FakeCloud::Play, this, dataType, callIndex, callbacks, std::move(script), held);
    }
    return 0;
}

void FakeCloud::Play(const std::string& dataType, int callIndex, const Callbacks& callbacks, ScriptedSession script,
                     bool held)
{
    if (held) {
        std::unique_lock<std::mutex> lock(mutex_);
        const unsigned generation = releaseGeneration_;
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return releaseGeneration_ != generation; });
        --waiting_;
    }
    SyncSession session(dataType, callbacks);
    SessionLog log;
    log.dataType = dataType;
    log.callIndex = callIndex;
    log.accessToken = session.AccessToken();
    log.deviceId = session.DeviceId();
    session.DownloadStart();
    log.localIdsAnswer = session.QueryLocalIds();
    if (!script.added.empty() || !script.modified.empty()) {
        log.updateAnswer = session.UpdateStructData(script.added, script.modified);
    }
    if (!script.deleted.empty()) {
        log.deleteAnswer = session.DeleteData(script.deleted);
    }
    session.UploadStart();
    session.End(script.resultCode);
    log.resultCode = script.resultCode;

    std::lock_guard<std::mutex> lock(mutex_);
    faults_.insert(faults_.end(), session.Faults().begin(), session.Faults().end());
    sessions_.push_back(std::move(log));
    changed_.notify_all();
}

}  // namespace Nimbrel::Test
