#include "PrivateFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace LumeraHost {

namespace fs = std::filesystem;

bool PrivateFolder::Make(const fs::path& folder, std::string& error)
{
    std::error_code ec;
    std::vector<fs::path> missing;
    for (fs::path at = folder; !at.empty() && !fs::exists(fs::symlink_status(at, ec)); at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path()) {
            break;
        }
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) == 0) {
            // The umask may have taken some of the owner's bits.
            ::chmod(it->c_str(), 0700);
        } else if (errno != EEXIST) {
            error = "cannot create the folder " + it->string() + ": " + std::strerror(errno);
            return false;
        }
    }
    if (!fs::is_directory(folder, ec)) {
        error = "the folder " + folder.string() + " is not a folder";
        return false;
    }
    return true;
}

}  // namespace LumeraHost
