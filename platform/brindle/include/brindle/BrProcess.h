// The process services of the utility library: the current user's SID,
// starting a program, and paths relative to the service's own module (the
// folder of the shared object or program that holds this code, found with
// dladdr, or $LUMERA_MODULE_DIR when set). Reentrant; any thread.
#pragma once

#include <string>
#include <vector>

namespace BRPROCESS {

// The current user's SID as text: $LUMERA_USER_SID when set, else
// "S-1-22-1-" followed by the user id. Callers append "\..." to make a key
// path under HKEY_USERS.
std::wstring GetCurrentUserSidstr();

// Starts application with the words of commandLine as its arguments
// (argv: application, then HELPER::SplitCommandLine(commandLine)), never
// through a shell, in folder currentDirectory when not null. With a null or
// empty application the first word is the program. The child is reaped in
// the background; nothing waits for it. Non-zero when the program was
// started; 0 when it could not be (missing, not executable). flags is
// accepted and unused.
int CreateProcessNormal(const wchar_t* application, wchar_t* commandLine, wchar_t* currentDirectory, int flags);

// Opens, for CreateProcessFromFile, the program at path when it is safe to
// start: an absolute path whose real location is a regular executable file
// owned by this process's user or root and writable by neither group nor
// others, in folders (from the root down) owned by the user or root and
// writable by neither group nor others unless sticky and root's. The
// folders are opened one by one without following links, so the checked
// file is the opened one. The descriptor (close-on-exec, the caller's to
// close), or -1 with the reason in reason.
int OpenTrustedProgram(const std::string& path, std::string& reason);

// Starts the program open as programFd (from OpenTrustedProgram): the file
// itself, whatever its path names by now. argv is name, then the words of
// commandLine; otherwise as CreateProcessNormal. programFd stays open.
int CreateProcessFromFile(int programFd, const std::string& name, wchar_t* commandLine);

}  // namespace BRPROCESS

namespace BRPROCESS::HELPER {

// True and the absolute path of relativePath under the module's folder in
// fullPath. relativePath may start with a separator and may use Windows
// separators ("/config/x.xml", "res\drawable\x"). False, fullPath
// untouched, when the module's folder cannot be found.
bool GetSelfFullFilePath(std::string& fullPath, const std::string& relativePath);
bool GetSelfFullFilePath(std::wstring& fullPath, const std::wstring& relativePath);

// The words of a Windows command line, by the usual rules: blanks and tabs
// separate words; double quotes group, and are removed; 2n backslashes
// before a quote give n backslashes and the quote acts, 2n+1 give n and a
// literal quote; "" inside a quoted part is a literal quote; other
// backslashes are literal.
std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine);

// Hands pid, a child of this process that nobody else waits for, to the
// background reaper that CreateProcessNormal uses, so that it never stays a
// zombie and no thread of the caller's is left to wait for it.
void ReapInBackground(int pid);

}  // namespace BRPROCESS::HELPER
