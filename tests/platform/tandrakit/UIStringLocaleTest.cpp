#include "tandrakit/UIStringLocale.h"

#include <gtest/gtest.h>

TEST(UIStringLocale, BuiltInEnglishTableUnknownIdsAndTestOverrides)
{
    const struct {
        const wchar_t* id;
        const wchar_t* text;
    } cases[] = {
        {L"IDS_CALENDAR", L"Calendar"},
        {L"IDS_CORVEL_CALENDAR", L"Corvel Calendar"},
        {L"IDS_CORVEL_CALENDAR_JOIN_MEETING", L"Join meeting"},
        {L"IDS_CORVEL_CALENDAR_DELAY_REMIND", L"Remind me in 5 minutes"},
        {L"IDS_NOT_THERE", L""},
        {L"ids_calendar", L""},  // ids are exact
    };
    for (const auto& c : cases) {
        const DuiLib::CDuiString text = UIEx::UIStringLocale::GetString(c.id);
        EXPECT_STREQ(text.GetData(), c.text);
        EXPECT_EQ(text.GetLength(), static_cast<int>(std::wcslen(c.text)));
        EXPECT_EQ(text.IsEmpty(), *c.text == L'\0');
    }
    EXPECT_EQ(UIEx::UIStringLocale::GetString(std::string("IDS_CALENDAR")), DuiLib::CDuiString(L"Calendar"));

    UIEx::UIStringLocale::SetOverrideForTesting(L"IDS_CALENDAR", L"\u65E5\u5386");
    UIEx::UIStringLocale::SetOverrideForTesting(L"IDS_NEW", L"new");
    EXPECT_EQ(UIEx::UIStringLocale::GetString(L"IDS_CALENDAR"), DuiLib::CDuiString(L"\u65E5\u5386"));
    EXPECT_EQ(UIEx::UIStringLocale::GetString(L"IDS_NEW"), DuiLib::CDuiString(L"new"));
    EXPECT_EQ(UIEx::UIStringLocale::GetString(L"IDS_CORVEL_CALENDAR"), DuiLib::CDuiString(L"Corvel Calendar"));
    UIEx::UIStringLocale::ClearOverridesForTesting();
    EXPECT_EQ(UIEx::UIStringLocale::GetString(L"IDS_CALENDAR"), DuiLib::CDuiString(L"Calendar"));
    EXPECT_TRUE(UIEx::UIStringLocale::GetString(L"IDS_NEW").IsEmpty());
}
