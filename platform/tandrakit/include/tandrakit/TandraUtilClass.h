// Folder creation and running-process lookup of the feature utility
// library. Reentrant; any thread.
#pragma once

#include <string>

class TandraUtilClass {
public:
    TandraUtilClass() = delete;

    // Creates the folder with its missing parents, each owner-only (0700);
    // folders that exist are left as they are. "C:\ProgramData\..." maps to
    // the program-data folder (DE::ToNativePath). Non-zero when the path is
    // a folder afterwards, also when it was one before; 0 otherwise.
    static int CreateRecursiveDirectory(const std::wstring& path);

    // Non-null when a live process of that image name runs: the base name of
    // its executable or its command name ("comm"), compared without regard
    // to ASCII case; the kernel cuts a command name to 15 bytes, and a cut
    // one stands for a longer image only when the executable cannot be seen
    // (another user's process). The result is only a token (the process
    // id): nothing to close, never to be dereferenced.
    // The flag is accepted and unused.
    static void* FindProcessHandleByName(std::wstring imageName, bool flag);
};
