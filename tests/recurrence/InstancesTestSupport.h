// Helpers of the expansion tests: events built from local wall-clock texts,
// instance rows read back as local texts. Main thread.
#pragma once

#include "recurrence/InstancesHelper.h"
#include "testsupport/LocalTime.h"

#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Lumera::Test {

// Describes one event the way the expansion tests write it. An argument left out takes its
// default, and the default length is one hour, so an event without a duration must pass
// std::nullopt in that place.
struct EventShape {
    EventShape(std::string start, std::string rule, std::optional<std::string> length = std::string("PT1H"),
              std::optional<__int64> end = std::nullopt, std::optional<std::string> exceptions = std::nullopt,
              std::optional<__int64> type = std::nullopt)
        : dtstart(std::move(start)), rrule(std::move(rule)), duration(std::move(length)), dtend(end),
          exdate(std::move(exceptions)), calendarType(type)
    {
    }
    std::string dtstart;
    std::string rrule;
    std::optional<std::string> duration;
    std::optional<__int64> dtend;
    std::optional<std::string> exdate;
    std::optional<__int64> calendarType;
};

// Sets a cell only for what the shape holds, so a test can tell an absent column from one with an
// empty text. The rule is the exception: an empty rrule gives no cell at all.
inline Row<std::any> MakeEvent(const EventShape& shape)
{
    Row<std::any> event;
    event.Set("dtstart", LocalMillis(shape.dtstart));
    if (!shape.rrule.empty()) {
        event.Set("rrule", shape.rrule);
    }
    if (shape.duration) {
        event.Set("duration", *shape.duration);
    }
    if (shape.dtend) {
        event.Set("dtend", *shape.dtend);
    }
    if (shape.exdate) {
        event.Set("exdate", *shape.exdate);
    }
    if (shape.calendarType) {
        event.Set("eventCalendarType", *shape.calendarType);
    }
    return event;
}

struct Instance {
    std::string begin;  // local text
    __int64 length;     // end - begin, ms
};

// Expands into a fresh row set and keeps the order of its rows. A row under another event id is
// dropped, so an instance written with a wrong id shows up as a missing one.
inline std::vector<Instance> Expand(const EventShape& shape, __int64 eventId = 42)
{
    RowSet<std::any> rows;
    InstancesHelper::GetInstance().UpdateInstances(MakeEvent(shape), rows, eventId);
    std::vector<Instance> out;
    for (int i = 0; i < rows.GetSetSize(); ++i) {
        __int64 begin = 0;
        __int64 end = 0;
        __int64 id = 0;
        rows.GetValue<__int64>("begin", i, begin);
        rows.GetValue<__int64>("end", i, end);
        rows.GetValue<__int64>("event_id", i, id);
        if (id == eventId) {
            out.push_back({LocalText(begin), end - begin});
        }
    }
    return out;
}

// Drops the lengths, for tests that check only when the instances begin. The expansion runs under
// the default id 42.
inline std::vector<std::string> Starts(const EventShape& shape)
{
    std::vector<std::string> out;
    for (const Instance& i : Expand(shape)) {
        out.push_back(i.begin);
    }
    return out;
}

}  // namespace Lumera::Test
