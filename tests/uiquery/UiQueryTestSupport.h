// Shared pieces of the UI query tests: a temporary calendar with accounts
// and events written through the real facade, and the settings switch.
#pragma once

#include "CalendarTestSupport.h"

#include "calendardata/DataBaseProxy4Cal.h"
#include "logging/CapturingAppender.h"
#include "settings/SwitchesMgr.h"
#include "uiquery/CalendarUIHelper.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace Lumera::Test {

inline constexpr __int64 kDay = 86400000;

class UiQueryTest : public ::testing::Test {
protected:
    explicit UiQueryTest(const std::string& timeZone = "Asia/Shanghai") : env_(timeZone)
    {
        // The expansion's today: a fixed point, not the clock.
        facade_.SetTodayTime(LocalMillis(2030, 3, 1));
    }

    void Account(__int64 id, int visible)
    {
        __int64 stored = 0;
        const std::string record =
            nlohmann::json{{"id", id}, {"account_name", "cal" + std::to_string(id)}, {"calendar_color", 100 + id},
                           {"visible", visible}}
                .dump();
        ASSERT_TRUE(facade_.InsertCalendarAccountData(record, stored));
    }
    void Insert(const EventRecord& record)
    {
        __int64 id = 0;
        ASSERT_TRUE(facade_.InsertCalendarEventData(record.Text(), id)) << record.Text();
    }
    void ShowImportantOnly(bool on)
    {
        bool changed = false;
        ASSERT_TRUE(SwitchesMgr::GetInstance().OnCalChangeSetting(
            nlohmann::json{{"ShowAllEvents", on ? 1 : 0}}.dump(), changed));
    }

    TestEnvironment env_;
    log4cplus::helpers::SharedObjectPtr<Logging::CapturingAppender> log_ = Logging::CapturingAppender::Install();
    DataBaseProxy4Cal& facade_ = DataBaseProxy4Cal::GetInstance();
    CalendarUIHelper& helper_ = CalendarUIHelper::GetInstance();
};

}  // namespace Lumera::Test
