#include "storage/BoundInsert.h"

#include <utility>

namespace Lumera {

namespace Detail {

std::string ComposeInsert(bool orReplace, const std::string& table, const std::vector<std::string>& columns,
                          const std::vector<__int64>* values, std::size_t valueCount)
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
        if (values != nullptr) {
            sql += std::to_string((*values)[i]);
        } else {
            sql += '?';
        }
    }
    sql += ")";
    return sql;
}

}  // namespace Detail

BoundInsert::BoundInsert(std::string table, std::vector<std::string> columns, bool orReplace)
    : table_(std::move(table)), columns_(std::move(columns)), orReplace_(orReplace),
      boundSql_(Detail::ComposeInsert(orReplace_, table_, columns_, nullptr, columns_.size()))
{
}

std::string BoundInsert::Text(const std::vector<__int64>& values) const
{
    return Detail::ComposeInsert(orReplace_, table_, columns_, &values, values.size());
}

}  // namespace Lumera
