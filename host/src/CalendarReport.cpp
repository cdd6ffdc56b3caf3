/*
 * Turns the calendar service's JSON replies into plain values, and such values into console text
 * or an SVG picture of one day. The CalendarReport readers parse without exceptions, append to the
 * caller's vectors and return false on a reply of the wrong form; the formatting methods return a
 * string. Day starts from ReadBrief suit FormatMonth, events from ReadDetail suit FormatDay and
 * DaySvg, and the two lists of ReadWorkFreeDays suit FormatWorkFreeDays. No state is kept between
 * calls, and dates are worked out in local time through LocalTime.
 */
#include "CalendarReport.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace LumeraHost {

namespace {

constexpr std::int64_t kMinuteMs = 60 * 1000;
constexpr int kBarCells = 24;

// A missing member, or one of another type, reads as 0; a fraction such as 1.5 counts as another
// type.
std::int64_t Integer(const nlohmann::json& object, const char* member)
{
    const auto it = object.find(member);
    return it != object.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

std::string Text(const nlohmann::json& object, const char* member)
{
    const auto it = object.find(member);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Items are appended as they are read, so a false result can leave some behind: [1, "x"] adds 1
// and then fails.
bool ReadIntegers(const nlohmann::json& array, std::vector<std::int64_t>& out)
{
    if (!array.is_array()) {
        return false;
    }
    for (const auto& item : array) {
        if (!item.is_number_integer()) {
            return false;
        }
        out.push_back(item.get<std::int64_t>());
    }
    return true;
}

// A day of the holiday lists: a day start in ms, or a YYYYMMDD number.
std::string DayText(std::int64_t value)
{
    // As milliseconds this limit lies in 1973, and it is far above any eight-digit date, so the
    // two forms cannot be confused. 20270301 takes the second branch: 20270301 / 100 % 100 is 3
    // and 20270301 % 100 is 1, giving "03-01". Any other number is shown as it is.
    if (value > 100000000000LL) {
        return LocalTime::Format(value, "%m-%d");
    }
    if (value >= 19000101 && value <= 21001231) {
        char text[16];
        std::snprintf(text, sizeof text, "%02d-%02d", static_cast<int>(value / 100 % 100),
                      static_cast<int>(value % 100));
        return text;
    }
    return std::to_string(value);
}

// Each character is looked at once, so the ampersand of an entity just written is not escaped
// again. The apostrophe passes unchanged, which means an attribute value built with this must
// stand in double quotes.
std::string EscapeXml(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// An ARGB colour of the service's reply as "#rrggbb"; fallback for none.
std::string Colour(std::int64_t argb, const char* fallback)
{
    if (argb <= 0) {
        return fallback;
    }
    char text[8];
    // The mask drops the alpha byte, so 0xff336699 gives "#336699". Seven characters and the
    // terminator fill the buffer exactly.
    std::snprintf(text, sizeof text, "#%06llx", static_cast<unsigned long long>(argb) & 0xffffffULL);
    return text;
}

// Minutes of an instant after the local midnight of day, within 0..1440.
int MinuteOfDay(const LocalDate& day, std::int64_t millis)
{
    // An instant on the day before gives 0 and one on the day after gives 1440, so an event
    // running over midnight is cut to the day.
    const std::int64_t minutes = (millis - LocalTime::Midnight(day)) / kMinuteMs;
    return static_cast<int>(std::clamp<std::int64_t>(minutes, 0, 1440));
}

}  // namespace

bool CalendarReport::ReadBrief(const std::string& json, std::vector<std::int64_t>& dayStarts)
{
    // With exceptions turned off, text that does not parse yields a discarded value, which is
    // neither null nor an array and so ends as false in ReadIntegers. A plain null returns true
    // and adds no day.
    const nlohmann::json reply = nlohmann::json::parse(json, nullptr, false);
    // A reply that marks no day may be an empty node.
    if (reply.is_null()) {
        return !reply.is_discarded();
    }
    return ReadIntegers(reply, dayStarts);
}

bool CalendarReport::ReadDetail(const std::string& json, std::vector<DayEvent>& events)
{
    const nlohmann::json reply = nlohmann::json::parse(json, nullptr, false);
    // Only the first day of the reply is read, so this suits a request for a single day.
    if (!reply.is_array() || reply.empty() || !reply[0].is_object()) {
        return false;
    }
    const auto list = reply[0].find("events");
    if (list == reply[0].end() || list->is_string()) {
        return true;  // "" : no event that day
    }
    if (!list->is_array()) {
        return false;
    }
    for (const auto& item : *list) {
        if (!item.is_object()) {
            continue;
        }
        DayEvent event;
        event.title = Text(item, "title");
        event.begin = Integer(item, "beginTime");
        event.end = Integer(item, "endTime");
        event.displayBegin = Integer(item, "displayBeginTime");
        event.displayEnd = Integer(item, "displayEndTime");
        event.allDay = Integer(item, "allDay") == 1;
        event.leftOffset = static_cast<int>(Integer(item, "leftOffset"));
        event.width = static_cast<int>(Integer(item, "width"));
        event.calendarColor = Integer(item, "calendar_color");
        events.push_back(std::move(event));
    }
    return true;
}

bool CalendarReport::ReadWorkFreeDays(const std::string& json, std::vector<std::int64_t>& workDays,
                                      std::vector<std::int64_t>& freeDays)
{
    const nlohmann::json message = nlohmann::json::parse(json, nullptr, false);
    // Both members are checked before either is read, because operator[] on a const object must
    // not be given a missing key. If the second list is bad, the first has already been added to
    // workDays.
    return message.is_object() && message.contains("workday") && message.contains("freeday") &&
           ReadIntegers(message["workday"], workDays) && ReadIntegers(message["freeday"], freeDays);
}

std::string CalendarReport::ShownTitle(const std::string& title)
{
    return title.empty() ? "(no title)" : title;
}

std::string CalendarReport::FormatMonth(int year, int month, const std::vector<std::int64_t>& markedDayStarts,
                                        int today)
{
    // Indexed by day of the month, so slot 0 stays unused. Starts in another month are passed
    // over, and a repeated start marks its day once.
    std::vector<bool> marked(32, false);
    for (const std::int64_t start : markedDayStarts) {
        const LocalDate date = LocalTime::DateOfDayStart(start);
        if (date.year == year && date.month == month) {
            marked[static_cast<std::size_t>(date.day)] = true;
        }
    }
    std::ostringstream out;
    const LocalDate first{year, month, 1};
    // Noon instead of midnight keeps the formatted date right even if a clock change shifts the
    // hour that day.
    out << LocalTime::Format(LocalTime::Midnight(first) + 12 * 3600 * 1000, "%B %Y") << " ([d]: a day with events"
        << (today > 0 ? ", *: today" : "") << ")\n";
    out << "  Sun  Mon  Tue  Wed  Thu  Fri  Sat\n";
    // The header begins on Sunday, so Weekday has to count Sunday as 0. March 2027 begins on a
    // Monday: one blank cell is written and the first line ends after the 6th.
    const int lead = LocalTime::Weekday(first);
    const int days = LocalTime::DaysInMonth(year, month);
    int column = 0;
    for (; column < lead; ++column) {
        out << "     ";
    }
    for (int day = 1; day <= days; ++day) {
        char cell[16];
        const char lead = day == today ? '*' : ' ';
        if (marked[static_cast<std::size_t>(day)]) {
            std::snprintf(cell, sizeof cell, "%c[%2d]", lead, day);
        } else {
            std::snprintf(cell, sizeof cell, "%c %2d ", lead, day);
        }
        out << cell;
        if (++column == 7 && day != days) {
            out << "\n";
            column = 0;
        }
    }
    out << "\n";
    int count = 0;
    for (int day = 1; day <= days; ++day) {
        count += marked[static_cast<std::size_t>(day)] ? 1 : 0;
    }
    out << count << " of " << days << " days have events\n";
    return out.str();
}

std::string CalendarReport::FormatWorkFreeDays(int year, const std::optional<std::vector<std::int64_t>>& workDays,
                                               const std::optional<std::vector<std::int64_t>>& freeDays,
                                               const std::string& holidayHost)
{
    std::ostringstream out;
    // An absent list means none was received, while one that is present but empty is printed with
    // a count of 0. If just one is absent, neither is shown.
    if (!workDays || !freeDays) {
        out << "Working and free days of " << year;
        if (holidayHost.empty()) {
            out << ": none sent (the service downloads them only from a holiday service, LUMERA_HOLIDAY_HOST)\n";
        } else {
            out << ": none sent; the holiday service LUMERA_HOLIDAY_HOST=" << holidayHost
                << " could not be reached or sent no usable data (the service's log tells which)\n";
        }
        return out.str();
    }
    auto list = [&out](const char* name, const std::vector<std::int64_t>& days) {
        out << "  " << name << " (" << days.size() << "):";
        for (const std::int64_t day : days) {
            out << " " << DayText(day);
        }
        out << "\n";
    };
    out << "Working and free days of " << year << ":\n";
    list("working days", *workDays);
    list("free days", *freeDays);
    return out.str();
}

std::string CalendarReport::FormatDay(const LocalDate& day, const std::vector<DayEvent>& events)
{
    std::ostringstream out;
    out << "Today, " << LocalTime::Format(LocalTime::Midnight(day) + 12 * 3600 * 1000, "%a %Y-%m-%d") << ": "
        << events.size() << " event(s)\n";
    for (const DayEvent& event : events) {
        char line[256];
        if (event.allDay) {
            std::snprintf(line, sizeof line, "  %-13s %-32.32s", "all day", ShownTitle(event.title).c_str());
            out << line << "\n";
            continue;
        }
        // The bar shows the event's share of the day view's width.
        std::string bar(kBarCells, '.');
        // Scales the view's width to 24 cells: an event over the right half fills cells 12 to 23.
        // The lower bound on to keeps the fill range from running backwards.
        const int from = std::clamp(event.leftOffset * kBarCells / kDayViewWidth, 0, kBarCells);
        const int to = std::clamp((event.leftOffset + event.width) * kBarCells / kDayViewWidth, from, kBarCells);
        // A width of 0 is no place in the view: nothing is filled.
        if (event.width > 0) {
            // A narrow event whose two ends fall in one cell still gets that cell; at from = 24
            // nothing is left to fill.
            std::fill(bar.begin() + from, bar.begin() + std::max(to, std::min(from + 1, kBarCells)), '#');
        }
        const std::string time = LocalTime::Format(event.begin, "%H:%M") + "-" + LocalTime::Format(event.end, "%H:%M");
        std::snprintf(line, sizeof line, "  %-13s %-32.32s |%s| left %3d width %3d", time.c_str(),
                      ShownTitle(event.title).c_str(), bar.c_str(), event.leftOffset, event.width);
        out << line << "\n";
    }
    return out.str();
}

std::string CalendarReport::DaySvg(const LocalDate& day, const std::vector<DayEvent>& events, std::int64_t nowMillis)
{
    constexpr int kGutter = 48;
    constexpr int kHour = 40;
    constexpr int kBand = 24;
    int allDay = 0;
    for (const DayEvent& event : events) {
        allDay += event.allDay ? 1 : 0;
    }
    // The all-day events are counted first because their bands push the hour grid down. Two of
    // them give top = 2 * 24 + 32 = 80 and height = 80 + 960 + 8 = 1048.
    const int top = allDay * kBand + 32;
    const int height = top + 24 * kHour + 8;
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kGutter + kDayViewWidth + 8 << "\" height=\""
        << height << "\" font-family=\"sans-serif\" font-size=\"11\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg << "<text x=\"4\" y=\"18\" font-size=\"14\">"
        << EscapeXml(LocalTime::Format(LocalTime::Midnight(day) + 12 * 3600 * 1000, "%A %Y-%m-%d")) << "</text>\n";
    int band = 0;
    // Numbers the clip paths through both event loops, so an id is unique in the picture and each
    // title is cut at its own box. It goes up only in the text that refers to it.
    int box = 0;
    for (const DayEvent& event : events) {
        if (!event.allDay) {
            continue;
        }
        const int y = 28 + band++ * kBand;
        svg << "<clipPath id=\"c" << box << "\"><rect x=\"" << kGutter << "\" y=\"" << y << "\" width=\""
            << kDayViewWidth << "\" height=\"" << kBand - 4 << "\"/></clipPath>\n";
        svg << "<rect x=\"" << kGutter << "\" y=\"" << y << "\" width=\"" << kDayViewWidth << "\" height=\""
            << kBand - 4 << "\" fill=\"" << Colour(event.calendarColor, "#c8e6c9") << "\" fill-opacity=\"0.35\" stroke=\""
            << Colour(event.calendarColor, "#388e3c") << "\"/>\n";
        svg << "<text x=\"" << kGutter + 4 << "\" y=\"" << y + 14 << "\" clip-path=\"url(#c" << box++ << ")\">"
            << EscapeXml(ShownTitle(event.title)) << "</text>\n";
    }
    for (int hour = 0; hour <= 24; ++hour) {
        const int y = top + hour * kHour;
        svg << "<line x1=\"" << kGutter << "\" y1=\"" << y << "\" x2=\"" << kGutter + kDayViewWidth << "\" y2=\"" << y
            << "\" stroke=\"#e0e0e0\"/>\n";
        if (hour < 24) {
            char label[8];
            std::snprintf(label, sizeof label, "%02d:00", hour);
            svg << "<text x=\"4\" y=\"" << y + 12 << "\" fill=\"#757575\">" << label << "</text>\n";
        }
    }
    for (const DayEvent& event : events) {
        if (event.allDay) {
            continue;
        }
        // A display time of 0 means none was given, and the event's own time is used.
        const std::int64_t from = event.displayBegin != 0 ? event.displayBegin : event.begin;
        const std::int64_t to = event.displayEnd != 0 ? event.displayEnd : event.end;
        const int y = top + MinuteOfDay(day, from) * kHour / 60;
        // From 10:00 to 10:15 the height would be 15 * 40 / 60 = 10, which is raised to 12.
        const int h = std::max(12, (MinuteOfDay(day, to) - MinuteOfDay(day, from)) * kHour / 60);
        const int x = kGutter + std::clamp(event.leftOffset, 0, kDayViewWidth);
        // Without a place in the view (width 0) only an outline is drawn.
        const int w = std::clamp(event.width, 0, kDayViewWidth);
        const bool placed = w > 0;
        const int shown = placed ? w : 4;
        svg << "<clipPath id=\"c" << box << "\"><rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << shown
            << "\" height=\"" << h << "\"/></clipPath>\n";
        svg << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << shown << "\" height=\"" << h
            << "\" rx=\"3\" fill=\"" << (placed ? Colour(event.calendarColor, "#bbdefb") : "none")
            << "\" fill-opacity=\"0.35\" stroke=\"" << Colour(event.calendarColor, "#1976d2") << "\"/>\n";
        svg << "<text x=\"" << x + 3 << "\" y=\"" << y + 12 << "\" clip-path=\"url(#c" << box++ << ")\">"
            << EscapeXml(LocalTime::Format(event.begin, "%H:%M") + " " + ShownTitle(event.title)) << "</text>\n";
    }
    const std::int64_t dayStart = LocalTime::Midnight(day);
    // 36 hours after midnight lies within the next day whether this one has 23, 24 or 25 hours,
    // and the midnight of that date is this day's end.
    const std::int64_t dayEnd = LocalTime::Midnight(LocalTime::DateOf(dayStart + 36LL * 3600 * 1000));
    if (nowMillis >= dayStart && nowMillis < dayEnd) {
        // Drawn last, as later SVG shapes cover earlier ones and the line has to show over the
        // events.
        const int y = top + MinuteOfDay(day, nowMillis) * kHour / 60;
        svg << "<line x1=\"" << kGutter - 4 << "\" y1=\"" << y << "\" x2=\"" << kGutter + kDayViewWidth << "\" y2=\""
            << y << "\" stroke=\"#d32f2f\" stroke-width=\"2\"/>\n";
        svg << "<text x=\"4\" y=\"" << y - 2 << "\" fill=\"#d32f2f\">"
            << EscapeXml(LocalTime::Format(nowMillis, "%H:%M")) << "</text>\n";
    }
    svg << "</svg>\n";
    return svg.str();
}

}  // namespace LumeraHost
