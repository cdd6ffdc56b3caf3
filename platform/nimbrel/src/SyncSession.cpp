#include "nimbrel/SyncSession.h"

#include "logging/Logging.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Nimbrel {
namespace {

// Copies text into a fixed field: cut to the field, NUL-terminated only
// when it fits (the field was zeroed).
template <std::size_t N>
void Fill(char (&field)[N], const std::string& text)
{
    std::memcpy(field, text.data(), std::min(text.size(), N));
}

}  // namespace

SyncSession::SyncSession(std::string dataType, const Callbacks& callbacks)
    : dataType_(std::move(dataType)), callbacks_(callbacks)
{
}

std::vector<Inf_SyncData> SyncSession::MakeRecords(const std::vector<SyncRecord>& records)
{
    std::vector<Inf_SyncData> out(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::memset(&out[i], 0, sizeof(Inf_SyncData));
        Fill(out[i].localId, records[i].localId);
        Fill(out[i].guid, records[i].guid);
        // The data stays owned by records, which outlive the call.
        out[i].data = records[i].data ? const_cast<char*>(records[i].data->c_str()) : nullptr;
    }
    return out;
}

std::vector<Inf_DeleteLocalId> SyncSession::MakeDeleteIds(const std::vector<std::string>& localIds)
{
    std::vector<Inf_DeleteLocalId> out(localIds.size());
    for (std::size_t i = 0; i < localIds.size(); ++i) {
        std::memset(&out[i], 0, sizeof(Inf_DeleteLocalId));
        Fill(out[i].localId, localIds[i]);
    }
    return out;
}

void SyncSession::Fault(const std::string& text)
{
    LOG_WARN("[Nimbrel] " << dataType_ << ": " << text);
    faults_.push_back(dataType_ + ": " + text);
}

bool SyncSession::Open(const char* name)
{
    if (ended_) {
        Fault(std::string(name) + " after the end of the session");
        return false;
    }
    return true;
}

std::string SyncSession::Take(const char* name, const char* answer)
{
    if (answer == nullptr) {
        Fault(std::string("null answer from ") + name);
        return std::string();
    }
    const std::size_t length = strnlen(answer, kMaxAnswerBytes + 1);
    if (length > kMaxAnswerBytes) {
        Fault(std::string("answer of ") + name + " longer than the bound");
        return std::string(answer, kMaxAnswerBytes);
    }
    return std::string(answer, length);
}

std::string SyncSession::AccessToken()
{
    if (!Open("GetAccessToken") || callbacks_.getAccessToken == nullptr) {
        return std::string();
    }
    return Take("GetAccessToken", callbacks_.getAccessToken());
}

std::string SyncSession::DeviceId()
{
    if (!Open("GetDeviceId") || callbacks_.getDeviceId == nullptr) {
        return std::string();
    }
    return Take("GetDeviceId", callbacks_.getDeviceId());
}

void SyncSession::DownloadStart()
{
    if (Open("OnDownloadSyncStart") && callbacks_.onDownloadSyncStart != nullptr) {
        callbacks_.onDownloadSyncStart(nullptr, nullptr);
    }
}

std::string SyncSession::QueryLocalIds()
{
    if (!Open("QueryLocalIds") || callbacks_.queryLocalIds == nullptr) {
        return std::string();
    }
    return Take("QueryLocalIds", callbacks_.queryLocalIds(dataType_.c_str(), 0));
}

std::string SyncSession::UpdateStructData(const std::vector<SyncRecord>& added,
                                          const std::vector<SyncRecord>& modified)
{
    if (!Open("UpdateStructData") || callbacks_.updateStructData == nullptr) {
        return std::string();
    }
    std::vector<Inf_SyncData> addedRecords = MakeRecords(added);
    std::vector<Inf_SyncData> modifiedRecords = MakeRecords(modified);
    return Take("UpdateStructData",
                callbacks_.updateStructData(dataType_.c_str(), addedRecords.empty() ? nullptr : addedRecords.data(),
                                            static_cast<int>(addedRecords.size()),
                                            modifiedRecords.empty() ? nullptr : modifiedRecords.data(),
                                            static_cast<int>(modifiedRecords.size()), nullptr, nullptr));
}

std::string SyncSession::DeleteData(const std::vector<std::string>& localIds)
{
    if (!Open("DeleteData") || callbacks_.deleteData == nullptr) {
        return std::string();
    }
    std::vector<Inf_DeleteLocalId> ids = MakeDeleteIds(localIds);
    return Take("DeleteData", callbacks_.deleteData(dataType_.c_str(), ids.empty() ? nullptr : ids.data(),
                                                    static_cast<int>(ids.size()), nullptr));
}

void SyncSession::UploadStart()
{
    if (Open("OnUploadSyncStart") && callbacks_.onUploadSyncStart != nullptr) {
        callbacks_.onUploadSyncStart(nullptr);
    }
}

void SyncSession::End(int resultCode)
{
    if (!Open("OnDataSyncEnd")) {
        return;
    }
    ended_ = true;
    if (callbacks_.onDataSyncEnd != nullptr) {
        callbacks_.onDataSyncEnd(dataType_.c_str(), resultCode);
    }
}

}  // namespace Nimbrel
