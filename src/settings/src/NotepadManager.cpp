#include "settings/NotepadManager.h"

#include "brindle/BrProcess.h"
#include "brindle/DERegistry.h"
#include "brindle/DEText.h"
#include "logging/Logging.h"
#include "tandrakit/TandraUtilClass.h"

#include <unistd.h>

NotepadManager& NotepadManager::GetInstance()
{
    static NotepadManager instance;
    return instance;
}

bool NotepadManager::IsSafeProgram(const std::string& path)
{
    std::string reason;
    const int fd = BRPROCESS::OpenTrustedProgram(path, reason);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

void NotepadManager::ExecuteCmd(const std::wstring& cmd, const bool on)
{
    if (TandraUtilClass::FindProcessHandleByName(kProcessName, false) != nullptr) {
        LOG_DEBUG("[Lumera] Have notepad process is running.");
        return;
    }
    std::wstring registeredPath;
    if (!DE::Registry::GetValue(HKEY_USERS, BRPROCESS::GetCurrentUserSidstr() + kRunKeyPath, kRunValueName,
                                registeredPath, KEY_ALL_ACCESS)) {
        LOG_WARN("[Lumera] No notepad exe.");
        return;
    }
    // The value is the user's to write, and the file it names may belong to
    // someone else: the file is opened once, checked as opened, and that very
    // file is started.
    const std::string registered = DE::UnicodeToUTF8(registeredPath);
    std::string reason;
    const int program = BRPROCESS::OpenTrustedProgram(registered, reason);
    if (program < 0) {
        LOG_WARN("[Lumera] notepad path is not a safe program, nothing started: " << registeredPath << " (" << reason
                                                                                   << ")");
        return;
    }
    std::wstring commandLine = cmd + (on ? L"1" : L"0");
    LOG_DEBUG("[Lumera] processPath:" << registeredPath << ", cmd: " << commandLine);
    const int started = BRPROCESS::CreateProcessFromFile(program, registered, commandLine.data());
    ::close(program);
    if (started == 0) {
        LOG_ERROR("[Lumera] Execute cmd fail");
    }
}
