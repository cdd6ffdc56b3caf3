#include "storage/Column.h"

namespace Lumera {

std::string Column::Quote(std::string_view text)
{
    // SQLite reads a statement only up to a zero byte, so a text holding one
    // goes in as the hex of its bytes, made text again.
    if (text.find('\0') != std::string_view::npos) {
        static const char digits[] = "0123456789ABCDEF";
        std::string out = "CAST(X'";
        out.reserve(text.size() * 2 + 17);
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            out += digits[byte >> 4];
            out += digits[byte & 0x0F];
        }
        out += "' AS TEXT)";
        return out;
    }
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (const char c : text) {
        if (c == '\'') {
            out += '\'';
        }
        out += c;
    }
    out += '\'';
    return out;
}

void Column::AppendQuoted(std::string_view text)
{
    text_ += Quote(text);
}

Column& Column::operator<=(__int64 value)
{
    text_ += " <= ";
    text_ += std::to_string(value);
    return *this;
}

Column& Column::operator>=(__int64 value)
{
    text_ += " >= ";
    text_ += std::to_string(value);
    return *this;
}

Column& Column::In(const std::vector<__int64>& values)
{
    if (values.size() == 1) {
        text_ += " = ";
        text_ += std::to_string(values.front());
        return *this;
    }
    text_ += " in (";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            text_ += ", ";
        }
        text_ += std::to_string(values[i]);
    }
    text_ += ")";
    return *this;
}

Column& Column::IsNotNull()
{
    text_ += " is not null";
    return *this;
}

Column& Column::Like(std::string_view text)
{
    text_ += " like '%";
    for (const char c : text) {
        if (c == '\'') {
            text_ += '\'';
        }
        text_ += c;
    }
    text_ += "%'";
    return *this;
}

void Column::Combine(const Column& left, const char* op)
{
    std::string combined;
    combined.reserve(left.text_.size() + text_.size() + 10);
    combined += "(";
    combined += left.text_;
    combined += op;
    combined += text_;
    combined += ")";
    text_ = std::move(combined);
}

Column& operator&&(const Column& left, Column& right)
{
    right.Combine(left, ") and (");
    return right;
}

Column operator&&(const Column& left, Column&& right)
{
    right.Combine(left, ") and (");
    return std::move(right);
}

Column& operator||(const Column& left, Column& right)
{
    right.Combine(left, ") or (");
    return right;
}

Column operator||(const Column& left, Column&& right)
{
    right.Combine(left, ") or (");
    return std::move(right);
}

}  // namespace Lumera
