// The layout engine behind CalendarInterface. One object runs one
// calculation at a time and is idle (no nodes, no group list) between
// calculations; the settings it changes are process-wide.
#pragma once

#include "CalendarNode.h"
#include "GroupList.h"
#include "calendarlayout/CalendarInterface.h"

#include <memory>
#include <vector>

namespace Lumera::Layout {

class CalendarCoordinateAPI final : public CalendarInterface {
public:
    CalendarCoordinateAPI() = default;
    ~CalendarCoordinateAPI() = default;
    CalendarCoordinateAPI(const CalendarCoordinateAPI&) = delete;
    CalendarCoordinateAPI& operator=(const CalendarCoordinateAPI&) = delete;

    std::vector<CalendarCoordinate> calculateCoordinates(const std::vector<std::vector<uint32_t>>& intervals) override;
    bool setUXShape(uint32_t UXlength, uint32_t UXwidth, uint32_t lengthPer30Min, uint32_t TIME_BIAS) override;
    bool setTimeAttribute(uint32_t divLevelTime, uint32_t paraTime, uint32_t overlapTime, double overlapBias) override;
    bool setLogCallback(LayoutLogCallback callback, const char* tag) override;
    bool setRightMargin(int32_t margin) override;

    // Deletes the group list and every node; the object stays usable.
    void clear();

private:
    std::vector<CalendarCoordinate> collectCoordinates() const;

    // The nodes of the running calculation in input order, in one block
    // reserved for all of them, and its groups; both empty between
    // calculations.
    std::vector<CalendarNode> calendarList_;
    std::unique_ptr<GroupList> groupList_;
};

}  // namespace Lumera::Layout
