// Where the cloud-sync library's sessions get their records: a backend
// behind the C functions of NimbrelApi.h. The library installs a folder
// cloud (FolderCloud at $LUMERA_CLOUD_DIR) unless another backend is
// installed; tests install a scripted fake.
//
// The library calls a backend under no lock of its own, from the thread
// that called the C function; a backend decides on which thread a session
// runs and must be safe for concurrent calls.
#pragma once

#include "nimbrel/NimbrelApi.h"

#include <memory>
#include <string>
#include <vector>

namespace Nimbrel {

// The callbacks registered when a sync starts (any of them may be null).
struct Callbacks {
    GetAccessTokenCallback getAccessToken = nullptr;
    GetDeviceIdCallback getDeviceId = nullptr;
    OnDownloadSyncStartCallback onDownloadSyncStart = nullptr;
    UpdateStructDataCallback updateStructData = nullptr;
    DeleteDataCallback deleteData = nullptr;
    QueryLocalIdsCallback queryLocalIds = nullptr;
    DataQueryByIDCallback dataQueryByID = nullptr;
    OnUploadSyncStartCallback onUploadSyncStart = nullptr;
    OnDataSyncEndCallback onDataSyncEnd = nullptr;
    UpdateSyncResultCallback updateSyncResult = nullptr;
};

class CloudBackend {
public:
    CloudBackend() = default;
    CloudBackend(const CloudBackend&) = delete;
    CloudBackend& operator=(const CloudBackend&) = delete;
    virtual ~CloudBackend() = default;

    virtual int Init(const std::string& moduleName, int version, const std::string& downloadPath) = 0;
    // Runs or schedules one session of dataType over callbacks.
    virtual int StartSyncData(const std::string& dataType, int callIndex, int pageSize, int flags,
                              const Callbacks& callbacks) = 0;
    virtual int ClearSyncTag(const std::string& moduleName) = 0;
};

// Makes backend the one the C functions use; null goes back to the folder
// cloud of $LUMERA_CLOUD_DIR (read when the folder cloud is made).
void InstallBackend(std::shared_ptr<CloudBackend> backend);

// The names of the registrations made so far, in call order
// ("GetAccessToken", "GetDeviceId", ...), null ones included.
std::vector<std::string> Registrations();

}  // namespace Nimbrel
