// Builds a select statement: result columns, distinct, tables, left joins
// with their conditions, where terms, grouping, order, limit and offset.
//
//   SelectSqlBuilder b;
//   b.Select("EventInstances.*", "Events.title").From("EventInstances")
//       .LeftJoin("Events").On(Column("EventInstances.event_id") == Column("Events.id"))
//       .Where(Column("begin") <= end);
//
// Joins appear in the order in which their tables were first joined, since
// a later join's condition may name an earlier table. A local object of one
// call, one thread.
#pragma once

#include "storage/Column.h"
#include "storage/SqlBuilderBase.h"

#include <string>
#include <type_traits>
#include <vector>

namespace Lumera {

class SelectSqlBuilder : public SqlBuilderBase {
public:
    struct JoinClause {
        std::string keyword;  // "left join"
        std::string table;
        std::vector<std::string> conditions;
    };

    SelectSqlBuilder() = default;
    SelectSqlBuilder(const SelectSqlBuilder&) = default;
    SelectSqlBuilder(SelectSqlBuilder&&) noexcept = default;
    SelectSqlBuilder& operator=(const SelectSqlBuilder&) = default;
    SelectSqlBuilder& operator=(SelectSqlBuilder&&) noexcept = default;
    ~SelectSqlBuilder() override = default;

    // Appends result columns, in the order given.
    template <typename... Texts>
    SelectSqlBuilder& Select(const std::string& column, const Texts&... more)
    {
        columns_.push_back(column);
        (columns_.push_back(std::string(more)), ...);
        return *this;
    }
    SelectSqlBuilder& Distinct();
    // The first table becomes the FROM text; later ones are appended after ", ".
    template <typename... Texts>
    SelectSqlBuilder& From(const std::string& table, const Texts&... more)
    {
        AddTable(table);
        (AddTable(std::string(more)), ...);
        return *this;
    }
    // Makes table the current join table and joins it with "left join".
    SelectSqlBuilder& LeftJoin(const std::string& table);
    // A table joined again keeps its place, takes the new keyword and loses
    // its conditions; a new table is joined after the others.
    SelectSqlBuilder& Join(const std::string& keyword, const std::string& table);
    // Adds a condition to the current join table; nothing before any join.
    SelectSqlBuilder& On(const Column& term);
    SelectSqlBuilder& AddJoinCondition(const std::string& condition);
    SelectSqlBuilder& Where(const Column& term);
    // A condition the caller wrote itself; integers only, never outside text.
    SelectSqlBuilder& Where(const std::string& condition);
    SelectSqlBuilder& GroupBy(const std::string& term);
    SelectSqlBuilder& Having(const std::string& term);
    // Replaces the order-by text ("creationTime", "alarmTime").
    SelectSqlBuilder& OrderBy(const std::string& text);
    template <typename N>
    SelectSqlBuilder& Limit(N n)
    {
        static_assert(std::is_integral_v<N>, "a limit is an integer");
        limit_ = std::to_string(n);
        return *this;
    }
    template <typename N>
    SelectSqlBuilder& Offset(N n)
    {
        static_assert(std::is_integral_v<N>, "an offset is an integer");
        offset_ = std::to_string(n);
        return *this;
    }

    const std::string& GetSql() override;

private:
    void AddTable(const std::string& table);
    JoinClause* FindJoin(const std::string& table);

    std::vector<std::string> columns_;
    bool distinct_ = false;
    std::string table_;
    std::string currentJoinTable_;
    std::vector<JoinClause> joins_;
    std::vector<std::string> where_;
    std::vector<std::string> groupBy_;
    std::vector<std::string> having_;
    std::string orderBy_;
    std::string limit_;
    std::string offset_;
};

}  // namespace Lumera
