// The event-instance record and its JSON: keys, renames, types and order.
#include "uiquery/EventInstance.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Lumera {
namespace {

TEST(EventInstanceTest, DefaultRecordWritesEveryMemberSorted)
{
    // Comparing the raw text rather than parsed values also fixes the key order and the number,
    // string or list type of an unset member.
    EXPECT_EQ(EventInstance().EncodeToJson().GetJsonStr(),
              R"({"allDay":0,"attendeesList":[],"beginTime":0,"calendar_color":0,"calendar_id":0,)"
              R"("conflictTag":0,"description":"","displayBeginTime":0,"displayEndTime":0,"duration":"",)"
              R"("endTime":0,"eventLocation":"","eventTimezone":"","event_id":0,"hasAlarm":0,)"
              R"("hasAttendeeData":0,"importance":0,"instance_id":0,"leftOffset":0,"meeting_link":"",)"
              R"("organizer":"","reminders":[],"title":"","visible":0,"width":0})");
}

TEST(EventInstanceTest, FilledRecordWritesEachFieldUnderItsKeyWithListsInOrder)
{
    // The title goes in as wide text and is kept as UTF-8, which the non-ASCII letters make
    // visible.
    EventInstance instance(1000, 2000, 77, L"Rückblick 会议");
    EXPECT_EQ(instance.title, "Rückblick 会议");
    // The constructor sets the begin time of 1000 but leaves the display time at 0; the layout
    // fills that in later.
    EXPECT_EQ(instance.displayBeginTime, 0);
    instance.eventId = 5;
    instance.meetingLink = "https://meet.example.com/x";
    instance.calendarId = 3;
    instance.calendarColor = 255;
    instance.leftOffset = 219;
    instance.width = 219;
    // Three distinct attendees make a changed order or a lost entry visible; the other fields are
    // the same for all of them.
    for (const char* name : {"ann", "bob", "cy"}) {
        Attendee attendee;
        attendee.name = name;
        attendee.email = std::string(name) + "@example.com";
        attendee.identity = "id";
        attendee.idNamespace = "ns";
        attendee.status = 1;
        attendee.relationship = 2;
        attendee.type = 3;
        instance.attendees.push_back(attendee);
    }
    // The pairs are minutes first, then method: {15, 1} comes out as minutes 15 and method 1, in
    // the order given here and not sorted.
    instance.reminders = {{15, 1}, {5, 2}};

    const nlohmann::json json = nlohmann::json::parse(instance.EncodeToJson().GetJsonStr());
    // The same 25 keys as the default record: filling fields adds none and drops none.
    EXPECT_EQ(json.size(), 25u);
    EXPECT_EQ(json["title"], "Rückblick 会议");
    EXPECT_EQ(json["event_id"], 5);
    EXPECT_EQ(json["instance_id"], 77);
    EXPECT_EQ(json["beginTime"], 1000);
    EXPECT_EQ(json["endTime"], 2000);
    EXPECT_EQ(json["meeting_link"], "https://meet.example.com/x");
    EXPECT_EQ(json["calendar_id"], 3);
    EXPECT_EQ(json["calendar_color"], 255);
    EXPECT_EQ(json["leftOffset"], 219);
    EXPECT_EQ(json["width"], 219);
    // This must stop the test on failure, because index 2 below would lie outside a shorter list.
    ASSERT_EQ(json["attendeesList"].size(), 3u);
    // nlohmann::json sorts object keys when dumping, so this text checks names, types and values
    // but not the order in which the record wrote them.
    EXPECT_EQ(json["attendeesList"][2].dump(),
              R"({"attendeeEmail":"cy@example.com","attendeeIdNamespace":"ns","attendeeIdentity":"id",)"
              R"("attendeeName":"cy","attendeeRelationship":2,"attendeeStatus":1,"attendeeType":3})");
    EXPECT_EQ(json["reminders"].dump(), R"([{"method":1,"minutes":15},{"method":2,"minutes":5}])");

    // Copies are deep: changing the copy's lists leaves the original.
    EventInstance copy = instance;
    // Changing an element and clearing a list test both levels: the elements and the vectors
    // themselves.
    copy.attendees[0].name = "changed";
    copy.reminders.clear();
    EXPECT_EQ(instance.attendees[0].name, "ann");
    EXPECT_EQ(instance.reminders.size(), 2u);
}

}  // namespace
}  // namespace Lumera
