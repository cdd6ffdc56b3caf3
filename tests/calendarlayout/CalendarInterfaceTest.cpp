#include "calendarlayout/CalendarInterface.h"
#include <gtest/gtest.h>
TEST(X, Y) { auto* e = CalendarInterface::createInterface(); auto r = e->calculateCoordinates({{0, 100}, {50, 130}, {110, 140}}); EXPECT_EQ(r.size(), 3u); CalendarInterface::releaseInterface(e); }
