// Lays out one day's occurrences for the day view: all-day occurrences
// (allDay 1, or covering the whole day) are set apart, the timed ones are
// clipped to the day, handed to the layout engine as minute intervals, and
// get the engine's horizontal place back as leftOffset and width.
//
// Stateless singleton; the layout engine's settings are process-wide and
// unguarded, so calls come from one thread at a time (the thread answering
// the UI's queries).
#pragma once

#include "calendarlayout/LogLevel.h"
#include "uiquery/EventInstance.h"
#include "win/WinTypes.h"

#include <vector>

namespace Lumera {

class EventLayoutCalculate {
public:
    static EventLayoutCalculate& GetInstance();

    EventLayoutCalculate(const EventLayoutCalculate&) = delete;
    EventLayoutCalculate& operator=(const EventLayoutCalculate&) = delete;

    // The day runs from dayStart to the next local midnight. On true,
    // instances holds the all-day records (as given) followed by the
    // laid-out timed ones, each group in input order; a timed record the
    // engine cannot take (ending before the day or before its own start) is
    // left out of the calculation and shown at full width at its start. On
    // false (no record, no timed record, no timed record that can be placed,
    // or the engine refused the day) instances is exactly as given.
    bool PerformCalculate(std::vector<EventInstance>& instances, const __int64& dayStart);
    // allDay exactly 1, or the occurrence covers the whole day.
    bool IsAllDayInstance(const EventInstance& instance, const __int64& dayStart);
    // Display times = the occurrence's times clipped to the day.
    void SetDisplayTime(std::vector<EventInstance>& instances, const __int64& dayStart);
    // Minute intervals from the display times (at least 25 minutes long)
    // through the engine; true when every record got leftOffset and width
    // (those it cannot place: 0 and the full width), false (no record
    // changed) otherwise.
    bool CalculateNormalEvents(std::vector<EventInstance>& instances, const __int64& dayStart);

private:
    EventLayoutCalculate() = default;
    ~EventLayoutCalculate() = default;
};

// The layout engine's log callback: its messages go to the service's log at
// the matching level as "[CalendarService] " + tag + message.
void LogCallBack(LogLevel level, const char* tag, const char* format, ...);

}  // namespace Lumera
