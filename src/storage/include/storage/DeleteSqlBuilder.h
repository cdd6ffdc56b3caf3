// Builds a delete statement with its conditions.
//
//   DeleteSqlBuilder b;
//   b.Delete().From("CalendarAlerts").Where(Column("event_id").In(ids));
//
// A local object of one call, one thread.
#pragma once

#include "storage/Column.h"
#include "storage/SqlBuilderBase.h"

#include <string>
#include <vector>

namespace Lumera {

class DeleteSqlBuilder : public SqlBuilderBase {
public:
    DeleteSqlBuilder() = default;
    // Copies the table and the conditions; the statement is built anew.
    DeleteSqlBuilder(const DeleteSqlBuilder& other) : SqlBuilderBase(), table_(other.table_), where_(other.where_) {}
    DeleteSqlBuilder(DeleteSqlBuilder&&) noexcept = default;
    DeleteSqlBuilder& operator=(const DeleteSqlBuilder&) = default;
    DeleteSqlBuilder& operator=(DeleteSqlBuilder&&) noexcept = default;
    ~DeleteSqlBuilder() override = default;

    // Only starts the chain.
    DeleteSqlBuilder& Delete() { return *this; }
    // The first table becomes the table text; later ones are appended after ", ".
    DeleteSqlBuilder& From(const std::string& table);
    DeleteSqlBuilder& Where(const Column& term);

    const std::string& GetTable() const { return table_; }
    const std::string& GetSql() override;

private:
    std::string table_;
    std::vector<std::string> where_;
};

}  // namespace Lumera
