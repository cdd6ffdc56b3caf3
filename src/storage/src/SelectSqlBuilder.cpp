/*
 * Collects the clauses of a select statement through chained calls and puts them in SQL order when
 * GetSql runs, leaving out optional clauses that are empty. Joins are found by table text:
 * LeftJoin stores it in currentJoinTable_, and On looks the entry up by it, so On has to follow
 * its join.
 */
#include "storage/SelectSqlBuilder.h"

namespace Lumera {

namespace {

void AppendJoined(std::string& out, const std::vector<std::string>& pieces, const char* separator)
{
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += pieces[i];
    }
}

}  // namespace

SelectSqlBuilder& SelectSqlBuilder::Distinct()
{
    distinct_ = true;
    return *this;
}

void SelectSqlBuilder::AddTable(const std::string& table)
{
    if (table_.empty()) {
        table_ = table;
    } else {
        table_ += ", ";
        table_ += table;
    }
}

// Returns a pointer into joins_, which holds only until the vector next grows; callers use it at
// once. Null means the table has no join yet.
SelectSqlBuilder::JoinClause* SelectSqlBuilder::FindJoin(const std::string& table)
{
    for (auto& clause : joins_) {
        if (clause.table == table) {
            return &clause;
        }
    }
    return nullptr;
}

SelectSqlBuilder& SelectSqlBuilder::LeftJoin(const std::string& table)
{
    currentJoinTable_ = table;
    return Join("left join", table);
}

// One entry exists per table text. Joining the same text again replaces the keyword and drops the
// conditions gathered so far, but the entry keeps its place in the join order.
SelectSqlBuilder& SelectSqlBuilder::Join(const std::string& keyword, const std::string& table)
{
    if (JoinClause* clause = FindJoin(table)) {
        clause->keyword = keyword;
        clause->conditions.clear();
    } else {
        joins_.push_back(JoinClause{keyword, table, {}});
    }
    return *this;
}

SelectSqlBuilder& SelectSqlBuilder::On(const Column& term)
{
    return AddJoinCondition(term.GetText());
}

// With no join stored under currentJoinTable_, the condition is discarded and the chain goes on.
SelectSqlBuilder& SelectSqlBuilder::AddJoinCondition(const std::string& condition)
{
    if (JoinClause* clause = FindJoin(currentJoinTable_)) {
        clause->conditions.push_back(condition);
    }
    return *this;
}

SelectSqlBuilder& SelectSqlBuilder::Where(const Column& term)
{
    where_.push_back(term.GetText());
    return *this;
}

// The text goes in unchanged and is joined to the others by "and", which binds tighter than "or":
// a condition such as "a = 1 or b = 2" must bring its own parentheses.
SelectSqlBuilder& SelectSqlBuilder::Where(const std::string& condition)
{
    where_.push_back(condition);
    return *this;
}

SelectSqlBuilder& SelectSqlBuilder::GroupBy(const std::string& term)
{
    groupBy_.push_back(term);
    return *this;
}

SelectSqlBuilder& SelectSqlBuilder::Having(const std::string& term)
{
    having_.push_back(term);
    return *this;
}

// Replaces any earlier ordering, unlike GroupBy, which appends; several sort terms belong in one
// text.
SelectSqlBuilder& SelectSqlBuilder::OrderBy(const std::string& text)
{
    orderBy_ = text;
    return *this;
}

// The returned reference is to sql_, which the next call rewrites; copy the text to keep it
// longer.
const std::string& SelectSqlBuilder::GetSql()
{
    sql_.clear();
    sql_ += "select ";
    if (distinct_) {
        sql_ += "distinct ";
    }
    AppendJoined(sql_, columns_, ", ");
    sql_ += " from ";
    sql_ += table_;
    for (const auto& clause : joins_) {
        sql_ += " ";
        sql_ += clause.keyword;
        sql_ += " ";
        sql_ += clause.table;
        if (!clause.conditions.empty()) {
            sql_ += " on ";
            AppendJoined(sql_, clause.conditions, " and ");
        }
    }
    if (!where_.empty()) {
        sql_ += " where ";
        AppendJoined(sql_, where_, " and ");
    }
    if (!groupBy_.empty()) {
        sql_ += " group by ";
        AppendJoined(sql_, groupBy_, ", ");
    }
    if (!having_.empty()) {
        sql_ += " having ";
        AppendJoined(sql_, having_, " and ");
    }
    if (!orderBy_.empty()) {
        sql_ += " order by ";
        sql_ += orderBy_;
    }
    if (!limit_.empty()) {
        sql_ += " limit ";
        sql_ += limit_;
    }
    if (!offset_.empty()) {
        sql_ += " offset ";
        sql_ += offset_;
    }
    return sql_;
}

}  // namespace Lumera
