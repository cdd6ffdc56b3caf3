// The UI queries on a 10,000-event calendar, from the request on the bus to
// the reply on the bus, beside the plain way in the same run: its own
// prepared SQLiteCpp queries of the same rows, the same reply JSON built
// directly with nlohmann, the same layout engine call, no bus and no
// intermediate records. Each plain twin is checked to give the service's
// reply byte for byte.
//
// Runs in a temporary application-data folder, time zone Asia/Shanghai,
// logging at ERROR.
#include "calendardata/DataBaseProxy4Cal.h"
#include "calendarlayout/CalendarInterface.h"
#include "benchsupport/BenchEnvironment.h"
#include "logging/Logging.h"
#include "messaging/MessageIds.h"
#include "plugin/IpcRoutes.h"
#include "storage/RowSet.h"
#include "uiquery/CalendarUIHelper.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <quaylink/QuaylinkTestKit.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace Ids = Lumera::MessageIds;
using Rows = Lumera::RowSet<std::any>;

constexpr int kEvents = 10000;
constexpr __int64 kHour = 3600000;
constexpr __int64 kDay = 86400000;

// Depends on the process's time zone, so call it only once that is set. tm_isdst at -1 leaves it
// to mktime to find whether daylight saving applies; mktime gives seconds, hence the factor 1000.
__int64 LocalMillis(int year, int month, int day, int hour = 0)
{
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_isdst = -1;
    return static_cast<__int64>(std::mktime(&fields)) * 1000;
}

Lumera::DataBaseProxy4Cal& Facade()
{
    return Lumera::DataBaseProxy4Cal::GetInstance();
}

// Two years of events at whole hours, a fifth of them recurring, each with
// reminders and attendees, in two calendars.
void FillCalendar()
{
    // The fixed seed gives the same calendar in each run, so figures of different runs stay
    // comparable.
    std::mt19937 random(11);
    const char* rules[] = {"FREQ=DAILY;COUNT=10", "FREQ=WEEKLY;COUNT=20", "FREQ=MONTHLY;COUNT=12"};
    const __int64 first = LocalMillis(2026, 1, 1, 8);
    for (const int account : {1, 2}) {
        __int64 id = 0;
        Facade().InsertCalendarAccountData(
            nlohmann::json{{"id", account}, {"account_name", "cal"}, {"calendar_color", 255}, {"visible", 1}}.dump(),
            id);
    }
    // The window spans 2026 and 2027 whole, and so holds the month and the week of March 2027 that
    // the benchmarks ask for.
    Facade().UpdateOrInsertMeta(LocalMillis(2026, 1, 1), LocalMillis(2028, 1, 1), true);
    for (int i = 0; i < kEvents; ++i) {
        const __int64 start = first + static_cast<__int64>(random() % (700 * 14)) * kHour;
        const nlohmann::json attendees = {
            {"ann", {{"name", "ann"}, {"email", "ann@example.com"}, {"status", 1}, {"type", 1}}},
            {"bo", {{"name", "bo"}, {"email", "bo@example.com"}, {"status", 2}, {"type", 1}}}};
        // reminders and attendeesList go in as dumped strings, not as nested JSON. The length is
        // one hour plus 0, 30 or 60 minutes: for i = 1, 1 * 3600000 / 2 adds 1800000 ms, so 90
        // minutes in all.
        nlohmann::json record = {{"id", i + 1},
                                 {"calendarId", 1 + i % 2},
                                 {"title", "Event " + std::to_string(i)},
                                 {"dtstart", start},
                                 {"dtend", start + kHour + (i % 3) * kHour / 2},
                                 {"rrule", ""},
                                 {"allDay", i % 50 == 0 ? 1 : 0},
                                 {"hasAlarm", 1},
                                 {"hasAttendeeData", 1},
                                 {"conflictTag", i % 3},
                                 {"eventLocation", "Room " + std::to_string(i % 20)},
                                 {"description", "Benchmark event"},
                                 {"meeting_link", "https://meet.example.com/" + std::to_string(i)},
                                 {"reminders", nlohmann::json::array({{{"minutes", 15}, {"method", 1}}}).dump()},
                                 {"attendeesList", attendees.dump()}};
        // A recurring event carries its length in duration and has dtend 0. The rule follows i /
        // 5: event 0 is daily, 5 weekly, 10 monthly, 15 daily again. All-day events fall on
        // multiples of 50, so each of them recurs.
        if (i % 5 == 0) {
            record["rrule"] = rules[(i / 5) % 3];
            record["duration"] = "P3600S";
            record["dtend"] = 0;
        }
        __int64 id = 0;
        if (!Facade().InsertCalendarEventData(record.dump(), id)) {
            std::abort();
        }
    }
}

// Local midnights, so taken only once the benchmark's zone is set.
__int64 MonthStart()
{
    static const __int64 day = LocalMillis(2027, 3, 1);
    return day;
}
// The start of the last day, not its end: the request names days by their starts, and
// BM_PlainBriefMonth uses NextMidnight to take in the whole of 31 March.
__int64 MonthLastDay()
{
    static const __int64 day = LocalMillis(2027, 3, 31);
    return day;
}
__int64 WeekStart()
{
    static const __int64 day = LocalMillis(2027, 3, 8);
    return day;
}

// The next local midnight after a day's start: where a UI day ends.
__int64 NextMidnight(__int64 day)
{
    const std::time_t at = static_cast<std::time_t>(day / 1000);
    std::tm fields{};
    localtime_r(&at, &fields);
    // mktime carries an overrun day into the next month, so 32 March becomes 1 April. Counting on
    // the calendar instead of adding 24 hours also holds where a clock change makes a day 23 or 25
    // hours long.
    fields.tm_mday += 1;
    fields.tm_hour = fields.tm_min = fields.tm_sec = 0;
    fields.tm_isdst = -1;
    return static_cast<__int64>(std::mktime(&fields)) * 1000;
}

std::string BriefRequest()
{
    return nlohmann::json{{"startDate", MonthStart()}, {"endDate", MonthLastDay()}}.dump();
}

// Adding kDay gives true midnights only while no clock change falls in the week, as in the
// benchmark's zone. BM_PlainDetailWeek must step the same way, since each day start goes into the
// reply as its date.
std::string DetailRequest()
{
    nlohmann::json days = nlohmann::json::array();
    for (int i = 0; i < 7; ++i) {
        days.push_back(WeekStart() + i * kDay);
    }
    return days.dump();
}

// ---- Through the bus ----

// The UI's side: posts the request and waits for the reply.
void AskOverBus(benchmark::State& state, int queryId, int replyId, const std::string& request)
{
    static Quaylink::Test::FakePeer ui(Ids::kModuleCalendarUi);
    Lumera::IpcRoutes::GetInstance().Init();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Empties the peer of earlier messages, so that the wait below is for this round's reply
        // and is not met by one left from the round before.
        ui.Clear();
        ui.Post(Ids::kModuleService, queryId, request);
        Quaylink::Test::Message reply;
        // The library wants the loop left by hand after SkipWithError, hence the break.
        if (!ui.WaitFor(replyId, &reply)) {
            state.SkipWithError("no reply");
            break;
        }
        bytes = reply.payload.size();
    }
    state.counters["reply bytes"] = static_cast<double>(bytes);
}

void BM_BusBriefMonth(benchmark::State& state)
{
    AskOverBus(state, Ids::kMsgBriefQuery, Ids::kMsgBriefReply, BriefRequest());
}

void BM_BusDetailWeek(benchmark::State& state)
{
    AskOverBus(state, Ids::kMsgDetailQuery, Ids::kMsgDetailReply, DetailRequest());
}

// The service's own work without the bus, to tell the bus's share apart.
void BuildWithoutBus(benchmark::State& state, bool (Lumera::CalendarUIHelper::*build)(const std::string&, std::string&),
                     const std::string& request)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string reply;
        (Lumera::CalendarUIHelper::GetInstance().*build)(request, reply);
        bytes = reply.size();
    }
    state.counters["reply bytes"] = static_cast<double>(bytes);
}

void BM_HelperBriefMonth(benchmark::State& state)
{
    BuildWithoutBus(state, &Lumera::CalendarUIHelper::BuildBriefReply, BriefRequest());
}

void BM_HelperDetailWeek(benchmark::State& state)
{
    BuildWithoutBus(state, &Lumera::CalendarUIHelper::BuildDetailReply, DetailRequest());
}

// ---- The plain way ----

// Its own queries on the service's database file: prepared SQLiteCpp
// statements of the same shape as the facade's (the range condition, the
// bound on begin that lets the index serve it, the event's attendees and
// reminders by its id).
struct PlainDb {
    // Declared before the statements because members are built in this order and each statement is
    // prepared on the open database. Destruction runs in reverse, so the statements are finalized
    // before the connection closes.
    SQLite::Database db;
    SQLite::Statement instances;
    SQLite::Statement attendees;
    SQLite::Statement reminders;
    // The longest instance in the table, in ms; 0 for an empty table. Whatever overlaps a range
    // cannot begin before the range's start less this span, which is the bound passed as ?3. It is
    // read once, so the calendar has to be filled before this object is built.
    __int64 maxSpan = 0;

    // The three alternatives take instances that cover the start, cover the end, or lie wholly
    // inside the range. Equality counts, so an event ending exactly at ?1 or beginning exactly at
    // ?2 is returned too. The left joins keep an instance whose event or account is absent, with
    // nulls in those columns.
    explicit PlainDb(const std::string& file)
        : db(file, SQLite::OPEN_READONLY),
          instances(db,
                    "SELECT EventInstances.id, EventInstances.event_id, EventInstances.begin, EventInstances.end, "
                    "Events.title, Events.allDay, Events.conflictTag, Events.eventLocation, Events.description, "
                    "Events.meeting_link, Events.hasAttendeeData, Events.hasAlarm, CalendarsAccounts.calendar_color, "
                    "CalendarsAccounts.visible FROM EventInstances LEFT JOIN Events ON EventInstances.event_id = "
                    "Events.id LEFT JOIN CalendarsAccounts ON CalendarsAccounts.id = Events.calendarId WHERE "
                    "((EventInstances.begin <= ?1 AND EventInstances.end >= ?1) OR (EventInstances.begin <= ?2 AND "
                    "EventInstances.end >= ?2) OR (EventInstances.begin >= ?1 AND EventInstances.end <= ?2)) AND "
                    "EventInstances.begin >= ?3 AND EventInstances.begin <= ?2"),
          attendees(db, "SELECT * FROM Attendees WHERE event_id = ?"),
          reminders(db, "SELECT * FROM Reminders WHERE event_id = ?")
    {
        SQLite::Statement span(db, "SELECT max(end - begin) FROM EventInstances");
        if (span.executeStep() && !span.getColumn(0).isNull()) {
            maxSpan = span.getColumn(0).getInt64();
        }
    }
};

std::string g_dbFile;

// Opens the database and prepares the statements at the first call, so g_dbFile must be set by
// then. The one connection and its three statements are shared by both plain benchmarks.
PlainDb& Plain()
{
    static PlainDb plain(g_dbFile);
    return plain;
}

// Ends the benchmark with an error when the plain reply is not the
// service's, showing where they part.
void CheckSameReply(benchmark::State& state, const std::string& plain, const std::string& service)
{
    if (plain == service) {
        return;
    }
    // Stops at the end of the shorter text, so at is never past either size and both substr calls
    // stay in range, even when one reply is just the beginning of the other. With at = 100 the
    // print starts at byte 20.
    const auto parting = std::mismatch(plain.begin(), plain.end(), service.begin(), service.end());
    const auto at = static_cast<std::size_t>(parting.first - plain.begin());
    const std::size_t from = at > 80 ? at - 80 : 0;
    std::fprintf(stderr, "replies part at byte %zu:\n  plain:   %s\n  service: %s\n", at,
                 plain.substr(from, 240).c_str(), service.substr(from, 240).c_str());
    state.SkipWithError("the plain reply differs from the service's");
}

__int64 Number(SQLite::Statement& statement, const char* column, __int64 absent = 0)
{
    const SQLite::Column value = statement.getColumn(column);
    return value.isNull() ? absent : static_cast<__int64>(value.getInt64());
}

std::string Text(SQLite::Statement& statement, const char* column)
{
    return statement.getColumn(column).getString();
}

// One instance row of a range, as the plain side keeps it.
struct PlainInstance {
    // PlainInstances fills this by position, ten numbers and then four strings, so a field moved
    // or added here needs the same change there. Two swapped numbers would still compile.
    __int64 id, eventId, begin, end, allDay, conflictTag, hasAttendeeData, hasAlarm, color, visible;
    std::string title, location, description, link;
};

// The visible instances sharing an instant with [start, end].
std::vector<PlainInstance> PlainInstances(__int64 start, __int64 end)
{
    SQLite::Statement& query = Plain().instances;
    // The prepared statement is shared between calls and has to be reset before it takes new
    // bindings. The rows are copied out, so the result does not depend on it afterwards.
    query.reset();
    query.bind(1, static_cast<int64_t>(start));
    query.bind(2, static_cast<int64_t>(end));
    query.bind(3, static_cast<int64_t>(start - Plain().maxSpan));
    std::vector<PlainInstance> rows;
    while (query.executeStep()) {
        PlainInstance row{Number(query, "id"), Number(query, "event_id"), Number(query, "begin"),
                          Number(query, "end"), Number(query, "allDay"), Number(query, "conflictTag"),
                          Number(query, "hasAttendeeData"), Number(query, "hasAlarm"),
                          Number(query, "calendar_color"), Number(query, "visible", -1), Text(query, "title"),
                          Text(query, "eventLocation"), Text(query, "description"), Text(query, "meeting_link")};
        // Only a stored 0 hides an instance. One with no matching account reads as -1, is kept
        // here, and is written by PlainDay as visible 0.
        if (row.visible != 0) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

void BM_PlainBriefMonth(benchmark::State& state)
{
    std::string reply;
    for (auto _ : state) {
        const std::vector<PlainInstance> rows = PlainInstances(MonthStart(), NextMidnight(MonthLastDay()));
        nlohmann::json days = nlohmann::json::array();
        for (__int64 day = MonthStart(); day <= MonthLastDay(); day = NextMidnight(day)) {
            const __int64 end = NextMidnight(day);
            for (const PlainInstance& row : rows) {
                // Marks a day when the instance begins in it, ends in it or covers it. Both
                // midnights belong to the day, so an event from 23:00 to 00:00 marks the following
                // day as well. The break enters a day once, however many events it has.
                if ((day <= row.begin && row.begin <= end) || (day <= row.end && row.end <= end) ||
                    (row.begin < day && row.end > end)) {
                    days.push_back(day);
                    break;
                }
            }
        }
        // Invalid UTF-8 becomes the replacement character instead of making dump throw.
        reply = days.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    // Done after the timed loop, so neither building the service's reply nor comparing it enters
    // the figure.
    std::string service;
    Lumera::CalendarUIHelper::GetInstance().BuildBriefReply(BriefRequest(), service);
    CheckSameReply(state, reply, service);
    state.counters["reply bytes"] = static_cast<double>(reply.size());
}

nlohmann::json PlainDay(__int64 day, CalendarInterface& engine)
{
    // Keyed by event, so a recurring event with two instances on one day has its lists read once.
    // The maps last for one day; the next day reads them again.
    std::map<__int64, nlohmann::json> attendees;
    std::map<__int64, nlohmann::json> reminders;
    std::vector<nlohmann::json> allDay;
    std::vector<nlohmann::json> timed;
    std::vector<std::vector<uint32_t>> intervals;
    const __int64 dayEnd = NextMidnight(day);
    for (const PlainInstance& row : PlainInstances(day, dayEnd)) {
        if (attendees.find(row.eventId) == attendees.end()) {
            SQLite::Statement& list = Plain().attendees;
            list.reset();
            list.bind(1, static_cast<int64_t>(row.eventId));
            nlohmann::json& out = attendees[row.eventId] = nlohmann::json::array();
            while (list.executeStep()) {
                out.push_back({{"attendeeName", Text(list, "name")}, {"attendeeEmail", Text(list, "email")},
                               {"attendeeIdentity", Text(list, "attendeeIdentity")},
                               {"attendeeIdNamespace", Text(list, "attendeeIdNamespace")},
                               {"attendeeStatus", Number(list, "status")},
                               {"attendeeRelationship", Number(list, "relationShip")},
                               {"attendeeType", Number(list, "type")}});
            }
            SQLite::Statement& reminderList = Plain().reminders;
            reminderList.reset();
            reminderList.bind(1, static_cast<int64_t>(row.eventId));
            nlohmann::json& r = reminders[row.eventId] = nlohmann::json::array();
            while (reminderList.executeStep()) {
                r.push_back({{"minutes", Number(reminderList, "minutes")}, {"method", Number(reminderList, "method")}});
            }
        }
        // nlohmann's default object sorts its members by name, so the order written here does not
        // affect the text. The fixed zeros and empty strings are part of the reply too and have to
        // stay for the byte comparison.
        nlohmann::json event = {
            {"title", row.title}, {"eventLocation", row.location}, {"description", row.description},
            {"eventTimezone", ""}, {"duration", ""}, {"organizer", ""}, {"meeting_link", row.link},
            {"event_id", row.eventId}, {"instance_id", row.id}, {"beginTime", row.begin}, {"endTime", row.end},
            {"displayBeginTime", 0}, {"displayEndTime", 0}, {"allDay", row.allDay}, {"conflictTag", row.conflictTag},
            {"importance", row.conflictTag}, {"calendar_id", 0}, {"calendar_color", row.color},
            {"visible", row.visible < 0 ? 0 : row.visible}, {"hasAttendeeData", row.hasAttendeeData},
            {"hasAlarm", row.hasAlarm}, {"leftOffset", 0}, {"width", 0},
            {"attendeesList", attendees[row.eventId]}, {"reminders", reminders[row.eventId]}};
        // An event that fills the day from midnight to midnight is listed with the all-day ones.
        // These take no part in the layout and keep 0 as display times, offset and width.
        if (row.allDay == 1 || (row.begin <= day && row.end >= dayEnd)) {
            allDay.push_back(std::move(event));
            continue;
        }
        const __int64 shownBegin = std::max(row.begin, day);
        const __int64 shownEnd = std::min(row.end, dayEnd);
        event["displayBeginTime"] = shownBegin;
        event["displayEndTime"] = shownEnd;
        // Minutes after the day's start, given to the layout with a least length of 25. An event
        // ending exactly at this midnight is 0 to 0 and becomes 0 to 25; one beginning at the
        // closing midnight becomes 1440 to 1465.
        const auto from = static_cast<uint32_t>((shownBegin - day) / 60000);
        const auto to = static_cast<uint32_t>((shownEnd - day) / 60000);
        intervals.push_back({from, to - from < 25 ? from + 25 : to});
        timed.push_back(std::move(event));
    }
    if (!timed.empty()) {
        // intervals and timed grow together, so box i is taken for event i. An event beyond the
        // returned boxes keeps offset and width 0.
        const std::vector<CalendarCoordinate> boxes = engine.calculateCoordinates(intervals);
        for (std::size_t i = 0; i < boxes.size() && i < timed.size(); ++i) {
            timed[i]["leftOffset"] = boxes[i].x;
            timed[i]["width"] = boxes[i].width;
        }
    }
    nlohmann::json events = nlohmann::json::array();
    // All-day events come before the timed ones, each group in the order the query returned it.
    // The byte comparison depends on this order, as nothing sorts the array.
    for (auto& event : allDay) {
        events.push_back(std::move(event));
    }
    for (auto& event : timed) {
        events.push_back(std::move(event));
    }
    // A day without events carries an empty string in place of an empty array.
    return {{"date", day}, {"events", events.empty() ? nlohmann::json("") : std::move(events)}};
}

void BM_PlainDetailWeek(benchmark::State& state)
{
    std::string reply;
    for (auto _ : state) {
        // Made, shaped and released within each round, so its setup counts in the time; the seven
        // days share it. Its settings bear on the offsets and widths in the reply, so changing
        // them can break the match with the service.
        CalendarInterface* engine = CalendarInterface::createInterface();
        engine->setUXShape(1056, 438, 22, 0);
        engine->setRightMargin(0);
        nlohmann::json days = nlohmann::json::array();
        for (int i = 0; i < 7; ++i) {
            days.push_back(PlainDay(WeekStart() + i * kDay, *engine));
        }
        CalendarInterface::releaseInterface(engine);
        reply = days.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    std::string service;
    Lumera::CalendarUIHelper::GetInstance().BuildDetailReply(DetailRequest(), service);
    CheckSameReply(state, reply, service);
    state.counters["reply bytes"] = static_cast<double>(reply.size());
}

// Real time: the bus figures run on the service's delivery thread, not on
// the benchmark's.
BENCHMARK(BM_BusBriefMonth)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HelperBriefMonth)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainBriefMonth)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BusDetailWeek)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HelperDetailWeek)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainDetailWeek)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // Comes before anything that computes a date: the day starts are cached at first use, so a
    // zone set later would not reach them. As main's first local object it is also destroyed last.
    const Lumera::Bench::BenchEnvironment env("uiquery_bench");
    if (!env.Ok()) {
        return 1;
    }
    FillCalendar();
    g_dbFile = env.Folder() + "/calender_1.db";
    // The window covers both ranges already: no query re-expands.
    Lumera::CalendarUIHelper::GetInstance().Init();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Lumera::IpcRoutes::GetInstance().UnInit();
    return 0;
}
