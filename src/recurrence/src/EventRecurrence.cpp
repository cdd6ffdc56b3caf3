/*
 * Turns the text of a recurrence rule into the fields of an EventRecurrence. Parse upper-cases the
 * rule, splits it at semicolons and equals signs, and hands each value to the parser registered
 * for its keyword, which writes its field and answers with a flag bit. Those bits, gathered in one
 * int, tell Parse at the end which keywords took effect and whether the rule can be used. The
 * number and list helpers are shared by the parsers, and a parser writes to the EventRecurrence
 * only once its whole value has been read, so a refused value leaves the fields alone.
 */
#include "recurrence/EventRecurrence.h"

#include "recurrence/PartParsers.h"

#include "LocalCalendar.h"
#include "brindle/DEText.h"
#include "logging/Logging.h"
#include "time/CustTimeUtils.h"

#include <cctype>
#include <climits>
#include <cstddef>

namespace Lumera {

// Keys are upper case because Parse upper-cases the whole rule before any lookup. The match is
// exact, so a value with a stray space is refused.
const std::map<std::string, int> FreqMap = {
    {"SECONDLY", FREQ_SECONDLY}, {"MINUTELY", FREQ_MINUTELY}, {"HOURLY", FREQ_HOURLY},
    {"DAILY", FREQ_DAILY},       {"WEEKLY", FREQ_WEEKLY},     {"MONTHLY", FREQ_MONTHLY},
    {"YEARLY", FREQ_YEARLY},
};

// Sunday is 0, which is also the wkst that Parse sets when a rule has no usable WKST. BYDAY and
// WKST both read their codes here, so the two share one numbering.
const std::map<std::string, int> WeekDayMap = {
    {"SU", 0}, {"MO", 1}, {"TU", 2}, {"WE", 3}, {"TH", 4}, {"FR", 5}, {"SA", 6},
};

namespace {

// Each flag is a single bit of its own, so one int can record the keywords seen. The parsers below
// return the remaining bits as plain numbers, and a new keyword needs a power of two that none of
// them uses.
constexpr int kFlagFreq = 1;
constexpr int kFlagUntil = 2;
constexpr int kFlagCount = 4;
constexpr int kFlagWkst = 8192;

// Tests the shape only: 20241399 passes as well. ParseUntilField calls it after the time parser
// has accepted the text.
bool IsDateOnly(const std::string& value)
{
    if (value.size() != 8) {
        return false;
    }
    for (const char c : value) {
        // The cast matters because isdigit is undefined for a negative char other than EOF, and a
        // non-ASCII byte can be one.
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

// Reads the leading integer as strtol would, without its locale and errno:
// false when there is no digit or the number leaves the int range.
bool ReadLeadingInt(const std::string& text, int& out)
{
    // Text after the digits is ignored, so "12abc" reads as 12. out is written only on success.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t firstDigit = i;
    long long value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0) {
        value = value * 10 + (text[i] - '0');
        // Checking at each digit stops a long run of digits before it can overflow long long. The
        // limit is one above INT_MAX so that the digits of INT_MIN get through; the sign is
        // applied later.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            return false;
        }
        ++i;
    }
    if (i == firstDigit) {
        return false;
    }
    value = negative ? -value : value;
    // Settles the one magnitude the loop let through: -2147483648 is kept, 2147483648 is refused.
    if (value > INT_MAX || value < INT_MIN) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

// The list parsers share this: parse into a temporary, append on success.
int ParseListPart(std::string& value, int min, int max, bool allowZero, std::vector<int>& list, int flag,
                  const char* sizeLabel)
{
    // ParseNumberList stores items as it goes, so for BYMONTHDAY=1,40 it has already pushed 1 when
    // 40 fails. The temporary keeps that 1 out of the rule, and one bad item discards the whole
    // list.
    std::vector<int> parsed;
    if (!ParseNumberList(value, min, max, allowZero, parsed)) {
        LOG_WARN("[EventRecurrence] ParseNumberList fail");
        return -1;
    }
    // Appending means a repeated keyword adds up: BYMONTHDAY=1;BYMONTHDAY=15 gives 1 and 15.
    list.insert(list.end(), parsed.begin(), parsed.end());
    if (sizeLabel != nullptr) {
        LOG_DEBUG("[EventRecurrence] " << sizeLabel << list.size());
    }
    return flag;
}

}  // namespace

// Parse knows only the keywords registered here; any other, unless it starts with X-, makes it
// return false.
EventRecurrence::EventRecurrence()
{
    RegisterPartParser<ParseFreq>();
    RegisterPartParser<ParseUntil>();
    RegisterPartParser<ParseCount>();
    RegisterPartParser<ParseInterval>();
    RegisterPartParser<ParseBySecond>();
    RegisterPartParser<ParseByMinute>();
    RegisterPartParser<ParseByHour>();
    RegisterPartParser<ParseByDay>();
    RegisterPartParser<ParseByMonthDay>();
    RegisterPartParser<ParseByYearDay>();
    RegisterPartParser<ParseByWeekNo>();
    RegisterPartParser<ParseByMonth>();
    RegisterPartParser<ParseBySetPos>();
    RegisterPartParser<ParseWkst>();
}

EventRecurrence::~EventRecurrence()
{
    Reset();
    partParserMap.clear();
}

// Needed before every parse because the list parsers append: without it a second rule would add
// its days to those of the first. Zero in count and interval is the state of a rule without those
// keywords. wkst is not touched here; Parse settles it once all parts are read.
void EventRecurrence::Reset()
{
    until.clear();
    freq = FREQ_NONE;
    count = 0;
    interval = 0;
    bysecond.clear();
    byminute.clear();
    byhour.clear();
    byday.clear();
    bydayNum.clear();
    bydayHasNum.clear();
    bymonthday.clear();
    byyearday.clear();
    byweekno.clear();
    bymonth.clear();
    bysetpos.clear();
}

// Keywords may come in any order, and one object can parse several rules in turn. When the result
// is false, the fields still hold whatever parts were read before the failure.
bool EventRecurrence::Parse(const std::string& rule)
{
    LOG_DEBUG("[EventRecurrence] recur:" << rule);
    Reset();
    int parseFlags = 0;
    const std::string upper = DE::UpperCase(rule);
    LOG_DEBUG("[EventRecurrence] upperCaseRecur:" << upper);

    std::vector<std::string> parts;
    DE::Split(upper, ";", parts);
    for (const std::string& part : parts) {
        LOG_DEBUG("[EventRecurrence] part:" << part);
        // Tolerates an empty part, such as a doubled or trailing semicolon can leave.
        if (part.empty()) {
            continue;
        }
        std::vector<std::string> pieces;
        DE::Split(part, "=", pieces);
        // A malformed part ends the parse, unlike a well-formed part with an unusable value, which
        // is only skipped further down.
        if (pieces.size() != 2) {
            LOG_WARN("[EventRecurrence] error format part:" << part);
            return false;
        }
        const std::string& keyword = pieces[0];
        auto it = partParserMap.find(keyword);
        if (it == partParserMap.end()) {
            // Extension keywords such as X-FOO are passed over. An empty keyword is fine for
            // compare at position 0; it does not match and fails the rule.
            if (keyword.compare(0, 2, "X-") == 0) {
                continue;
            }
            LOG_WARN("[EventRecurrence] not find:" << keyword);
            return false;
        }
        const int flag = it->second->ParsePart(pieces[1], *this);
        // The -1 test must stand on its own: for a bad first part parseFlags is still 0, so the
        // second test would be false and OR-ing in -1 would set every bit, FREQ's included. A
        // dropped value does not fail the rule: FREQ=DAILY;COUNT=X stays a daily rule without a
        // count. A repeated keyword is noticed only after its parser has run, so its value has
        // already taken effect.
        if (flag == -1 || (parseFlags & flag) != 0) {
            LOG_WARN("[EventRecurrence] (parseFlags & flag) != 0");
            continue;
        }
        parseFlags |= flag;
    }
    if ((parseFlags & kFlagWkst) == 0) {
        wkst = 0;
    }
    // Also reached when FREQ was present with an unknown value, since its parser then returned -1
    // and left the bit unset.
    if ((parseFlags & kFlagFreq) == 0) {
        LOG_WARN("[EventRecurrence] no freq");
        return false;
    }
    // Having both is only logged; until and count both stay set.
    if ((parseFlags & kFlagUntil) != 0 && (parseFlags & kFlagCount) != 0) {
        LOG_WARN("[EventRecurrence] Warning: rrule has both UNTIL and COUNT");
    }
    return true;
}

bool ParseIntRange(std::string& text, int min, int max, bool allowZero, int& out)
{
    // Strips the plus from the caller's string itself, so callers that still need the original
    // text pass a copy.
    if (!text.empty() && text[0] == '+') {
        text.erase(0, 1);
    }
    LOG_DEBUG("[EventRecurrence] str:" << text);
    int value = 0;
    if (ReadLeadingInt(text, value)) {
        // Written before the range test, so out may hold a rejected number when the result is
        // false; only the return value tells whether to use it.
        out = value;
        if (min <= value && value <= max && (value != 0 || allowZero)) {
            return true;
        }
    }
    LOG_WARN("[EventRecurrence] invaild val");
    return false;
}

// On failure out keeps the items read before the bad one, so a caller that needs all or nothing
// must pass a scratch list.
bool ParseNumberList(std::string& text, int min, int max, bool allowZero, std::vector<int>& out)
{
    if (text.find(',') != std::string::npos) {
        std::vector<std::string> items;
        DE::Split(text, ",", items);
        for (std::string& item : items) {
            LOG_DEBUG("[EventRecurrence] valStr:" << item);
            int n = 0;
            if (!ParseIntRange(item, min, max, allowZero, n)) {
                LOG_WARN("[EventRecurrence] ParseIntRange fail");
                return false;
            }
            out.push_back(n);
        }
        return true;
    }
    int n = 0;
    if (!ParseIntRange(text, min, max, allowZero, n)) {
        LOG_WARN("[EventRecurrence] ParseIntRange fail");
        return false;
    }
    out.push_back(n);
    return true;
}

bool ParseWeekDay(std::string& item, std::vector<int>& byday, std::vector<int>& bydayNum, int index)
{
    // Signed on purpose: for an item shorter than two characters an unsigned difference would wrap
    // to a huge offset. Here it goes negative, the item is looked up whole and the lookup fails.
    // For "-1FR" start is 2, which splits it into -1 and FR.
    const long long start = static_cast<long long>(item.size()) - 2;
    LOG_WARN("[EventRecurrence] str:" << item << "  wdayStrStart:" << start);
    // With an index outside either list the item is still checked, but nothing is stored, so
    // callers size both lists beforehand.
    const bool inLists = index >= 0 && static_cast<std::size_t>(index) < byday.size() &&
                         static_cast<std::size_t>(index) < bydayNum.size();
    std::string code = item;
    // A bare code gets ordinal 1, the same as "1MO"; ParseByDay records in bydayHasNum which of
    // the two was written.
    int ordinal = 1;
    if (start > 0) {
        std::string number = item.substr(0, static_cast<std::size_t>(start));
        if (!ParseIntRange(number, -53, 53, false, ordinal)) {
            LOG_WARN("[EventRecurrence] ParseIntRange fail");
            return false;
        }
        code = item.substr(static_cast<std::size_t>(start));
    }
    auto it = WeekDayMap.find(code);
    if (it == WeekDayMap.end()) {
        LOG_WARN("[EventRecurrence] not find " << code);
        return false;
    }
    if (inLists) {
        bydayNum[static_cast<std::size_t>(index)] = ordinal;
        byday[static_cast<std::size_t>(index)] = it->second;
    }
    return true;
}

bool ParseUntilField(std::string& value, __int64& out)
{
    __int64 parsed = 0;
    if (!CustTimeUtils::ParseRFC2445Time(value, parsed)) {
        return false;
    }
    if (!IsDateOnly(value)) {
        out = parsed;
        return true;
    }
    // A date allows its whole local day: up to the instant before the next.
    Calendar::LocalZone& zone = Calendar::LocalZone::Get();
    // Going through the local day number, rather than adding 24 hours, stays right on days when
    // the clocks change. FloorDiv keeps instants before 1970 in their own second, where plain
    // division would round towards zero.
    const __int64 day = zone.ToLocal(Calendar::FloorDiv(parsed, 1000)).days;
    // With local time equal to UTC, an instant on 2024-03-10 is day 19792; day 19793 starts at
    // 1710115200 s, so the limit becomes 1710115199999 ms, the last millisecond of the tenth.
    out = zone.ToUtc((day + 1) * 86400) * 1000 - 1;
    return true;
}

// FREQ
int ParseFreq::ParsePart(std::string value, EventRecurrence& er)
{
    // A trace of every parse, not a failure: at ERROR it flooded the log.
    LOG_DEBUG("[EventRecurrence] enter:" << value);
    auto it = FreqMap.find(value);
    if (it == FreqMap.end()) {
        LOG_ERROR("[EventRecurrence] no value:" << value);
        return -1;
    }
    er.freq = it->second;
    return kFlagFreq;
}
std::string ParseFreq::GetPartName() { return "FREQ"; }

// UNTIL
int ParseUntil::ParsePart(std::string value, EventRecurrence& er)
{
    __int64 t = 0;
    if (!ParseUntilField(value, t)) {
        LOG_WARN("[EventRecurrence] ParseUntilField fail");
        return -1;
    }
    // The text and its instant are set together, after the parse succeeded, so they describe the
    // same limit.
    er.until = value;
    er.untilValue = t;
    return kFlagUntil;
}
std::string ParseUntil::GetPartName() { return "UNTIL"; }

// COUNT
int ParseCount::ParsePart(std::string value, EventRecurrence& er)
{
    int n = 0;
    if (!ParseIntRange(value, INT_MIN, INT_MAX, true, n)) {
        LOG_WARN("[EventRecurrence] ParseIntRange fail");
        return -1;
    }
    // Any int is stored as it stands, negatives included, and COUNT=0 leaves the same value as no
    // COUNT.
    er.count = n;
    return kFlagCount;
}
std::string ParseCount::GetPartName() { return "COUNT"; }

// INTERVAL
int ParseInterval::ParsePart(std::string value, EventRecurrence& er)
{
    int n = 0;
    if (!ParseIntRange(value, INT_MIN, INT_MAX, true, n)) {
        LOG_WARN("[EventRecurrence] ParseIntRange fail");
        return -1;
    }
    // INTERVAL=0 or INTERVAL=-3 becomes 1 instead of being refused, so an interval read from a
    // rule is at least 1, while 0 is left for a rule without one.
    if (n < 1) {
        LOG_WARN("Invalid Interval. Forcing INTERVAL to 1 from " << n);
        n = 1;
    }
    er.interval = n;
    return 8;
}
std::string ParseInterval::GetPartName() { return "INTERVAL"; }

// The list parts: each a list of integers within a range into one field.
struct ListPart {
    const char* name;
    int min;
    int max;
    bool allowZero;
    // A pointer to member, so a single function body can fill whichever vector the table entry
    // names.
    std::vector<int> EventRecurrence::*field;
    int flag;
    const char* sizeLabel;  // DEBUG label of the list's size, or nullptr
};

// The general entry holds only null pointers and zeros, so a list parser needs its own
// specialisation, placed before the macro below uses it.
template <typename Parser>
const ListPart kListPart{};
// The full int range means no limit is applied while parsing: BYHOUR=25 is stored too. The entries
// with narrow bounds refuse such values, and zero as well.
template <>
const ListPart kListPart<ParseBySecond>{"BYSECOND", INT_MIN, INT_MAX, true, &EventRecurrence::bysecond, 16, nullptr};
template <>
const ListPart kListPart<ParseByMinute>{"BYMINUTE", INT_MIN, INT_MAX, true, &EventRecurrence::byminute, 32, nullptr};
template <>
const ListPart kListPart<ParseByHour>{"BYHOUR", INT_MIN, INT_MAX, true, &EventRecurrence::byhour, 64, nullptr};
template <>
const ListPart kListPart<ParseByMonthDay>{"BYMONTHDAY", -31, 31, false, &EventRecurrence::bymonthday, 256, "bymonthday size:"};
template <>
const ListPart kListPart<ParseByYearDay>{"BYYEARDAY", -366, 366, false, &EventRecurrence::byyearday, 512, "byyearday size:"};
template <>
const ListPart kListPart<ParseByWeekNo>{"BYWEEKNO", -53, 53, false, &EventRecurrence::byweekno, 1024, "byweekno size:"};
template <>
const ListPart kListPart<ParseByMonth>{"BYMONTH", 1, 12, false, &EventRecurrence::bymonth, 2048, "bymonth size:"};
template <>
const ListPart kListPart<ParseBySetPos>{"BYSETPOS", INT_MIN, INT_MAX, true, &EventRecurrence::bysetpos, 4096, nullptr};

// Both members read the same table entry, so a parser's keyword, limits, target and flag cannot
// drift apart.
#define LUMERA_DEFINE_LIST_PART_PARSER(ClassName)                                                        \
    int ClassName::ParsePart(std::string value, EventRecurrence& er)                                    \
    {                                                                                                   \
        const ListPart& part = kListPart<ClassName>;                                                    \
        return ParseListPart(value, part.min, part.max, part.allowZero, er.*part.field, part.flag,      \
                             part.sizeLabel);                                                           \
    }                                                                                                   \
    std::string ClassName::GetPartName() { return kListPart<ClassName>.name; }

LUMERA_DEFINE_LIST_PART_PARSER(ParseBySecond)
LUMERA_DEFINE_LIST_PART_PARSER(ParseByMinute)
LUMERA_DEFINE_LIST_PART_PARSER(ParseByHour)
LUMERA_DEFINE_LIST_PART_PARSER(ParseByMonthDay)
LUMERA_DEFINE_LIST_PART_PARSER(ParseByYearDay)
LUMERA_DEFINE_LIST_PART_PARSER(ParseByWeekNo)
LUMERA_DEFINE_LIST_PART_PARSER(ParseByMonth)
LUMERA_DEFINE_LIST_PART_PARSER(ParseBySetPos)

#undef LUMERA_DEFINE_LIST_PART_PARSER

// BYDAY: a later BYDAY replaces an earlier one.
int ParseByDay::ParsePart(std::string value, EventRecurrence& er)
{
    std::vector<std::string> items;
    if (value.find(',') != std::string::npos) {
        DE::Split(value, ",", items);
        LOG_DEBUG("[EventRecurrence] valStrs size:" << items.size());
    } else {
        items.push_back(value);
    }
    // Three lists of equal length, matched by index: "MO,-1FR" gives days 1 and 5, ordinals 1 and
    // -1, and hasNum false and true.
    std::vector<int> days(items.size(), 0);
    std::vector<int> nums(items.size(), 0);
    std::vector<bool> hasNum(items.size(), false);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items.size() > 1) {
            LOG_DEBUG("[EventRecurrence] valStr:" << i << items[i]);
        }
        if (!ParseWeekDay(items[i], days, nums, static_cast<int>(i))) {
            LOG_WARN("[EventRecurrence] ParseNumberList fail");
            return -1;
        }
        // ParseWeekDay has accepted the item, so it ends in a two-letter code and anything longer
        // carries an ordinal.
        hasNum[i] = items[i].size() > 2;
    }
    // Moved in only after every item passed, so a bad item leaves an earlier BYDAY in place, and
    // the three lists change together.
    er.byday = std::move(days);
    er.bydayNum = std::move(nums);
    er.bydayHasNum = std::move(hasNum);
    LOG_DEBUG("[EventRecurrence] byday.size():" << er.byday.size());
    return 128;
}
std::string ParseByDay::GetPartName() { return "BYDAY"; }

// Takes a bare weekday code only; "1MO" is not in the map and is refused, after which Parse falls
// back to Sunday unless another WKST was accepted.
int ParseWkst::ParsePart(std::string value, EventRecurrence& er)
{
    auto it = WeekDayMap.find(value);
    if (it == WeekDayMap.end()) {
        LOG_WARN("[EventRecurrence] not find :" << value);
        return -1;
    }
    er.wkst = it->second;
    LOG_DEBUG("[EventRecurrence] wkst:" << er.wkst);
    return kFlagWkst;
}
std::string ParseWkst::GetPartName() { return "WKST"; }

}  // namespace Lumera
