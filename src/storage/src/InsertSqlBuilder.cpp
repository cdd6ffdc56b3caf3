/*
 * Gathers the parts of an insert statement and leaves composing its text to Detail::ComposeInsert.
 */
#include "storage/InsertSqlBuilder.h"

#include "storage/BoundInsert.h"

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

const std::string& InsertSqlBuilder::GetSql()
{
    sql_ = Detail::ComposeInsert(orReplace_, table_, columns_, &values_, values_.size());
    return sql_;
}

// Passes the number of values but a null pointer in place of their texts. It leaves sql_ alone, so
// a reference returned by GetSql keeps its content.
std::string InsertSqlBuilder::GetBoundSql() const
{
    return Detail::ComposeInsert(orReplace_, table_, columns_, nullptr, values_.size());
}

}  // namespace Lumera
