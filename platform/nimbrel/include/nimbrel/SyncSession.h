// One session of one data type, as a backend plays it against the
// service's callbacks. Every answer is copied at once with a bounded read,
// so nothing the service handed out is read after the callback that
// answered; a null answer, an answer past the bound and any call after the
// session's end are faults (recorded, and logged at WARN).
//
// Used by one thread at a time (the session's own).
#pragma once

#include "nimbrel/CloudBackend.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Nimbrel {

// A record a session offers. Texts longer than their field lose their
// terminating NUL (the field is filled completely), which is how a
// malformed record is written.
struct SyncRecord {
    std::string localId;
    std::string guid;
    std::optional<std::string> data;  // nullopt: a null data pointer
};

class SyncSession {
public:
    // Answers longer than this many bytes are cut and reported as faults.
    static constexpr std::size_t kMaxAnswerBytes = 64u << 20;

    SyncSession(std::string dataType, const Callbacks& callbacks);
    ~SyncSession() = default;
    SyncSession(const SyncSession&) = delete;
    SyncSession& operator=(const SyncSession&) = delete;

    const std::string& DataType() const { return dataType_; }

    // The token and device id callbacks; "" when a callback is missing.
    std::string AccessToken();
    std::string DeviceId();
    void DownloadStart();
    // Each returns the service's answer text ("" for a missing callback or
    // a null answer).
    std::string QueryLocalIds();
    std::string UpdateStructData(const std::vector<SyncRecord>& added, const std::vector<SyncRecord>& modified);
    std::string DeleteData(const std::vector<std::string>& localIds);
    void UploadStart();
    // Reports the end of the data type's sync; the session answers nothing
    // afterwards.
    void End(int resultCode);

    bool Ended() const { return ended_; }
    const std::vector<std::string>& Faults() const { return faults_; }

    // The library's record layouts from plain texts (a text is cut to its
    // field; one that fills it has no NUL).
    static std::vector<Inf_SyncData> MakeRecords(const std::vector<SyncRecord>& records);
    static std::vector<Inf_DeleteLocalId> MakeDeleteIds(const std::vector<std::string>& localIds);

private:
    // A copy of the answer of callback name, bounded; faults for null.
    std::string Take(const char* name, const char* answer);
    // False (and a fault) once the session has ended.
    bool Open(const char* name);
    void Fault(const std::string& text);

    std::string dataType_;
    Callbacks callbacks_;
    bool ended_ = false;
    std::vector<std::string> faults_;
};

}  // namespace Nimbrel
