// The localised user-interface strings of the host suite: a built-in
// English table of the ids the service asks for (IDS_CALENDAR,
// IDS_CORVEL_CALENDAR, IDS_CORVEL_CALENDAR_JOIN_MEETING,
// IDS_CORVEL_CALENDAR_DELAY_REMIND). Thread-safe; any thread.
#pragma once

#include "tandrakit/CDuiString.h"

#include <string>

namespace UIEx {

class UIStringLocale {
public:
    UIStringLocale() = delete;

    // The text of the id; an unknown id gives the empty string.
    static DuiLib::CDuiString GetString(const std::wstring& id);
    static DuiLib::CDuiString GetString(const std::string& id);

    // Replaces the text of an id (known or not) until ClearOverridesForTesting.
    static void SetOverrideForTesting(const std::wstring& id, const std::wstring& text);
    static void ClearOverridesForTesting();
};

}  // namespace UIEx
