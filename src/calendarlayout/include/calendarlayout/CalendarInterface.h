// The day-view layout engine: given one day's timed events as minute
// intervals it returns one rectangle per event. Events that run at the same
// time are placed side by side in columns, or cascaded over an earlier
// event when they start more than overlapTime minutes after it; events are
// then widened into columns nothing else needs at their time.
//
//   CalendarInterface* engine = CalendarInterface::createInterface();
//   engine->setUXShape(1056, 438, 22, 0);
//   std::vector<CalendarCoordinate> boxes = engine->calculateCoordinates({{540, 600}, {570, 630}});
//   CalendarInterface::releaseInterface(engine);
//
// The settings are process-wide: a setter called on any object changes them
// for every object, also for those made earlier, and they are never reset.
// Nothing here takes a lock: callers run one calculation at a time and do
// not change the settings while a calculation runs.
#pragma once

#include "calendarlayout/CalendarCoordinate.h"
#include "calendarlayout/LayoutExport.h"
#include "calendarlayout/LogLevel.h"

#include <cstdint>
#include <vector>

class LUMERA_LAYOUT_EXPORT CalendarInterface {
public:
    // A new engine object; the caller owns it and gives it back with
    // releaseInterface.
    static CalendarInterface* createInterface();
    // Destroys an object made by createInterface; null and foreign objects
    // are ignored.
    static void releaseInterface(CalendarInterface* engine);

    // One rectangle per interval, in input order. Each interval must hold
    // exactly {start minute, end minute} with end > start; any other input,
    // and any internal failure, gives an empty vector (never a partial one).
    virtual std::vector<CalendarCoordinate> calculateCoordinates(
        const std::vector<std::vector<uint32_t>>& intervals) = 0;
    // Refused (false, nothing changed) when an extent or lengthPer30Min is 0
    // or TIME_BIAS >= 1440.
    virtual bool setUXShape(uint32_t UXlength, uint32_t UXwidth, uint32_t lengthPer30Min,
                            uint32_t TIME_BIAS) = 0;
    // Refused when a time is 0 or overlapBias is outside [0, 1).
    virtual bool setTimeAttribute(uint32_t divLevelTime, uint32_t paraTime, uint32_t overlapTime,
                                  double overlapBias) = 0;
    // Refused for a null callback. A null tag means "[CalendarLayout]"; a tag
    // is kept to its first 49 characters.
    virtual bool setLogCallback(LayoutLogCallback callback, const char* tag) = 0;
    // Refused for a negative margin. The margin is taken off every width
    // that is not the full view width, down to 0 at most.
    virtual bool setRightMargin(int32_t margin) = 0;

    CalendarInterface() = default;
    CalendarInterface(const CalendarInterface&) = default;
    CalendarInterface(CalendarInterface&&) = default;
    CalendarInterface& operator=(const CalendarInterface&) = default;
    CalendarInterface& operator=(CalendarInterface&&) = default;

protected:
    // Not virtual, so that the table of virtual functions holds only the
    // five operations; objects are destroyed through releaseInterface.
    ~CalendarInterface() = default;
};
