/*
 * Turns one stored event row into its occurrences, as begin/end pairs in epoch milliseconds or as
 * output rows. A single event gives one span. A recurrence rule is parsed, expanded into a set of
 * start times seeded with DTSTART, thinned by EXDATE, and each remaining start then gets its end
 * from the duration. Candidates are put to IsGenerateTimeValid, which weighs them against the
 * instance window, the band around today, COUNT and UNTIL. The window, today's time, the EXDATE
 * lists and the limit flag are members of one shared object, so the window and today's time must
 * be set before the expansion that should use them.
 */
#include "recurrence/InstancesHelper.h"

#include "InstancesExpansion.h"
#include "LocalCalendar.h"
#include "brindle/DEText.h"
#include "logging/Logging.h"
#include "time/CustTimeUtils.h"

#include <algorithm>
#include <cctype>

namespace Lumera {

namespace {

const std::string kColDtstart = "dtstart";
const std::string kColDtend = "dtend";
const std::string kColRrule = "rrule";
const std::string kColDuration = "duration";
const std::string kColExdate = "exdate";
// The names above are columns read from the event row; these three are the cells of an output row.
const std::string kColEventId = "event_id";
const std::string kColBegin = "begin";
const std::string kColEnd = "end";

// Durations beyond about ten years are refused: no event lasts that long,
// and the window arithmetic stays far from overflow.
constexpr __int64 kMaxDurationMs = 3660LL * 86400000;

// Asked once before work done purely for the log, such as the dump of all dates in
// ExpandRecurring.
bool DebugEnabled()
{
    return GetLogger().isEnabledFor(log4cplus::DEBUG_LOG_LEVEL);
}

// Reads digits at pos into value (capped, so a long digit string is refused
// rather than overflowing). False when there is no digit.
bool ReadNumber(const std::string& text, std::size_t& pos, __int64& value)
{
    const std::size_t first = pos;
    value = 0;
    // The cast matters: isdigit is undefined for a negative char, which a non-ASCII byte can be.
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) != 0) {
        // Tested before the next digit is added, so a returned value can be up to about ten times
        // the cap. That still fits easily in 64 bits, and AddScaled makes the real range check.
        if (value > kMaxDurationMs) {
            return false;
        }
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    return pos > first;
}

// Dividing the cap instead of multiplying the amount avoids overflow: for days the limit is 3660,
// so 3661 is refused before the product is formed. When the sum passes the cap, total has already
// changed, so it must not be used after false.
bool AddScaled(__int64& total, __int64 amount, __int64 unitMs)
{
    if (amount > kMaxDurationMs / unitMs) {
        return false;
    }
    total += amount * unitMs;
    return total <= kMaxDurationMs;
}

// The days of a duration text ("P2D", "P1DT2H", "P1W"): the part that is
// counted in calendar days, not in hours. 0 for a time-only duration.
__int64 NominalDays(const std::string& text)
{
    // Looks for 'P' at index 0 or 1 only, which admits the optional leading '+' as in "+P2D".
    std::size_t pos = text.rfind('P', 1);
    if (pos == std::string::npos) {
        return 0;
    }
    ++pos;
    __int64 n = 0;
    // "PT1H" ends here, because 'T' is not a digit.
    if (!ReadNumber(text, pos, n) || pos >= text.size()) {
        return 0;
    }
    // The text must already have passed ParseDuration, which bounds n. "P1W" gives 7, while the
    // older "P900S" form gives 0 because seconds are not calendar days.
    return text[pos] == 'D' ? n : text[pos] == 'W' ? 7 * n : 0;
}

// The end of an occurrence starting at start: the first nominalDays days of
// duration are calendar days (RFC 5545), so the end is at start's local time
// that many days later, plus the rest of duration; a day of 23 or 25 hours
// still ends at the same hour.
__int64 OccurrenceEnd(__int64 start, __int64 duration, __int64 nominalDays)
{
    // What is left after the calendar days: "P1DT2H" is 93600000 ms with one nominal day, so exact
    // is 7200000, two hours.
    const __int64 exact = duration - nominalDays * 86400000;
    // Only within the years the calendar arithmetic serves.
    if (nominalDays <= 0 || exact < 0 || start <= -62135596800000LL || start >= 32503680000000LL) {
        return Calendar::SatAdd(start, duration);
    }
    Calendar::LocalZone& zone = Calendar::LocalZone::Get();
    // Rounds down for times before 1970 too: a start of -1 ms gives second -1, and the remainder
    // added back below is 999 ms.
    const __int64 seconds = Calendar::FloorDiv(start, 1000);
    const Calendar::LocalFields local = zone.ToLocal(seconds);
    const __int64 later = zone.ToUtc((local.days + nominalDays) * 86400 + local.secOfDay);
    return Calendar::SatAdd(later * 1000 + (start - seconds * 1000), exact);
}

// This pair of overloads lets AppendInstanceRows take either bare start times or begin/end spans.
__int64 BeginOf(__int64 start)
{
    return start;
}

__int64 BeginOf(const std::pair<__int64, __int64>& span)
{
    return span.first;
}

// Appends one row {event_id, begin, end} per start time. The rows share one
// column map, made once, instead of each naming its three cells anew.
template <typename Starts, typename EndOf>
void AppendInstanceRows(const Starts& starts, EndOf endOf, __int64 eventId, RowSet<std::any>& instances)
{
    Row<std::any> shape;
    shape.Set(kColEventId, eventId);
    shape.Set(kColBegin, __int64{0});
    shape.Set(kColEnd, __int64{0});
    for (const auto& start : starts) {
        Row<std::any> row;
        // The values rely on the order in which shape's columns were set: event id, begin, end.
        // Change both together.
        row.Assign(shape.Columns(), std::vector<std::any>{std::any(eventId), std::any(BeginOf(start)),
                                                          std::any(endOf(start))});
        instances.AddRow(std::move(row));
    }
}

}  // namespace

InstancesHelper& InstancesHelper::GetInstance()
{
    // Built on the first call and kept for the life of the process, so the window and today's time
    // carry over from one event to the next.
    static InstancesHelper instance;
    return instance;
}

// Rows are appended to instances and those already there stay. An event without DTSTART adds none.
void InstancesHelper::UpdateInstances(const Row<std::any>& event, RowSet<std::any>& instances, const __int64& eventId)
{
    std::vector<std::pair<__int64, __int64>> spans;
    ExpandInstances(event, spans);
    AppendInstanceRows(spans, [](const std::pair<__int64, __int64>& span) { return span.second; }, eventId,
                       instances);
}

void InstancesHelper::ExpandInstances(const Row<std::any>& event, std::vector<std::pair<__int64, __int64>>& spans)
{
    // Cleared before the early return and the single-event path, so that neither reports a limit
    // reached by an earlier event.
    lastLimited_ = false;
    __int64 dtstart = 0;
    if (!event.GetValue(kColDtstart, dtstart)) {
        LOG_WARN("[Calendar:InstancesHelper] Get DTSTART fail,No need to update instance.");
        return;
    }
    LOG_DEBUG("[Calendar:InstancesHelper] dtstartMillis:" << dtstart);
    std::string rrule;
    GetStrValFormRow(event, kColRrule, rrule);
    // Any non-empty text counts as a rule. One that cannot be parsed still goes through
    // ExpandRecurring, which then yields DTSTART alone.
    if (IsRecurrence(rrule)) {
        LOG_DEBUG("[Calendar:InstancesHelper] Recurrence");
        GetIntValFormRow(event, kColDtstart, dtstart);
        ExpandRecurring(event, rrule, dtstart, spans);
        return;
    }
    LOG_DEBUG("[Calendar:InstancesHelper] no Recurrence");
    __int64 end = 0;
    GetIntValFormRow(event, kColDtend, end);
    // An end of 0 stands for no end, and the event becomes a span of zero length at its start.
    if (end == 0) {
        end = dtstart;
    }
    // A single event is not tested against the window: once DTSTART is read it gives exactly one
    // span.
    spans.emplace_back(dtstart, end);
}

bool InstancesHelper::IsRecurrence(std::string rrule)
{
    return !rrule.empty();
}

// Expands a rule handed in by the caller rather than the one in the row. False means that the rule
// could not be parsed, yet a row for DTSTART has still been appended.
bool InstancesHelper::HandleRrule(const Row<std::any>& event, const std::string& rrule, const __int64& eventId,
                                  RowSet<std::any>& instances)
{
    __int64 dtstart = 0;
    GetIntValFormRow(event, kColDtstart, dtstart);
    std::vector<std::pair<__int64, __int64>> spans;
    const bool parsed = ExpandRecurring(event, rrule, dtstart, spans);
    AppendInstanceRows(spans, [](const std::pair<__int64, __int64>& span) { return span.second; }, eventId,
                       instances);
    return parsed;
}

bool InstancesHelper::ExpandRecurring(const Row<std::any>& event, const std::string& rrule, __int64 dtstart,
                                      std::vector<std::pair<__int64, __int64>>& spans)
{
    // Reset here as well, because HandleRrule comes in without passing through ExpandInstances.
    lastLimited_ = false;
    __int64 duration = 0;
    __int64 nominalDays = 0;
    // The duration is settled before the expansion because the window tests need it: an occurrence
    // that began before the window may still reach into it.
    if (ParseDuration(event, duration)) {
        std::string text;
        GetStrValFormRow(event, kColDuration, text);
        nominalDays = NominalDays(text);
    } else {
        LOG_WARN("[Calendar:InstancesHelper] ParseDuration fail");
        // Without a usable duration an occurrence lasts as long as the event.
        __int64 dtend = 0;
        GetIntValFormRow(event, kColDtend, dtend);
        // An end at or before the start gives 0, and a longer span is cut to the cap. nominalDays
        // stays 0 on this path, so the ends are plain millisecond sums.
        duration = dtend > dtstart ? std::min(Calendar::SatSub(dtend, dtstart), kMaxDurationMs) : 0;
    }

    EventRecurrence er;
    // DTSTART is put in first, so it is an instance even where the rule itself would not produce
    // it.
    DateSet dates{dtstart};
    const bool parsed = er.Parse(rrule);
    if (!parsed) {
        // The event keeps its first occurrence rather than vanishing.
        LOG_WARN("[Calendar:InstancesHelper] er.parse fail");
    } else {
        ExpandRruleToDates(er, dates, event, dtstart, duration);
        // Measured before the exclusions, since removing dates afterwards would hide that the
        // limit had been reached.
        if (dates.size() >= kMaxInstances) {
            lastLimited_ = true;
        }
        // Runs after the expansion, so an excluded date has already used up its place in COUNT: a
        // daily COUNT=3 lying inside the window with one matching EXDATE leaves two instances.
        // DTSTART itself can be removed here.
        ExceptDates(event, er, dates, dtstart);
    }
    LOG_DEBUG("[Calendar:InstancesHelper] dates size:" << dates.size());
    if (DebugEnabled()) {
        for (const __int64 date : dates) {
            CustTimeUtils(date).DumpTime();
        }
    }
    // spans may already hold entries from the caller, hence the sum.
    spans.reserve(spans.size() + dates.size());
    for (const __int64 start : dates) {
        spans.emplace_back(start, OccurrenceEnd(start, duration, nominalDays));
    }
    return parsed;
}

void InstancesHelper::ExpandRruleToDates(const EventRecurrence& er, DateSet& dates,
                                         const Row<std::any>& event, const __int64& dtstart, const __int64 duration)
{
    LOG_DEBUG("[Calendar:InstancesHelper] er freq:" << er.freq);
    // The calendar arithmetic serves years 1 to 3000; outside them DTSTART stays alone.
    const __int64 startDay = Calendar::FloorDiv(Calendar::FloorDiv(dtstart, 1000), 86400);
    // The day is taken in UTC, and the local date can differ from it by one. Leaving out a day at
    // each end keeps the local date within the supported years.
    if (startDay < Calendar::DaysFromCivil(1, 1, 2) || startDay > Calendar::DaysFromCivil(3000, 12, 30)) {
        LOG_WARN("[Calendar:InstancesHelper] dtstart out of range:" << dtstart);
        return;
    }
    switch (er.freq) {
    case FREQ_SECONDLY:
    case FREQ_MINUTELY:
    case FREQ_HOURLY:
        HandleSubDailyRecurrence(er, dates, dtstart, duration);
        break;
    case FREQ_DAILY:
        HandleDailyRecurrence(er, dates, dtstart, duration);
        break;
    case FREQ_WEEKLY:
        HandleWeeklyRecurrence(er, dates, dtstart, duration);
        break;
    case FREQ_MONTHLY:
        HandleMonthlyRecurrence(er, dates, dtstart, duration);
        break;
    case FREQ_YEARLY:
        HandleYearlyRecurrence(er, dates, dtstart, event, duration);
        break;
    // A frequency without a handler adds nothing, and DTSTART stays alone.
    default:
        break;
    }
}

// Judges one candidate. GENERATE_VALID means keep it, the two window answers mean skip it and go
// on, and GENERATE_STOP ends the expansion. Candidates must therefore come in ascending order, or
// a stop would cut off earlier ones. The call also advances the run's occurrence counter, so ask
// once per candidate.
GENERATE_VALID_RET InstancesHelper::IsGenerateTimeValid(const EventRecurrence& er, const DateSet& dates,
                                                        const __int64& generateTime, const __int64 duration)
{
    if (dates.size() >= kMaxInstances) {
        LOG_WARN("[Calendar:InstancesHelper] return size :" << dates.size());
        return GENERATE_STOP;
    }
    const GENERATE_VALID_RET today = IsGenerateTimeValidForToday(generateTime, duration);
    // Within a run the counter is used because dates lacks the occurrences skipped outside the
    // window. With COUNT=10 and eight already counted, kept or not, two more are allowed. Without
    // a run the number of kept dates has to serve.
    const __int64 occurrences = run_ != nullptr ? run_->occurrences : static_cast<__int64>(dates.size());
    if (er.count >= 1 && occurrences >= er.count) {
        LOG_WARN("[Calendar:InstancesHelper] return size/count :" << occurrences << "/" << er.count);
        return GENERATE_STOP;
    }
    // The run carries its own flag for UNTIL; without a run, an untilValue of 0 or less means
    // there is none. UNTIL is inclusive: a candidate exactly at it still passes.
    const bool hasUntil = run_ != nullptr ? run_->hasUntil : er.untilValue > 0;
    if (hasUntil && generateTime > er.untilValue) {
        LOG_WARN("[Calendar:InstancesHelper] return untilValue:" << er.untilValue << " generateTime:" << generateTime);
        return GENERATE_STOP;
    }
    // An occurrence: it counts toward COUNT whether or not it is kept.
    if (run_ != nullptr) {
        ++run_->occurrences;
    }
    // Answers for single candidates are DEBUG; only the stop, which ends
    // the expansion once, is a warning (a WARN per candidate would flood the
    // log while the facade holds its lock).
    // The window is closed at its upper end: an occurrence beginning exactly
    // there is inside, as a single event beginning there is.
    if (generateTime > maxInstance_) {
        // Being past the window is not enough to stop, because the band around today may lie later
        // still. If the window ends a year before today, candidates in between are answered
        // GENERATE_AFTER_WINDOW and the expansion goes on until it has passed the band as well.
        if (today == GENERATE_STOP) {
            LOG_WARN("[Calendar:InstancesHelper] return maxInstance_:" << maxInstance_ << " generateTime:" << generateTime
                                                                       << " todayTimeMax:"
                                                                       << Calendar::SatAdd(todayTime_, kTodayHalfWindow));
            return GENERATE_STOP;
        }
        if (run_ == nullptr || run_->debug) {
            LOG_DEBUG("[Calendar:InstancesHelper] return maxInstance_:" << maxInstance_ << " generateTime:" << generateTime);
        }
        // A candidate past the window is still kept when it touches the band around today.
        return today == GENERATE_VALID ? GENERATE_VALID : GENERATE_AFTER_WINDOW;
    }
    // The end of the occurrence decides, not its start: with a window from 1000, a start of 900
    // lasting 100 is kept and one lasting 99 is not. SatAdd keeps a huge sum from wrapping to a
    // negative time.
    if (Calendar::SatAdd(generateTime, duration) >= minInstance_) {
        return GENERATE_VALID;
    }
    if (run_ == nullptr || run_->debug) {
        LOG_DEBUG("[Calendar:InstancesHelper] return minInstance_:" << minInstance_ << " generateTime:" << generateTime);
    }
    return GENERATE_BEFORE_WINDOW;
}

// Tests a candidate against todayTime_ plus and minus kTodayHalfWindow. The upper end is open
// here, unlike that of the instance window. GENERATE_STOP means only that the band has been
// passed; IsGenerateTimeValid turns it into a real stop once the window is behind too.
GENERATE_VALID_RET InstancesHelper::IsGenerateTimeValidForToday(const __int64& generateTime, const __int64 duration)
{
    const __int64 todayMax = Calendar::SatAdd(todayTime_, kTodayHalfWindow);
    const __int64 todayMin = Calendar::SatSub(todayTime_, kTodayHalfWindow);
    if (generateTime >= todayMax) {
        if (run_ == nullptr || run_->debug) {
            LOG_DEBUG("[Calendar:InstancesHelper] return todayTimeMax:" << todayMax << " generateTime:" << generateTime);
        }
        return GENERATE_STOP;
    }
    if (Calendar::SatAdd(generateTime, duration) >= todayMin) {
        return GENERATE_VALID;
    }
    if (run_ == nullptr || run_->debug) {
        LOG_DEBUG("[Calendar:InstancesHelper] return todayTimemin:" << todayMin << " generateTime:" << generateTime);
    }
    return GENERATE_BEFORE_WINDOW;
}

// Tries the day and week form, then the time-only form. On failure duration is left untouched and
// the caller must choose its own value.
bool InstancesHelper::ParseDuration(const Row<std::any>& event, __int64& duration)
{
    std::string text;
    GetStrValFormRow(event, kColDuration, text);
    if (text.empty()) {
        LOG_WARN("[Calendar:InstancesHelper] get durationStr fail");
        return false;
    }
    LOG_DEBUG("[Calendar:InstancesHelper] durationStr:" << text);
    __int64 value = 0;
    if (ParseDayDuration(text, value)) {
        LOG_DEBUG("[Calendar:InstancesHelper] ParseDayDuration:" << " durationVal" << value);
        duration = value;
        return true;
    }
    if (ParseSecDuration(text, value)) {
        LOG_DEBUG("[Calendar:InstancesHelper] ParseSecDuration:" << " durationVal" << value);
        duration = value;
        return true;
    }
    LOG_WARN("[Calendar:InstancesHelper] un support Duration:" << text);
    return false;
}

bool InstancesHelper::ParseDayDuration(const std::string& text, __int64& duration)
{
    LOG_DEBUG("[Calendar:InstancesHelper]PxD durationStr:" << text);
    __int64 value = 0;
    // The letters alone pick the form: "P1DT2H" belongs here despite its time part, while "PT90M"
    // is left to ParseSecDuration.
    if (text.find_first_of("DW") == std::string::npos) {
        return false;  // a time-only duration: the other form
    }
    if (!ParseDurationVal(text, value)) {
        LOG_WARN("[Calendar:InstancesHelper]ParseDurationVal fail");
        return false;
    }
    duration = value;
    LOG_DEBUG("[Calendar:InstancesHelper]PxD durationVal:" << duration);
    return true;
}

bool InstancesHelper::ParseSecDuration(const std::string& text, __int64& duration)
{
    LOG_DEBUG("[Calendar:InstancesHelper]PxxxS durationStr:" << text);
    __int64 value = 0;
    // The exact opposite of the test in ParseDayDuration, so a text is parsed by one of the two at
    // most. A malformed "P2DX" fails there, is turned away here, and so ends up as unsupported.
    if (text.find_first_of("DW") != std::string::npos) {
        return false;  // a day or week duration: the other form
    }
    if (!ParseDurationVal(text, value)) {
        LOG_WARN("[Calendar:InstancesHelper]ParseDurationVal fail");
        return false;
    }
    duration = value;
    LOG_DEBUG("[Calendar:InstancesHelper]PxxxS durationVal:" << duration);
    return true;
}

// dur-value = ["+"] "P" (dur-week / dur-date / dur-time), with dur-date =
// dur-day [dur-time] and dur-time = "T" [nH] [nM] [nS] (at least one, in
// that order); "P" nS (no "T") is an older form still found in stored rows.
bool InstancesHelper::ParseDurationVal(const std::string& text, __int64& value)
{
    std::size_t pos = 0;
    if (pos < text.size() && text[pos] == '+') {
        ++pos;
    }
    if (pos >= text.size() || text[pos] != 'P') {
        return false;
    }
    ++pos;
    __int64 total = 0;
    __int64 n = 0;
    // A 'T' right after 'P' means there is no date part, as in "PT1H".
    if (pos < text.size() && text[pos] != 'T') {
        if (!ReadNumber(text, pos, n) || pos >= text.size()) {
            return false;
        }
        const char unit = text[pos++];
        // Weeks and the older seconds form must be the whole rest of the text: "P1W" gives
        // 604800000 and "P900S" gives 900000, but "P1W2D" is refused.
        if (unit == 'W' || unit == 'S') {
            if (pos != text.size() || !AddScaled(total, n, unit == 'W' ? 7 * 86400000LL : 1000)) {
                return false;
            }
            value = total;
            return true;
        }
        // Days are the one unit that a time part may follow. "P1H" is refused because hours need
        // the 'T'.
        if (unit != 'D' || !AddScaled(total, n, 86400000)) {
            return false;
        }
        if (pos == text.size()) {
            value = total;
            return true;
        }
    }
    // A lone "P" ends here, as does anything but 'T' after the days.
    if (pos >= text.size() || text[pos] != 'T') {
        return false;
    }
    ++pos;
    const char units[3] = {'H', 'M', 'S'};
    const __int64 scale[3] = {3600000, 60000, 1000};
    // Index of the first unit still allowed, which enforces both order and no repeats. "PT1H30M"
    // moves it to 1 and then 2 for a total of 5400000; in "PT30M1H" the search for 'H' starts at
    // 2, finds nothing and refuses the text.
    int next = 0;
    bool any = false;
    while (pos < text.size()) {
        if (!ReadNumber(text, pos, n) || pos >= text.size()) {
            return false;
        }
        const char unit = text[pos++];
        int k = next;
        while (k < 3 && units[k] != unit) {
            ++k;
        }
        if (k == 3 || !AddScaled(total, n, scale[k])) {
            return false;
        }
        next = k + 1;
        any = true;
    }
    // Refuses a 'T' with nothing after it, as in "PT" or "P1DT".
    if (!any) {
        return false;
    }
    value = total;
    return true;
}

void InstancesHelper::ParseExDates(const Row<std::any>& event, std::set<__int64>& exDates, const __int64& dtstart)
{
    // These lists are members and outlive the call. Clearing them before the early return keeps
    // one event's exclusions from being applied to the next.
    exDayDates_.clear();
    exSameDayDates_.clear();
    std::string text;
    GetStrValFormRow(event, kColExdate, text);
    if (text.empty()) {
        LOG_WARN("[Calendar:InstancesHelper] get exDate fail");
        return;
    }
    std::vector<std::string> pieces;
    DE::Split(text, ",", pieces);
    Calendar::LocalZone& zone = Calendar::LocalZone::Get();
    const __int64 startSeconds = Calendar::FloorDiv(dtstart, 1000);
    // The second modulo makes the part non-negative for times before 1970: -1 gives 999. EXDATE
    // text has whole seconds, so DTSTART's milliseconds must be added before an exact match can
    // succeed.
    const int msPart = static_cast<int>((dtstart % 1000 + 1000) % 1000);
    const int startSecOfDay = zone.ToLocal(startSeconds).secOfDay;
    for (const std::string& raw : pieces) {
        std::string piece = DE::UpperCase(raw);
        __int64 t = 0;
        if (!CustTimeUtils::ParseRFC2445Time(piece, t)) {
            LOG_WARN("[Calendar:InstancesHelper] ParseRFC2445Time fail :" << piece);
            // An unreadable entry is skipped and the rest of the list still applies.
            continue;
        }
        const __int64 day = zone.ToLocal(Calendar::FloorDiv(t, 1000)).days;
        // Eight characters is a bare date such as 20240305, which excludes every occurrence of
        // that local day.
        if (piece.size() == 8) {
            exDayDates_.insert(day);
            continue;
        }
        exDates.insert(t + msPart);
        // Keeps the exact time together with DTSTART's time of day on the same local day. With
        // DTSTART at 09:00, an entry for 14:00 is paired with 09:00 of that day, which ExceptDates
        // falls back on.
        exSameDayDates_.emplace_back(t + msPart, zone.ToUtc(day * 86400 + startSecOfDay) * 1000 + msPart);
    }
}

void InstancesHelper::ExceptDates(const Row<std::any>& event, const EventRecurrence& er, DateSet& dates,
                                  const __int64& dtstart)
{
    (void)er;
    std::set<__int64> exDates;
    ParseExDates(event, exDates, dtstart);
    for (const auto& [exact, sameDay] : exSameDayDates_) {
        // Rows synced from elsewhere may name the day of an occurrence with
        // another time of day: then the day's occurrence at DTSTART's time
        // of day is meant.
        const __int64 t = dates.count(exact) > 0 ? exact : sameDay;
        // Erasing a time that is not in the set changes nothing, so an entry that matches no
        // occurrence is harmless.
        if (dates.erase(t) > 0) {
            LOG_DEBUG("[Calendar:InstancesHelper] dates erase:" << t);
        }
    }
    if (!exDayDates_.empty()) {
        Calendar::LocalZone& zone = Calendar::LocalZone::Get();
        // Compares local days, not UTC days, so an hourly rule can lose many dates to one entry.
        dates.EraseIf([&](__int64 date) {
            if (exDayDates_.count(zone.ToLocal(Calendar::FloorDiv(date, 1000)).days) == 0) {
                return false;
            }
            LOG_DEBUG("[Calendar:InstancesHelper] dates erase:" << date);
            return true;
        });
    }
}

// Adds the duration as plain milliseconds, without the calendar-day handling of OccurrenceEnd, so
// an end can shift by an hour across a clock change.
void InstancesHelper::FillInstancesRowSet(const DateSet& dates, __int64 duration, const __int64& eventId,
                                          RowSet<std::any>& instances)
{
    AppendInstanceRows(dates, [duration](__int64 start) { return Calendar::SatAdd(start, duration); }, eventId,
                       instances);
}

// A failed read is logged but not reported to the caller, so callers give value a usable default
// first.
void InstancesHelper::GetIntValFormRow(const Row<std::any>& row, const std::string& column, __int64& value)
{
    if (!row.GetValue(column, value)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] Get " + column + " fail...");
    }
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] " + column + ":" << value);
}

void InstancesHelper::GetStrValFormRow(const Row<std::any>& row, const std::string& column, std::string& value)
{
    if (!row.GetValue(column, value)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] Get " + column + " fail...");
    }
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] " + column + ":" << value);
}

// The window only ever grows, and true tells the caller that it was set or widened. After 100 to
// 200, a request for 150 to 300 makes it 100 to 300 and returns true; one for 120 to 180 then
// returns false.
bool InstancesHelper::SetMaxAndMinOfInstance(const __int64 min, const __int64 max)
{
    LOG_DEBUG("[Calendar:InstancesHelper] enter min:" << min << " max:" << max);
    if (!windowSet_) {
        // The first range sets both ends: the window never reaches back to 1970 by default.
        minInstance_ = min;
        maxInstance_ = max;
        windowSet_ = true;
        LOG_DEBUG("[Calendar:InstancesHelper] return true");
        return true;
    }
    if (min >= minInstance_ && max <= maxInstance_) {
        LOG_DEBUG("[Calendar:InstancesHelper] return false");
        return false;
    }
    // A range apart from the current one also takes in the gap: 100 to 200 joined with 500 to 600
    // gives 100 to 600.
    minInstance_ = std::min(min, minInstance_);
    maxInstance_ = std::max(max, maxInstance_);
    LOG_DEBUG("[Calendar:InstancesHelper] return true");
    return true;
}

// Moves the band used by IsGenerateTimeValidForToday. Nothing is expanded again here, so it
// affects later expansions.
void InstancesHelper::SetTodayTime(const __int64 todayTime)
{
    todayTime_ = todayTime;
    LOG_DEBUG("[Calendar:InstancesHelper]todayTime_ :" << todayTime_);
}

}  // namespace Lumera
