/*
 * Collects tables and conditions through chained calls and composes the delete statement only when
 * GetSql runs, with the conditions joined by "and".
 */
#include "storage/DeleteSqlBuilder.h"

namespace Lumera {

DeleteSqlBuilder& DeleteSqlBuilder::From(const std::string& table)
{
    if (table_.empty()) {
        table_ = table;
    } else {
        table_ += ", ";
        table_ += table;
    }
    return *this;
}

DeleteSqlBuilder& DeleteSqlBuilder::Where(const Column& term)
{
    where_.push_back(term.GetText());
    return *this;
}

// Rebuilds the text from empty, so repeated calls give the same statement. With no condition added
// there is no where clause, and the statement covers the whole table.
const std::string& DeleteSqlBuilder::GetSql()
{
    sql_.clear();
    sql_ += "delete from ";
    sql_ += table_;
    if (!where_.empty()) {
        sql_ += " where ";
        for (std::size_t i = 0; i < where_.size(); ++i) {
            if (i > 0) {
                sql_ += " and ";
            }
            sql_ += where_[i];
        }
    }
    return sql_;
}

}  // namespace Lumera
