// The cloud-sync library's C interface as the calendar service calls it:
// initialisation, the start of one data type's sync, clearing a module's
// sync tag, the ten callback registrations and the two record layouts the
// library hands to the callbacks.
//
// Threads: any. Registrations and calls are serialised inside the library;
// a session calls the registered callbacks on the thread its backend
// chooses (the caller's, or one of its own), see Nimbrel::CloudBackend.
#pragma once

#include <cstddef>

extern "C" {

// One downloaded record. Arrays of them are contiguous; the layout is the
// library's and fixed at 1376 bytes.
struct Inf_SyncData {
    char reserved0[256];
    char localId[512];  // NUL-terminated within the field
    char guid[512];     // the cloud's identifier, NUL-terminated within the field
    char* data;         // NUL-terminated UTF-8 JSON text; null: no data
    char reserved1[88];
};

// One removed record: its local identifier, NUL-terminated within 256 bytes.
struct Inf_DeleteLocalId {
    char localId[256];
};

typedef const char* (*GetAccessTokenCallback)();
typedef const char* (*GetDeviceIdCallback)();
typedef void (*OnDownloadSyncStartCallback)(void*, void*);
// (dataType, added, addedCount, modified, modifiedCount, reserved, reserved)
typedef const char* (*UpdateStructDataCallback)(const char*, Inf_SyncData*, int, Inf_SyncData*, int, char*, char*);
// (dataType, ids, count, reserved)
typedef const char* (*DeleteDataCallback)(const char*, Inf_DeleteLocalId*, int, char*);
// (dataType, reserved)
typedef const char* (*QueryLocalIdsCallback)(const char*, int);
// (dataType, ids, count, reserved)
typedef const char* (*DataQueryByIDCallback)(const char*, Inf_DeleteLocalId*, int, void*);
typedef void (*OnUploadSyncStartCallback)(void*);
// (dataType, resultCode)
typedef void (*OnDataSyncEndCallback)(const char*, int);
typedef void (*UpdateSyncResultCallback)(void*, void*, int, void*, int, void*, int);

// 0 when the library is ready for moduleName's syncs, else an error code.
int Init(const char* moduleName, int version, const char* downloadPath);
// Starts the sync of one data type (callIndex counts the calls of one sync
// start from 1). The session may still run when this returns.
int StartSyncData(const char* dataType, int callIndex, int pageSize, int flags);
// Forgets what the module's data types have synced, so that the next sync
// offers every record again.
int ClearSyncTag(const char* moduleName);

// The registrations: the callback is used from the next session on; null
// withdraws it.
void RegisterGetAccessToken(GetAccessTokenCallback callback);
void RegisterGetDeviceId(GetDeviceIdCallback callback);
void RegisterOnDownloadSyncStart(OnDownloadSyncStartCallback callback);
void RegisterUpdateStructData(UpdateStructDataCallback callback);
void RegisterDeleteData(DeleteDataCallback callback);
void RegisterQueryLocalIds(QueryLocalIdsCallback callback);
void RegisterDataQueryByID(DataQueryByIDCallback callback);
void RegisterOnUploadSyncStart(OnUploadSyncStartCallback callback);
void RegisterOnDataSyncEnd(OnDataSyncEndCallback callback);
void RegisterUpdateSyncResult(UpdateSyncResultCallback callback);

}  // extern "C"

static_assert(sizeof(Inf_SyncData) == 1376, "Inf_SyncData is the library's 1376-byte record");
static_assert(offsetof(Inf_SyncData, localId) == 256, "local identifier at 256");
static_assert(offsetof(Inf_SyncData, guid) == 768, "guid at 768");
static_assert(offsetof(Inf_SyncData, data) == 1280, "data pointer at 1280");
static_assert(sizeof(Inf_DeleteLocalId) == 256, "Inf_DeleteLocalId is the library's 256-byte record");
