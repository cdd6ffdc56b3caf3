// A parsed recurrence rule (the RRULE text of an event, RFC 5545): numbers
// and lists that the instance expansion walks. Parse is table-driven: one
// IPartParser per keyword, found in partParserMap. A record is built for one
// rule, parsed once and read by one thread; it is neither copied nor moved.
#pragma once

#include "recurrence/IPartParser.h"
#include "win/WinTypes.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Lumera {

// Frequency code by name: "SECONDLY" 1 ... "YEARLY" 7.
extern const std::map<std::string, int> FreqMap;
// Weekday number by two-letter code: "SU" 0 ... "SA" 6.
extern const std::map<std::string, int> WeekDayMap;

// The codes of FREQ (EventRecurrence::freq); a coarser frequency has the
// larger code.
enum RECURRENCE_FREQ {
    FREQ_NONE = 0,
    FREQ_SECONDLY = 1,
    FREQ_MINUTELY = 2,
    FREQ_HOURLY = 3,
    FREQ_DAILY = 4,
    FREQ_WEEKLY = 5,
    FREQ_MONTHLY = 6,
    FREQ_YEARLY = 7,
};

class EventRecurrence {
public:
    EventRecurrence();
    ~EventRecurrence();
    EventRecurrence(const EventRecurrence&) = delete;
    EventRecurrence& operator=(const EventRecurrence&) = delete;
    EventRecurrence(EventRecurrence&&) = delete;
    EventRecurrence& operator=(EventRecurrence&&) = delete;

    // Parses the whole rule (case-insensitive). False for a part that is not
    // one KEYWORD=value pair, an unknown keyword not starting with "X-", or a
    // rule without a readable FREQ; a part with an unusable value is skipped
    // with a warning and leaves the record as it was before that part.
    bool Parse(const std::string& rule);

    // Empties until, freq, count, interval and the lists; untilValue and
    // wkst stay.
    void Reset();

    template <typename T>
    void RegisterPartParser()
    {
        std::unique_ptr<IPartParser> parser = std::make_unique<T>();
        std::string name = parser->GetPartName();
        partParserMap[name] = std::move(parser);
    }

    std::string until;          // UNTIL text as the date-time parser left it
    __int64 untilValue = 0;     // last instant allowed, ms; 0 without UNTIL
    int freq = FREQ_NONE;       // a RECURRENCE_FREQ code
    int count = 0;              // COUNT as written; 0 without COUNT
    int interval = 0;           // 1 or more when given; 0 without INTERVAL
    int wkst = 0;               // WeekDayMap number; 0 (SU) without WKST
    std::vector<int> bysecond;
    std::vector<int> byminute;
    std::vector<int> byhour;
    std::vector<int> byday;     // weekday of each BYDAY item, 0 = Sunday
    std::vector<int> bydayNum;  // ordinal of each item; 1 where none is written
    std::vector<int> bymonthday;
    std::vector<int> byyearday;
    std::vector<int> byweekno;
    std::vector<int> bymonth;
    std::vector<int> bysetpos;
    // Whether each BYDAY item carried an ordinal ("2TU", "-1FR"); an item
    // without one means every such weekday of the period.
    std::vector<bool> bydayHasNum;
    std::map<std::string, std::unique_ptr<IPartParser>> partParserMap;
};

// Reads the leading decimal integer of text (a leading "+" is removed from
// the caller's text first; blanks before the number and one sign allowed,
// whatever follows the digits ignored) into out. True when it lies in
// [min, max] and is not 0 unless allowZero. A number read stays in out even
// when it is out of range.
bool ParseIntRange(std::string& text, int min, int max, bool allowZero, int& out);

// Appends the comma-separated numbers of text to out; false at the first
// item ParseIntRange refuses (items before it stay appended).
bool ParseNumberList(std::string& text, int min, int max, bool allowZero, std::vector<int>& out);

// One BYDAY item ("MO", "2TU", "-1FR", "+3WE") into position index of byday
// and bydayNum; positions outside the lists are never written.
bool ParseWeekDay(std::string& item, std::vector<int>& byday, std::vector<int>& bydayNum, int index);

// An UNTIL value in one of the RFC 5545 forms (UTC with Z, local, or
// date-only) into the last instant it allows, in ms: a date-only value means
// the end of that local day, inclusive.
bool ParseUntilField(std::string& value, __int64& out);

}  // namespace Lumera
