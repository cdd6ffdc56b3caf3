#include "settings/NotepadManager.h"

#include "brindle/BrProcess.h"
#include "brindle/DERegistry.h"
#include "brindle/DEText.h"
#include "logging/Logging.h"
#include "tandrakit/TandraUtilClass.h"

#include <sys/stat.h>

#include <filesystem>

NotepadManager& NotepadManager::GetInstance()
{
    static NotepadManager instance;
    return instance;
}

bool NotepadManager::IsSafeProgram(const std::string& path)
{
    if (path.empty() || path.front() != '/') {
        return false;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    const bool executable = (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    const bool writableByOthers = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return executable && !writableByOthers;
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
    // The value is the user's to write: start only a program that is safe to
    // run, by its resolved path, so that the checked file is the started one.
    const std::string registered = DE::UnicodeToUTF8(registeredPath);
    std::error_code ec;
    const std::string resolved = IsSafeProgram(registered) ? std::filesystem::canonical(registered, ec).string() : "";
    if (resolved.empty() || ec || !IsSafeProgram(resolved)) {
        LOG_WARN("[Lumera] notepad path is not a safe program, nothing started: " << registeredPath);
        return;
    }
    const std::wstring program = DE::UTF8ToUnicode(resolved);
    std::wstring commandLine = cmd + (on ? L"1" : L"0");
    LOG_DEBUG("[Lumera] processPath:" << program << ", cmd: " << commandLine);
    if (BRPROCESS::CreateProcessNormal(program.c_str(), commandLine.data(), nullptr, 0) == 0) {
        LOG_ERROR("[Lumera] Execute cmd fail");
    }
}
