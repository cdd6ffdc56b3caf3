// A cloud kept in a folder, for the stand-in host: the records of each data
// type are JSON files, and the folder remembers what the service has
// acknowledged. Layout under the root:
//
//   accounts/<guid>.json   one account record each (data type "calendar_account")
//   events/<guid>.json     one event record each   (data type "calendar_event")
//   state/<dataType>.json  written by the cloud: {"records": {guid: {"hash",
//                          "localId"}}, "answers": [the service's last answers]}
//
// A session offers, in file-name order, the files the service has not
// acknowledged or whose local id it no longer lists (changed or not) as
// added, other changed files as modified, and the local ids of removed
// files as deleted; it
// keeps the answers and ends with 0 when every offered record was
// answered, else 1. ClearSyncTag forgets the state, so that the next sync
// offers every file again. Sessions run inline on the caller's thread;
// they are serialised.
#pragma once

#include "nimbrel/CloudBackend.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace Nimbrel {

class FolderCloud : public CloudBackend {
public:
    // Files larger than this are not offered (logged).
    static constexpr std::uintmax_t kMaxFileBytes = 16u << 20;

    explicit FolderCloud(std::filesystem::path root);
    // The folder of $LUMERA_CLOUD_DIR; an unset variable gives a cloud
    // whose Init fails.
    static std::shared_ptr<FolderCloud> FromEnvironment();

    // 0 when the root folder exists, else 1.
    int Init(const std::string& moduleName, int version, const std::string& downloadPath) override;
    int StartSyncData(const std::string& dataType, int callIndex, int pageSize, int flags,
                      const Callbacks& callbacks) override;
    int ClearSyncTag(const std::string& moduleName) override;

    const std::filesystem::path& Root() const { return root_; }
    // The records folder of a data type ("accounts", "events"); empty for
    // another type.
    static std::string FolderOf(const std::string& dataType);

private:
    std::filesystem::path root_;
    std::mutex mutex_;
};

}  // namespace Nimbrel
