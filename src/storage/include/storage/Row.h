// One table row as it travels through the service: column names mapped to
// positions in a vector of cells. Row<std::any> is the row itself; its
// cells hold exactly __int64 (INTEGER, FLOAT read back, integers from JSON)
// or std::string (TEXT, BLOB bytes); a NULL column is simply absent.
// Row<__int64> and Row<std::string> are typed views made from a
// Row<std::any> that map only the cells of their own type.
//
// A plain value: copy and move freely; one thread at a time per object, and
// a copy may be handed to another thread.
#pragma once

#include "storage/ColumnIndex.h"
#include "win/WinTypes.h"

#include <any>
#include <map>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace Lumera {

template <typename T>
class Row;

template <>
class Row<std::any> {
public:
    using ColumnMap = std::map<std::string, int>;

    Row() = default;
    Row(const Row&) = default;
    Row(Row&&) noexcept = default;
    Row& operator=(const Row&) = default;
    Row& operator=(Row&&) noexcept = default;
    ~Row() = default;

    void Clear()
    {
        columns_.clear();
        values_.clear();
    }

    // Stores value under name, overwriting an earlier cell of that name
    // (its position stays). A new name takes the largest position + 1, or
    // 0 in an empty map. An int or a C text inside the std::any is stored
    // as __int64 or std::string, the only cell types; false, row unchanged,
    // for a null C text.
    bool Set(const std::string& name, const std::any& value)
    {
        std::any normalised;
        if (!Normalise(value, normalised)) {
            return false;
        }
        Slot(name) = normalised.has_value() ? std::move(normalised) : value;
        return true;
    }
    bool Set(const std::string& name, std::any&& value)
    {
        std::any normalised;
        if (!Normalise(value, normalised)) {
            return false;
        }
        Slot(name) = normalised.has_value() ? std::move(normalised) : std::move(value);
        return true;
    }
    bool Set(const std::string& name, __int64 value)
    {
        Slot(name) = value;
        return true;
    }

    // What one Set did to a column map, so that the same Set on rows of
    // the same shape (copies of one row, rows of one query) reuses the
    // resulting map instead of rebuilding it row by row.
    struct SetMemo {
        ColumnIndex before;
        ColumnIndex after;
        std::string name;
        int position = -1;
    };
    // Set(name, value), using and refreshing memo.
    bool Set(const std::string& name, __int64 value, SetMemo& memo)
    {
        if (memo.position >= 0 && memo.name == name && columns_.SameAs(memo.before)) {
            columns_ = memo.after;
            const auto position = static_cast<std::size_t>(memo.position);
            if (position >= values_.size()) {
                values_.resize(position + 1);
            }
            values_[position] = value;
            return true;
        }
        ColumnIndex before = columns_;
        Set(name, value);
        memo.before = std::move(before);
        memo.after = columns_;
        memo.name = name;
        memo.position = columns_.Find(name);
        return true;
    }
    // So that Set(name, 0) stores an integer, not a text from a null pointer.
    bool Set(const std::string& name, int value) { return Set(name, static_cast<__int64>(value)); }
    // Other integer types (long long, unsigned, size_t) are stored as __int64.
    template <typename I,
              std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char> &&
                                   !std::is_same_v<I, int> && !std::is_same_v<I, __int64>,
                               int> = 0>
    bool Set(const std::string& name, I value)
    {
        return Set(name, static_cast<__int64>(value));
    }
    bool Set(const std::string& name, const std::string& text)
    {
        Slot(name) = text;
        return true;
    }
    bool Set(const std::string& name, std::string&& text)
    {
        Slot(name) = std::move(text);
        return true;
    }
    // False, row unchanged, for a null pointer.
    bool Set(const std::string& name, const char* text)
    {
        if (text == nullptr) {
            return false;
        }
        Slot(name) = std::string(text);
        return true;
    }

    // Copies the cell into out when it holds exactly U (any type for
    // U = std::any); otherwise false and out untouched. Never converts
    // between integer and text.
    template <typename U>
    bool GetValue(const std::string& name, U& out) const
    {
        static_assert(std::is_same_v<U, __int64> || std::is_same_v<U, std::string> || std::is_same_v<U, std::any>,
                      "row cells are read as __int64, std::string or std::any");
        const std::any* cell = Find(name);
        if (cell == nullptr) {
            return false;
        }
        if constexpr (std::is_same_v<U, std::any>) {
            out = *cell;
        } else {
            const U* typed = std::any_cast<U>(cell);
            if (typed == nullptr) {
                return false;
            }
            out = *typed;
        }
        return true;
    }

    // Unmaps name; its value slot stays, so no other position moves.
    bool Remove(const std::string& name) { return columns_.Erase(name); }

    ColumnMap GetColumnMap() const { return columns_.GetMap(); }
    std::vector<std::any> GetValues() const { return values_; }

    // Read-only access without copies, for loops over many rows: (name,
    // position) pairs in name order.
    const ColumnIndex& Columns() const { return columns_; }
    // The cell of name, or nullptr when the name is unmapped.
    const std::any* Find(const std::string& name) const
    {
        const int position = columns_.Find(name);
        if (position < 0 || static_cast<std::size_t>(position) >= values_.size()) {
            return nullptr;
        }
        return &values_[static_cast<std::size_t>(position)];
    }
    const std::vector<std::any>& Values() const { return values_; }
    // Replaces the row with the given map and values (which must hold a
    // cell for every position of the map); for readers that fill many rows
    // of the same shape.
    void Assign(const ColumnIndex& columns, std::vector<std::any>&& values)
    {
        columns_ = columns;
        values_ = std::move(values);
    }

    // The position rule shared with RowSet: a known name keeps its
    // position, a new one takes the largest position + 1 (0 when empty).
    static int Register(ColumnMap& columns, const std::string& name)
    {
        const auto it = columns.find(name);
        if (it != columns.end()) {
            return it->second;
        }
        int largest = -1;
        for (const auto& entry : columns) {
            if (entry.second > largest) {
                largest = entry.second;
            }
        }
        columns.emplace(name, largest + 1);
        return largest + 1;
    }

private:
    std::any& Slot(const std::string& name)
    {
        const auto position = static_cast<std::size_t>(columns_.Register(name));
        if (position >= values_.size()) {
            values_.resize(position + 1);
        }
        return values_[position];
    }

    // Fills out when value needs another representation; false for a null
    // C text.
    static bool Normalise(const std::any& value, std::any& out)
    {
        const std::type_info& type = value.type();
        if (type == typeid(int)) {
            out = static_cast<__int64>(std::any_cast<int>(value));
        } else if (type == typeid(long long) && typeid(long long) != typeid(__int64)) {
            out = static_cast<__int64>(std::any_cast<long long>(value));
        } else if (type == typeid(const char*) || type == typeid(char*)) {
            const char* text = type == typeid(char*) ? std::any_cast<char*>(value) : std::any_cast<const char*>(value);
            if (text == nullptr) {
                return false;
            }
            out = std::string(text);
        }
        return true;
    }

    ColumnIndex columns_;
    std::vector<std::any> values_;
};

// Typed view of a Row<std::any> (T is __int64 or std::string): maps exactly
// the source's cells of type T, at their source positions.
template <typename T>
class Row {
    static_assert(std::is_same_v<T, __int64> || std::is_same_v<T, std::string>,
                  "typed row views exist for __int64 and std::string");

public:
    using ColumnMap = std::map<std::string, int>;

    Row() = default;
    explicit Row(const Row<std::any>& source)
    {
        const std::vector<std::any> values = source.GetValues();
        for (const auto& [name, position] : source.Columns()) {
            if (position < 0 || static_cast<std::size_t>(position) >= values.size()) {
                continue;
            }
            if (static_cast<std::size_t>(position) >= values_.size()) {
                values_.resize(static_cast<std::size_t>(position) + 1);
            }
            const T* typed = std::any_cast<T>(&values[static_cast<std::size_t>(position)]);
            if (typed != nullptr) {
                values_[static_cast<std::size_t>(position)] = *typed;
                columns_.emplace(name, position);
            }
        }
    }
    Row(const Row&) = default;
    Row(Row&&) noexcept = default;
    Row& operator=(const Row&) = default;
    Row& operator=(Row&&) noexcept = default;
    ~Row() = default;

    // False, out untouched, when name is not a cell of type T.
    bool GetValue(const std::string& name, T& out) const
    {
        const auto it = columns_.find(name);
        if (it == columns_.end() || it->second < 0 || static_cast<std::size_t>(it->second) >= values_.size()) {
            return false;
        }
        out = values_[static_cast<std::size_t>(it->second)];
        return true;
    }

    ColumnMap GetColumnMap() const { return columns_; }

private:
    ColumnMap columns_;
    std::vector<T> values_;
};

}  // namespace Lumera
