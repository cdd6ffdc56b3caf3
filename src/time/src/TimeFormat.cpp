/*
 * Builds strftime patterns from separators and runs them through the two FormatByPattern
 * overloads. The one for seconds breaks the time down in local time and hands the fields to the
 * other, which does the actual formatting. Millisecond times are first reduced to seconds by
 * FormatMillis.
 */
#include "time/TimeFormat.h"

#include "logging/Logging.h"

#include <vector>

namespace Lumera {

namespace {

// A separator is literal text inside the pattern.
void AppendSeparator(std::string& pattern, char separator)
{
    // A lone '%' would join the next conversion: "%H", "%" and "%M" would print 09%M instead of
    // 09%05.
    if (separator == '%') {
        pattern += "%%";
    } else {
        pattern += separator;
    }
}

std::string ThreeFieldPattern(const char* first, const char* second, const char* third, char separator)
{
    std::string pattern = first;
    AppendSeparator(pattern, separator);
    pattern += second;
    AppendSeparator(pattern, separator);
    pattern += third;
    return pattern;
}

std::string DateTimePattern(char dateSeparator, char timeSeparator)
{
    return ThreeFieldPattern("%Y", "%m", "%d", dateSeparator) + " " +
           ThreeFieldPattern("%H", "%M", "%S", timeSeparator);
}

// The fields are meaningful only when this returns true.
bool LocalFields(__int64 seconds, std::tm& fields)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    if (localtime_r(&t, &fields) == nullptr) {
        LOG_WARN("[CustTimeUtils] cannot convert seconds:" << seconds);
        return false;
    }
    return true;
}

std::string FormatMillis(__int64 ms, const std::string& pattern)
{
    // Division truncates toward zero, so -1 ms falls in second 0.
    const __int64 seconds = ms / 1000;
    return FormatByPattern(seconds, pattern);
}

}  // namespace

std::string FormatHourMinute(__int64 ms, char separator)
{
    std::string pattern = "%H";
    AppendSeparator(pattern, separator);
    pattern += "%M";
    return FormatMillis(ms, pattern);
}

std::string FormatHourMinuteSecond(__int64 ms, char separator)
{
    return FormatMillis(ms, ThreeFieldPattern("%H", "%M", "%S", separator));
}

std::string FormatYearMonthDay(__int64 ms, char separator)
{
    return FormatMillis(ms, ThreeFieldPattern("%Y", "%m", "%d", separator));
}

std::string FormatDateTime(const std::tm& fields, char dateSeparator, char timeSeparator)
{
    return FormatByPattern(fields, DateTimePattern(dateSeparator, timeSeparator));
}

std::string FormatDateTime(const __int64& seconds, char dateSeparator, char timeSeparator)
{
    return FormatByPattern(seconds, DateTimePattern(dateSeparator, timeSeparator));
}

// Tries a stack buffer first and allocates only when that yields nothing.
std::string FormatByPattern(const std::tm& fields, const std::string& pattern)
{
    if (pattern.empty()) {
        return {};
    }
    // strftime returns 0 both for a text that does not fit and for an empty
    // text; grow the buffer a bounded number of times before taking empty.
    const std::size_t limit = 256 + pattern.size() * 64;
    char small[100];
    std::size_t length = std::strftime(small, sizeof small, pattern.c_str(), &fields);
    if (length > 0) {
        return std::string(small, length);
    }
    // Starts at the size already tried and is enlarged before use. For a two-character pattern the
    // limit is 384, so there is one retry, with 400 bytes; longer patterns get more.
    std::vector<char> buffer(sizeof small);
    while (buffer.size() < limit) {
        buffer.resize(buffer.size() * 4);
        length = std::strftime(buffer.data(), buffer.size(), pattern.c_str(), &fields);
        if (length > 0) {
            return std::string(buffer.data(), length);
        }
    }
    // Reached when the text really is empty, as %p can be in some locales, or when it outgrew the
    // last buffer.
    return {};
}

std::string FormatByPattern(const __int64& seconds, const std::string& pattern)
{
    std::tm fields{};
    if (!LocalFields(seconds, fields)) {
        return {};
    }
    return FormatByPattern(fields, pattern);
}

// The year comes last and has two digits: 05-14-09-30-24 for 09:30 on 14 May 2024.
std::string FormatDashedStamp(__int64 seconds)
{
    return FormatByPattern(seconds, std::string("%m-%d-%H-%M-%y"));
}

}  // namespace Lumera
