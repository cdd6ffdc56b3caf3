#include "CalendarCoordinateAPI.h"

#include "LayoutLog.h"

#include <cstring>
#include <sstream>
#include <utility>

CalendarInterface* CalendarInterface::createInterface()
{
    return new Lumera::Layout::CalendarCoordinateAPI();
}

void CalendarInterface::releaseInterface(CalendarInterface* engine)
{
    delete dynamic_cast<Lumera::Layout::CalendarCoordinateAPI*>(engine);
}

namespace Lumera::Layout {

namespace {

const char* const kDefaultTag = "[CalendarLayout]";

}  // namespace

namespace {

// Not inlined: the thread's copy is then looked up once per calculation.
[[gnu::noinline]] CalendarCoordinateAPI::Workspace& ThreadWorkspace()
{
    static thread_local CalendarCoordinateAPI::Workspace workspace;
    return workspace;
}

}  // namespace

std::vector<CalendarCoordinate> CalendarCoordinateAPI::calculateCoordinates(
    const std::vector<std::vector<uint32_t>>& intervals)
{
    if (intervals.empty()) {
        return {};
    }
    Workspace& shared = ThreadWorkspace();
    if (shared.busy) {
        // A calculation started from inside the log callback of another one
        // on this thread gets an area of its own.
        Workspace own;
        own.busy = true;
        return calculateIn(own, intervals);
    }
    shared.busy = true;
    struct Release {
        Workspace& workspace;
        ~Release()
        {
            workspace.count = 0;
            workspace.busy = false;
        }
    } release{shared};
    return calculateIn(shared, intervals);
}

std::vector<CalendarCoordinate> CalendarCoordinateAPI::calculateIn(
    Workspace& workspace, const std::vector<std::vector<uint32_t>>& intervals) const
{
    workspace.count = 0;
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        const std::vector<uint32_t>& interval = intervals[i];
        if (interval.size() != 2 || interval[1] <= interval[0]) {
            LayoutLog(LOG_ERROR, "the input parameters are error when calculating coordinates, return NULL.");
            workspace.count = 0;
            return {};
        }
        const uint32_t id = static_cast<uint32_t>(i);
        if (i < workspace.nodes.size()) {
            workspace.nodes[i].assign(interval[0], interval[1], id);
        } else {
            workspace.nodes.emplace_back(interval[0], interval[1], id);
        }
        workspace.count = i + 1;
    }
    try {
        workspace.pointers.clear();
        for (std::size_t i = 0; i < workspace.count; ++i) {
            workspace.pointers.push_back(&workspace.nodes[i]);
        }
        workspace.groups.assign(workspace.pointers);
        workspace.groups.calculate();
        std::vector<CalendarCoordinate> coordinates = collectCoordinates(workspace);
        workspace.count = 0;
        LayoutLog(LOG_DEBUG, "The Calendar layout calculation succeeds, returns coordinates vector.");
        return coordinates;
    } catch (const MyException&) {
        workspace.count = 0;
        LayoutLog(LOG_ERROR, "An exception occurred in the calculation, returns NULL.");
        return {};
    }
}

std::vector<CalendarCoordinate> CalendarCoordinateAPI::collectCoordinates(const Workspace& workspace)
{
    const LayoutSettings& settings = Settings();
    const bool logging = settings.logCallback != nullptr;
    if (logging) {
        std::ostringstream shape;
        shape << "[UXlength:" << settings.UXlength << ",  UXwidth:" << settings.UXwidth
              << ",  lengthPer30Min:" << settings.lengthPer30Min << ",  rigthMargin:" << settings.rightMargin;
        LayoutLogText(LOG_INFO, shape.str());
        std::ostringstream times;
        times << "[levelDivTime:" << settings.divLevelTime << ", overlapTime:" << settings.overlapTime
              << ",  paraTime:" << settings.paraTime << ",overlapBias:" << settings.overlapBias;
        LayoutLogText(LOG_INFO, times.str());
    }
    if (workspace.count == 0) {
        return {};
    }
    std::vector<CalendarCoordinate> coordinates(workspace.count);
    for (std::size_t i = 0; i < workspace.count; ++i) {
        const CalendarNode& node = workspace.nodes[i];
        coordinates[node.calendarId_] = CalendarCoordinate{node.x, node.y, node.width, node.length};
        if (logging) {
            std::ostringstream line;
            line << "[id:" << node.calendarId_ << ",  startTime:" << node.startTime_ << ",  endTime:" << node.endTime_
                 << ",  GroupId:" << node.GroupId << ",  LevelId:" << node.LevelId
                 << ",  upperRelation:" << node.getUpperRelation() << ",  x:" << node.x << ",  y:" << node.y
                 << ",  width:" << node.width << ",  length:" << node.length;
            LayoutLogText(LOG_INFO, line.str());
        }
    }
    return coordinates;
}

bool CalendarCoordinateAPI::setUXShape(uint32_t UXlength, uint32_t UXwidth, uint32_t lengthPer30Min, uint32_t TIME_BIAS)
{
    if (UXlength == 0 || UXwidth == 0 || lengthPer30Min == 0 || TIME_BIAS >= 1440) {
        LayoutLog(LOG_ERROR, "the input parameters are error when setting UXshape.");
        return false;
    }
    LayoutSettings& settings = Settings();
    settings.UXlength = UXlength;
    settings.UXwidth = UXwidth;
    settings.lengthPer30Min = lengthPer30Min;
    settings.TIME_BIAS = TIME_BIAS;
    settings.lengthPerMinute = lengthPer30Min / 30.0;
    LayoutLog(LOG_DEBUG, "setting UXshape succeeds.");
    LayoutLog(LOG_DEBUG, "[UXlenghth:%d, UXwidth:%d, lengthPer30Min:%d, TIME_BIAS:%d]", UXlength, UXwidth,
              lengthPer30Min, TIME_BIAS);
    return true;
}

bool CalendarCoordinateAPI::setTimeAttribute(uint32_t divLevelTime, uint32_t paraTime, uint32_t overlapTime,
                                             double overlapBias)
{
    if (divLevelTime == 0 || paraTime == 0 || overlapTime == 0 || !(overlapBias >= 0.0) || overlapBias >= 1.0) {
        LayoutLog(LOG_ERROR, "the input parameters are error when setting TimeAttribute.");
        return false;
    }
    LayoutSettings& settings = Settings();
    settings.divLevelTime = divLevelTime;
    settings.paraTime = paraTime;
    settings.overlapTime = overlapTime;
    settings.overlapBias = overlapBias;
    LayoutLog(LOG_DEBUG, "setting TimeAttribute succeeds.");
    LayoutLog(LOG_DEBUG, "[divLevelTime:%d, paraTime:%d, overlapTime:%d, overlapBias:%.4f]", divLevelTime, paraTime,
              overlapTime, overlapBias);
    return true;
}

bool CalendarCoordinateAPI::setLogCallback(LayoutLogCallback callback, const char* tag)
{
    if (callback == nullptr) {
        return false;
    }
    LayoutSettings& settings = Settings();
    settings.logCallback = callback;
    // Kept to the buffer's 49 characters; never read past a tag's end.
    const char* source = tag != nullptr ? tag : kDefaultTag;
    const std::size_t length = strnlen(source, LayoutSettings::kLogTagSize - 1);
    std::memcpy(settings.logTag, source, length);
    settings.logTag[length] = '\0';
    return true;
}

bool CalendarCoordinateAPI::setRightMargin(int32_t margin)
{
    if (margin < 0) {
        LayoutLog(LOG_ERROR, "the input parameters are error when setting rightMargin.");
        return false;
    }
    Settings().rightMargin = margin;
    LayoutLog(LOG_DEBUG, "setting RightMargin succeeds.");
    LayoutLog(LOG_DEBUG, "[rightMargin:%d]", margin);
    return true;
}

}  // namespace Lumera::Layout
