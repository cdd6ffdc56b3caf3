#include "brindle/DEText.h"

#include "win/Utf8.h"

#include <algorithm>
#include <cstdint>

namespace DE {

std::string UpperCase(const std::string& text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

void Split(const std::string& text, const std::string& separator, std::vector<std::string>& out)
{
    out.clear();
    if (separator.empty()) {
        out.push_back(text);
        return;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t pos = text.find(separator, start);
        if (pos == std::string::npos) {
            out.push_back(text.substr(start));
            return;
        }
        out.push_back(text.substr(start, pos - start));
        start = pos + separator.size();
    }
}

std::wstring UTF8ToUnicode(const std::string& text)
{
    const std::u32string cps = Win::DecodeUtf8(text);
    return std::wstring(cps.begin(), cps.end());
}

std::string UnicodeToUTF8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (const wchar_t wc : text) {
        Win::AppendUtf8(static_cast<char32_t>(static_cast<std::uint32_t>(wc)), out);
    }
    return out;
}

std::u16string UTF8ToUTF16(const std::string& text)
{
    std::u16string out;
    for (const char32_t cp : Win::DecodeUtf8(text)) {
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string UTF16ToUTF8(const std::u16string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            Win::AppendUtf8(cp, out);
            ++i;
        } else {
            Win::AppendUtf8(u, out);  // a lone surrogate becomes U+FFFD
        }
    }
    return out;
}

}  // namespace DE

namespace DE {

std::u16string UnicodeToUTF16(const std::wstring& text)
{
    return UTF8ToUTF16(UnicodeToUTF8(text));
}

std::wstring UTF16ToUnicode(const std::u16string& text)
{
    return UTF8ToUnicode(UTF16ToUTF8(text));
}

std::string UTF16LEFieldToUTF8(const void* field, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(field);
    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0) {
            break;
        }
        units.push_back(unit);
    }
    return UTF16ToUTF8(units);
}

void UTF8ToUTF16LEField(const std::string& text, void* field, std::size_t units)
{
    if (units == 0) {
        return;
    }
    std::u16string u16 = UTF8ToUTF16(text);
    std::size_t keep = std::min(u16.size(), units - 1);
    if (keep > 0 && keep < u16.size() && u16[keep - 1] >= 0xD800 && u16[keep - 1] <= 0xDBFF) {
        --keep;  // never leave half a surrogate pair
    }
    auto* bytes = static_cast<unsigned char*>(field);
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t unit = i < keep ? u16[i] : u'\0';
        bytes[2 * i] = static_cast<unsigned char>(unit & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(unit >> 8);
    }
}

}  // namespace DE
