// The UI queries on a 10,000-event calendar, from the request on the bus to
// the reply on the bus, beside the plain way in the same run: the same
// facade reads and the same reply JSON built directly with nlohmann, the
// same layout engine call, no bus and no intermediate records.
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

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <quaylink/QuaylinkTestKit.h>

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
    std::mt19937 random(11);
    const char* rules[] = {"FREQ=DAILY;COUNT=10", "FREQ=WEEKLY;COUNT=20", "FREQ=MONTHLY;COUNT=12"};
    const __int64 first = LocalMillis(2026, 1, 1, 8);
    for (const int account : {1, 2}) {
        __int64 id = 0;
        Facade().InsertCalendarAccountData(
            nlohmann::json{{"id", account}, {"account_name", "cal"}, {"calendar_color", 255}, {"visible", 1}}.dump(),
            id);
    }
    Facade().UpdateOrInsertMeta(LocalMillis(2026, 1, 1), LocalMillis(2028, 1, 1), true);
    for (int i = 0; i < kEvents; ++i) {
        const __int64 start = first + static_cast<__int64>(random() % (700 * 14)) * kHour;
        const nlohmann::json attendees = {
            {"ann", {{"name", "ann"}, {"email", "ann@example.com"}, {"status", 1}, {"type", 1}}},
            {"bo", {{"name", "bo"}, {"email", "bo@example.com"}, {"status", 2}, {"type", 1}}}};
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

const __int64 kMonthStart = LocalMillis(2027, 3, 1);
const __int64 kMonthLastDay = LocalMillis(2027, 3, 31);
const __int64 kWeekStart = LocalMillis(2027, 3, 8);

std::string BriefRequest()
{
    return nlohmann::json{{"startDate", kMonthStart}, {"endDate", kMonthLastDay}}.dump();
}

std::string DetailRequest()
{
    nlohmann::json days = nlohmann::json::array();
    for (int i = 0; i < 7; ++i) {
        days.push_back(kWeekStart + i * kDay);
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
        ui.Clear();
        ui.Post(Ids::kModuleService, queryId, request);
        Quaylink::Test::Message reply;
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

__int64 Cell(const Lumera::Row<std::any>& row, const char* name)
{
    __int64 value = 0;
    row.GetValue<__int64>(name, value);
    return value;
}

std::string Text(const Lumera::Row<std::any>& row, const char* name)
{
    std::string value;
    row.GetValue<std::string>(name, value);
    return value;
}

bool Shown(const Lumera::Row<std::any>& row)
{
    __int64 visible = -1;
    row.GetValue<__int64>("visible", visible);
    return visible != 0;
}

void BM_PlainBriefMonth(benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        Rows rows;
        Facade().QueryInstancesFromStartToEnd(kMonthStart, kMonthLastDay + kDay, rows);
        std::vector<std::pair<__int64, __int64>> spans;
        for (const auto& row : rows.Rows()) {
            if (Shown(row)) {
                spans.emplace_back(Cell(row, "begin"), Cell(row, "end"));
            }
        }
        nlohmann::json days = nlohmann::json::array();
        for (__int64 day = kMonthStart; day <= kMonthLastDay; day += kDay) {
            for (const auto& [begin, end] : spans) {
                if (begin <= day + kDay && end >= day) {
                    days.push_back(day);
                    break;
                }
            }
        }
        bytes = days.dump().size();
    }
    state.counters["reply bytes"] = static_cast<double>(bytes);
}

nlohmann::json PlainDay(__int64 day, CalendarInterface& engine)
{
    Rows rows;
    Facade().QueryInstancesFromStartToEnd(day, day + kDay, rows);
    std::map<__int64, nlohmann::json> attendees;
    std::map<__int64, nlohmann::json> reminders;
    std::vector<nlohmann::json> allDay;
    std::vector<nlohmann::json> timed;
    std::vector<std::vector<uint32_t>> intervals;
    for (const auto& row : rows.Rows()) {
        if (!Shown(row)) {
            continue;
        }
        const __int64 eventId = Cell(row, "event_id");
        if (attendees.find(eventId) == attendees.end()) {
            Rows list;
            Facade().QueryAttendeesByEventID(eventId, list);
            nlohmann::json& out = attendees[eventId] = nlohmann::json::array();
            for (const auto& a : list.Rows()) {
                out.push_back({{"attendeeName", Text(a, "name")}, {"attendeeEmail", Text(a, "email")},
                               {"attendeeIdentity", Text(a, "attendeeIdentity")},
                               {"attendeeIdNamespace", Text(a, "attendeeIdNamespace")},
                               {"attendeeStatus", Cell(a, "status")}, {"attendeeRelationship", Cell(a, "relationShip")},
                               {"attendeeType", Cell(a, "type")}});
            }
            Rows reminderRows;
            Facade().QueryRemindersByEventID(eventId, reminderRows);
            nlohmann::json& r = reminders[eventId] = nlohmann::json::array();
            for (const auto& reminder : reminderRows.Rows()) {
                r.push_back({{"minutes", Cell(reminder, "minutes")}, {"method", Cell(reminder, "method")}});
            }
        }
        const __int64 begin = Cell(row, "begin");
        const __int64 end = Cell(row, "end");
        nlohmann::json event = {
            {"title", Text(row, "title")}, {"eventLocation", Text(row, "eventLocation")},
            {"description", Text(row, "description")}, {"eventTimezone", ""}, {"duration", ""}, {"organizer", ""},
            {"meeting_link", Text(row, "meeting_link")}, {"event_id", eventId}, {"instance_id", Cell(row, "id")},
            {"beginTime", begin}, {"endTime", end}, {"displayBeginTime", 0}, {"displayEndTime", 0},
            {"allDay", Cell(row, "allDay")}, {"conflictTag", Cell(row, "conflictTag")},
            {"importance", Cell(row, "conflictTag")}, {"calendar_id", 0}, {"calendar_color", Cell(row, "calendar_color")},
            {"visible", Cell(row, "visible")}, {"hasAttendeeData", Cell(row, "hasAttendeeData")},
            {"hasAlarm", Cell(row, "hasAlarm")}, {"leftOffset", 0}, {"width", 0},
            {"attendeesList", attendees[eventId]}, {"reminders", reminders[eventId]}};
        if (Cell(row, "allDay") == 1 || (begin <= day && end >= day + kDay)) {
            allDay.push_back(std::move(event));
            continue;
        }
        const __int64 shownBegin = std::max(begin, day);
        const __int64 shownEnd = std::min(end, day + kDay);
        event["displayBeginTime"] = shownBegin;
        event["displayEndTime"] = shownEnd;
        const auto from = static_cast<uint32_t>((shownBegin - day) / 60000);
        const auto to = static_cast<uint32_t>((shownEnd - day) / 60000);
        intervals.push_back({from, to - from < 25 ? from + 25 : to});
        timed.push_back(std::move(event));
    }
    const std::vector<CalendarCoordinate> boxes = engine.calculateCoordinates(intervals);
    for (std::size_t i = 0; i < boxes.size() && i < timed.size(); ++i) {
        timed[i]["leftOffset"] = boxes[i].x;
        timed[i]["width"] = boxes[i].width;
    }
    nlohmann::json events = nlohmann::json::array();
    for (auto& event : allDay) {
        events.push_back(std::move(event));
    }
    for (auto& event : timed) {
        events.push_back(std::move(event));
    }
    return {{"date", day}, {"events", events.empty() ? nlohmann::json("") : std::move(events)}};
}

void BM_PlainDetailWeek(benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        CalendarInterface* engine = CalendarInterface::createInterface();
        engine->setUXShape(1056, 438, 22, 0);
        engine->setRightMargin(0);
        nlohmann::json days = nlohmann::json::array();
        for (int i = 0; i < 7; ++i) {
            days.push_back(PlainDay(kWeekStart + i * kDay, *engine));
        }
        CalendarInterface::releaseInterface(engine);
        bytes = days.dump().size();
    }
    state.counters["reply bytes"] = static_cast<double>(bytes);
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
    const Lumera::Bench::BenchEnvironment env("uiquery_bench");
    if (!env.Ok()) {
        return 1;
    }
    FillCalendar();
    // The window covers both ranges already: no query re-expands.
    Lumera::CalendarUIHelper::GetInstance().Init();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Lumera::IpcRoutes::GetInstance().UnInit();
    return 0;
}
