// Builds an insert (or insert-or-replace) statement of integer values, as
// the alert rows and the instance-window row are written; rows with text go
// through the engine's row inserts, which bind their values.
//
//   InsertSqlBuilder b;
//   b.Into("CalendarMetaData").OrReplace().AddValue("minInstance", lo).AddValue("id", 1);
//
// A local object of one call, one thread.
#pragma once

#include "storage/SqlBuilderBase.h"
#include "win/WinTypes.h"

#include <string>
#include <type_traits>
#include <vector>

namespace Lumera {

class InsertSqlBuilder : public SqlBuilderBase {
public:
    InsertSqlBuilder() = default;
    InsertSqlBuilder(const InsertSqlBuilder&) = default;
    InsertSqlBuilder(InsertSqlBuilder&&) noexcept = default;
    InsertSqlBuilder& operator=(const InsertSqlBuilder&) = default;
    InsertSqlBuilder& operator=(InsertSqlBuilder&&) noexcept = default;
    ~InsertSqlBuilder() override = default;

    InsertSqlBuilder& Into(const std::string& table);
    InsertSqlBuilder& OrReplace();
    // Adds the column and its value in decimal.
    template <typename T>
    InsertSqlBuilder& AddValue(const std::string& column, T value)
    {
        return InsertValue<T>(column, value);
    }
    template <typename T>
    InsertSqlBuilder& InsertValue(const std::string& column, T value)
    {
        static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>, "only integers are inserted here");
        columns_.push_back(column);
        values_.push_back(static_cast<__int64>(value));
        return *this;
    }

    const std::string& GetTable() const { return table_; }
    const std::string& GetSql() override;
    // The same statement with a "?" for each value, so that one shape is
    // prepared once; GetValues() holds what to bind, in column order.
    std::string GetBoundSql() const;
    const std::vector<__int64>& GetValues() const { return values_; }

private:
    bool orReplace_ = false;
    std::string table_;
    std::vector<std::string> columns_;
    std::vector<__int64> values_;
};

}  // namespace Lumera
