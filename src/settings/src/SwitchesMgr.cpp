#include "settings/SwitchesMgr.h"

#include "brindle/BrProcess.h"
#include "brindle/DERegistry.h"
#include "logging/Logging.h"
#include "tandrakit/JsonNode.h"

namespace Lumera {

namespace {

std::wstring SettingKeyPath()
{
    return BRPROCESS::GetCurrentUserSidstr() + SwitchesMgr::kKeyPath;
}

// Makes sure the setting's key exists and can be opened; registry then
// holds it open.
bool OpenSettingKey(DE::Registry& registry, const std::wstring& path)
{
    registry.SetRootKey(HKEY_USERS);
    if (!registry.KeyExists(path)) {
        LOG_DEBUG("[Calendar::SwitchesMgr] KeyExists");
        if (!registry.CreateKey(path)) {
            LOG_WARN("[Calendar::SwitchesMgr] CreateKey fail");
            return false;
        }
    }
    if (!registry.OpenKey(path, true)) {
        LOG_WARN("[Calendar::SwitchesMgr] Open registerPath fail");
        return false;
    }
    return true;
}

}  // namespace

SwitchesMgr& SwitchesMgr::GetInstance()
{
    static SwitchesMgr instance;
    return instance;
}

bool SwitchesMgr::Init()
{
    std::lock_guard<std::mutex> lock(initMutex_);
    if (!initResult_) {
        LOG_WARN("[Calendar::SwitchesMgr] enter Init");
        initResult_ = ReadCalShowAllEvents();
        if (!initResult_) {
            LOG_WARN("[Calendar::SwitchesMgr] ReadCalShowAllEvents fail");
        }
    }
    return initResult_;
}

bool SwitchesMgr::ReadCalShowAllEvents()
{
    const std::wstring path = SettingKeyPath();
    DE::Registry registry;
    if (!OpenSettingKey(registry, path)) {
        return false;
    }
    if (!registry.ValueExists(kValueName)) {
        if (!DE::Registry::SetValue(HKEY_USERS, path, kValueName, 0, KEY_ALL_ACCESS)) {
            LOG_WARN("[Calendar::SwitchesMgr] SetValue fail");
        }
    }
    int value = 0;
    if (DE::Registry::GetValue(HKEY_USERS, path, kValueName, value, KEY_ALL_ACCESS)) {
        calShowAllEvents.store(value, std::memory_order_relaxed);
    }
    LOG_DEBUG("[Calendar::SwitchesMgr] calShowAllEvents:" << calShowAllEvents.load(std::memory_order_relaxed));
    return true;
}

bool SwitchesMgr::WriteCalShowAllEvents(const int value)
{
    const std::wstring path = SettingKeyPath();
    DE::Registry registry;
    if (!OpenSettingKey(registry, path)) {
        return false;
    }
    if (!DE::Registry::SetValue(HKEY_USERS, path, kValueName, value, KEY_ALL_ACCESS)) {
        LOG_WARN("[Calendar::SwitchesMgr] SetValue fail");
        return false;
    }
    LOG_DEBUG("[Calendar::SwitchesMgr] calShowAllEvents:" << value);
    return true;
}

bool SwitchesMgr::OnCalChangeSetting(const std::string& msg, bool& changed)
{
    // The document comes from the bus: its size here, the text only when debugging.
    LOG_WARN("[CalendarService] OnCalChangeSetting, ANSIToUTF8 msg = " << msg.size() << " bytes of settings JSON");
    LOG_DEBUG("[CalendarService] OnCalChangeSetting, ANSIToUTF8 msg = " << msg);
    JsonNode document;
    if (!document.Parse(msg)) {
        LOG_ERROR("[CalendarService] failed to parse msg");
        return false;
    }
    int value = 0;
    if (!document.GetValue<int>(kJsonKey, value)) {
        return true;
    }
    LOG_DEBUG("[Calendar::SwitchesMgr] calShowAllEvents changed:" << value);
    if (value != calShowAllEvents.load(std::memory_order_relaxed)) {
        // The new value holds for this run even when the registry keeps the old one.
        calShowAllEvents.store(value, std::memory_order_relaxed);
        WriteCalShowAllEvents(value);
        changed = true;
    }
    return true;
}

std::string SwitchesMgr::GetSettingContext() const
{
    JsonNode document;
    document.AddValue<int>(kJsonKey, calShowAllEvents.load(std::memory_order_relaxed));
    const std::string text = document.GetJsonStr();
    LOG_WARN("[CalendarService] setting json" << text);
    return text;
}

}  // namespace Lumera
