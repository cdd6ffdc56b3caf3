// One UpdateStructData call of the sync manager with 1,000 downloaded events
// (a fifth recurring, every one with reminders and attendees) applied
// through the record bridge, beside plain SQLiteCpp writing the same rows in
// one transaction, and the same batch with one failing record (a repeated
// id), which must still be answered record by record; and, for what the
// batch's one transaction saves, the records applied one call each.
//
// Runs in a temporary application-data folder, time zone Asia/Shanghai,
// logging at ERROR.
#include "calendardata/DataBaseProxy4Cal.h"
#include "cloudsync/CLoudSyncManager.h"
#include "cloudsync/CalendarDbCommon.h"
#include "benchsupport/BenchEnvironment.h"
#include "logging/Logging.h"
#include "nimbrel/SyncSession.h"
#include "time/CustTimeUtils.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace {

// Measures how fast downloaded event records reach the calendar database, and how fast the bare
// rows could be written. MakeRecords builds the batch, and the bridge benchmarks push it through
// the singletons, emptying the calendar before each pass. The plain benchmark first has the bridge
// write one batch, reads five tables back from the facade's database file, and times only their
// insertion into a second file. All of them share the singletons and g_appData, so main must
// create the environment and set the window before any benchmark runs.
constexpr int kRecords = 1000;
constexpr __int64 kHour = 3600000;
constexpr const char* kEventType = "calendar_event";
// The tables the plain benchmark copies, empties and fills, in this order. The names are pasted
// into SQL text, so each must exist in the facade's database.
const std::vector<std::string> kTables = {"Reminders", "Events", "EventInstances", "CalendarAlerts", "Attendees"};

std::string g_appData;

__int64 LocalMillis(int year, int month, int day, int hour = 0)
{
    Lumera::CustTimeUtils time;
    time.Set(0, 0, hour, day, month, year);
    return time.GetAsMillis();
}

// Builds the same batch on every call, with ids 1 to 1000 and guids guid-0 to guid-999. Reminders
// and attendees are JSON texts held as strings inside the JSON record.
std::vector<Nimbrel::SyncRecord> MakeRecords(bool withFailure)
{
    const char* rules[] = {"FREQ=DAILY;COUNT=10", "FREQ=WEEKLY;COUNT=20", "FREQ=MONTHLY;COUNT=12",
                           "FREQ=WEEKLY;BYDAY=MO,WE;COUNT=16", "FREQ=YEARLY;COUNT=2"};
    const __int64 first = LocalMillis(2026, 1, 1, 8);
    std::vector<Nimbrel::SyncRecord> records;
    for (int i = 0; i < kRecords; ++i) {
        // 37 shares no factor with the 7,200 hours of 300 days, so the 1,000 starts all differ: i
        // = 1 starts 37 hours after first, and i = 195 wraps round to 15 hours (7,215 - 7,200).
        const __int64 start = first + static_cast<__int64>((i * 37) % (300 * 24)) * kHour;
        nlohmann::json reminders = nlohmann::json::array({{{"minutes", 15}, {"method", 1}}});
        // Half the records get a second reminder, so a full batch carries 1,500 of them.
        if (i % 2 == 0) {
            reminders.push_back({{"minutes", 60}, {"method", 1}});
        }
        const nlohmann::json attendees = {
            {"ann", {{"name", "ann"}, {"email", "ann@example.com"}, {"status", 1}, {"type", 1}}},
            {"bo", {{"name", "bo"}, {"email", "bo@example.com"}, {"status", 2}, {"type", 1}}}};
        const int id = i + 1;
        nlohmann::json record = {{"id", id},
                                 {"calendarId", 1},
                                 {"title", "Synced " + std::to_string(i)},
                                 {"dtstart", start},
                                 {"dtend", start + kHour},
                                 {"rrule", ""},
                                 {"eventCalendarType", 0},
                                 {"allDay", 0},
                                 {"hasAlarm", 1},
                                 {"hasAttendeeData", 1},
                                 {"conflictTag", 0},
                                 {"eventLocation", "Room " + std::to_string(i % 20)},
                                 {"description", "Benchmark event"},
                                 {"reminders", reminders.dump()},
                                 {"attendeesList", attendees.dump()}};
        // The failing batch has one record half-way whose reminders cannot
        // be read: that insert fails.
        if (withFailure && i == kRecords / 2) {
            // Only the inner text is broken: the record around it still dumps as valid JSON. At i
            // = 500 it is also one of the recurring records.
            record["reminders"] = "{unreadable";
        }
        if (i % 5 == 0) {
            // Every fifth record recurs, and i / 5 walks through the rules: i = 0 takes the daily
            // one, and i = 35 gives 7 % 5 = 2, the monthly one. That makes 200 recurring records,
            // 40 for each rule. They carry their length in duration, with dtend set to 0.
            record["rrule"] = rules[(i / 5) % 5];
            record["duration"] = "P3600S";
            record["dtend"] = 0;
        }
        records.push_back({"", "guid-" + std::to_string(i), record.dump()});
    }
    return records;
}

// Empties the calendar, then applies the records in one UpdateStructData
// call (timed), then frees its answer; aborts unless every record but the
// expected failures was answered.
void RunBridge(benchmark::State& state, bool withFailure)
{
    const std::vector<Nimbrel::SyncRecord> records = MakeRecords(withFailure);
    std::vector<Inf_SyncData> added = Nimbrel::SyncSession::MakeRecords(records);
    auto& manager = CLoudSyncManager::GetInstance();
    const std::size_t expected = withFailure ? kRecords - 1 : kRecords;
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass sends the same ids and guids again, so without this the later passes would
        // meet the rows of the first.
        CalendarDbCommon::GetInstance().ClearAllData();
        state.ResumeTiming();
        const char* answer = manager.UpdateStructData(kEventType, added.data(), kRecords, nullptr, 0);
        state.PauseTiming();
        if (nlohmann::json::parse(answer).size() != expected) {
            std::abort();
        }
        manager.DataSyncEnd(kEventType, 0);
        // The timer has to be running again here, because both the next PauseTiming and the end of
        // the loop stop it.
        state.ResumeTiming();
    }
    // The value is multiplied by the iterations and divided by the timed seconds: 5 passes in 2
    // seconds would show 2,500 records/s. The batch with the failing record counts as 1,000 too.
    state.counters["records/s"] = benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BridgeUpdateStructData(benchmark::State& state)
{
    RunBridge(state, false);
}
BENCHMARK(BM_BridgeUpdateStructData)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BridgeUpdateStructDataOneFailing(benchmark::State& state)
{
    RunBridge(state, true);
}
BENCHMARK(BM_BridgeUpdateStructDataOneFailing)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same records one AddData call each, so each is a transaction of its
// own: what the batch's single transaction saves.
void BM_BridgeRecordByRecord(benchmark::State& state)
{
    const std::vector<Nimbrel::SyncRecord> records = MakeRecords(false);
    std::vector<Inf_SyncData> added = Nimbrel::SyncSession::MakeRecords(records);
    auto& bridge = CalendarDbCommon::GetInstance();
    for (auto _ : state) {
        state.PauseTiming();
        bridge.ClearAllData();
        state.ResumeTiming();
        // Gathers the answers of all calls in this pass; a fresh one per pass keeps the expected
        // size at exactly 1,000.
        JsonNode result;
        for (auto& record : added) {
            bridge.AddData(kEventType, &record, result);
        }
        state.PauseTiming();
        if (result.Json().size() != static_cast<std::size_t>(kRecords)) {
            std::abort();
        }
        state.ResumeTiming();
    }
    state.counters["records/s"] = benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BridgeRecordByRecord)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- The plain way: the rows the bridge wrote, written again ----

using Cell = std::variant<std::monostate, __int64, std::string>;

// Each row has one cell for each placeholder of insertSql, in column order. An empty cell stands
// for NULL.
struct PlainTable {
    std::string insertSql;
    std::vector<std::vector<Cell>> rows;
};

PlainTable ReadRows(SQLite::Database& db, const std::string& table)
{
    PlainTable result;
    SQLite::Statement select(db, "select * from " + table);
    const int columns = select.getColumnCount();
    result.insertSql = "insert into " + table + " values(?";
    for (int i = 1; i < columns; ++i) {
        result.insertSql += ",?";
    }
    result.insertSql += ")";
    while (select.executeStep()) {
        std::vector<Cell> row;
        for (int i = 0; i < columns; ++i) {
            const SQLite::Column column = select.getColumn(i);
            // Generated keys are generated again.
            if (column.isNull() || (std::string(column.getName()) == "id" && table != "Events")) {
                // The cell is later left unbound, which inserts NULL; for an INTEGER PRIMARY KEY
                // SQLite then picks a new value. Events keeps its stored ids.
                row.emplace_back();
            } else if (column.isInteger()) {
                row.emplace_back(static_cast<__int64>(column.getInt64()));
            } else {
                row.emplace_back(column.getString());
            }
        }
        result.rows.push_back(std::move(row));
    }
    return result;
}

void BM_PlainSQLiteOneTransaction(benchmark::State& state)
{
    // The bridge's rows of one full batch are the source.
    {
        const std::vector<Nimbrel::SyncRecord> records = MakeRecords(false);
        std::vector<Inf_SyncData> added = Nimbrel::SyncSession::MakeRecords(records);
        CalendarDbCommon::GetInstance().ClearAllData();
        CLoudSyncManager::GetInstance().UpdateStructData(kEventType, added.data(), kRecords, nullptr, 0);
        CLoudSyncManager::GetInstance().DataSyncEnd(kEventType, 0);
    }
    const std::string plainFile = g_appData + "/plain.db";
    // A repetition starts from no file, as the first run does.
    std::filesystem::remove(plainFile);
    std::map<std::string, PlainTable> source;
    {
        // A second, read-only connection to the facade's file. The block closes it and the first
        // connection to plain.db before the timed connection is opened.
        SQLite::Database facadeDb(g_appData + "/calender_1.db", SQLite::OPEN_READONLY);
        SQLite::Database plain(plainFile, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // Indexes come along with the tables, so the plain inserts also pay for index upkeep.
        // Automatic indexes have no sql text and sqlite_ tables cannot be created by hand, so both
        // are left out.
        SQLite::Statement schema(facadeDb,
                                 "select sql from sqlite_master where sql is not null and name not like 'sqlite_%'");
        while (schema.executeStep()) {
            plain.exec(schema.getColumn(0).getString());
        }
        for (const auto& table : kTables) {
            source[table] = ReadRows(facadeDb, table);
        }
    }
    SQLite::Database db(plainFile, SQLite::OPEN_READWRITE);
    std::map<std::string, std::unique_ptr<SQLite::Statement>> inserts;
    for (const auto& table : kTables) {
        // Prepared once, outside the timing. The map is declared after db, so the statements are
        // finalised before the connection closes.
        inserts[table] = std::make_unique<SQLite::Statement>(db, source[table].insertSql);
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& table : kTables) {
            db.exec("delete from " + table);
        }
        state.ResumeTiming();
        SQLite::Transaction transaction(db);
        for (const auto& table : kTables) {
            SQLite::Statement& insert = *inserts[table];
            for (const auto& row : source[table].rows) {
                insert.reset();
                // A reset keeps the old bindings and the loop below skips empty cells, so without
                // this a NULL would take the value of the row before: {4, "a"} followed by {5,
                // NULL} would store "a" twice.
                insert.clearBindings();
                for (std::size_t i = 0; i < row.size(); ++i) {
                    if (const auto* value = std::get_if<__int64>(&row[i])) {
                        insert.bind(static_cast<int>(i + 1), static_cast<int64_t>(*value));
                    } else if (const auto* text = std::get_if<std::string>(&row[i])) {
                        insert.bind(static_cast<int>(i + 1), *text);
                    }
                }
                insert.exec();
            }
        }
        transaction.commit();
    }
    // Counts the 1,000 events and not the rows of the five tables, so the figure stands directly
    // beside the bridge's.
    state.counters["records/s"] = benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainSQLiteOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    // Held in main so that it outlives every benchmark; its destructor removes the folder they
    // read and write.
    const Lumera::Bench::BenchEnvironment env("sync_bench");
    if (!env.Ok()) {
        return 1;
    }
    g_appData = env.Folder();
    // The window of the year, so that recurring events expand fully.
    Lumera::DataBaseProxy4Cal::GetInstance().UpdateOrInsertMeta(LocalMillis(2026, 1, 1), LocalMillis(2027, 1, 1),
                                                                true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
