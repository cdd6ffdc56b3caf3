// Cloud sync of the calendar's accounts and events through the cloud-sync
// library: prepares the library's download folder, registers the service's
// ten callbacks, keeps the sync switch ("DvCalendarSwitch" in the user's
// registry, announced to the UI at start), and runs the loop that starts a
// sync every pause (40 s) while the switch is on.
//
// Answer buffers: each callback's JSON answer is a block the manager keeps
// for the data type it answered (every block, not only the latest) and
// frees when the library reports the end of that data type's last running
// sync, so that overlapping sessions, of other data types or of the same
// one, never free each other's answers. The destructor frees what is left.
//
// One process-wide object (GetInstance). Init and Stop run on the plug-in's
// thread; the switch operations on the bus's delivery thread; the callbacks
// on whatever thread the library uses. Stop ends and joins the loop thread.
#pragma once

#include "nimbrel/NimbrelApi.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What a sync start does first: 1 clears the local data and the library's
// sync tag, so that every record is downloaded again; any other value is a
// plain sync.
enum CLoudSyncType : int {
    CLOUD_SYNC_NORMAL = 0,
    CLOUD_SYNC_FULL = 1,
};

class CLoudSyncManager {
public:
    // The library's download folder, as the service names it.
    static constexpr const char* kDownloadFolder = "C:\\ProgramData\\Vazed\\Dravon\\DvCalendar";
    // The module name given to the library.
    static constexpr const char* kModuleName = "calendar";
    static constexpr std::chrono::milliseconds kLoopPause{40000};

    static CLoudSyncManager& GetInstance();

    CLoudSyncManager(const CLoudSyncManager&) = delete;
    CLoudSyncManager& operator=(const CLoudSyncManager&) = delete;
    CLoudSyncManager(CLoudSyncManager&&) = delete;
    CLoudSyncManager& operator=(CLoudSyncManager&&) = delete;

    // Once per process: creates the download folder and only then registers
    // the callbacks, reads the switch (created as 0 when missing), tells
    // the UI its state, loads the local ids and starts the loop thread.
    void Init();
    // Ends the loop (interrupting its pause) and joins it; waits for a sync
    // the loop has under way. A second call does nothing.
    void Stop();

    bool GetCloudSyncSwitch() const { return cloudSyncSwitch_.load(); }
    // Keeps the switch and stores it in the registry; neither tells the UI
    // nor starts a sync (the next pass of the loop sees it).
    void SetCloudSyncSwitch(bool on);
    // The pause of the loop between passes (for tests; default kLoopPause).
    void SetLoopPause(std::chrono::milliseconds pause);

    // Whether Init prepared cloud sync (the download folder exists).
    bool IsReady() const { return ready_.load(); }
    // The download folder in this platform's form, as the library gets it.
    const std::string& DownloadPath() const { return downloadPath_; }

    // Body of the loop thread.
    void StartCloudSyncLoopThread();

    // The callbacks' work; each returns the kept answer block, or a static
    // empty text when none could be allocated.
    char* UpdateStructData(const char* dataType, Inf_SyncData* added, int addedCount, Inf_SyncData* modified,
                           int modifiedCount);
    char* DeleteData(const char* dataType, Inf_DeleteLocalId* ids, int count);
    char* QueryLocalIds(const char* dataType, int unused);
    char* DataQueryByID(const char* dataType, Inf_DeleteLocalId* ids, int count);
    // Frees the answers of dataType once no sync of it runs any more; tells
    // the UI the result of the event sync.
    void DataSyncEnd(const char* dataType, int resultCode);
    // Starts one data type's sync through the library, counting it as
    // running until its end (a start the library refuses is not counted).
    void StartSyncData(const char* dataType, int callIndex);

    // How many answer blocks are kept for dataType (for tests).
    std::size_t KeptAnswers(const std::string& dataType) const;

    // Starts one sync of both data types unless one is busy, which it is
    // from its first StartSyncData until the DataSyncEnd of its last
    // running data type (then logs "Syncing." and returns). A full sync
    // asked for meanwhile starts from that last DataSyncEnd. A full sync
    // clears the local data and the sync tag only once the library is
    // ready, so data is never cleared without the sync that must follow.
    void RequestSync(bool full);

private:
    CLoudSyncManager() = default;
    ~CLoudSyncManager();

    // The starts of one sync, again while a full sync is asked for and
    // every session has ended already (inline sessions).
    void RunStarts();
    bool RunSync(bool full);
    // Sessions counted as running, of every data type; answersMutex_ held.
    int RunningLocked() const;

    // Keeps text as a NUL-terminated block of dataType's answers.
    char* HandOut(const char* dataType, const char* name, const std::string& text);
    // The registry key of the switch.
    static std::wstring SwitchKeyPath();

    std::once_flag initOnce_;
    std::atomic<bool> ready_{false};
    std::string downloadPath_;

    // The answers of one data type and how many of its syncs are running.
    struct Answers {
        int running = 0;
        std::vector<std::unique_ptr<char[]>> blocks;
    };
    // Guards the answers and the sync's busy state below.
    mutable std::mutex answersMutex_;
    std::map<std::string, Answers> answers_;  // by data type
    bool syncActive_ = false;       // from the first start to the last end
    bool starting_ = false;         // the starts are being made
    bool fullSyncPending_ = false;  // a full sync waits for the next start

    std::atomic<bool> loopRunning_{true};
    std::atomic<bool> cloudSyncSwitch_{false};
    std::mutex loopMutex_;
    std::condition_variable loopWake_;
    std::chrono::milliseconds loopPause_{kLoopPause};
    std::thread loop_;
};

// Registers the ten callbacks with the library, in the library's order.
void RegisterCLoudSyncCallback();

// CLoudSyncManager::RequestSync once cloud sync is prepared. Any thread.
void StartCloudSync(CLoudSyncType type);
