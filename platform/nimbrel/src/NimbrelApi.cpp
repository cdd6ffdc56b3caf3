// The C functions: one registry of callbacks and one installed backend,
// both behind a mutex that is never held while a backend runs.
#include "nimbrel/CloudBackend.h"
#include "nimbrel/FolderCloud.h"

#include <mutex>
#include <utility>

namespace Nimbrel {
namespace {

// The process-wide state, with the mutex guarding the other three fields. A null backend means
// that none is chosen yet; Backend fills it on demand.
struct Library {
    std::mutex mutex;
    Callbacks callbacks;
    std::vector<std::string> registrations;
    std::shared_ptr<CloudBackend> backend;
};

Library& TheLibrary()
{
    // Built on first use, so a registration made during another file's static initialisation
    // already finds it ready.
    static Library library;
    return library;
}

std::shared_ptr<CloudBackend> Backend()
{
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> lock(library.mutex);
    // Checked and filled under one lock, so two threads making the first call share one folder
    // cloud.
    if (!library.backend) {
        library.backend = FolderCloud::FromEnvironment();
    }
    // The returned copy keeps the backend alive for the caller's whole call, even if
    // InstallBackend replaces it meanwhile.
    return library.backend;
}

// Callback is deduced from both slot and callback, so a function of the wrong signature does not
// compile. Registering the same name twice leaves the last callback in the slot but two entries in
// registrations.
template <typename Callback>
void Register(const char* name, Callback Callbacks::*slot, Callback callback)
{
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> lock(library.mutex);
    library.callbacks.*slot = callback;
    library.registrations.emplace_back(name);
}

// Building a std::string from null is undefined, so null becomes "". A null data type thus reaches
// FolderCloud as an unknown one, and StartSyncData returns 2.
std::string Text(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

void InstallBackend(std::shared_ptr<CloudBackend> backend)
{
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> lock(library.mutex);
    // Only the pointer changes: a call already running holds its own reference and finishes on the
    // old backend.
    library.backend = std::move(backend);
}

std::vector<std::string> Registrations()
{
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> lock(library.mutex);
    return library.registrations;
}

}  // namespace Nimbrel

using Nimbrel::Callbacks;

extern "C" {

int Init(const char* moduleName, int version, const char* downloadPath)
{
    return Nimbrel::Backend()->Init(Nimbrel::Text(moduleName), version, Nimbrel::Text(downloadPath));
}

int StartSyncData(const char* dataType, int callIndex, int pageSize, int flags)
{
    Callbacks callbacks;
    {
        Nimbrel::Library& library = Nimbrel::TheLibrary();
        std::lock_guard<std::mutex> lock(library.mutex);
        // The session works on this snapshot, so a registration made while it runs counts only
        // from the next one. The block must end before Backend is called, which locks the same
        // mutex and would otherwise deadlock.
        callbacks = library.callbacks;
    }
    return Nimbrel::Backend()->StartSyncData(Nimbrel::Text(dataType), callIndex, pageSize, flags, callbacks);
}

// Needs no earlier Init, since Backend makes the folder cloud if none is set. That cloud ignores
// the name and drops the state of every data type.
int ClearSyncTag(const char* moduleName)
{
    return Nimbrel::Backend()->ClearSyncTag(Nimbrel::Text(moduleName));
}

// This and the following registrations differ only in slot and recorded name; null is stored like
// any other value, and its name is still recorded.
void RegisterGetAccessToken(GetAccessTokenCallback callback)
{
    Nimbrel::Register("GetAccessToken", &Callbacks::getAccessToken, callback);
}
void RegisterGetDeviceId(GetDeviceIdCallback callback)
{
    Nimbrel::Register("GetDeviceId", &Callbacks::getDeviceId, callback);
}
void RegisterOnDownloadSyncStart(OnDownloadSyncStartCallback callback)
{
    Nimbrel::Register("OnDownloadSyncStart", &Callbacks::onDownloadSyncStart, callback);
}
void RegisterUpdateStructData(UpdateStructDataCallback callback)
{
    Nimbrel::Register("UpdateStructData", &Callbacks::updateStructData, callback);
}
void RegisterDeleteData(DeleteDataCallback callback)
{
    Nimbrel::Register("DeleteData", &Callbacks::deleteData, callback);
}
void RegisterQueryLocalIds(QueryLocalIdsCallback callback)
{
    Nimbrel::Register("QueryLocalIds", &Callbacks::queryLocalIds, callback);
}
void RegisterDataQueryByID(DataQueryByIDCallback callback)
{
    Nimbrel::Register("DataQueryByID", &Callbacks::dataQueryByID, callback);
}
void RegisterOnUploadSyncStart(OnUploadSyncStartCallback callback)
{
    Nimbrel::Register("OnUploadSyncStart", &Callbacks::onUploadSyncStart, callback);
}
void RegisterOnDataSyncEnd(OnDataSyncEndCallback callback)
{
    Nimbrel::Register("OnDataSyncEnd", &Callbacks::onDataSyncEnd, callback);
}
void RegisterUpdateSyncResult(UpdateSyncResultCallback callback)
{
    Nimbrel::Register("UpdateSyncResult", &Callbacks::updateSyncResult, callback);
}

}  // extern "C"
