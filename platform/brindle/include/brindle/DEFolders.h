// The per-user application-data folder and the machine-wide program-data
// folder, on Linux:
//   application data: $LUMERA_APPDATA_DIR, else $XDG_DATA_HOME/Lumera,
//                     else $HOME/.local/share/Lumera
//   program data:     $LUMERA_PROGRAMDATA_DIR, else $XDG_STATE_HOME/Lumera,
//                     else $HOME/.local/state/Lumera
// A default (XDG) folder is created when missing, as its Windows
// counterpart always exists, owner-only like every folder the service
// creates; a folder named by the override must exist. Reentrant.
#pragma once

#include <string>

namespace DE {

// 0 and the folder (no trailing separator) in path; otherwise an errno
// value and path untouched.
int GetAppDataPath(std::string& path);
int GetAppDataPath(std::wstring& path);
int GetProgramDataPath(std::string& path);
int GetProgramDataPath(std::wstring& path);

// Creates the folder path (a native path) with its missing parents. Each
// folder this call creates is made owner-only (0700) whatever the umask;
// folders that exist keep their mode. 0 when path is a folder afterwards;
// else an errno value (ENOTDIR at once when a component exists and is not
// a folder, which is left untouched).
int CreateOwnerOnlyFolders(const std::string& path);

// A service path written with Windows separators ("\Lumera\x.db") in the
// form of this platform ("/Lumera/x.db").
std::string ToNativeSeparators(const std::string& path);

// The folder of this platform for a Windows path the service names:
// "C:\ProgramData\..." (any letter case, either separator) goes under the
// program-data folder; a path without a drive stays where it is, with "/"
// separators. False, nativePath untouched, for another drive path or when
// the program-data folder cannot be found.
bool ToNativePath(const std::string& windowsPath, std::string& nativePath);

}  // namespace DE
