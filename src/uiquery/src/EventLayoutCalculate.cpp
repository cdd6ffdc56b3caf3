#include "uiquery/EventLayoutCalculate.h"

#include "DayBounds.h"
#include "calendardata/CalendarDbConstants.h"
#include "calendarlayout/CalendarInterface.h"
#include "logging/Logging.h"

#include <cstdarg>
#include <cstdio>
#include <limits>
#include <memory>

namespace Lumera {

namespace {

constexpr __int64 kMillisPerMinute = CalendarDb::kMillisPerMinute;
// Shorter intervals would be too small to read in the day view.
constexpr uint32_t kMinimumMinutes = 25;

// The day view: 48 half-hours of 22 units, 438 units across, from 00:00.
constexpr uint32_t kViewLength = 1056;
constexpr uint32_t kViewWidth = 438;
constexpr uint32_t kUnitsPer30Minutes = 22;
constexpr uint32_t kTopMinute = 0;

// Time arithmetic saturates: a day start or a stored time near the 64-bit
// limits must not overflow.
__int64 Minus(__int64 a, __int64 b)
{
    __int64 difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) {
        return b < 0 ? std::numeric_limits<__int64>::max() : std::numeric_limits<__int64>::min();
    }
    return difference;
}

struct EngineRelease {
    void operator()(CalendarInterface* engine) const { CalendarInterface::releaseInterface(engine); }
};
using EngineHandle = std::unique_ptr<CalendarInterface, EngineRelease>;

}  // namespace

EventLayoutCalculate& EventLayoutCalculate::GetInstance()
{
    static EventLayoutCalculate instance;
    return instance;
}

bool EventLayoutCalculate::PerformCalculate(std::vector<EventInstance>& instances, const __int64& dayStart)
{
    if (instances.empty()) {
        LOG_WARN("[CalendarService] empty input, no need to calculate");
        return false;
    }
    LOG_WARN("[CalendarService] today start:" << dayStart);
    std::vector<EventInstance> allDay;
    std::vector<EventInstance> timed;
    for (const EventInstance& instance : instances) {
        (IsAllDayInstance(instance, dayStart) ? allDay : timed).push_back(instance);
    }
    LOG_WARN("[CalendarService] all day instance number:" << allDay.size()
                                                          << ", normal instance number:" << timed.size());
    if (timed.empty()) {
        LOG_WARN("[CalendarService] no normal event instance, no need to calculate");
        return false;
    }
    SetDisplayTime(timed, dayStart);
    if (!CalculateNormalEvents(timed, dayStart)) {
        LOG_ERROR("[CalendarService] error when calculate layout");
        return false;
    }
    allDay.insert(allDay.end(), std::make_move_iterator(timed.begin()), std::make_move_iterator(timed.end()));
    instances = std::move(allDay);
    return true;
}

bool EventLayoutCalculate::IsAllDayInstance(const EventInstance& instance, const __int64& dayStart)
{
    if (instance.allDay == 1) {
        return true;
    }
    if (instance.beginTime > dayStart) {
        return false;
    }
    if (instance.endTime < DayBounds::NextLocalMidnight(dayStart)) {
        return false;
    }
    LOG_WARN("[CalendarService] this event will be treated as all day, instance id:" << instance.instanceId);
    return true;
}

void EventLayoutCalculate::SetDisplayTime(std::vector<EventInstance>& instances, const __int64& dayStart)
{
    const __int64 dayEnd = DayBounds::NextLocalMidnight(dayStart);
    for (EventInstance& instance : instances) {
        instance.displayBeginTime = instance.beginTime;
        instance.displayEndTime = instance.endTime;
        if (instance.beginTime < dayStart) {
            LOG_WARN("[CalendarService] this event begins before day start, instance id:" << instance.instanceId);
            instance.displayBeginTime = dayStart;
        }
        if (instance.endTime > dayEnd) {
            LOG_WARN("[CalendarService] this event ends after day end, instance id:" << instance.instanceId);
            instance.displayEndTime = dayEnd;
        }
    }
}

bool EventLayoutCalculate::CalculateNormalEvents(std::vector<EventInstance>& instances, const __int64& dayStart)
{
    // One record the engine cannot take (it ends before the day or before
    // its own start) would make it refuse the whole day: such a record is
    // left out and shown at full width at its start, the others keep their
    // columns.
    std::vector<std::vector<uint32_t>> intervals;
    std::vector<std::size_t> laidOut;  // the instance of each interval
    std::vector<std::size_t> leftOut;
    intervals.reserve(instances.size());
    laidOut.reserve(instances.size());
    for (std::size_t i = 0; i < instances.size(); ++i) {
        const EventInstance& instance = instances[i];
        const __int64 endMinute = Minus(instance.displayEndTime, dayStart) / kMillisPerMinute;
        const __int64 startMinute = Minus(instance.displayBeginTime, dayStart) / kMillisPerMinute;
        if (endMinute < 0) {
            // The engine's unsigned minutes cannot hold it; wrapped, it
            // would be laid out as a huge interval.
            LOG_ERROR("[CalendarService] this event ends before day start, instance id:" << instance.instanceId);
            leftOut.push_back(i);
            continue;
        }
        // A record starting after the day keeps its start beyond the
        // clipped end; a record may also end before it begins.
        if (startMinute < 0 || endMinute < startMinute ||
            startMinute > static_cast<__int64>(std::numeric_limits<uint32_t>::max() - kMinimumMinutes)) {
            LOG_ERROR("[CalendarService] this event ends before it begins in the day, instance id:"
                      << instance.instanceId);
            leftOut.push_back(i);
            continue;
        }
        // Held as 32-bit minute counts as the engine takes them.
        const auto start = static_cast<uint32_t>(startMinute);
        auto end = static_cast<uint32_t>(endMinute);
        if (end - start < kMinimumMinutes) {
            end = start + kMinimumMinutes;
        }
        intervals.push_back({start, end});
        laidOut.push_back(i);
        LOG_WARN("[CalendarService] input para:{" << start << "," << end << "}");
    }
    if (intervals.empty()) {
        return false;
    }

    const EngineHandle engine(CalendarInterface::createInterface());
    engine->setUXShape(kViewLength, kViewWidth, kUnitsPer30Minutes, kTopMinute);
    engine->setRightMargin(0);
    engine->setLogCallback(LogCallBack, nullptr);
    const std::vector<CalendarCoordinate> boxes = engine->calculateCoordinates(intervals);

    if (boxes.size() != intervals.size()) {
        LOG_ERROR("[CalendarService] wrong calculation result, length changed");
        return false;
    }
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        const CalendarCoordinate& box = boxes[k];
        LOG_WARN("[CalendarService] output result, x:" << box.x << ", width:" << box.width << ", y:" << box.y
                                                       << ", height:" << box.length);
        instances[laidOut[k]].leftOffset = static_cast<int>(box.x);
        instances[laidOut[k]].width = static_cast<int>(box.width);
    }
    for (const std::size_t i : leftOut) {
        EventInstance& instance = instances[i];
        LOG_WARN("[CalendarService] left out of the layout, shown at full width at its start, instance id:"
                 << instance.instanceId);
        instance.leftOffset = 0;
        instance.width = static_cast<int>(kViewWidth);
        if (instance.displayEndTime < instance.displayBeginTime) {
            instance.displayEndTime = instance.displayBeginTime;
        }
    }
    return true;
}

void LogCallBack(LogLevel level, const char* tag, const char* format, ...)
{
    if (tag == nullptr || format == nullptr) {
        LOG_ERROR("[CalendarService] Invalid log from calculator.");
        return;
    }
    constexpr std::size_t kTextBytes = 512;
    char buffer[kTextBytes + 1] = {};
    const int tagLength = std::snprintf(buffer, kTextBytes, "%s", tag);
    if (tagLength <= 0 || static_cast<std::size_t>(tagLength) >= kTextBytes) {
        LOG_WARN("Calculator log tag info too much");
        return;
    }
    const std::size_t room = kTextBytes - static_cast<std::size_t>(tagLength);
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(buffer + tagLength, room, format, arguments);
    va_end(arguments);
    if (written <= 0 || static_cast<std::size_t>(written) >= room) {
        LOG_WARN("Calculator log info too much");
    }
    switch (level) {
    case LOG_INFO:
        LOG_INFO("[CalendarService] " << buffer);
        break;
    case LOG_DEBUG:
        LOG_DEBUG("[CalendarService] " << buffer);
        break;
    case LOG_WARN:
        LOG_WARN("[CalendarService] " << buffer);
        break;
    case LOG_ERROR:
        LOG_ERROR("[CalendarService] " << buffer);
        break;
    default:
        LOG_ERROR("[CalendarService] invalid log type from calculator.");
        break;
    }
}

}  // namespace Lumera
