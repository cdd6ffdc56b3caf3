// Shared pieces of the calendar data tests: hermetic surroundings, record
// builders and a read-only look into the database file the facade writes.
#pragma once

#include "calendardata/CalendarDbConstants.h"
#include "calendardata/DataBaseProxy4Cal.h"
#include "storage/DataManagerFactory.h"
#include "testsupport/LocalTime.h"
#include "testsupport/TestEnvironment.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace Lumera::Test {

inline constexpr __int64 kHour = 3600000;
inline constexpr __int64 kMinute = 60000;

// One event record: the JSON text the cloud sync hands the facade.
struct EventRecord {
    nlohmann::json json;

    EventRecord(__int64 id, __int64 dtstart, __int64 dtend, const std::string& title = "Meeting")
    {
        json = {{"id", id},           {"calendarId", 1}, {"title", title},  {"dtstart", dtstart},
                {"dtend", dtend},     {"rrule", ""},     {"hasAlarm", 0},   {"allDay", 0},
                {"eventCalendarType", 0}, {"conflictTag", 0}, {"eventLocation", "Room 1"}};
    }
    EventRecord& Recurring(const std::string& rule, const std::string& duration)
    {
        json["rrule"] = rule;
        json["duration"] = duration;
        return *this;
    }
    // reminders: (minutes, method) pairs; sets hasAlarm.
    EventRecord& Reminders(const std::vector<std::pair<__int64, __int64>>& reminders)
    {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& [minutes, method] : reminders) {
            list.push_back({{"minutes", minutes}, {"method", method}});
        }
        json["reminders"] = list.dump();
        json["hasAlarm"] = 1;
        return *this;
    }
    EventRecord& Attendees(const std::vector<std::string>& names)
    {
        nlohmann::json list = nlohmann::json::object();
        for (const auto& name : names) {
            list[name] = {{"name", name}, {"email", name + "@example.com"}, {"status", 1}, {"type", 1},
                          {"relationShip", 2}, {"attendeeIdentity", "id-" + name}, {"attendeeIdNamespace", "ns"}};
        }
        json["attendeesList"] = list.dump();
        json["hasAttendeeData"] = 1;
        return *this;
    }
    EventRecord& Set(const std::string& key, const nlohmann::json& value)
    {
        json[key] = value;
        return *this;
    }
    EventRecord& Erase(const std::string& key)
    {
        json.erase(key);
        return *this;
    }
    std::string Text() const { return json.dump(); }
};

inline std::string AccountRecord(__int64 id, const std::string& name = "work")
{
    return nlohmann::json{{"id", id}, {"account_name", name}, {"calendar_color", 255}, {"visible", 1}}.dump();
}

// A read-only connection to the facade's database file.
class DbReader {
public:
    explicit DbReader(const TestEnvironment& env)
        : db_((env.AppDataDir() / "calender_1.db").string(), SQLite::OPEN_READONLY)
    {
    }

    __int64 Count(const std::string& sql)
    {
        SQLite::Statement statement(db_, sql);
        return statement.executeStep() ? statement.getColumn(0).getInt64() : -1;
    }
    __int64 Rows(const std::string& table) { return Count("select count(*) from " + table); }
    // Every row of the statement, each column as text (NULL as "NULL").
    std::vector<std::vector<std::string>> Select(const std::string& sql)
    {
        SQLite::Statement statement(db_, sql);
        std::vector<std::vector<std::string>> rows;
        while (statement.executeStep()) {
            std::vector<std::string> row;
            for (int i = 0; i < statement.getColumnCount(); ++i) {
                row.push_back(statement.getColumn(i).isNull() ? "NULL" : statement.getColumn(i).getString());
            }
            rows.push_back(row);
        }
        return rows;
    }
    std::vector<__int64> Ints(const std::string& sql)
    {
        SQLite::Statement statement(db_, sql);
        std::vector<__int64> values;
        while (statement.executeStep()) {
            values.push_back(statement.getColumn(0).getInt64());
        }
        return values;
    }
    // The plan of a statement, its detail lines joined by "; ".
    std::string Plan(const std::string& sql)
    {
        SQLite::Statement statement(db_, "EXPLAIN QUERY PLAN " + sql);
        std::string plan;
        while (statement.executeStep()) {
            plan += statement.getColumn(3).getString() + "; ";
        }
        return plan;
    }

private:
    SQLite::Database db_;
};

// The engine the facade shares, for setting up state as another part of the
// service (the alert subsystem) would.
inline std::shared_ptr<DataManagerBase> SharedEngine()
{
    auto engine = DataManagerFactory::GetInstance().Create(CalendarDb::kConfigFile);
    engine->Initialize();
    return engine;
}

// Rewrites the module's schema file with extra column text (kind) for some
// columns, e.g. {"Attendees.email", "CHECK(email <> 'bad@example.com')"}, so
// that a chosen write fails. Call before the first GetInstance.
inline void PatchSchema(const TestEnvironment& env, const std::map<std::string, std::string>& kinds)
{
    const auto path = env.ModuleDir() / "config" / "calendarDBconf.xml";
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    for (const auto& [qualified, kind] : kinds) {
        const auto dot = qualified.find('.');
        const std::string table = qualified.substr(0, dot);
        const std::string column = qualified.substr(dot + 1);
        const auto tableAt = text.find("<table id=\"" + table + "\"");
        const std::string option = "<option id=\"" + column + "\" type=\"";
        const auto columnAt = text.find(option, tableAt);
        const auto optionEnd = text.find("/>", columnAt);
        const auto kindAt = text.find("kind=\"", columnAt);
        if (kindAt != std::string::npos && kindAt < optionEnd) {
            text.insert(text.find('"', kindAt + 6), " " + kind);
        } else {
            text.insert(optionEnd, " kind=\"" + kind + "\"");
        }
    }
    std::ofstream(path) << text;
}

// Adds an index declaration to a table of the module's schema file. The
// declaration's text is executed as written, so a test can also slip in a
// trigger that makes a chosen write fail. Call before the first GetInstance.
inline void AddSchemaIndex(const TestEnvironment& env, const std::string& table, const std::string& id,
                           const std::string& ref)
{
    const auto path = env.ModuleDir() / "config" / "calendarDBconf.xml";
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    const auto tableAt = text.find("<table id=\"" + table + "\"");
    const auto indexAt = text.find("<index>", tableAt);
    text.insert(indexAt + 7, "<option id=\"" + id + "\" ref=\"" + ref + "\"/>");
    std::ofstream(path) << text;
}

// Makes every delete from table fail (a trigger that aborts it).
inline void RefuseDeletes(const TestEnvironment& env, const std::string& table)
{
    AddSchemaIndex(env, table, "idx_refuse_a_" + table,
                   "event_id); CREATE TRIGGER IF NOT EXISTS refuse_delete_" + table + " BEFORE DELETE ON " + table +
                       " BEGIN SELECT RAISE(ABORT, 'refused'); END; CREATE INDEX IF NOT EXISTS idx_refuse_b_" +
                       table + " ON " + table + "(event_id");
}

}  // namespace Lumera::Test
