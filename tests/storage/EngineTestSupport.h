// Helpers of the engine tests: a schema file in the test's module folder
// and a second, plain connection to look at what the engine stored.
#pragma once

#include "storage/DataManager.h"
#include "testsupport/TestEnvironment.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace Lumera::Test {

// Events (with a FLOAT, a BLOB and the meeting link), Reminders (with an
// AUTOINCREMENT key and a NOT NULL column) and a table lacking <index>.
inline const char* kEngineSchema = R"(<?xml version="1.0" encoding="UTF-8"?>
<database>
  <version>3</version>
  <table id="Events">
    <column>
      <option id="id" type="INTEGER" kind="PRIMARY KEY"/>
      <option id="title" type="TEXT"/>
      <option id="dtstart" type="INTEGER"/>
      <option id="score" type="FLOAT"/>
      <option id="data" type="BLOB"/>
      <option id="meeting_link" type="TEXT"/>
    </column>
    <index>
      <option id="idx_events_dtstart" ref="dtstart"/>
      <option id="idx_events_title" ref="title, dtstart"/>
    </index>
  </table>
  <table id="Reminders">
    <column>
      <option id="id" type="INTEGER" kind="PRIMARY KEY AUTOINCREMENT"/>
      <option id="event_id" type="INTEGER" kind="NOT NULL"/>
      <option id="minutes" type="INTEGER"/>
    </column>
    <index/>
  </table>
  <table id="NoIndex">
    <column>
      <option id="a" type="INTEGER"/>
    </column>
  </table>
</database>
)";

inline void WriteSchema(const TestEnvironment& env, const std::string& name, const std::string& xml)
{
    const auto dir = env.ModuleDir() / "config";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / name) << xml;
}

// A DataManager over the schema text, initialised.
inline std::unique_ptr<DataManager> MakeEngine(const TestEnvironment& env, const std::string& xml = kEngineSchema,
                                               bool* initialized = nullptr)
{
    WriteSchema(env, "engine.xml", xml);
    auto engine = std::make_unique<DataManager>("/config/engine.xml");
    const bool ok = engine->Initialize();
    if (initialized != nullptr) {
        *initialized = ok;
    }
    return engine;
}

inline std::filesystem::path DbFile(const TestEnvironment& env, const std::string& version = "3")
{
    return env.AppDataDir() / ("calender_" + version + ".db");
}

// Runs a one-value query on a separate connection.
inline std::string ScalarText(const TestEnvironment& env, const std::string& sql)
{
    SQLite::Database db(DbFile(env).string(), SQLite::OPEN_READONLY);
    SQLite::Statement st(db, sql);
    if (!st.executeStep()) {
        return "<none>";
    }
    return st.getColumn(0).isNull() ? "<null>" : st.getColumn(0).getString();
}

inline long long ScalarInt(const TestEnvironment& env, const std::string& sql)
{
    SQLite::Database db(DbFile(env).string(), SQLite::OPEN_READONLY);
    SQLite::Statement st(db, sql);
    return st.executeStep() ? st.getColumn(0).getInt64() : -1;
}

}  // namespace Lumera::Test
