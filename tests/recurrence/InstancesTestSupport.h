// Helpers of the expansion tests: events built from local wall-clock texts,
// instance rows read back as local texts. Main thread.
#pragma once

#include "recurrence/InstancesHelper.h"

#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Lumera::Test {

// ms of a local wall-clock time written YYYYMMDDTHHMMSS (or YYYYMMDD).
inline __int64 Local(const std::string& text)
{
    std::tm t{};
    t.tm_year = std::stoi(text.substr(0, 4)) - 1900;
    t.tm_mon = std::stoi(text.substr(4, 2)) - 1;
    t.tm_mday = std::stoi(text.substr(6, 2));
    if (text.size() >= 15) {
        t.tm_hour = std::stoi(text.substr(9, 2));
        t.tm_min = std::stoi(text.substr(11, 2));
        t.tm_sec = std::stoi(text.substr(13, 2));
    }
    t.tm_isdst = -1;
    return static_cast<__int64>(std::mktime(&t)) * 1000;
}

inline std::string LocalText(__int64 ms)
{
    const std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm fields{};
    localtime_r(&t, &fields);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%S", &fields);
    return buffer;
}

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

inline Row<std::any> MakeEvent(const EventShape& shape)
{
    Row<std::any> event;
    event.Set("dtstart", Local(shape.dtstart));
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

inline std::vector<std::string> Starts(const EventShape& shape)
{
    std::vector<std::string> out;
    for (const Instance& i : Expand(shape)) {
        out.push_back(i.begin);
    }
    return out;
}

}  // namespace Lumera::Test
