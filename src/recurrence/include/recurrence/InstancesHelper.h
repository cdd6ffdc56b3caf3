// Expands one row of the Events table into EventInstances rows {event_id,
// begin, end}: one row for a single event; for a recurring event (a
// non-empty rrule) the occurrences RFC 5545 defines, from DTSTART, inside
// the instance window and today's window, at most 1000 of them.
//
// Holds the instance window (the span the database holds instances for)
// and today's time. One process-wide instance; not safe for concurrent use:
// the calendar data facade serialises every call under its lock. The cost
// of one expansion is bounded whatever the rule.
#pragma once

#include "recurrence/DateSet.h"
#include "recurrence/EventRecurrence.h"
#include "storage/Row.h"
#include "storage/RowSet.h"
#include "win/WinTypes.h"

#include <any>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Lumera {

// Answer of the test of one candidate start time.
enum GENERATE_VALID_RET {
    GENERATE_VALID = 0,         // keep it
    GENERATE_STOP = 1,          // end the whole expansion
    GENERATE_BEFORE_WINDOW = 2, // skip: it ends before the window's lower end
    GENERATE_AFTER_WINDOW = 3,  // skip: after the window's upper end, outside today's window
};

// Result of one period's step of a frequency handler.
enum EXPAND_RECURRENCE_RET {
    EXPAND_GO_ON = 0,
    EXPAND_NOTHING = 1,  // the period produced nothing; go on
    EXPAND_STOP = 2,
};

class InstancesHelper {
public:
    // Half-width of today's window: 3.5 days.
    static constexpr __int64 kTodayHalfWindow = 302400000;
    // Most instances one expansion produces (DTSTART included).
    static constexpr std::size_t kMaxInstances = 1000;

    static InstancesHelper& GetInstance();

    InstancesHelper(const InstancesHelper&) = delete;
    InstancesHelper& operator=(const InstancesHelper&) = delete;

    // Appends the event's instance rows to instances. No row without a
    // dtstart; a recurring event always keeps its DTSTART instance (unless an
    // EXDATE removes it), also when its rule cannot be parsed.
    void UpdateInstances(const Row<std::any>& event, RowSet<std::any>& instances, const __int64& eventId);
    // The same instances as plain (begin, end) pairs in ascending order,
    // appended to spans: no row is built until the caller writes one.
    void ExpandInstances(const Row<std::any>& event, std::vector<std::pair<__int64, __int64>>& spans);
    // True when the last expansion stopped at the instance bound or at the
    // work bound: its rows may then depend on every end of the window.
    bool LastExpansionLimited() const { return lastLimited_; }

    bool IsRecurrence(std::string rrule);

    // Expands a recurring event into instances. False when the rule could
    // not be parsed (the DTSTART instance is still appended).
    bool HandleRrule(const Row<std::any>& event, const std::string& rrule, const __int64& eventId,
                     RowSet<std::any>& instances);

    // Adds the rule's occurrences to dates (seeded with dtstart).
    void ExpandRruleToDates(const EventRecurrence& er, DateSet& dates, const Row<std::any>& event,
                            const __int64& dtstart, const __int64 duration);

    // The test of one occurrence, in time order: the instance bound, COUNT
    // (counted over every occurrence from DTSTART), UNTIL, then the window
    // [min, max] and beyond max today's window. An occurrence that passes
    // COUNT and UNTIL is counted whether or not it is kept.
    GENERATE_VALID_RET IsGenerateTimeValid(const EventRecurrence& er, const DateSet& dates,
                                           const __int64& generateTime, const __int64 duration);
    // 0 inside today's window, 1 at or after its end, 2 ending before it.
    GENERATE_VALID_RET IsGenerateTimeValidForToday(const __int64& generateTime, const __int64 duration);

    // The event's duration column in ms (any RFC 5545 duration, e.g. PT1H,
    // P1DT2H, P2W; also the older P3600S). False when absent, empty or
    // unreadable; duration is then unchanged.
    bool ParseDuration(const Row<std::any>& event, __int64& duration);
    // Durations with a day or week part (P2D, P1DT2H, P2W).
    bool ParseDayDuration(const std::string& text, __int64& duration);
    // Durations of time only (PT90M, PT1H30M, P3600S).
    bool ParseSecDuration(const std::string& text, __int64& duration);
    // Reads a whole RFC 5545 duration text into ms, by hand; at most ten
    // years, no sign other than "+".
    bool ParseDurationVal(const std::string& text, __int64& value);

    // Removes the event's EXDATE occurrences from dates.
    void ExceptDates(const Row<std::any>& event, const EventRecurrence& er, DateSet& dates,
                     const __int64& dtstart);
    // Reads the comma-separated exdate column into exDates: a date-time (UTC
    // with Z, or local) names the occurrence at that instant or, when there is
    // none, the one of its local day at dtstart's time of day; a date names
    // every occurrence of its local day.
    void ParseExDates(const Row<std::any>& event, std::set<__int64>& exDates, const __int64& dtstart);

    // One row per date, in ascending order: {event_id, begin, begin + duration}.
    void FillInstancesRowSet(const DateSet& dates, __int64 duration, const __int64& eventId,
                             RowSet<std::any>& instances);

    // Integer / text cell; value is left unchanged when the cell is absent.
    void GetIntValFormRow(const Row<std::any>& row, const std::string& column, __int64& value);
    void GetStrValFormRow(const Row<std::any>& row, const std::string& column, std::string& value);

    // Widens the instance window to hold [min, max]; true when it grew. The
    // first range ever given sets both ends.
    bool SetMaxAndMinOfInstance(const __int64 min, const __int64 max);
    void SetTodayTime(const __int64 todayTime);

    __int64 GetMinInstance() const { return minInstance_; }
    __int64 GetMaxInstance() const { return maxInstance_; }
    __int64 GetTodayTime() const { return todayTime_; }

    // Frequency handlers. Each walks its periods forward from DTSTART's by
    // INTERVAL; the step functions make one period's candidates, which are
    // sorted and tested in time order. Days are local day numbers (days
    // since 1970-01-01 in local calendar time).
    void HandleSubDailyRecurrence(const EventRecurrence& er, DateSet& dates, const __int64& dtstart,
                                  const __int64 duration);
    void HandleDailyRecurrence(const EventRecurrence& er, DateSet& dates, const __int64& dtstart,
                               const __int64 duration);
    void HandleWeeklyRecurrence(const EventRecurrence& er, DateSet& dates, const __int64& dtstart,
                                const __int64 duration);
    // The week that starts on the local day weekStart (a Sunday).
    EXPAND_RECURRENCE_RET HandleWeeklyWkdayRe(const EventRecurrence& er, DateSet& dates,
                                              const __int64& dtstart, const __int64& weekStart,
                                              const __int64 duration);
    void HandleMonthlyRecurrence(const EventRecurrence& er, DateSet& dates, const __int64 dtstart,
                                 const __int64 duration);
    // Monthly periods with BYMONTHDAY, with BYDAY, and with neither.
    EXPAND_RECURRENCE_RET HandleMonthdayRe(const EventRecurrence& er, DateSet& dates,
                                           const __int64 dtstart, const int year, const int month,
                                           const __int64 duration);
    EXPAND_RECURRENCE_RET HandleMonthlyWkdayRe(const EventRecurrence& er, DateSet& dates,
                                               const __int64 dtstart, const int year, const int month,
                                               const __int64 duration);
    EXPAND_RECURRENCE_RET HandleMonthlySameDayRe(const EventRecurrence& er, DateSet& dates,
                                                 const __int64 dtstart, const int year, const int month,
                                                 const __int64 duration);
    void HandleYearlyRecurrence(const EventRecurrence& er, DateSet& dates, const __int64 dtstart,
                                const Row<std::any>& event, const __int64 duration);
    // Gregorian yearly periods with BY parts, and with none (DTSTART's date).
    EXPAND_RECURRENCE_RET HandleYearlyMonthdayRe(const EventRecurrence& er, DateSet& dates,
                                                 const __int64 dtstart, const int year, const __int64 duration);
    EXPAND_RECURRENCE_RET HandleYearlySameDayRe(const EventRecurrence& er, DateSet& dates,
                                                const __int64 dtstart, const int year, const __int64 duration);
    // The lunar month and day (BYMONTH, BYMONTHDAY; DTSTART's when absent)
    // of lunar year year, never a leap month; a date missing that year is
    // skipped.
    EXPAND_RECURRENCE_RET HandleYearlyLunarRe(const EventRecurrence& er, DateSet& dates,
                                              const __int64 dtstart, const int year, const __int64 duration);

private:
    InstancesHelper() = default;
    ~InstancesHelper() = default;

    struct Expansion;
    class RunScope;

    // Tests the candidates days x times (local) of one period in time order
    // and inserts those kept.
    EXPAND_RECURRENCE_RET EmitPeriod(DateSet& dates, const std::vector<__int64>& days,
                                     const std::vector<int>& times);
    // Whether a local day passes every BY filter of the rule.
    bool DayPasses(__int64 day) const;
    // Builds the week-number mask of the year a period starts in.
    void SetBaseYear(__int64 year);
    // Days chosen by ordinal BYDAY items within each [first, last] range.
    void BuildNthDays(const std::vector<std::pair<__int64, __int64>>& ranges);
    // Candidate days of one month (before the filters), in order.
    void CollectMonthDays(__int64 year, int month, std::vector<__int64>& days) const;
    // True when no candidate of a period starting on firstDay can be kept.
    bool PeriodBeyondEnd(const DateSet& dates, __int64 firstDay);
    // The local day before which no candidate can be kept (day when none).
    __int64 SkipTarget(__int64 day) const;
    // Counts (countOnly) or emits the grid points of one day of a sub-daily rule.
    EXPAND_RECURRENCE_RET SubDailyDay(DateSet& dates, __int64 day, bool countOnly, __int64& counted);
    bool BudgetSpent();
    // The occurrences of a recurring event, dtstart's included.
    bool ExpandRecurring(const Row<std::any>& event, const std::string& rrule, __int64 dtstart,
                         std::vector<std::pair<__int64, __int64>>& spans);

    __int64 minInstance_ = 0;
    __int64 maxInstance_ = 0;
    __int64 todayTime_ = 0;
    bool windowSet_ = false;
    bool lastLimited_ = false;
    // The expansion in progress (set by HandleRrule for its duration).
    Expansion* run_ = nullptr;
    // EXDATE dates (local days) and date-times with their same-day
    // fallbacks, read by ParseExDates for ExceptDates.
    std::set<__int64> exDayDates_;
    std::vector<std::pair<__int64, __int64>> exSameDayDates_;
};

}  // namespace Lumera
