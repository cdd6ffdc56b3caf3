#include "storage/InsertSqlBuilder.h"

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

const std::string& InsertSqlBuilder::GetSql()
{
    sql_.clear();
    sql_ += orReplace_ ? "insert or replace into " : "insert into ";
    sql_ += table_;
    sql_ += "(";
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (i > 0) {
            sql_ += ", ";
        }
        sql_ += columns_[i];
    }
    sql_ += ") values(";
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (i > 0) {
            sql_ += ", ";
        }
        sql_ += values_[i];
    }
    sql_ += ")";
    return sql_;
}

}  // namespace Lumera
