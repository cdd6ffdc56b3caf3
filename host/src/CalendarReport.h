// What the host shows of the service's answers: the month with the days
// the brief reply marks, the year's working and free days, today's events
// from the detail reply with their day-view columns, and the day view as
// an SVG picture. Pure formatting over the replies' JSON. Main thread.
#pragma once

#include "LocalTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace LumeraHost {

class CalendarReport {
public:
    // Extent of the day view's column axis in layout units (the service's
    // layout settings): "leftOffset" and "width" are parts of it.
    static constexpr int kDayViewWidth = 438;

    struct DayEvent {
        std::string title;
        std::int64_t begin = 0;
        std::int64_t end = 0;
        std::int64_t displayBegin = 0;
        std::int64_t displayEnd = 0;
        bool allDay = false;
        int leftOffset = 0;
        int width = 0;
        std::int64_t calendarColor = 0;  // ARGB, 0: none
    };

    // The title as shown: "(no title)" for an empty one.
    static std::string ShownTitle(const std::string& title);

    // The marked day starts of a brief reply; false when it is no array of
    // integers.
    static bool ReadBrief(const std::string& json, std::vector<std::int64_t>& dayStarts);
    // The events of the first day object of a detail reply ("events" may be
    // "" for a day without events); false when it is no such reply.
    static bool ReadDetail(const std::string& json, std::vector<DayEvent>& events);
    // The two lists of a working/free day message.
    static bool ReadWorkFreeDays(const std::string& json, std::vector<std::int64_t>& workDays,
                                 std::vector<std::int64_t>& freeDays);

    // A month calendar, weeks from Sunday, with marked days in brackets and
    // today (when in the month, 0: none) starred.
    static std::string FormatMonth(int year, int month, const std::vector<std::int64_t>& markedDayStarts,
                                   int today = 0);
    // The working and free days, or a line saying none came and why
    // (holidayHost: the LUMERA_HOLIDAY_HOST setting, "" when unset).
    static std::string FormatWorkFreeDays(int year, const std::optional<std::vector<std::int64_t>>& workDays,
                                          const std::optional<std::vector<std::int64_t>>& freeDays,
                                          const std::string& holidayHost = "");
    // Today's events: time, title and the day-view column bar.
    static std::string FormatDay(const LocalDate& day, const std::vector<DayEvent>& events);
    // The day view: all-day events in a band on top, timed events as
    // rectangles in their calendar's colour at their columns over a 24-hour
    // axis, titles clipped to their boxes, and a line at nowMillis when it
    // falls on the day.
    static std::string DaySvg(const LocalDate& day, const std::vector<DayEvent>& events, std::int64_t nowMillis = 0);
};

}  // namespace LumeraHost
