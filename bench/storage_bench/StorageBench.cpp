// The engine's Insert, BatchInsert and QueryList over 100,000 Events-like
// rows, each beside its plain twin: the same work with plain SQLiteCpp
// prepared statements on an identical table. Each side builds its own data
// in its own database and runs alone; rates are on wall time, so the ratio
// of the twins' items per second is the figure.
//
// The engine logs each row insert at WARN; the benchmark runs with the
// logger at ERROR, as a quiet production configuration would.
#include "logging/Logging.h"
#include "storage/DataManager.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times bulk writes and full reads of one generated event set through Lumera::DataManager and
// through bare SQLite statements. MakeEvents supplies both sides: PlainSide keeps the events as
// structs, EngineSide turns them into rows before any timing starts. Each side is a function-local
// static, built on first use and kept for later benchmarks, so its table still holds what the
// previous benchmark left. The insert benchmarks therefore empty the table before each pass, and
// the query benchmarks empty and refill it once before their loop.
constexpr int kRows = 100000;

// The columns and the index match kCreatePlain one for one; a column added to just one of them
// would give the twins unequal work. The option ids are also the keys that ToRow sets.
const char* kSchema = R"(<database><version>bench</version>
<table id="Events"><column>
  <option id="id" type="INTEGER" kind="PRIMARY KEY"/>
  <option id="calendarId" type="INTEGER"/>
  <option id="title" type="TEXT"/>
  <option id="dtstart" type="INTEGER"/>
  <option id="dtend" type="INTEGER"/>
  <option id="duration" type="TEXT"/>
  <option id="rrule" type="TEXT"/>
  <option id="eventLocation" type="TEXT"/>
  <option id="description" type="TEXT"/>
  <option id="allDay" type="INTEGER"/>
  <option id="hasAlarm" type="INTEGER"/>
  <option id="meeting_link" type="TEXT"/>
</column><index><option id="idx_events_dtstart" ref="dtstart"/></index></table>
</database>)";

// Column order matters: PlainInsertAll binds by position and PlainReadAll reads SELECT * by
// position, so moving a column means renumbering both.
const char* kCreatePlain =
    "CREATE TABLE IF NOT EXISTS Events(id INTEGER PRIMARY KEY, calendarId INTEGER, title TEXT, dtstart INTEGER, "
    "dtend INTEGER, duration TEXT, rrule TEXT, eventLocation TEXT, description TEXT, allDay INTEGER, hasAlarm "
    "INTEGER, meeting_link TEXT); CREATE INDEX IF NOT EXISTS idx_events_dtstart ON Events(dtstart);";

// MakeEvents fills this by aggregate initialisation, so its values must follow the declaration
// order, the six integers before the six strings, and not the order of the table's columns.
struct Event {
    __int64 id, calendarId, dtstart, dtend, allDay, hasAlarm;
    std::string title, duration, rrule, eventLocation, description, meetingLink;
};

// Every value derives from the index i, so both sides get identical data on each run. For i = 21
// the event has id 22, calendarId 1, allDay 1, hasAlarm 1, the weekly rule, Room 21 and a link
// ending in 100021.
std::vector<Event> MakeEvents()
{
    std::vector<Event> events;
    events.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        // The product is taken in 64 bits because it leaves the signed 32-bit range from i = 597
        // on (2,149,200,000). Starts lie 3,600,000 apart and events last 1,800,000, so no two
        // overlap.
        const __int64 start = 1700000000000LL + static_cast<__int64>(i) * 3600000LL;
        events.push_back(Event{i + 1, i % 5, start, start + 1800000, i % 7 == 0, i % 2,
                               "Weekly sync #" + std::to_string(i), "P3600S", i % 3 == 0 ? "FREQ=WEEKLY;BYDAY=MO" : "",
                               "Room " + std::to_string(i % 40),
                               "Agenda: status, risks and next steps for item " + std::to_string(i),
                               "https://meet.example.com/j/" + std::to_string(100000 + i)});
    }
    return events;
}

Lumera::Row<std::any> ToRow(const Event& e)
{
    Lumera::Row<std::any> row;
    row.Set("id", e.id);
    row.Set("calendarId", e.calendarId);
    row.Set("title", e.title);
    row.Set("dtstart", e.dtstart);
    row.Set("dtend", e.dtend);
    row.Set("duration", e.duration);
    row.Set("rrule", e.rrule);
    row.Set("eventLocation", e.eventLocation);
    row.Set("description", e.description);
    row.Set("allDay", e.allDay);
    row.Set("hasAlarm", e.hasAlarm);
    row.Set("meeting_link", e.meetingLink);
    return row;
}

// A temporary folder with the schema file, removed at exit; the engine's
// database lands in its appdata folder.
struct Scratch {
    std::filesystem::path root;

    Scratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumera-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        root = pattern;
        std::filesystem::create_directories(root / "appdata");
        std::filesystem::create_directories(root / "module" / "config");
        // The stream is a temporary that closes at the end of this statement, so the schema is
        // completely written before the engine opens it as /config/bench.xml.
        std::ofstream(root / "module" / "config" / "bench.xml") << kSchema;
        setenv("LUMERA_APPDATA_DIR", (root / "appdata").c_str(), 1);
        setenv("LUMERA_MODULE_DIR", (root / "module").c_str(), 1);
        GetLogger().setLogLevel(log4cplus::ERROR_LOG_LEVEL);
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

// Both sides call this inside their constructors, so Scratch is complete before either side is.
// Statics are destroyed in reverse order of completion, which closes the databases before the
// folder is removed.
Scratch& Folder()
{
    static Scratch scratch;
    return scratch;
}

// The events are held for the whole run, since PlainInsertAll binds their strings without copying
// them.
struct PlainSide {
    std::unique_ptr<SQLite::Database> db;
    std::vector<Event> events = MakeEvents();

    PlainSide()
    {
        db = std::make_unique<SQLite::Database>((Folder().root / "plain.db").string(),
                                                SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db->exec(kCreatePlain);
    }
};

struct EngineSide {
    std::unique_ptr<Lumera::DataManager> engine;
    Lumera::RowSet<std::any> rows;

    EngineSide()
    {
        // Called for its effect alone: it writes the schema and sets the environment variables
        // that the engine's construction below depends on.
        Folder();
        engine = std::make_unique<Lumera::DataManager>("/config/bench.xml");
        if (!engine->Initialize()) {
            std::abort();
        }
        for (const auto& e : MakeEvents()) {
            rows.AddRow(ToRow(e));
        }
    }
};

PlainSide& Plain()
{
    static PlainSide side;
    return side;
}

EngineSide& Engine()
{
    static EngineSide side;
    return side;
}

void PlainInsertAll(PlainSide& f)
{
    SQLite::Transaction transaction(*f.db);
    SQLite::Statement insert(*f.db, "INSERT INTO Events VALUES(?,?,?,?,?,?,?,?,?,?,?,?);");
    for (const auto& e : f.events) {
        insert.bind(1, static_cast<int64_t>(e.id));
        insert.bind(2, static_cast<int64_t>(e.calendarId));
        // SQLite keeps a pointer to the text here, so the string must stay unchanged until the
        // parameter is bound again or the statement is gone; f.events outlives both.
        insert.bindNoCopy(3, e.title);
        insert.bind(4, static_cast<int64_t>(e.dtstart));
        insert.bind(5, static_cast<int64_t>(e.dtend));
        insert.bindNoCopy(6, e.duration);
        insert.bindNoCopy(7, e.rrule);
        insert.bindNoCopy(8, e.eventLocation);
        insert.bindNoCopy(9, e.description);
        insert.bind(10, static_cast<int64_t>(e.allDay));
        insert.bind(11, static_cast<int64_t>(e.hasAlarm));
        insert.bindNoCopy(12, e.meetingLink);
        insert.exec();
        // A stepped statement must be reset before new values can be bound. The old bindings
        // survive the reset, but all twelve parameters are set again for each row.
        insert.reset();
    }
    transaction.commit();
}

// A single transaction surrounds the row-by-row calls, the same grouping as in PlainInsertAll, so
// neither twin pays for a commit per row.
void EngineInsertAll(EngineSide& f)
{
    f.engine->BeginTransaction();
    for (const auto& row : f.rows.Rows()) {
        f.engine->Insert("Events", row);
    }
    f.engine->EndTransaction();
}

// Copies each row into an Event that owns its strings, so the plain query pays for building
// results and not just for stepping. Columns count from 0 here but parameters from 1 in
// PlainInsertAll: title is column 2 and parameter 3.
std::vector<Event> PlainReadAll(PlainSide& f)
{
    std::vector<Event> out;
    SQLite::Statement select(*f.db, "SELECT * FROM Events WHERE 1=1;");
    while (select.executeStep()) {
        Event e;
        e.id = select.getColumn(0).getInt64();
        e.calendarId = select.getColumn(1).getInt64();
        e.title = select.getColumn(2).getString();
        e.dtstart = select.getColumn(3).getInt64();
        e.dtend = select.getColumn(4).getInt64();
        e.duration = select.getColumn(5).getString();
        e.rrule = select.getColumn(6).getString();
        e.eventLocation = select.getColumn(7).getString();
        e.description = select.getColumn(8).getString();
        e.allDay = select.getColumn(9).getInt64();
        e.hasAlarm = select.getColumn(10).getInt64();
        e.meetingLink = select.getColumn(11).getString();
        out.push_back(std::move(e));
    }
    return out;
}

// The plain twin of both engine inserts: one transaction of prepared inserts.
void BM_PlainInsert(benchmark::State& state)
{
    PlainSide& f = Plain();
    for (auto _ : state) {
        state.PauseTiming();
        // The ids 1 to 100,000 come back every pass and id is the primary key, so leftover rows
        // would make the inserts fail.
        f.db->exec("DELETE FROM Events");
        state.ResumeTiming();
        PlainInsertAll(f);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_EngineInsert(benchmark::State& state)
{
    EngineSide& f = Engine();
    for (auto _ : state) {
        state.PauseTiming();
        f.engine->Truncate("Events");
        state.ResumeTiming();
        EngineInsertAll(f);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_EngineBatchInsert(benchmark::State& state)
{
    EngineSide& f = Engine();
    // The set is the engine's to change, so each pass gets a copy, made and
    // dropped outside the timing.
    Lumera::RowSet<std::any> rows;
    for (auto _ : state) {
        state.PauseTiming();
        f.engine->Truncate("Events");
        rows = f.rows;
        state.ResumeTiming();
        f.engine->BeginTransaction();
        const int written = f.engine->BatchInsert("Events", rows);
        f.engine->EndTransaction();
        if (written != kRows) {
            state.SkipWithError("rows not written");
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_PlainQueryList(benchmark::State& state)
{
    PlainSide& f = Plain();
    // An insert benchmark may have run earlier and left the same ids behind, so the table is
    // emptied before the one untimed fill.
    f.db->exec("DELETE FROM Events");
    PlainInsertAll(f);
    for (auto _ : state) {
        const std::vector<Event> out = PlainReadAll(f);
        benchmark::DoNotOptimize(out.data());
        if (out.size() != static_cast<std::size_t>(kRows)) {
            state.SkipWithError("rows missing");
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_EngineQueryList(benchmark::State& state)
{
    EngineSide& f = Engine();
    f.engine->Truncate("Events");
    EngineInsertAll(f);
    for (auto _ : state) {
        // Declared inside the loop, so freeing the rows is timed as well, as it is for the vector
        // in BM_PlainQueryList.
        Lumera::RowSet<std::any> out;
        f.engine->QueryList("Events", "", "", out);
        benchmark::DoNotOptimize(&out);
        if (out.GetSetSize() != kRows) {
            state.SkipWithError("rows missing");
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

// Eight passes make 800,000 rows for the rate. UseRealTime bases it on elapsed time; CPU time
// would leave out waiting for the disk.
BENCHMARK(BM_PlainInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_EngineInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_EngineBatchInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_PlainQueryList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_EngineQueryList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

BENCHMARK_MAIN();
