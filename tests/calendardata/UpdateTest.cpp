// Updating events: each path with the rows and alerts it leaves, and
// refused or failing updates that leave the database as it was.
#include "CalendarTestSupport.h"

#include "logging/CapturingAppender.h"

#include <gtest/gtest.h>

using namespace Lumera;
using namespace Lumera::Test;

namespace {

using Rows = std::vector<std::vector<std::string>>;
// Milliseconds, 24 * 3600 * 1000, the unit of the stored times. Adding whole days keeps the local
// hour here, since Asia/Shanghai has no daylight saving.
constexpr __int64 kDay = 86400000;

std::string S(__int64 value)
{
    return std::to_string(value);
}

// Each test inserts a base record through the facade, sends a changed copy of the whole record to
// UpdateCalendarEventData, then reads the tables directly. The copy must carry the unchanged
// fields too, because an update takes the record as the event's full new state: a field left out
// is not kept from before.
class UpdateTest : public ::testing::Test {
protected:
    // The window has to exist before any insert. January and February 2030 hold all four weekly
    // occurrences, so no expected count below is cut by the window. A failed ASSERT here makes the
    // test body be skipped.
    void SetUp() override
    {
        ASSERT_TRUE(facade_.UpdateOrInsertMeta(LocalMillis(2030, 1, 1), LocalMillis(2030, 3, 1), true));
    }
    // Event 1, from 9:00 to 10:00 on 7 January, with one alert due at 8:45. Returned by value, so
    // a test can chain changes without touching later calls.
    EventRecord Single() const
    {
        return EventRecord(1, begin_, begin_ + kHour, "Review").Reminders({{15, 1}}).Attendees({"a", "b"});
    }
    // Event 2 has no end time (0); its length comes from the duration, P3600S being one hour.
    // COUNT=4 gives 7, 14, 21 and 28 January, and the one reminder gives each of them an alert,
    // four in all.
    EventRecord Weekly() const
    {
        return EventRecord(2, begin_, 0, "Standup")
            .Recurring("FREQ=WEEKLY;COUNT=4", "P3600S")
            .Reminders({{10, 1}})
            .Attendees({"c"});
    }
    // A failed ASSERT returns from this helper only: the test is marked as failed but goes on.
    void Insert(const EventRecord& record)
    {
        __int64 eventId = 0;
        ASSERT_TRUE(facade_.InsertCalendarEventData(record.Text(), eventId));
    }
    // Marks the alert with id as fired.
    void Fire(__int64 id)
    {
        // Written through the engine, not the facade, so no update logic runs. The id is that of
        // the alert row, not of the event; ids follow the order in which the alerts were written.
        Row<std::any> row;
        row.Set("state", 1);
        ASSERT_TRUE(SharedEngine()->Update("CalendarAlerts", "id=" + S(id), row));
    }
    // Everything stored, for comparing before and after a refused update.
    Rows Snapshot()
    {
        // Row ids are part of "select *", so a row deleted and written again under a new id counts
        // as a change even if its other values are equal. The fixed sort orders make two snapshots
        // comparable.
        DbReader db(env_);
        Rows all;
        for (const char* sql :
             {"select * from Events order by id", "select * from Reminders order by id",
              "select * from EventInstances order by id", "select * from CalendarAlerts order by id",
              "select * from Attendees order by event_id, name"}) {
            for (auto& row : db.Select(sql)) {
                all.push_back(row);
            }
            // The separator marks where a table ends, so a row cannot be mistaken for one of the
            // next table.
            all.push_back({"--"});
        }
        return all;
    }

    // Members are initialised in the order of declaration: the environment has to stand before the
    // facade is fetched and before begin_ is computed as local time. It is also the last of them
    // to go.
    TestEnvironment env_{"Asia/Shanghai"};
    DataBaseProxy4Cal& facade_ = DataBaseProxy4Cal::GetInstance();
    const __int64 begin_ = LocalMillis(2030, 1, 7, 9);
};

TEST_F(UpdateTest, TitleOnlyRewritesTheEventRow)
{
    Insert(Single());
    const Rows before = Snapshot();
    // Installed after the insert, so that only the update's own messages can satisfy the check
    // below.
    auto capture = Logging::CapturingAppender::Install();
    EXPECT_TRUE(facade_.UpdateCalendarEventData(Single().Set("title", "Renamed").Set("meeting_link", "https://x").Text()));
    EXPECT_TRUE(capture->Contains("[Calendar:DataBaseProxy4Cal] no need to Handle"));
    DbReader db(env_);
    EXPECT_EQ(db.Select("select title, meeting_link from Events"), (Rows{{"Renamed", "https://x"}}));
    // The instance and its alert keep id 1 and their times: a change of title or link does not
    // touch them.
    EXPECT_EQ(db.Select("select id, begin, end from EventInstances"), (Rows{{"1", S(begin_), S(begin_ + kHour)}}));
    EXPECT_EQ(db.Select("select id, state from CalendarAlerts"), (Rows{{"1", "0"}}));
}

TEST_F(UpdateTest, MovingASingleEventMovesItsInstanceAndPendingAlerts)
{
    Insert(Single().Reminders({{15, 1}, {30, 1}}));
    Fire(2);  // the 30-minute alert has been shown
    const __int64 moved = begin_ + kHour;
    EXPECT_TRUE(facade_.UpdateCalendarEventData(
        Single().Reminders({{15, 1}, {30, 1}}).Set("dtstart", moved).Set("dtend", moved + kHour).Text()));
    DbReader db(env_);
    EXPECT_EQ(db.Select("select id, begin, end from EventInstances"), (Rows{{"1", S(moved), S(moved + kHour)}}));
    // The fired alert keeps the old start, 9:00, and its alarm at 8:30. The pending ones belong to
    // the new start, 10:00, with alarms at 9:45 and 9:30. Sorted by id, the 15-minute row now
    // follows the fired row with id 2, so it was written anew instead of being changed in place.
    EXPECT_EQ(db.Select("select minutes, state, begin, alarmTime from CalendarAlerts order by id"),
              (Rows{{"30", "1", S(begin_), S(begin_ - 30 * kMinute)},
                    {"15", "0", S(moved), S(moved - 15 * kMinute)},
                    {"30", "0", S(moved), S(moved - 30 * kMinute)}}));
    // Reminder rows carry the event's times as well and have to move with it.
    EXPECT_EQ(db.Select("select begin, end from Reminders order by id"),
              (Rows{{S(moved), S(moved + kHour)}, {S(moved), S(moved + kHour)}}));
    EXPECT_EQ(db.Select("select dtstart from Events"), (Rows{{S(moved)}}));
}

TEST_F(UpdateTest, MovedSingleEventWithoutEndEndsAtItsStart)
{
    Insert(Single());
    const __int64 moved = begin_ + 2 * kHour;
    // With an end of 0 the instance takes its start as its end: both are 11:00, and the former
    // length of one hour is not carried over.
    EXPECT_TRUE(facade_.UpdateCalendarEventData(Single().Set("dtstart", moved).Set("dtend", 0).Text()));
    DbReader db(env_);
    EXPECT_EQ(db.Select("select begin, end from EventInstances"), (Rows{{S(moved), S(moved)}}));
}

TEST_F(UpdateTest, ChangedRemindersRemakeThePendingAlerts)
{
    Insert(Single());
    auto capture = Logging::CapturingAppender::Install();
    EXPECT_TRUE(facade_.UpdateCalendarEventData(Single().Reminders({{15, 1}, {30, 1}}).Text()));
    EXPECT_TRUE(capture->Contains("[Calendar:DataBaseProxy4Cal] ReminderChange:1"));
    DbReader db(env_);
    // Both alerts are pending and belong to the same 9:00 start; the 15-minute one appears once
    // although its reminder was already there.
    EXPECT_EQ(db.Select("select minutes, state, begin from CalendarAlerts order by minutes"),
              (Rows{{"15", "0", S(begin_)}, {"30", "0", S(begin_)}}));
    // Only the alerts are remade; the instance keeps its row.
    EXPECT_EQ(db.Select("select id, begin from EventInstances"), (Rows{{"1", S(begin_)}}));
}

TEST_F(UpdateTest, AlarmFlagTurnsAlertsOnAndOff)
{
    // The reminder is stored even with the flag at 0, but no alert is made from it. The test then
    // goes from off to on and back to off.
    Insert(Single().Set("hasAlarm", 0));
    DbReader db(env_);
    ASSERT_EQ(db.Rows("CalendarAlerts"), 0);
    EXPECT_TRUE(facade_.UpdateCalendarEventData(Single().Text()));
    EXPECT_EQ(db.Select("select minutes, state from CalendarAlerts"), (Rows{{"15", "0"}}));
    EXPECT_TRUE(facade_.UpdateCalendarEventData(Single().Set("hasAlarm", 0).Text()));
    EXPECT_EQ(db.Rows("CalendarAlerts"), 0);
    // Turning the flag off removes the alerts but not the reminder they are made from.
    EXPECT_EQ(db.Rows("Reminders"), 1);
}

TEST_F(UpdateTest, RecurringEventWithNewEndIsExpandedAgain)
{
    Insert(Weekly());
    Fire(1);
    // The rule and the duration stay the same; the end going from 0 to 10:00 is enough to cause a
    // new expansion.
    EXPECT_TRUE(facade_.UpdateCalendarEventData(Weekly().Set("dtend", begin_ + kHour).Text()));
    DbReader db(env_);
    EXPECT_EQ(db.Count("select count(*) from EventInstances where event_id = 2"), 4);
    // The old instances had ids 1 to 4, so a lowest id of 5 shows that all four were replaced.
    EXPECT_EQ(db.Count("select min(id) from EventInstances"), 5);
    // The fired alert stays; the others are made again, none twice.
    EXPECT_EQ(db.Select("select id, state from CalendarAlerts where state != 0"), (Rows{{"1", "1"}}));
    // One fired alert plus three new ones. A fifth row would mean that the fired occurrence had
    // been given a second alert.
    EXPECT_EQ(db.Count("select count(*) from CalendarAlerts"), 4);
    EXPECT_EQ(db.Select("select dtend from Events"), (Rows{{S(begin_ + kHour)}}));
}

TEST_F(UpdateTest, ChangedRuleIsExpandedAgain)
{
    Insert(Weekly());
    EXPECT_TRUE(facade_.UpdateCalendarEventData(Weekly().Set("rrule", "FREQ=WEEKLY;COUNT=2").Text()));
    DbReader db(env_);
    // COUNT=2 leaves 7 and 14 January. The instances of 21 and 28 January have to go, and their
    // pending alerts with them.
    EXPECT_EQ(db.Ints("select begin from EventInstances order by begin"),
              (std::vector<__int64>{begin_, begin_ + 7 * kDay}));
    EXPECT_EQ(db.Ints("select begin from CalendarAlerts order by begin"),
              (std::vector<__int64>{begin_, begin_ + 7 * kDay}));
    // The shortened rule is sent again, since the record would otherwise bring back COUNT=4.
    // P1800S is half an hour, 1800000 ms, and both instances must have that length.
    EXPECT_TRUE(facade_.UpdateCalendarEventData(Weekly().Set("rrule", "FREQ=WEEKLY;COUNT=2").Set("duration", "P1800S").Text()));
    EXPECT_EQ(db.Count("select count(*) from EventInstances where end - begin = 1800000"), 2);
}

TEST_F(UpdateTest, RecurringEventTurnedSingleKeepsOneInstance)
{
    Insert(Weekly());
    const __int64 moved = begin_ + kDay;
    // An empty rule makes the event single, so the new start and end apply directly: one instance
    // on 8 January from 9:00 to 10:00. The four weekly instances and their pending alerts are
    // gone, and one alert is made for the new start.
    EXPECT_TRUE(facade_.UpdateCalendarEventData(
        Weekly().Set("rrule", "").Set("dtstart", moved).Set("dtend", moved + kHour).Text()));
    DbReader db(env_);
    EXPECT_EQ(db.Select("select begin, end from EventInstances"), (Rows{{S(moved), S(moved + kHour)}}));
    EXPECT_EQ(db.Select("select begin, state from CalendarAlerts"), (Rows{{S(moved), "0"}}));
}

TEST_F(UpdateTest, RecordWithoutRuleIsASingleEventAsOnInsert)
{
    // Inserted without "rrule", then changed without it: the change is taken.
    Insert(Single().Erase("rrule"));
    const __int64 moved = begin_ + kHour;
    EXPECT_TRUE(facade_.UpdateCalendarEventData(Single().Erase("rrule").Set("title", "Renamed").Text()));
    DbReader db(env_);
    EXPECT_EQ(db.Select("select title from Events where id = 1"), (Rows{{"Renamed"}}));
    EXPECT_TRUE(facade_.UpdateCalendarEventData(
        Single().Erase("rrule").Set("dtstart", moved).Set("dtend", moved + kHour).Text()));
    EXPECT_EQ(db.Select("select dtstart from Events where id = 1"), (Rows{{S(moved)}}));
    EXPECT_EQ(db.Select("select begin, end from EventInstances"), (Rows{{S(moved), S(moved + kHour)}}));

    // A recurring event whose record loses its rule becomes a single event.
    Insert(Weekly());
    // A missing rule counts as an empty one, not as "leave the stored rule alone": the rule reads
    // back empty and three of the four instances go.
    EXPECT_TRUE(facade_.UpdateCalendarEventData(Weekly().Erase("rrule").Text()));
    EXPECT_EQ(db.Select("select rrule from Events where id = 2"), (Rows{{""}}));
    EXPECT_EQ(db.Count("select count(*) from EventInstances where event_id = 2"), 1);
}

TEST_F(UpdateTest, RecordWithoutAttendeesLeavesNone)
{
    Insert(Single());
    // A missing list means no attendees, so the rows of "a" and "b" are removed instead of being
    // kept.
    EXPECT_TRUE(facade_.UpdateCalendarEventData(Single().Erase("attendeesList").Text()));
    DbReader db(env_);
    EXPECT_EQ(db.Rows("Attendees"), 0);
}

TEST_F(UpdateTest, RefusedUpdatesChangeNothing)
{
    Insert(Single());
    Insert(Weekly());
    const Rows before = Snapshot();
    auto capture = Logging::CapturingAppender::Install();
    struct Case {
        const char* name;
        // Owns its text, because Text() yields a temporary here; the other two members point to
        // literals.
        std::string record;
        const char* log;
    };
    const __int64 moved = begin_ + kHour;
    // Each readable record that is refused also carries a valid change, a new start or a reminder
    // and an attendee for event 99. An update applied in part would therefore show up in the
    // snapshot.
    const std::vector<Case> cases = {
        {"no such event", EventRecord(99, begin_, begin_).Reminders({{5, 1}}).Attendees({"x"}).Text(),
         "[Calendar:DataBaseProxy4Cal] QueryList fail."},
        {"unreadable reminders", Single().Set("reminders", "[{").Set("dtstart", moved).Text(),
         "[Calendar:DataBaseProxy4Cal] fail: reminder"},
        {"unreadable attendees", Single().Set("attendeesList", "{").Set("dtstart", moved).Text(),
         "[Calendar:DataBaseProxy4Cal] UpdateAttendees faild"},
        {"not json", "{", "[Calendar:DataBaseProxy4Cal] ParseEventStrToJson fail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a message from an earlier case could satisfy the log check of this one.
        capture->Clear();
        EXPECT_FALSE(facade_.UpdateCalendarEventData(c.record));
        EXPECT_TRUE(capture->Contains(c.log));
        // Compared after every case, so that a change is reported under the name of the case that
        // made it.
        EXPECT_EQ(Snapshot(), before);
    }
}

// A write that fails half way through an update undoes the whole update.
TEST(FailingUpdateTest, FailedWriteLeavesTheEventAsItWas)
{
    TestEnvironment env("Asia/Shanghai");
    // Added before the facade is fetched, which the fixture could not do, as it fetches it while
    // being constructed. The second check lets the one-hour instances of the insert through and
    // rejects half-hour ones.
    PatchSchema(env, {{"Attendees.email", "CHECK(email != 'bad@example.com')"},
                      {"EventInstances.end", "CHECK(end - begin != 1800000)"}});
    DataBaseProxy4Cal& facade = DataBaseProxy4Cal::GetInstance();
    ASSERT_TRUE(facade.UpdateOrInsertMeta(LocalMillis(2030, 1, 1), LocalMillis(2030, 3, 1), true));
    const __int64 begin = LocalMillis(2030, 1, 7, 9);
    // Builds a new record on each call, so the changes of one update do not carry over to the
    // next.
    const auto record = [begin] {
        return EventRecord(2, begin, 0).Recurring("FREQ=WEEKLY;COUNT=4", "P3600S").Reminders({{10, 1}}).Attendees({"ok"});
    };
    __int64 eventId = 0;
    ASSERT_TRUE(facade.InsertCalendarEventData(record().Text(), eventId));
    const auto snapshot = [&env] {
        DbReader db(env);
        Rows all;
        for (const char* sql : {"select * from Events", "select * from Reminders", "select * from EventInstances",
                                "select * from CalendarAlerts", "select * from Attendees"}) {
            for (auto& row : db.Select(sql)) {
                all.push_back(row);
            }
        }
        return all;
    };
    const Rows before = snapshot();
    // An attendee row that fails, after the reminders were merged.
    EXPECT_FALSE(facade.UpdateCalendarEventData(record().Reminders({{20, 1}, {5, 1}}).Attendees({"ok", "bad"}).Text()));
    EXPECT_EQ(snapshot(), before);
    // Instances that fail to be written in the re-expansion.
    EXPECT_FALSE(facade.UpdateCalendarEventData(record().Reminders({{20, 1}}).Set("duration", "P1800S").Text()));
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
