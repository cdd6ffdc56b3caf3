#include "storage/InsertSqlBuilder.h"

#include <string>
#include <vector>

namespace Lumera {

InsertSqlBuilder& InsertSqlBuilder::Into(const std::string& table)
{
    table_ = table;
    return *this;
}

InsertSqlBuilder& InsertSqlBuilder::OrReplace()
{
    orReplace_ = true;
    return *this;
}

namespace {

// "insert [or replace] into t(c1, c2) values(" + each value's text + ")".
template <typename ValueText>
std::string Compose(bool orReplace, const std::string& table, const std::vector<std::string>& columns,
                    std::size_t valueCount, ValueText valueText)
{
    std::string sql = orReplace ? "insert or replace into " : "insert into ";
    sql += table;
    sql += "(";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) {
            sql += ", ";
        }
        sql += columns[i];
    }
    sql += ") values(";
    for (std::size_t i = 0; i < valueCount; ++i) {
        if (i > 0) {
            sql += ", ";
        }
        sql += valueText(i);
    }
    sql += ")";
    return sql;
}

}  // namespace

const std::string& InsertSqlBuilder::GetSql()
{
    sql_ = Compose(orReplace_, table_, columns_, values_.size(), [this](std::size_t i) {
        return std::to_string(values_[i]);
    });
    return sql_;
}

std::string InsertSqlBuilder::GetBoundSql() const
{
    return Compose(orReplace_, table_, columns_, values_.size(), [](std::size_t) { return std::string("?"); });
}

}  // namespace Lumera
