// Helpers shared by the data-access, alert, UI and sync code: a flat JSON
// object to a row, a JSON array kept as text inside a member, a row dumped
// to the log, the current time, the calendar icon's path and opening a
// meeting link. Stateless apart from the two test seams; every function may
// run on any thread at the same time.
#pragma once

#include "storage/Row.h"
#include "tandrakit/JsonNode.h"
#include "win/WinTypes.h"

#include <any>
#include <functional>
#include <string>
#include <vector>

namespace Lumera {

class CalendarServiceUtils {
public:
    // Milliseconds since 1970-01-01 00:00 UTC.
    using Clock = std::function<__int64()>;
    // Starts argv[0] with the arguments argv[1..] (no shell); 0 when it was
    // started, else an error code.
    using Launcher = std::function<int(const std::vector<std::string>& argv)>;

    CalendarServiceUtils() = delete;

    // Every member of the object into row: numbers as __int64 (fraction cut
    // off), strings as text, null as the empty text; booleans, arrays and
    // objects are logged and skipped. False, row untouched, when node is no
    // object.
    static bool ParseJsonNodeData2Map(const JsonNode& node, Row<std::any>& row);
    // The same for a JSON value read in place (a member of a larger document).
    static bool ParseJsonNodeData2Map(const nlohmann::json& value, Row<std::any>& row);

    // The array held as JSON text in member key (e.g. a cloud event's
    // reminders) into out; false when the member is no string or its text
    // is no JSON array.
    static bool GetJsonVec(const JsonNode& node, const std::string key, std::vector<JsonNode>& out);

    // One DEBUG line: the text cells, then the integer cells, in name order;
    // links shown as scheme and host.
    static void DumpRow(const Row<std::any>& row);

    static __int64 GetCurrentTimeMillis();

    // <module folder>/res/drawable/CalendarService/calendar_icon.png; empty
    // when the module folder is unknown.
    static std::wstring GetCalendarIconPath();

    // Opens an absolute http:// or https:// link without control characters
    // in the desktop's URL handler ("xdg-open" with an argument vector,
    // never a shell), a double quote written as %22; anything else is
    // refused and logged.
    static void OpenMeetingLink(const std::string& link);

    // Whether OpenMeetingLink would open link.
    static bool IsOpenableLink(const std::string& link);

    // Test seams; nullptr restores the system clock / xdg-open.
    static void SetClock(Clock clock);
    static void SetLauncher(Launcher launcher);
};

}  // namespace Lumera
