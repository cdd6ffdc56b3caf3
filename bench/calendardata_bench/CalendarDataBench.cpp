// The calendar facade against plain SQLiteCpp in one run: inserting 10,000
// event records (a fifth recurring; every one with reminders and attendees)
// and the range and keyword queries over that calendar. Each facade figure
// has a plain twin that does the same database work with prepared SQLiteCpp
// statements; rates and times are wall time, so the figures compare as a
// ratio. The insert has two: the facade's rows written again (SQLite's own
// cost) and the whole work done plainly (parsing, libical's expansion, the
// rows built and written), checked to write the facade's rows. Any
// benchmark runs alone: the calendar is built on first need.
//
// Runs in a temporary application-data folder, time zone Asia/Shanghai,
// logging at ERROR.
#include "calendardata/CalendarDbConstants.h"
#include "calendardata/DataBaseProxy4Cal.h"
#include "common/CalendarServiceUtils.h"
#include "benchsupport/BenchEnvironment.h"
#include "logging/Logging.h"
#include "storage/Column.h"
#include "storage/DataManagerFactory.h"
#include "storage/RowSet.h"
#include "storage/SelectSqlBuilder.h"
#include "time/CustTimeUtils.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <libical/ical.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Record ids run from 1 to this number without gaps. The plain insert walks that same id range to
// regroup the rows it read, so the ids in MakeRecords and this count have to change together.
constexpr int kRecords = 10000;
constexpr __int64 kHour = 3600000;

// Takes the units from largest to smallest, while Set wants them smallest first, with the seconds
// fixed at 0. The result depends on the time zone in force, so calls belong after main has set up
// the environment.
__int64 LocalMillis(int year, int month, int day, int hour = 0, int minute = 0)
{
    Lumera::CustTimeUtils time;
    time.Set(0, minute, hour, day, month, year);
    return time.GetAsMillis();
}

// Filled in by main before the benchmarks run. The paths of the facade's file and of both plain
// copies are built from it.
std::string g_appData;

// The generator has a fixed seed and is reduced with a plain modulo, so each run gets the same
// records. Each record takes two draws, first the start and then the title word; a further draw
// would shift the values of the records after it.
std::vector<std::string> MakeRecords()
{
    std::mt19937 random(7);
    const char* rules[] = {"FREQ=DAILY;COUNT=10", "FREQ=WEEKLY;COUNT=20", "FREQ=MONTHLY;COUNT=12",
                           "FREQ=WEEKLY;BYDAY=MO,WE;COUNT=16", "FREQ=YEARLY;COUNT=2"};
    const char* words[] = {"Review", "Sync", "Lunch", "Call", "Planning", "Demo", "Workshop", "Dinner"};
    const __int64 first = LocalMillis(2026, 1, 1, 8);
    std::vector<std::string> records;
    for (int i = 0; i < kRecords; ++i) {
        // The offset is 0 to 16,799 whole hours after 2026-01-01 08:00, so the latest start is
        // 2027-12-02 07:00. Every first occurrence therefore falls inside the window that ends on
        // 2028-01-01.
        const __int64 start = first + static_cast<__int64>(random() % (700 * 24)) * kHour;
        nlohmann::json reminders = nlohmann::json::array({{{"minutes", 15}, {"method", 1}}});
        // Records with an even index carry two reminders, the others one. Both use method 1, the
        // method for which PlainWriter writes alert rows.
        if (i % 2 == 0) {
            reminders.push_back({{"minutes", 60}, {"method", 1}});
        }
        // An object keyed by attendee, not an array. The name is repeated inside each value
        // because PlainWriter::Write iterates over the values and never looks at the keys.
        nlohmann::json attendees = {
            {"ann", {{"name", "ann"}, {"email", "ann@example.com"}, {"status", 1}, {"type", 1}}},
            {"bo", {{"name", "bo"}, {"email", "bo@example.com"}, {"status", 2}, {"type", 1}}}};
        nlohmann::json record = {{"id", i + 1},
                                 {"calendarId", 1 + i % 2},
                                 {"title", std::string(words[random() % 8]) + " " + std::to_string(i)},
                                 {"dtstart", start},
                                 {"dtend", start + kHour},
                                 {"rrule", ""},
                                 {"eventCalendarType", 0},
                                 {"allDay", 0},
                                 {"hasAlarm", 1},
                                 {"hasAttendeeData", 1},
                                 {"conflictTag", static_cast<int>(i % 3)},
                                 {"eventLocation", "Room " + std::to_string(i % 20)},
                                 {"description", "Benchmark event"},
                                 {"meeting_link", "https://meet.example.com/" + std::to_string(i)},
                                 {"reminders", reminders.dump()},
                                 {"attendeesList", attendees.dump()}};
        // Makes 2,000 of the 10,000 records recurring and cycles through the five rules, 400
        // records each: index 0 takes the first rule, 5 the second, 25 the first again. These
        // records give their length as a duration and have dtend 0, so their end can't be worked
        // out from dtend.
        if (i % 5 == 0) {
            record["rrule"] = rules[(i / 5) % 5];
            record["duration"] = "P3600S";
            record["dtend"] = 0;
        }
        records.push_back(record.dump());
    }
    return records;
}

const std::vector<std::string>& Records()
{
    // Built on the first call rather than at static initialisation, so that LocalMillis runs after
    // main has prepared the environment. Later calls return the same vector.
    static const std::vector<std::string> records = MakeRecords();
    return records;
}

Lumera::DataBaseProxy4Cal& Facade()
{
    return Lumera::DataBaseProxy4Cal::GetInstance();
}

// The plain twins open this file read-only, which fails in SQLite when the file doesn't exist.
// They call EnsureCalendar first for that reason.
std::string FacadeDbFile()
{
    return g_appData + "/calender_1.db";
}

// ---- Inserting ----

void InsertAllThroughFacade()
{
    for (const auto& record : Records()) {
        __int64 eventId = 0;
        // There is no benchmark state here to report to, and a partly filled calendar would spoil
        // the figures and row comparisons that follow, so a failed insert ends the process.
        if (!Facade().InsertCalendarEventData(record, eventId)) {
            std::abort();
        }
    }
}

// Has to run before the records are inserted. BM_PlainParseExpandInsert gives its writer the same
// end, 2028-01-01; if one of them moves without the other, the two sides expand to different
// instances and the row comparison fails.
void SetWindow()
{
    // The window of the two years, so that recurring events expand fully.
    Facade().UpdateOrInsertMeta(LocalMillis(2026, 1, 1), LocalMillis(2028, 1, 1), true);
}

// The calendar the queries and the plain insert read, written through the
// facade once (outside any timing) unless the insert benchmark left it.
bool g_calendarBuilt = false;

void EnsureCalendar()
{
    // The flag is set only after all the inserts have succeeded. Deleting first means the calendar
    // holds the same events whatever ran before, with no record present twice.
    if (!g_calendarBuilt) {
        SetWindow();
        Facade().DeleteAllCalendarData();
        InsertAllThroughFacade();
        g_calendarBuilt = true;
    }
}

void BM_FacadeInsertCalendarEventData(benchmark::State& state)
{
    // The result is dropped on purpose: the call builds the records now, so that generating them
    // isn't counted in the first timed iteration.
    Records();
    SetWindow();
    for (auto _ : state) {
        // Each iteration has to start from empty tables, since the same ids are inserted again.
        // The deletion is kept out of the measured time.
        state.PauseTiming();
        Facade().DeleteAllCalendarData();
        state.ResumeTiming();
        InsertAllThroughFacade();
    }
    // The library multiplies this value by the number of iterations and divides by the elapsed
    // time. Two iterations taking 4 seconds together give 2 * 10,000 / 4 = 5,000 records per
    // second.
    state.counters["records/s"] = benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
}
// The iteration count is fixed because one iteration already writes the whole calendar; otherwise
// the library would choose the count itself.
BENCHMARK(BM_FacadeInsertCalendarEventData)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The rows the facade wrote, per table, to be written again the plain way.
struct TableRows {
    std::string insertSql;
    std::vector<std::vector<std::any>> rows;  // per row: cells in table order (empty any = NULL)
    // Runs parallel to rows and is in ascending order, because ReadTable sorts by this column. The
    // replay loop depends on that order.
    std::vector<__int64> eventIds;             // per row
};

// Reads a whole table into memory, so that replaying it later costs no reads from the facade's
// file. The insert statement names no columns: a table of three gives "values(?,?,?)", and the
// cells must stay in table order. eventColumn is the table's link to its event, which for Events
// is its own id.
TableRows ReadTable(SQLite::Database& db, const std::string& table, const std::string& eventColumn)
{
    TableRows result;
    SQLite::Statement select(db, "select * from " + table + " order by " + eventColumn);
    const int columns = select.getColumnCount();
    result.insertSql = "insert into " + table + " values(";
    for (int i = 0; i < columns; ++i) {
        result.insertSql += i == 0 ? "?" : ",?";
    }
    result.insertSql += ")";
    int eventIndex = select.getColumnIndex(eventColumn.c_str());
    while (select.executeStep()) {
        std::vector<std::any> row;
        for (int i = 0; i < columns; ++i) {
            const SQLite::Column column = select.getColumn(i);
            // Keys SQLite assigned are assigned again.
            if (column.isNull() || (std::string(column.getName()) == "id" && table != "Events")) {
                // An empty cell is later left unbound and so written as NULL. The ids of Events
                // are kept, because the other tables refer to them through event_id.
                row.emplace_back();
            } else if (column.isInteger()) {
                // Bind finds a cell's type with any_cast, which accepts only the exact type. A
                // plain int stored here would match neither of its branches and would silently be
                // written as NULL.
                row.emplace_back(static_cast<__int64>(column.getInt64()));
            } else {
                row.emplace_back(column.getString());
            }
        }
        result.eventIds.push_back(select.getColumn(eventIndex).getInt64());
        result.rows.push_back(std::move(row));
    }
    return result;
}

void Bind(SQLite::Statement& statement, const std::vector<std::any>& row)
{
    // The reset lets a finished statement take new values, but SQLite keeps the old bindings
    // across it. Without clearBindings, a cell that is NULL in this row would be written with the
    // previous row's value.
    statement.reset();
    statement.clearBindings();
    for (std::size_t i = 0; i < row.size(); ++i) {
        // The pointer form of any_cast returns null on a mismatch instead of throwing, so an empty
        // cell passes both tests and stays unbound. Cells count from 0, placeholders from 1.
        if (const auto* value = std::any_cast<__int64>(&row[i])) {
            statement.bind(static_cast<int>(i + 1), static_cast<int64_t>(*value));
        } else if (const auto* text = std::any_cast<std::string>(&row[i])) {
            statement.bind(static_cast<int>(i + 1), *text);
        }
    }
    statement.exec();
}

// Measures the writing alone: the rows are read into memory and the statements prepared before the
// loop starts. Parsing and expanding recurrences are not part of this figure;
// BM_PlainParseExpandInsert covers those.
void BM_PlainSQLiteInsert(benchmark::State& state)
{
    EnsureCalendar();
    const std::string plainFile = g_appData + "/plain.db";
    // The schema is created from scratch below, and creating a table that already exists would
    // throw. A file left by an earlier pass therefore has to go; removing one that isn't there
    // does no harm.
    std::filesystem::remove(plainFile);
    std::vector<std::string> tables = {"Reminders", "Events", "EventInstances", "CalendarAlerts", "Attendees"};
    std::map<std::string, TableRows> source;
    {
        SQLite::Database facadeDb(FacadeDbFile(), SQLite::OPEN_READONLY);
        SQLite::Database plain(plainFile, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // Copies indexes along with tables, so the plain file bears the same index upkeep on each
        // insert. Automatic indexes have no sql text, and names starting with sqlite_ are reserved
        // by SQLite and can't be created by hand, so both are left out.
        SQLite::Statement schema(facadeDb, "select sql from sqlite_master where sql is not null and name not like 'sqlite_%'");
        while (schema.executeStep()) {
            plain.exec(schema.getColumn(0).getString());
        }
        for (const auto& table : tables) {
            source[table] = ReadTable(facadeDb, table, table == "Events" ? "id" : "event_id");
        }
    }
    SQLite::Database db(plainFile, SQLite::OPEN_READWRITE);
    // Declared after db so that the statements are destroyed before the connection they belong to.
    std::map<std::string, std::unique_ptr<SQLite::Statement>> inserts;
    for (const auto& table : tables) {
        inserts[table] = std::make_unique<SQLite::Statement>(db, source[table].insertSql);
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& table : tables) {
            db.exec("delete from " + table);
        }
        // One read position per table, starting at 0 on first use. The map is created anew in each
        // iteration so that the replay starts again from the first row.
        std::map<std::string, std::size_t> next;
        state.ResumeTiming();
        // One transaction per event, as the facade writes them.
        for (__int64 id = 1; id <= kRecords; ++id) {
            // A transaction that is destroyed without a commit rolls back, so an exception
            // part-way leaves nothing of that event.
            SQLite::Transaction transaction(db);
            for (const auto& table : tables) {
                const TableRows& rows = source[table];
                std::size_t& at = next[table];
                // Takes the run of rows that belong to this event and stops at the first row of
                // the next. Event 1 repeats daily ten times, so the position in EventInstances
                // goes from 0 to 10. This works because both the rows and the ids ascend; a row
                // with an id outside 1 to kRecords would hold up its table for the rest of the
                // loop.
                while (at < rows.rows.size() && rows.eventIds[at] == id) {
                    Bind(*inserts[table], rows.rows[at]);
                    ++at;
                }
            }
            transaction.commit();
        }
    }
    state.counters["records/s"] = benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainSQLiteInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The facade's insert done plainly: each record parsed with nlohmann, its
// recurrence expanded by libical within the same window, its reminders,
// instances, alerts and attendees built from the parsed values and written
// with prepared statements, one transaction per event. After the timing its
// tables are compared, row for row, with the facade's.
struct PlainWriter {
    // A reference only: the database has to outlive the writer, and its tables must exist before
    // the writer is constructed, since the constructor reads their columns and prepares statements
    // against them.
    SQLite::Database& db;
    // Placeholder (1-based) of each column of the three tables whose rows
    // take the record's members as they come.
    std::map<std::string, std::map<std::string, int>> positions;
    std::map<std::string, std::unique_ptr<SQLite::Statement>> inserts;
    SQLite::Statement instance;
    SQLite::Statement alert;
    // Belongs to libical and is not freed here. It has to be the zone the benchmark environment
    // runs in, or the occurrences would fall at other times than the facade's.
    icaltimezone* zone = icaltimezone_get_builtin_timezone("Asia/Shanghai");
    // In milliseconds, and to be set before the first Write. Left at 0, it would cut each
    // recurring event down to its first occurrence.
    __int64 windowEnd = 0;

    explicit PlainWriter(SQLite::Database& database)
        : db(database), instance(db, "insert into EventInstances(event_id, begin, end) values(?, ?, ?)"),
          alert(db, "insert into CalendarAlerts(event_id, receivedTime, notifyTime, state, minutes, begin, end, "
                    "alarmTime, creationTime, createReason) values(?, 0, 0, 0, ?, ?, ?, ?, ?, 0)")
    {
        // The columns are asked of the database instead of being listed here, so the statements
        // follow the facade's schema. Column 1 of table_info is the column's name, and its place
        // in the listing becomes its placeholder number.
        for (const char* table : {"Events", "Reminders", "Attendees"}) {
            SQLite::Statement info(db, std::string("pragma table_info(") + table + ")");
            std::string sql = std::string("insert into ") + table + " values(";
            int count = 0;
            while (info.executeStep()) {
                positions[table][info.getColumn(1).getString()] = ++count;
                sql += count == 1 ? "?" : ",?";
            }
            inserts[table] = std::make_unique<SQLite::Statement>(db, sql + ")");
        }
    }

    // Binds the members of object that are columns of table (numbers as
    // integers, texts as text, null as the empty text), plus the event id.
    void InsertMembers(const char* table, const nlohmann::json& object, const __int64* eventId)
    {
        // The table must be one of the three prepared in the constructor, because the lookup
        // creates an empty entry for another name.
        SQLite::Statement& insert = *inserts[table];
        const std::map<std::string, int>& columns = positions[table];
        insert.reset();
        insert.clearBindings();
        for (auto member = object.begin(); member != object.end(); ++member) {
            const auto column = columns.find(member.key());
            // Members without a column of their own, such as a record's attendeesList where Events
            // has none, are passed over. With an event id given, the object's own id is dropped
            // too, so that SQLite assigns the key; Events passes no event id and keeps the
            // record's.
            if (column == columns.end() || (eventId != nullptr && member.key() == "id")) {
                continue;
            }
            const nlohmann::json& value = member.value();
            // Booleans, arrays and objects match none of these branches and stay unbound, which
            // writes NULL.
            if (value.is_number()) {
                insert.bind(column->second, static_cast<int64_t>(value.get<__int64>()));
            } else if (value.is_string()) {
                insert.bind(column->second, value.get_ref<const std::string&>());
            } else if (value.is_null()) {
                insert.bind(column->second, std::string());
            }
        }
        if (eventId != nullptr) {
            insert.bind(columns.at("event_id"), static_cast<int64_t>(*eventId));
        }
        insert.exec();
    }

    // The occurrences' begin times up to the window's (inclusive) end:
    // DTSTART, which is the first of COUNT also where the rule's pattern
    // does not meet it, then libical's occurrences.
    std::vector<__int64> Occurrences(const std::string& rule, __int64 dtstart)
    {
        std::vector<__int64> begins{dtstart};
        // States Sunday as the first day of the week, where the iCalendar default is Monday. The
        // rule must not be empty; Write calls this only for records that have one.
        const icalrecurrencetype recur = icalrecurrencetype_from_string((rule + ";WKST=SU").c_str());
        icalrecur_iterator* it =
            icalrecur_iterator_new(recur, icaltime_from_timet_with_zone(static_cast<time_t>(dtstart / 1000), 0, zone));
        // Starts at 1 because dtstart is already in the list and uses up one of COUNT. With
        // BYDAY=MO,WE;COUNT=16 and a start on a Tuesday, the Tuesday is the first and only 15 of
        // libical's dates are added.
        int occurrences = 1;
        for (icaltimetype t = icalrecur_iterator_next(it); it != nullptr && !icaltime_is_null_time(t);
             t = icalrecur_iterator_next(it)) {
            const __int64 begin = static_cast<__int64>(icaltime_as_timet_with_zone(t, zone)) * 1000;
            // When dtstart fits the pattern libical returns it as well, and it must be neither
            // listed nor counted twice.
            if (begin == dtstart) {
                continue;
            }
            // A count of 0 means that the rule sets no COUNT. Occurrences come in ascending order,
            // so the first one past the window ends the search. A yearly rule starting in March
            // 2027 keeps one occurrence, as the next falls in March 2028.
            if ((recur.count > 0 && occurrences >= recur.count) || begin > windowEnd) {
                break;
            }
            ++occurrences;
            begins.push_back(begin);
        }
        icalrecur_iterator_free(it);
        return begins;
    }

    // Parsing and expansion are finished before the transaction opens, so a malformed record
    // throws before anything has been written.
    void Write(const std::string& text)
    {
        const nlohmann::json record = nlohmann::json::parse(text);
        const __int64 id = record.at("id").get<__int64>();
        // The reminders and the attendees are JSON texts held inside the record's JSON, so each
        // needs a second parse.
        const nlohmann::json reminders = nlohmann::json::parse(record.at("reminders").get_ref<const std::string&>());
        const nlohmann::json attendees =
            nlohmann::json::parse(record.at("attendeesList").get_ref<const std::string&>());
        // Holds pointers into reminders, which must stay unchanged until the rows and alerts have
        // been written.
        std::vector<const nlohmann::json*> sorted;
        for (const auto& reminder : reminders) {
            sorted.push_back(&reminder);
        }
        std::stable_sort(sorted.begin(), sorted.end(), [](const nlohmann::json* a, const nlohmann::json* b) {
            return a->at("minutes").get<__int64>() < b->at("minutes").get<__int64>();
        });
        const __int64 dtstart = record.at("dtstart").get<__int64>();
        const std::string& rule = record.at("rrule").get_ref<const std::string&>();
        // The records' durations are "P<seconds>S".
        const __int64 length = rule.empty() ? record.at("dtend").get<__int64>() - dtstart
                                            : std::stoll(record.at("duration").get<std::string>().substr(1)) * 1000;
        const std::vector<__int64> begins = rule.empty() ? std::vector<__int64>{dtstart} : Occurrences(rule, dtstart);
        // Read once per event, so its alerts share one creation time. TableText leaves that column
        // out, since it can't match the facade's.
        const __int64 created = Lumera::CalendarServiceUtils::GetCurrentTimeMillis();

        SQLite::Transaction transaction(db);
        for (const nlohmann::json* reminder : sorted) {
            InsertMembers("Reminders", *reminder, &id);
        }
        InsertMembers("Events", record, nullptr);
        for (const __int64 begin : begins) {
            // No clearBindings is needed here or for alert, because each use binds all the
            // placeholders again.
            instance.reset();
            instance.bind(1, static_cast<int64_t>(id));
            instance.bind(2, static_cast<int64_t>(begin));
            instance.bind(3, static_cast<int64_t>(begin + length));
            instance.exec();
            for (const nlohmann::json* reminder : sorted) {
                if (reminder->at("method").get<__int64>() != 1) {
                    continue;
                }
                const __int64 minutes = reminder->at("minutes").get<__int64>();
                alert.reset();
                alert.bind(1, static_cast<int64_t>(id));
                alert.bind(2, static_cast<int64_t>(minutes));
                alert.bind(3, static_cast<int64_t>(begin));
                alert.bind(4, static_cast<int64_t>(begin + length));
                // The alarm lies the reminder's minutes before this occurrence: for a begin of
                // 09:00, 15 minutes give 08:45 and 60 give 08:00. Alerts are written per
                // occurrence and reminder, so event 1, with ten occurrences and two reminders,
                // gets 20.
                alert.bind(5, static_cast<int64_t>(begin - minutes * 60000));
                alert.bind(6, static_cast<int64_t>(created));
                alert.exec();
            }
        }
        for (const auto& attendee : attendees) {
            InsertMembers("Attendees", attendee, &id);
        }
        transaction.commit();
    }
};

// A table's rows as text, without the keys SQLite assigns and the alerts'
// creation times, sorted.
std::vector<std::string> TableText(SQLite::Database& db, const std::string& table)
{
    // The rows are read in no stated order and sorted as text afterwards, so the two writers may
    // insert in different orders. Repeated rows stay in the list, so a row written twice shows up
    // as a difference.
    SQLite::Statement select(db, "select * from " + table);
    std::vector<std::string> rows;
    while (select.executeStep()) {
        std::string row;
        for (int i = 0; i < select.getColumnCount(); ++i) {
            const std::string name = select.getColumnName(i);
            if ((name == "id" && table != "Events") || name == "creationTime") {
                continue;
            }
            // A missing value becomes "NULL" and an empty text becomes nothing, so the two remain
            // distinct. Storage types are not compared: the number 5 and the text '5' give the
            // same string.
            row += name + "=" + (select.getColumn(i).isNull() ? std::string("NULL") : select.getColumn(i).getString()) + ";";
        }
        rows.push_back(std::move(row));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void BM_PlainParseExpandInsert(benchmark::State& state)
{
    EnsureCalendar();
    const std::vector<std::string> tables = {"Reminders", "Events", "EventInstances", "CalendarAlerts", "Attendees"};
    const std::string plainFile = g_appData + "/plain-expand.db";
    std::filesystem::remove(plainFile);
    {
        SQLite::Database facadeDb(FacadeDbFile(), SQLite::OPEN_READONLY);
        SQLite::Database plain(plainFile, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        SQLite::Statement schema(facadeDb,
                                 "select sql from sqlite_master where sql is not null and name not like 'sqlite_%'");
        while (schema.executeStep()) {
            plain.exec(schema.getColumn(0).getString());
        }
    }
    SQLite::Database db(plainFile, SQLite::OPEN_READWRITE);
    // Created after the schema has been copied, because for a table that doesn't exist table_info
    // returns no rows.
    PlainWriter writer(db);
    writer.windowEnd = LocalMillis(2028, 1, 1);
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& table : tables) {
            db.exec("delete from " + table);
        }
        state.ResumeTiming();
        for (const std::string& record : Records()) {
            writer.Write(record);
        }
    }
    // Each iteration empties the tables first, so what is compared is the output of the last one.
    // Reading both files after the loop keeps the check out of the timing.
    SQLite::Database facadeDb(FacadeDbFile(), SQLite::OPEN_READONLY);
    for (const auto& table : tables) {
        if (TableText(db, table) != TableText(facadeDb, table)) {
            state.SkipWithError(("the plain rows of " + table + " differ from the facade's").c_str());
            break;
        }
    }
    state.counters["records/s"] = benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainParseExpandInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// ---- Queries ----

const char* kRangeColumns =
    "EventInstances.*, Events.title, Events.allDay, Events.conflictTag, Events.eventLocation, Events.description, "
    "Events.meeting_link, Events.hasAttendeeData, Events.hasAlarm, CalendarsAccounts.calendar_color, "
    "CalendarsAccounts.visible, CalendarsAccounts.account_name";

// Accepts an instance that spans the start, spans the end, or lies wholly inside, with the limits
// included. For a range of 10 to 20, instances 8-12, 18-22, 12-15 and 5-25 match and 5-9 does not.
// The text has no outer parentheses, so a caller has to add them before joining it to another
// condition with "and".
std::string RangeCondition(__int64 start, __int64 end)
{
    const std::string s = std::to_string(start);
    const std::string e = std::to_string(end);
    return " ((EventInstances.begin <= " + s + ") and (EventInstances.end >= " + s + ")) or ((EventInstances.begin <= " +
           e + ") and (EventInstances.end >= " + e + ")) or ((EventInstances.begin >= " + s +
           ") and (EventInstances.end <= " + e + "))";
}

// The plain twin of the facade's range statement, with the same bound on
// begin (the longest instance lasts one hour).
std::string PlainRangeSql(__int64 start, __int64 end)
{
    // The extra bound on begin removes no matches: an instance of one hour that reaches the start
    // can't have begun more than an hour before it. A longer event in MakeRecords would need a
    // wider bound. The left joins keep instances whose event or calendar row is missing.
    return std::string("select ") + kRangeColumns +
           " from EventInstances left join Events on EventInstances.event_id = Events.id left join CalendarsAccounts "
           "on CalendarsAccounts.id = Events.calendarId where (" +
           RangeCondition(start, end) + ") and ((EventInstances.begin >= " + std::to_string(start - kHour) +
           ") and (EventInstances.begin <= " + std::to_string(end) + "))";
}

std::string PlainKeywordSql(const std::string& keyword, __int64 start, __int64 end)
{
    // BM_EngineKeyword cuts this text at its first " where " and reuses the rest, so the
    // lower-case word and the spaces around it must stay.
    return "select EventInstances.*, Events.title from EventInstances left join Events on EventInstances.event_id = "
           "Events.id where ((" +
           RangeCondition(start, end) + ") and (Events.title like '%" + keyword +
           "%')) and ((EventInstances.begin >= " + std::to_string(start - kHour) +
           ") and (EventInstances.begin <= " + std::to_string(end) + "))";
}

// Reads every row into cells and hands the rows back, as a plain caller
// would: the same result the facade builds, without the names per cell.
std::size_t RunPlain(SQLite::Database& db, const std::string& sql)
{
    // Prepared anew on each call, so the cost of compiling the SQL is part of the plain figure.
    SQLite::Statement statement(db, sql);
    std::vector<std::vector<std::any>> rows;
    const int columns = statement.getColumnCount();
    while (statement.executeStep()) {
        std::vector<std::any> cells;
        cells.reserve(static_cast<std::size_t>(columns));
        for (int i = 0; i < columns; ++i) {
            const SQLite::Column column = statement.getColumn(i);
            // Cells that are neither integer nor text, NULL among them, become empty but still
            // take their place, so the positions in a row match the columns.
            if (column.isInteger()) {
                cells.emplace_back(static_cast<__int64>(column.getInt64()));
            } else if (column.isText()) {
                cells.emplace_back(column.getString());
            } else {
                cells.emplace_back();
            }
        }
        rows.push_back(std::move(cells));
    }
    // Keeps the compiler from dropping the work of building rows that nobody reads.
    benchmark::DoNotOptimize(rows.data());
    return rows.size();
}

// Local times in milliseconds, both ends included. Month and Year subtract 1 so that the last
// millisecond belongs to the range and the first of the next period doesn't.
struct Range {
    __int64 start;
    __int64 end;
};

Range Month() { return {LocalMillis(2027, 3, 1), LocalMillis(2027, 4, 1) - 1}; }
Range Year() { return {LocalMillis(2027, 1, 1), LocalMillis(2028, 1, 1) - 1}; }

void FacadeRange(benchmark::State& state, Range range)
{
    EnsureCalendar();
    std::size_t rows = 0;
    for (auto _ : state) {
        // A fresh result for each iteration, so rows don't depend on earlier ones and building and
        // freeing the set are timed, as they are in RunPlain.
        Lumera::RowSet<std::any> result;
        Facade().QueryInstancesFromStartToEnd(range.start, range.end, result);
        rows = static_cast<std::size_t>(result.GetSetSize());
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void PlainRange(benchmark::State& state, Range range)
{
    EnsureCalendar();
    SQLite::Database db(FacadeDbFile(), SQLite::OPEN_READONLY);
    std::size_t rows = 0;
    for (auto _ : state) {
        // The connection stays open across iterations, but the SQL text is put together inside the
        // timing. The rows counter lets a reader see whether both twins returned the same number.
        rows = RunPlain(db, PlainRangeSql(range.start, range.end));
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_FacadeRangeMonth(benchmark::State& state) { FacadeRange(state, Month()); }
void BM_PlainRangeMonth(benchmark::State& state) { PlainRange(state, Month()); }
void BM_FacadeRangeYear(benchmark::State& state) { FacadeRange(state, Year()); }
void BM_PlainRangeYear(benchmark::State& state) { PlainRange(state, Year()); }

void BM_FacadeKeyword(benchmark::State& state)
{
    EnsureCalendar();
    std::size_t rows = 0;
    for (auto _ : state) {
        Lumera::RowSet<std::any> result;
        // Year is worked out twice in each timed iteration, here and in the plain twin alike, so
        // it weighs on both sides of the ratio.
        Facade().QueryInstancesByKeyWord("Review", Year().start, Year().end, result);
        rows = static_cast<std::size_t>(result.GetSetSize());
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_PlainKeyword(benchmark::State& state)
{
    EnsureCalendar();
    SQLite::Database db(FacadeDbFile(), SQLite::OPEN_READONLY);
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = RunPlain(db, PlainKeywordSql("Review", Year().start, Year().end));
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// The storage engine alone, with the facade's statement: what the facade
// adds on top of the engine.
void BM_EngineKeyword(benchmark::State& state)
{
    EnsureCalendar();
    auto engine = Lumera::DataManagerFactory::GetInstance().Create(Lumera::CalendarDb::kConfigFile);
    const std::string sql = PlainKeywordSql("Review", Year().start, Year().end);
    // The 7 is the length of " where ", so the condition starts right after it. Where gets the
    // bare condition without the keyword.
    const std::string where = sql.substr(sql.find(" where ") + 7);
    std::size_t rows = 0;
    for (auto _ : state) {
        // The statement is built inside the loop, so the builder's cost counts towards the
        // engine's figure.
        Lumera::SelectSqlBuilder builder;
        builder.Select("EventInstances.*", "Events.title")
            .From("EventInstances")
            .LeftJoin("Events")
            .On(Lumera::Column("EventInstances.event_id") == Lumera::Column("Events.id"))
            .Where(where);
        Lumera::RowSet<std::any> result;
        engine->QueryList(builder, result);
        rows = static_cast<std::size_t>(result.GetSetSize());
    }
    state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_FacadeRangeMonth)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainRangeMonth)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FacadeRangeYear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRangeYear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FacadeKeyword)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainKeyword)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineKeyword)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // Comes first and lives until main returns, since the benchmarks work in the folder it
    // provides.
    const Lumera::Bench::BenchEnvironment env("calendardata_bench");
    if (!env.Ok()) {
        return 1;
    }
    // Must be set before the benchmarks run, because the database paths are built from it.
    g_appData = env.Folder();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
