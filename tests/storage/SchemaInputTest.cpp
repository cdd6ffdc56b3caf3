// Schema files of every shape (missing attributes, duplicate tables and
// columns, odd types and names, broken XML): the engine starts or refuses
// to, and every operation on every declared name then answers without
// crashing, also for cells of unexpected types; what an insert reports
// as written can be read back.
#include "EngineTestSupport.h"
#include "storage/DataManager.h"
#include "storage/DeleteSqlBuilder.h"
#include "storage/SelectSqlBuilder.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

class SchemaGenerator {
public:
    explicit SchemaGenerator(unsigned seed) : random_(seed) {}

    int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

    // A schema text and the table and column names it mentions.
    std::string Schema(const std::string& version, std::set<std::string>& tables, std::set<std::string>& columns)
    {
        std::ostringstream xml;
        xml << "<?xml version=\"1.0\"?>\n<database>\n";
        if (Pick(10) != 0) {
            xml << "<version>" << version << "</version>\n";
        }
        for (int t = Pick(4) + 1; t > 0; --t) {
            const std::string table = Name(kTables, 7);
            tables.insert(table);
            const char* element = Pick(12) == 0 ? "version" : "table";
            xml << "<" << element << Attribute("id", table) << ">";
            if (Pick(10) != 0) {
                xml << "<column>";
                for (int c = Pick(5); c > 0; --c) {
                    const std::string column = Name(kColumns, Pick(4) == 0 ? 7 : 5);
                    columns.insert(column);
                    xml << "<option" << Attribute("id", column) << Attribute("type", Name(kTypes, Pick(3) == 0 ? 7 : 2))
                        << (Pick(3) == 0 ? Attribute("kind", Name(kKinds, 6)) : std::string()) << "/>";
                }
                xml << "</column>";
            }
            if (Pick(8) != 0) {
                xml << "<index>";
                for (int i = Pick(3); i > 0; --i) {
                    xml << "<option" << Attribute("id", "idx" + std::to_string(Pick(100)))
                        << Attribute("ref", Name(kColumns, Pick(4) == 0 ? 7 : 5)) << "/>";
                }
                xml << "</index>";
            }
            xml << "</" << element << ">\n";
        }
        xml << "</database>\n";
        std::string text = xml.str();
        if (Pick(8) == 0 && !text.empty()) {  // broken XML
            text.erase(static_cast<std::size_t>(random_()) % text.size(), 5);
        }
        return text;
    }

private:
    static constexpr const char* kTables[] = {"t", "u", "t", "u", "v", "a b", "t\"q"};
    static constexpr const char* kColumns[] = {"id", "title", "n", "m", "id", "", "x'y"};
    static constexpr const char* kTypes[] = {"INTEGER", "TEXT", "FLOAT", "", "text", "BLOB", "INTEGER PRIMARY"};
    static constexpr const char* kKinds[] = {"PRIMARY KEY", "NOT NULL", "UNIQUE", "))", "PRIMARY KEY AUTOINCREMENT",
                                             "DEFAULT 'x'"};

    std::string Name(const char* const* names, int count) { return names[Pick(count)]; }

    // The attribute, sometimes left out.
    std::string Attribute(const char* name, const std::string& value)
    {
        if (Pick(12) == 0) {
            return {};
        }
        std::string escaped;
        for (const char c : value) {
            escaped += c == '"' ? std::string("&quot;") : c == '\'' ? std::string("&apos;") : std::string(1, c);
        }
        return std::string(" ") + name + "=\"" + escaped + "\"";
    }

    std::mt19937 random_;
};

}  // namespace

TEST(SchemaInput, GeneratedSchemasNeverCrashTheEngine)
{
    Lumera::Test::TestEnvironment env("Asia/Shanghai");
    SchemaGenerator generator(20261226);
    for (int round = 0; round < 150; ++round) {
        std::set<std::string> tables;
        std::set<std::string> columns;
        const std::string file = "schema" + std::to_string(round) + ".xml";
        Lumera::Test::WriteSchema(env, file, generator.Schema(std::to_string(round), tables, columns));
        Lumera::DataManager engine("/config/" + file);
        engine.Initialize();

        for (const auto& table : tables) {
            Lumera::Row<std::any> row;
            for (const auto& column : columns) {
                switch (generator.Pick(6)) {
                case 0:
                case 1:
                    row.Set(column, static_cast<__int64>(generator.Pick(1000)));
                    break;
                case 2:
                case 3:
                    row.Set(column, std::string("v'") + std::to_string(generator.Pick(1000)));
                    break;
                case 4:  // cells of types rows do not hold
                    row.Set(column, std::any(2.5));
                    break;
                default:
                    row.Set(column, std::any());
                    break;
                }
            }
            const bool inserted = engine.Insert(table, row);
            Lumera::RowSet<std::any> rows;
            const Lumera::QUERY_CODE listed = engine.QueryList(table, "", "", rows);
            if (inserted) {
                EXPECT_EQ(listed, Lumera::QUERY_OK) << table;
                EXPECT_GE(rows.GetSetSize(), 1) << table;
            }
            Lumera::Row<std::any> one;
            engine.Query(table, "", "", one);
            engine.InsertOrUpdate(table, row);
            Lumera::RowSet<std::any> batch;
            batch.AddRow(row);
            batch.AddRow(Lumera::Row<std::any>());
            engine.BatchInsert(table, batch);
            engine.Update(table, "1=1", row);
            engine.Delete(table, "1=0");
            engine.BeginTransaction();
            engine.Insert(table, row);
            engine.EndTransaction();
            engine.Truncate(table);
        }
    }
}
