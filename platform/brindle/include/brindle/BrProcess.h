// Paths relative to the service's own module: the folder of the shared
// object (or program) that holds this code, found with dladdr, or
// $LUMERA_MODULE_DIR when set. Reentrant.
#pragma once

#include <string>

namespace BRPROCESS::HELPER {

// True and the absolute path of relativePath under the module's folder in
// fullPath. relativePath may start with a separator and may use Windows
// separators ("/config/x.xml", "res\drawable\x"). False, fullPath
// untouched, when the module's folder cannot be found.
bool GetSelfFullFilePath(std::string& fullPath, const std::string& relativePath);
bool GetSelfFullFilePath(std::wstring& fullPath, const std::wstring& relativePath);

}  // namespace BRPROCESS::HELPER
