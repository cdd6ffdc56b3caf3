// The shared library as it ships: it exports the calculation interface and
// nothing of the engine's internals, and lays out a day through that
// interface alone.
#include "calendarlayout/CalendarInterface.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <vector>

namespace {

TEST(ShippedLibraryTest, ExportsTheInterfaceOnly)
{
    // Mangled names, as a host resolving the library would ask for them.
    for (const char* name : {"_ZN17CalendarInterface15createInterfaceEv", "_ZN17CalendarInterface16releaseInterfaceEPS_",
                             "_ZTI17CalendarInterface", "_ZN11MyExceptionC1EjNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"}) {
        EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name;
    }
    // The process-wide settings, a group's calculation, a node's overlap test.
    for (const char* name : {"_ZN6Lumera6Layout8SettingsEv", "_ZN6Lumera6Layout13CalendarGroup9calculateEv",
                             "_ZNK6Lumera6Layout12CalendarNode9isOverlapEPKS1_"}) {
        EXPECT_EQ(dlsym(RTLD_DEFAULT, name), nullptr) << name;
    }
}

// [50, 130] is lifted beside [0, 100]; [110, 140] starts 60 minutes after it
// and is cascaded over it.
TEST(ShippedLibraryTest, LaysOutADayThroughTheInterface)
{
    CalendarInterface* engine = CalendarInterface::createInterface();
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(engine->setUXShape(1056, 438, 22, 0));
    ASSERT_TRUE(engine->setRightMargin(0));
    const std::vector<CalendarCoordinate> expected{{219, 0, 219, 73}, {0, 36, 219, 59}, {66, 80, 372, 22}};
    EXPECT_EQ(engine->calculateCoordinates({{0, 100}, {50, 130}, {110, 140}}), expected);
    EXPECT_TRUE(engine->calculateCoordinates({{600, 600}}).empty());
    CalendarInterface::releaseInterface(engine);
}

}  // namespace
