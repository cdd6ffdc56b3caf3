#include "brindle/DEText.h"

#include "win/Utf8.h"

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
