// An ordered list of rows, as queries return them and batch inserts take
// them. Each row keeps its own column map; the set keeps a copy of the map
// of its first row. Row indexes are int, from 0.
//
// A plain value: copy and move freely; one thread at a time.
#pragma once

#include "storage/Row.h"

#include <any>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Lumera {

template <typename T>
class RowSet;

template <>
class RowSet<std::any> {
public:
    using RowType = Row<std::any>;
    using ColumnMap = RowType::ColumnMap;

    RowSet() = default;
    RowSet(const RowSet&) = default;
    RowSet(RowSet&&) noexcept = default;
    RowSet& operator=(const RowSet&) = default;
    RowSet& operator=(RowSet&&) noexcept = default;
    ~RowSet() = default;

    void Clear()
    {
        columns_.clear();
        rows_.clear();
    }

    // Appends a copy of row. The first row of an empty set also gives the
    // set its column map. Always true.
    bool AddRow(const RowType& row)
    {
        if (rows_.empty()) {
            Clear();
            columns_ = row.Columns();
        }
        rows_.push_back(row);
        return true;
    }
    bool AddRow(RowType&& row)
    {
        if (rows_.empty()) {
            Clear();
            columns_ = row.Columns();
        }
        rows_.push_back(std::move(row));
        return true;
    }

    int GetSetSize() const { return static_cast<int>(rows_.size()); }

    // out becomes a copy of row i; false, out unchanged, when i is out of range.
    bool GetRow(int i, RowType& out) const
    {
        if (!InRange(i)) {
            return false;
        }
        out = rows_[static_cast<std::size_t>(i)];
        return true;
    }

    // Erases row i (later rows move down); nothing for an index out of range.
    void RemoveRow(int i)
    {
        if (InRange(i)) {
            rows_.erase(rows_.begin() + i);
        }
    }

    // Row i's typed cell; false when i is out of range or the cell is
    // missing or of another type.
    template <typename U>
    bool GetValue(const std::string& name, int i, U& out) const
    {
        if (!InRange(i)) {
            return false;
        }
        return rows_[static_cast<std::size_t>(i)].GetValue(name, out);
    }

    // Sets the integer cell name of row i, registering name in the set's
    // map too; false when i is out of range.
    bool SetValue(const std::string& name, int i, __int64 value)
    {
        if (!InRange(i)) {
            return false;
        }
        RowType::Register(columns_, name);
        return rows_[static_cast<std::size_t>(i)].Set(name, value);
    }

    // Replaces out with the integer cells of name, row by row (rows without
    // one are skipped); true when out is not empty.
    bool GetColumnValues(const std::string& name, std::vector<__int64>& out) const
    {
        out.clear();
        for (const auto& row : rows_) {
            __int64 value = 0;
            if (row.GetValue(name, value)) {
                out.push_back(value);
            }
        }
        return !out.empty();
    }

    ColumnMap GetColumnMap() const { return columns_; }

    // Read-only access without copies, for loops over many rows; i must be
    // in range.
    const RowType& RowAt(int i) const { return rows_[static_cast<std::size_t>(i)]; }
    const std::vector<RowType>& Rows() const { return rows_; }

private:
    bool InRange(int i) const { return i >= 0 && static_cast<std::size_t>(i) < rows_.size(); }

    ColumnMap columns_;
    std::vector<RowType> rows_;
};

}  // namespace Lumera
