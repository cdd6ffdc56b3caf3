// The service's one user setting, "ShowAllEvents", cached from the per-user
// registry (HKEY_USERS\<SID>\SOFTWARE\CORVEL\Dravon\Lumera), and the gates
// the alert service consults before it starts.
//
// One process-wide object (GetInstance). Init runs during the plug-in's
// start-up; OnCalChangeSetting and GetSettingContext run on the bus's
// delivery thread; the getters may be called from any thread while the
// setting changes.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace Lumera {

class SwitchesMgr {
public:
    static constexpr const wchar_t* kKeyPath = L"\\SOFTWARE\\CORVEL\\Dravon\\Lumera";
    static constexpr const wchar_t* kValueName = L"ShowAllEvents";
    static constexpr const char* kJsonKey = "ShowAllEvents";

    static SwitchesMgr& GetInstance();

    SwitchesMgr(const SwitchesMgr&) = delete;
    SwitchesMgr& operator=(const SwitchesMgr&) = delete;
    SwitchesMgr(SwitchesMgr&&) = delete;
    SwitchesMgr& operator=(SwitchesMgr&&) = delete;

    // Reads the setting (creating key and value with 0 when missing) unless
    // an earlier call read it; then it changes nothing and returns true.
    // False when the key cannot be created or opened (the setting then stays
    // as it was, and the next call tries again).
    bool Init();
    // Registry -> cached setting; creates the key, and the value with 0, when
    // missing. False when the key cannot be created or opened.
    bool ReadCalShowAllEvents();
    // value -> registry. False, logged, when the key cannot be opened or the
    // value cannot be stored; the cache is not touched.
    bool WriteCalShowAllEvents(const int value);

    // Applies a settings document {"ShowAllEvents": n} from the user
    // interface: a number (fraction cut) or a boolean is taken; a value that
    // differs from the cached one is cached, written to the registry (the new
    // value holds even when the write fails) and sets changed to true.
    // changed is never set to false. False when msg is not JSON; true, with
    // nothing changed, when the member is missing or of another kind.
    bool OnCalChangeSetting(const std::string& msg, bool& changed);
    // The settings document as compact JSON text: {"ShowAllEvents":n}.
    std::string GetSettingContext() const;

    // The cached setting; the UI queries compare it with 1.
    int32_t GetShowAllEvents() const { return calShowAllEvents.load(std::memory_order_relaxed); }
    // Gates of the alert service: the account and privacy gates always
    // hold; the cloud-sync gate is a flag no operation changes (false), not
    // the cloud-sync manager's switch.
    bool GetAccountStatus() const { return true; }
    bool GetPrivacyStatus() const { return true; }
    bool GetCloudSyncSwitch() const { return cloudSyncOn; }

private:
    SwitchesMgr() = default;
    ~SwitchesMgr() = default;

    std::mutex initMutex_;
    bool initResult_ = false;  // the setting was read
    const bool cloudSyncOn = false;
    std::atomic<int32_t> calShowAllEvents{0};
};

}  // namespace Lumera
