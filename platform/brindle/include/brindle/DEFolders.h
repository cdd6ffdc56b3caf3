// The per-user application-data folder and the machine-wide program-data
// folder, on Linux:
//   application data: $LUMERA_APPDATA_DIR, else $XDG_DATA_HOME/Lumera,
//                     else $HOME/.local/share/Lumera
//   program data:     $LUMERA_PROGRAMDATA_DIR, else $XDG_STATE_HOME/Lumera,
//                     else $HOME/.local/state/Lumera
// A default (XDG) folder is created when missing, as its Windows
// counterpart always exists; a folder named by the override must exist.
// Reentrant.
#pragma once

#include <string>

namespace DE {

// 0 and the folder (no trailing separator) in path; otherwise an errno
// value and path untouched.
int GetAppDataPath(std::string& path);
int GetAppDataPath(std::wstring& path);
int GetProgramDataPath(std::string& path);
int GetProgramDataPath(std::wstring& path);

// A service path written with Windows separators ("\Lumera\x.db") in the
// form of this platform ("/Lumera/x.db").
std::string ToNativeSeparators(const std::string& path);

}  // namespace DE
