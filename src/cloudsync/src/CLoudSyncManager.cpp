#include "cloudsync/CLoudSyncManager.h"

#include "brindle/BrProcess.h"
#include "brindle/DEFolders.h"
#include "brindle/DERegistry.h"
#include "brindle/DEText.h"
#include "cloudsync/CalendarDbCommon.h"
#include "logging/Logging.h"
#include "messaging/IPCHandler.h"
#include "tandrakit/JsonNode.h"
#include "tandrakit/TandraUtilClass.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr const wchar_t* kSwitchKey = L"\\SOFTWARE\\CORVEL\\Dravon\\Tandra";
constexpr const wchar_t* kSwitchValue = L"DvCalendarSwitch";
constexpr const char* kAccountSyncType = "calendar_account";
constexpr const char* kEventSyncType = "calendar_event";
constexpr std::size_t kMaxDataTypeLength = 256;

// What a callback answers when it has nothing: never a null pointer.
char g_emptyText[1] = {'\0'};

std::string DataTypeText(const char* dataType)
{
    return std::string(dataType, strnlen(dataType, kMaxDataTypeLength));
}

CLoudSyncManager& Manager()
{
    return CLoudSyncManager::GetInstance();
}

// ---- The callbacks the library calls ----

const char* GetAccessTokenCallbackImpl()
{
    return Lumera::IPCHandler::GetInstance()->GetAccessToken();
}

const char* GetDeviceIdCallbackImpl()
{
    return Lumera::IPCHandler::GetInstance()->GetDeviceId();
}

void DownloadSyncStartCallbackImpl(void*, void*) {}

const char* UpdateStructDataCallbackImpl(const char* dataType, Inf_SyncData* added, int addedCount,
                                         Inf_SyncData* modified, int modifiedCount, char*, char*)
{
    if (dataType == nullptr) {
        return g_emptyText;
    }
    LOG_DEBUG("[CalendarService] dataType = " << DataTypeText(dataType));
    return Manager().UpdateStructData(dataType, added, addedCount, modified, modifiedCount);
}

const char* DeleteDataCallbackImpl(const char* dataType, Inf_DeleteLocalId* ids, int count, char*)
{
    if (dataType == nullptr) {
        return g_emptyText;
    }
    LOG_DEBUG("[CalendarService] dataType = " << DataTypeText(dataType));
    return Manager().DeleteData(dataType, ids, count);
}

const char* QueryLocalIdsCallbackImpl(const char* dataType, int unused)
{
    if (dataType == nullptr) {
        return g_emptyText;
    }
    LOG_DEBUG("[CalendarService] dataType = " << DataTypeText(dataType));
    return Manager().QueryLocalIds(dataType, unused);
}

// The library's by-id query gets no records from the calendar.
const char* DataQueryByIDCallbackImpl(const char*, Inf_DeleteLocalId*, int, void*)
{
    return g_emptyText;
}

void UploadSyncStartCallbackImpl(void*) {}

void DataSyncEndCallbackImpl(const char* dataType, int resultCode)
{
    Manager().DataSyncEnd(dataType, resultCode);
}

void UpdateSyncResultCallbackImpl(void*, void*, int, void*, int, void*, int) {}

}  // namespace

// ---- Sync starts ----

// One sync start of both data types; false when the library is not ready.
bool CLoudSyncManager::RunSync(bool full)
{
    const int code = ::Init(kModuleName, 10, DownloadPath().c_str());
    if (code != 0) {
        LOG_ERROR("[CalendarService] retCode = " << code);
        return false;
    }
    if (full) {
        LOG_INFO("[CalendarService] Full sync: clearing the local calendar data and the sync tag.");
        CalendarDbCommon::GetInstance().ClearAllData();
        ::ClearSyncTag(kModuleName);
    }
    StartSyncData(kAccountSyncType, 1);
    StartSyncData(kEventSyncType, 2);
    return true;
}

int CLoudSyncManager::RunningLocked() const
{
    int running = 0;
    for (const auto& [type, answers] : answers_) {
        running += answers.running;
    }
    return running;
}

void CLoudSyncManager::RequestSync(bool full)
{
    {
        std::lock_guard<std::mutex> lock(answersMutex_);
        if (full) {
            fullSyncPending_ = true;
        }
        if (syncActive_) {
            LOG_WARN("[CalendarService] Syncing.");
            return;
        }
        syncActive_ = true;
        starting_ = true;
    }
    RunStarts();
}

void CLoudSyncManager::RunStarts()
{
    for (;;) {
        bool full = false;
        {
            std::lock_guard<std::mutex> lock(answersMutex_);
            full = fullSyncPending_;
            fullSyncPending_ = false;
        }
        const bool started = RunSync(full);
        std::lock_guard<std::mutex> lock(answersMutex_);
        starting_ = false;
        if (!started) {
            // The full sync waits for the next start that finds the
            // library ready; nothing was cleared.
            fullSyncPending_ = fullSyncPending_ || full;
            syncActive_ = false;
            return;
        }
        // Sessions still run on the library's threads: the last end
        // finishes the sync (and starts a full one asked for meanwhile).
        if (RunningLocked() > 0) {
            return;
        }
        if (!fullSyncPending_) {
            syncActive_ = false;
            return;
        }
        starting_ = true;
    }
}

void RegisterCLoudSyncCallback()
{
    LOG_DEBUG("[CalendarService] Register cLoud sync callback");
    RegisterGetAccessToken(GetAccessTokenCallbackImpl);
    RegisterGetDeviceId(GetDeviceIdCallbackImpl);
    RegisterOnDownloadSyncStart(DownloadSyncStartCallbackImpl);
    RegisterUpdateStructData(UpdateStructDataCallbackImpl);
    RegisterDeleteData(DeleteDataCallbackImpl);
    RegisterQueryLocalIds(QueryLocalIdsCallbackImpl);
    RegisterDataQueryByID(DataQueryByIDCallbackImpl);
    RegisterOnUploadSyncStart(UploadSyncStartCallbackImpl);
    RegisterOnDataSyncEnd(DataSyncEndCallbackImpl);
    RegisterUpdateSyncResult(UpdateSyncResultCallbackImpl);
}

void StartCloudSync(CLoudSyncType type)
{
    LOG_DEBUG("[CalendarService] Start cloud sync.");
    if (!Manager().IsReady()) {
        LOG_WARN("[CalendarService] Cloud sync is not prepared; no sync started.");
        return;
    }
    Manager().RequestSync(type == CLOUD_SYNC_FULL);
}

CLoudSyncManager& CLoudSyncManager::GetInstance()
{
    static CLoudSyncManager instance;
    return instance;
}

CLoudSyncManager::~CLoudSyncManager()
{
    Stop();
}

std::wstring CLoudSyncManager::SwitchKeyPath()
{
    return BRPROCESS::GetCurrentUserSidstr() + kSwitchKey;
}

void CLoudSyncManager::Init()
{
    std::call_once(initOnce_, [this] {
        LOG_DEBUG("[CalendarService] Init.");
        if (TandraUtilClass::CreateRecursiveDirectory(DE::UTF8ToUnicode(kDownloadFolder)) == 0) {
            LOG_ERROR("Create sync file download path fail.");
            return;
        }
        if (!DE::ToNativePath(kDownloadFolder, downloadPath_)) {
            downloadPath_ = kDownloadFolder;
        }
        RegisterCLoudSyncCallback();

        int value = 0;
        if (!DE::Registry::GetValue(HKEY_USERS, SwitchKeyPath(), kSwitchValue, value, KEY_ALL_ACCESS)) {
            const int off = 0;
            DE::Registry::SetValue(HKEY_USERS, SwitchKeyPath(), kSwitchValue, off, KEY_ALL_ACCESS);
            value = 0;
        }
        cloudSyncSwitch_ = value == 1;
        LOG_DEBUG("[CalendarService] cloudSyncSwitch_ = " << cloudSyncSwitch_.load());
        Lumera::IPCHandler::GetInstance()->SendCloudSyncSwitch(cloudSyncSwitch_);
        CalendarDbCommon::GetInstance().Init();
        ready_ = true;

        std::lock_guard<std::mutex> lock(loopMutex_);
        if (loopRunning_) {
            loop_ = std::thread(&CLoudSyncManager::StartCloudSyncLoopThread, this);
        }
    });
}

void CLoudSyncManager::Stop()
{
    std::thread loop;
    {
        std::lock_guard<std::mutex> lock(loopMutex_);
        loopRunning_ = false;
        loop.swap(loop_);
    }
    loopWake_.notify_all();
    if (loop.joinable()) {
        loop.join();
    }
}

void CLoudSyncManager::SetLoopPause(std::chrono::milliseconds pause)
{
    std::lock_guard<std::mutex> lock(loopMutex_);
    loopPause_ = pause;
}

void CLoudSyncManager::StartCloudSyncLoopThread()
{
    std::unique_lock<std::mutex> lock(loopMutex_);
    while (loopRunning_) {
        if (cloudSyncSwitch_) {
            lock.unlock();
            StartCloudSync(CLOUD_SYNC_NORMAL);
            lock.lock();
        }
        loopWake_.wait_for(lock, loopPause_, [this] { return !loopRunning_; });
    }
    LOG_WARN("[CalendarService] Sync loop thread End.");
}

void CLoudSyncManager::SetCloudSyncSwitch(bool on)
{
    cloudSyncSwitch_ = on;
    const int value = on ? 1 : 0;
    DE::Registry::SetValue(HKEY_USERS, SwitchKeyPath(), kSwitchValue, value, KEY_ALL_ACCESS);
}

char* CLoudSyncManager::HandOut(const char* dataType, const char* name, const std::string& text)
{
    std::unique_ptr<char[]> block(new (std::nothrow) char[text.size() + 1]());
    if (!block) {
        LOG_ERROR("[CalendarService] no memory for the answer " << name << " of " << text.size() << " bytes");
        return g_emptyText;
    }
    std::memcpy(block.get(), text.c_str(), text.size() + 1);
    LOG_DEBUG("[CalendarService] " << name << " = " << text);
    char* answer = block.get();
    std::lock_guard<std::mutex> lock(answersMutex_);
    answers_[DataTypeText(dataType)].blocks.push_back(std::move(block));
    return answer;
}

void CLoudSyncManager::StartSyncData(const char* dataType, int callIndex)
{
    {
        std::lock_guard<std::mutex> lock(answersMutex_);
        ++answers_[dataType].running;
    }
    // The session may end (and be counted off) before the call returns.
    if (::StartSyncData(dataType, callIndex, 100, 7) != 0) {
        std::lock_guard<std::mutex> lock(answersMutex_);
        Answers& answers = answers_[dataType];
        answers.running = std::max(0, answers.running - 1);
    }
}

char* CLoudSyncManager::UpdateStructData(const char* dataType, Inf_SyncData* added, int addedCount,
                                         Inf_SyncData* modified, int modifiedCount)
{
    LOG_DEBUG("[CalendarService] addNum = " << addedCount);
    LOG_DEBUG("[CalendarService] modifyNum = " << modifiedCount);
    JsonNode document;
    CalendarDbCommon::GetInstance().UpdateStructData(dataType, added, addedCount, modified, modifiedCount, document);
    LOG_INFO("[CalendarService] " << DataTypeText(dataType) << ": " << document.Json().size() << " of "
                                  << (added != nullptr ? addedCount : 0) + (modified != nullptr ? modifiedCount : 0)
                                  << " records applied");
    return HandOut(dataType, "updateStructDataResult_", document.GetJsonStr());
}

char* CLoudSyncManager::DeleteData(const char* dataType, Inf_DeleteLocalId* ids, int count)
{
    LOG_DEBUG("[CalendarService] deleteNum is " << count);
    JsonNode document;
    CalendarDbCommon::GetInstance().DeleteDataArray(dataType, ids, count, document);
    return HandOut(dataType, "deleteDataResult_", document.GetJsonStr());
}

char* CLoudSyncManager::QueryLocalIds(const char* dataType, int /*unused*/)
{
    std::vector<std::string> localIds;
    CalendarDbCommon::GetInstance().GetLocalIds(dataType, localIds);
    LOG_DEBUG("[CalendarService] localIds.size = " << localIds.size());
    JsonNode document;
    for (const auto& id : localIds) {
        JsonNode item;
        item.AddValue("dirty", 0);
        item.AddValue("haveFile", 0);
        item.AddValue("id", id);
        item.AddValue("recycleStatus", 0);
        document.AddValue(item);
    }
    return HandOut(dataType, "queryLocalIdsResult_", document.GetJsonStr());
}

char* CLoudSyncManager::DataQueryByID(const char* dataType, Inf_DeleteLocalId* ids, int count)
{
    JsonNode document;
    CalendarDbCommon::GetInstance().GetDataByLocalIdArray(dataType, ids, count, document);
    return HandOut(dataType, "dataQueryByIDResult_", document.GetJsonStr());
}

void CLoudSyncManager::DataSyncEnd(const char* dataType, int resultCode)
{
    if (dataType == nullptr) {
        return;
    }
    const std::string type = DataTypeText(dataType);
    LOG_DEBUG("[CalendarService] dataType = " << type << ", resultCode = " << resultCode);
    LOG_INFO("[CalendarService] sync of " << type << " ended with " << resultCode);
    std::vector<std::unique_ptr<char[]>> ended;
    bool startFullSync = false;
    {
        std::lock_guard<std::mutex> lock(answersMutex_);
        const auto it = answers_.find(type);
        // An end the library reports for a sync it started itself counts
        // as the last one.
        if (it != answers_.end() && --it->second.running <= 0) {
            ended.swap(it->second.blocks);
            answers_.erase(it);
        }
        // The last running data type of the sync has ended; while the
        // starts are still being made, their caller decides.
        if (syncActive_ && !starting_ && RunningLocked() == 0) {
            if (fullSyncPending_) {
                starting_ = true;
                startFullSync = true;
            } else {
                syncActive_ = false;
            }
        }
    }
    if (std::strncmp(dataType, kEventSyncType, std::strlen(kEventSyncType)) == 0) {
        Lumera::IPCHandler::GetInstance()->SendSyncEventEndNotify(resultCode);
    }
    if (startFullSync) {
        LOG_INFO("[CalendarService] the sync has ended; starting the full sync asked for meanwhile.");
        RunStarts();
    }
}

std::size_t CLoudSyncManager::KeptAnswers(const std::string& dataType) const
{
    std::lock_guard<std::mutex> lock(answersMutex_);
    const auto it = answers_.find(dataType);
    return it != answers_.end() ? it->second.blocks.size() : 0;
}
