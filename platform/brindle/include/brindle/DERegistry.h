// The per-user registry of the host suite, kept on Linux as a file hive: a
// JSON document at $LUMERA_REGISTRY_FILE, else registry.json in the
// application-data folder (DEFolders.h). Every operation reads the hive
// anew and every change replaces the whole file through a temporary file
// and a rename, so a crash never leaves half a hive and a second process
// sees each change as soon as it returns. A hive that cannot be read or
// parsed is logged, kept aside as "<hive>.corrupt-<seconds>[-n]" and replaced
// by an empty one.
//
// Key paths are split at "\" ("S-1-22-1-1000\SOFTWARE\CORVEL"); an empty
// path or an empty component is refused. Key and value names compare
// without regard to ASCII case and keep the case of their first writing.
// Values are 32-bit integers or wide text; a read of the other type fails
// and leaves the output untouched.
//
// Thread-safe: one process-wide mutex, and a lock file beside the hive
// between processes. An object is cheap and holds nothing open; it belongs
// to the thread that made it.
#pragma once

#include "win/WinTypes.h"

#include <cstdint>
#include <string>

using HKEY = std::uint32_t;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
// The Windows all-access mask every caller passes; accepted and not checked.
inline constexpr DWORD KEY_ALL_ACCESS = 0xF003Fu;

namespace DE {

class Registry {
public:
    // The operations a test can make fail once (FailNextForTesting).
    enum class Operation { Create, Open, Read, Write };

    Registry() = default;
    ~Registry() = default;
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // False for a root other than HKEY_USERS; the root stays unset.
    bool SetRootKey(HKEY root);

    // Whether the key exists under the root; false without a root.
    bool KeyExists(const std::wstring& path);
    // Creates the key with every missing parent; true when it exists after.
    bool CreateKey(const std::wstring& path);
    // Selects the key for ValueExists; with create a missing key is made
    // first. On false no key is selected.
    bool OpenKey(const std::wstring& path, bool create);
    // Whether the selected key holds a value of that name (either type).
    bool ValueExists(const std::wstring& name);

    // True and the value read; false, value untouched, when the key or the
    // value is missing, the value holds text, or the hive is unreadable.
    static bool GetValue(HKEY root, const std::wstring& path, const std::wstring& name, int& value, DWORD access);
    // The same for a text value.
    static bool GetValue(HKEY root, const std::wstring& path, const std::wstring& name, std::wstring& value,
                         DWORD access);
    // Stores the value (replacing one of either type), creating missing keys.
    static bool SetValue(HKEY root, const std::wstring& path, const std::wstring& name, const int& value,
                         DWORD access);
    static bool SetValue(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& value,
                         DWORD access);

    // Makes the next call of that kind fail, once, in any thread: Create is
    // CreateKey, Open is OpenKey, Read is GetValue, Write is SetValue. An
    // injected Write failure strikes after the new hive is written to its
    // temporary file and before the rename, as a crash there would, and
    // leaves that file behind.
    static void FailNextForTesting(Operation operation);

private:
    bool hasRoot_ = false;
    std::string openedKey_;  // UTF-8 path of the selected key, empty when none
};

}  // namespace DE
