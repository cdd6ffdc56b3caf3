// The layout engine behind CalendarInterface. One object runs one
// calculation at a time; the settings it changes are process-wide. The
// nodes and groups of a calculation live in a working area of the calling
// thread, reused by every later calculation on that thread (the UI adapter
// makes an engine per day), so that a calculation allocates almost nothing.
#pragma once

#include "CalendarNode.h"
#include "GroupList.h"
#include "calendarlayout/CalendarInterface.h"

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

    // The nodes and groups of one calculation, kept for the next one.
    struct Workspace {
        // The first `count` nodes, in input order, are the running
        // calculation's; the others wait for a later one.
        std::vector<CalendarNode> nodes;
        std::size_t count = 0;
        std::vector<CalendarNode*> pointers;
        GroupList groups{std::vector<CalendarNode*>{}};
        bool busy = false;
    };

private:
    std::vector<CalendarCoordinate> calculateIn(Workspace& workspace,
                                                const std::vector<std::vector<uint32_t>>& intervals) const;
    static std::vector<CalendarCoordinate> collectCoordinates(const Workspace& workspace);
};

}  // namespace Lumera::Layout
