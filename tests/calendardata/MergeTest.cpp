// The reminder merge by position and the attendee replacement.
#include "CalendarTestSupport.h"

#include "calendardata/ReminderEntity.h"

#include <gtest/gtest.h>

using namespace Lumera;
using namespace Lumera::Test;

namespace {

// Drives the calendar facade against a test database and compares what is stored afterwards with
// literal rows. The parameterised cases parse an incoming list with ReminderEntity and hand it to
// IsReminderChanged, which both reports a difference and rewrites the stored reminders. The
// attendee test passes whole records to UpdateAttendees instead. Both build the TestEnvironment
// first, seed through InsertCalendarEventData and read back through a DbReader.
struct MergeCase {
    const char* name;
    std::vector<std::pair<__int64, __int64>> incoming;  // (minutes, method)
    // The expected out flag, not the return value: the call returns true in the "Equal" case as
    // well.
    bool changed;
    // The stored reminders afterwards, by id: (id, minutes, method).
    std::vector<std::vector<std::string>> stored;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MergeCase; failures then show the case's name.
void PrintTo(const MergeCase& merge, std::ostream* os)
{
    *os << merge.name;
}

class ReminderMergeTest : public ::testing::TestWithParam<MergeCase> {
protected:
    // GoogleTest builds a new fixture for each case, and the expected ids rely on numbering that
    // starts again at 1.
    TestEnvironment env_{"Asia/Shanghai"};
};

TEST_P(ReminderMergeTest, PairsStoredAndIncomingRemindersByPosition)
{
    DataBaseProxy4Cal& facade = DataBaseProxy4Cal::GetInstance();
    const __int64 begin = LocalMillis(2030, 3, 1, 9);
    __int64 eventId = 0;
    // Stored {10, 30}, both alerting: ids 1 and 2.
    ASSERT_TRUE(facade.InsertCalendarEventData(EventRecord(42, begin, begin + kHour).Reminders({{30, 1}, {10, 1}}).Text(),
                                               eventId));
    // The seed was given as {30, 10} but is stored in ascending minutes, and parsing sorts the
    // incoming list the same way. Pairing by position depends on both sides having that order.
    JsonNode record;
    ASSERT_TRUE(record.Parse(EventRecord(42, begin, begin + kHour).Reminders(GetParam().incoming).Text()));
    RowSet<std::any> incoming;
    ASSERT_TRUE(ReminderEntity::GetInstance().ParseReminderData(record, 42, incoming));
    bool changed = false;
    EXPECT_TRUE(facade.IsReminderChanged(incoming, 42, changed));
    EXPECT_EQ(changed, GetParam().changed);
    DbReader db(env_);
    // The ids show which row was reused. In "Fewer" the single incoming 30 pairs with the first
    // stored row, so id 1 goes from 10 to 30 and id 2 disappears, although id 2 already held 30.
    EXPECT_EQ(db.Select("select id, minutes, method from Reminders where event_id = 42 order by id"),
              GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReminderMergeTest,
    ::testing::Values(MergeCase{"Equal", {{10, 1}, {30, 1}}, false, {{"1", "10", "1"}, {"2", "30", "1"}}},
                      MergeCase{"OneDiffers", {{10, 1}, {60, 1}}, true, {{"1", "10", "1"}, {"2", "60", "1"}}},
                      MergeCase{"More",
                                {{5, 1}, {10, 1}, {30, 1}},
                                true,
                                {{"1", "5", "1"}, {"2", "10", "1"}, {"3", "30", "1"}}},
                      MergeCase{"Fewer", {{30, 1}}, true, {{"1", "30", "1"}}},
                      MergeCase{"None", {}, true, {}},
                      MergeCase{"MethodOnly", {{10, 0}, {30, 1}}, true, {{"1", "10", "0"}, {"2", "30", "1"}}}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

// The second event is there to show that a replacement stays within its own event: "z" has to
// survive each step.
TEST(AttendeeMergeTest, AttendeesAreReplaced)
{
    TestEnvironment env("Asia/Shanghai");
    DataBaseProxy4Cal& facade = DataBaseProxy4Cal::GetInstance();
    const __int64 begin = LocalMillis(2030, 3, 1, 9);
    __int64 eventId = 0;
    ASSERT_TRUE(facade.InsertCalendarEventData(EventRecord(1, begin, begin).Attendees({"a", "b", "c"}).Text(), eventId));
    ASSERT_TRUE(facade.InsertCalendarEventData(EventRecord(2, begin, begin).Attendees({"z"}).Text(), eventId));
    JsonNode record;
    ASSERT_TRUE(record.Parse(EventRecord(1, begin, begin).Attendees({"d", "e"}).Text()));
    EXPECT_TRUE(facade.UpdateAttendees(record, 1));
    DbReader db(env);
    EXPECT_EQ(db.Select("select event_id, name from Attendees order by event_id, name"),
              (std::vector<std::vector<std::string>>{{"1", "d"}, {"1", "e"}, {"2", "z"}}));
    // No attendees: none stay. An unreadable list changes nothing.
    JsonNode without;
    ASSERT_TRUE(without.Parse(EventRecord(1, begin, begin).Text()));
    EXPECT_TRUE(facade.UpdateAttendees(without, 1));
    JsonNode broken;
    // The list is a string inside the record, so the outer record still parses and the failure
    // comes from UpdateAttendees reading "{".
    ASSERT_TRUE(broken.Parse(EventRecord(2, begin, begin).Set("attendeesList", "{").Text()));
    EXPECT_FALSE(facade.UpdateAttendees(broken, 2));
    EXPECT_EQ(db.Select("select event_id, name from Attendees"), (std::vector<std::vector<std::string>>{{"2", "z"}}));
}

}  // namespace
