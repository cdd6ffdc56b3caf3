#include "tandrakit/UIStringLocale.h"

#include "brindle/DEText.h"

#include <map>
#include <mutex>

namespace {

struct BuiltInString {
    const wchar_t* id;
    const wchar_t* text;
};

constexpr BuiltInString kEnglish[] = {
    {L"IDS_CALENDAR", L"Calendar"},
    {L"IDS_CORVEL_CALENDAR", L"Corvel Calendar"},
    {L"IDS_CORVEL_CALENDAR_JOIN_MEETING", L"Join meeting"},
    {L"IDS_CORVEL_CALENDAR_DELAY_REMIND", L"Remind me in 5 minutes"},
};

struct Overrides {
    std::mutex mutex;
    std::map<std::wstring, std::wstring> texts;
};

Overrides& TheOverrides()
{
    static Overrides overrides;
    return overrides;
}

}  // namespace

namespace UIEx {

DuiLib::CDuiString UIStringLocale::GetString(const std::wstring& id)
{
    {
        Overrides& overrides = TheOverrides();
        std::lock_guard<std::mutex> lock(overrides.mutex);
        const auto it = overrides.texts.find(id);
        if (it != overrides.texts.end()) {
            return it->second;
        }
    }
    for (const BuiltInString& entry : kEnglish) {
        if (id == entry.id) {
            return entry.text;
        }
    }
    return {};
}

DuiLib::CDuiString UIStringLocale::GetString(const std::string& id)
{
    return GetString(DE::UTF8ToUnicode(id));
}

void UIStringLocale::SetOverrideForTesting(const std::wstring& id, const std::wstring& text)
{
    Overrides& overrides = TheOverrides();
    std::lock_guard<std::mutex> lock(overrides.mutex);
    overrides.texts[id] = text;
}

void UIStringLocale::ClearOverridesForTesting()
{
    Overrides& overrides = TheOverrides();
    std::lock_guard<std::mutex> lock(overrides.mutex);
    overrides.texts.clear();
}

}  // namespace UIEx
