// One condition term of a statement, built from a column name: comparisons,
// in, like, is not null, and the bracketed and/or of two terms. Integers
// are written in decimal; text becomes an SQL string literal with every
// single quote doubled, so outside text never changes the statement.
//
//   Column("EventInstances.event_id") == Column("Events.id")
//   (Column("dtstart") >= start) && (Column("rrule") != "")
//
// A plain value; one thread at a time.
#pragma once

#include "win/WinTypes.h"

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Lumera {

class Column {
public:
    // A term that starts as the (plain or table-qualified) column name.
    explicit Column(const std::string& name) : text_(name) {}
    Column(const Column&) = default;
    Column(Column&&) noexcept = default;
    Column& operator=(const Column&) = default;
    Column& operator=(Column&&) noexcept = default;
    virtual ~Column() = default;

    // Appends " = " and the value: a decimal integer, a quoted text, or
    // another term's text (a join condition).
    template <typename T>
    Column& operator==(const T& value)
    {
        if constexpr (std::is_same_v<T, Column>) {
            text_ += " = ";
            text_ += value.text_;
        } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            text_ += " = ";
            text_ += std::to_string(static_cast<__int64>(value));
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            text_ += " = ";
            AppendQuoted(value);
        } else {
            static_assert(std::is_same_v<T, Column>, "a term compares with an integer, a text or a term");
        }
        return *this;
    }

    // Appends " != " and the quoted text.
    template <typename T>
    Column& operator!=(const T& text)
    {
        static_assert(std::is_convertible_v<const T&, std::string_view>, "a term differs from a text");
        text_ += " != ";
        AppendQuoted(text);
        return *this;
    }
    // Appends " <= " / " >= " and the decimal value.
    Column& operator<=(__int64 value);
    Column& operator>=(__int64 value);
    // One value: " = v"; otherwise " in (v1, v2, ...)" ("in ()" when empty).
    Column& In(const std::vector<__int64>& values);
    Column& IsNotNull();
    // Appends " like '%text%'" with single quotes doubled; no other
    // character of text is escaped.
    Column& Like(std::string_view text);

    const std::string& GetText() const { return text_; }

    // An SQL string literal: text between single quotes, inner ones doubled;
    // a text holding a zero byte is written as CAST(X'<hex bytes>' AS TEXT).
    static std::string Quote(std::string_view text);

    // "(" + left + ") and (" + right + ")", stored in right, which is the result.
    friend Column& operator&&(const Column& left, Column& right);
    friend Column operator&&(const Column& left, Column&& right);
    // "(" + left + ") or (" + right + ")", stored in right.
    friend Column& operator||(const Column& left, Column& right);
    friend Column operator||(const Column& left, Column&& right);

private:
    void AppendQuoted(std::string_view text);
    void Combine(const Column& left, const char* op);

    std::string text_;
};

}  // namespace Lumera
