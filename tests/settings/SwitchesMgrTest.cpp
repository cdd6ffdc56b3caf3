/*
 * Checks a manager that keeps one whole-number setting both in memory and in the current user's
 * registry branch. The helpers read and write the registry directly, so each test can compare the
 * stored value with the one the manager reports. Init loads or creates the setting,
 * OnCalChangeSetting applies a JSON document to it, and registry failures are injected to see
 * which of the two copies moves.
 */
#include "settings/SwitchesMgr.h"

#include "brindle/BrProcess.h"
#include "brindle/DERegistry.h"
#include "logging/CapturingAppender.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

using Lumera::SwitchesMgr;

std::wstring SettingPath()
{
    return BRPROCESS::GetCurrentUserSidstr() + SwitchesMgr::kKeyPath;
}

// The stored value, or nullopt when there is none.
std::optional<int> StoredValue()
{
    int value = 0;
    // Read past the manager, so a value that only reached its memory does not show here.
    if (!DE::Registry::GetValue(HKEY_USERS, SettingPath(), SwitchesMgr::kValueName, value, KEY_ALL_ACCESS)) {
        return std::nullopt;
    }
    return value;
}

void Store(int value)
{
    ASSERT_TRUE(DE::Registry::SetValue(HKEY_USERS, SettingPath(), SwitchesMgr::kValueName, value, KEY_ALL_ACCESS));
}

class SwitchesMgrTest : public ::testing::Test {
protected:
    Lumera::Test::TestEnvironment env_;
    log4cplus::helpers::SharedObjectPtr<Lumera::Logging::CapturingAppender> log_ =
        Lumera::Logging::CapturingAppender::Install();
    // The tests need a manager that has not been initialised yet: once Init has run, another Init
    // no longer reads the store.
    SwitchesMgr& switches_ = SwitchesMgr::GetInstance();
};

TEST_F(SwitchesMgrTest, FirstStartCreatesTheSettingWithZero)
{
    ASSERT_FALSE(StoredValue());
    EXPECT_TRUE(switches_.Init());
    // An empty optional never equals 0, so this proves that the value was written and not just
    // missing.
    EXPECT_EQ(StoredValue(), 0);
    EXPECT_EQ(switches_.GetShowAllEvents(), 0);
    EXPECT_EQ(switches_.GetSettingContext(), R"({"ShowAllEvents":0})");
}

TEST_F(SwitchesMgrTest, StartReadsTheStoredSettingOnceAndASecondInitChangesNothing)
{
    Store(7);
    EXPECT_TRUE(switches_.Init());
    EXPECT_EQ(switches_.GetShowAllEvents(), 7);
    // Changes the store behind the manager's back. The second Init still succeeds, but the value
    // stays 7.
    Store(1);
    EXPECT_TRUE(switches_.Init());
    EXPECT_EQ(switches_.GetShowAllEvents(), 7);
}

TEST_F(SwitchesMgrTest, StartWithoutAKeyThatCanBeMadeFailsAndKeepsZero)
{
    // Arms a failure for the next key creation. No setting is stored at this point, so Init has to
    // create the key and runs into it.
    DE::Registry::FailNextForTesting(DE::Registry::Operation::Create);
    EXPECT_FALSE(switches_.Init());
    EXPECT_EQ(switches_.GetShowAllEvents(), 0);
    EXPECT_TRUE(log_->Contains("[Calendar::SwitchesMgr] CreateKey fail"));
    EXPECT_TRUE(log_->Contains("[Calendar::SwitchesMgr] ReadCalShowAllEvents fail"));
}

TEST_F(SwitchesMgrTest, SettingsDocumentsChangeTheSettingOnlyWhenTheyCarryANewNumber)
{
    // The order of the cases matters, because changed depends on the value left by the case
    // before. From 7, true counts as 1 and is a change; from 0, 1.9 is cut to 1. A text, null, or
    // 1e12, which no int can hold, leaves the value alone, yet the call returns true. Only input
    // that is not JSON returns false.
    ASSERT_TRUE(switches_.Init());
    // Applied one after the other, from the setting 0.
    const struct {
        const char* document;
        bool result;
        bool changed;
        int value;
    } cases[] = {
        {R"({"ShowAllEvents":1})", true, true, 1},
        {R"({"ShowAllEvents":1})", true, false, 1},
        {R"({"ShowAllEvents":7})", true, true, 7},
        {R"({"ShowAllEvents":true})", true, true, 1},
        {R"({"ShowAllEvents":0})", true, true, 0},
        {R"({"ShowAllEvents":1.9})", true, true, 1},
        {R"({"ShowAllEvents":"5"})", true, false, 1},
        {R"({"ShowAllEvents":null})", true, false, 1},
        {R"({"ShowAllEvents":1e12})", true, false, 1},
        {R"({})", true, false, 1},
        {R"([1])", true, false, 1},
        {R"(ShowAllEvents=0)", false, false, 1},
        {"", false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        bool changed = false;
        EXPECT_EQ(switches_.OnCalChangeSetting(c.document, changed), c.result);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(switches_.GetShowAllEvents(), c.value);
        // Memory and registry have to agree after every document, ignored ones included.
        EXPECT_EQ(StoredValue(), c.value);
    }
    EXPECT_EQ(switches_.GetSettingContext(), R"({"ShowAllEvents":1})");
}

TEST_F(SwitchesMgrTest, AFailedRegistryWriteKeepsTheNewValueForThisRun)
{
    ASSERT_TRUE(switches_.Init());
    DE::Registry::FailNextForTesting(DE::Registry::Operation::Write);
    bool changed = false;
    // The call reports success although the write failed: memory holds 1 while the registry still
    // holds 0.
    EXPECT_TRUE(switches_.OnCalChangeSetting(R"({"ShowAllEvents":1})", changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(switches_.GetShowAllEvents(), 1);
    EXPECT_EQ(StoredValue(), 0);
    EXPECT_TRUE(log_->Contains("[Calendar::SwitchesMgr] SetValue fail"));

    // The injected failure is used up by one write, so the first call fails and the same call
    // repeated succeeds.
    DE::Registry::FailNextForTesting(DE::Registry::Operation::Write);
    EXPECT_FALSE(switches_.WriteCalShowAllEvents(1));
    EXPECT_TRUE(switches_.WriteCalShowAllEvents(1));
    EXPECT_EQ(StoredValue(), 1);
}

}  // namespace
