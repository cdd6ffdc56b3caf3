// Creates a folder with the missing folders above it, owner-only (0700);
// folders that were there already keep their mode, since the user chose
// them. Main thread.
#pragma once

#include <filesystem>
#include <string>

namespace LumeraHost {

class PrivateFolder {
public:
    PrivateFolder() = delete;

    // True when folder is a folder afterwards; false with a reason naming
    // the folder in error.
    static bool Make(const std::filesystem::path& folder, std::string& error);
};

}  // namespace LumeraHost
