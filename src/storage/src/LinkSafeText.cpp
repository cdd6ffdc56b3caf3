#include "storage/LinkSafeText.h"

namespace Lumera {

namespace {

bool IsSchemeChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

// Where a URL ends inside running text or an SQL literal.
bool EndsUrl(char c)
{
    // Where char is signed, bytes from 0x80 up would be negative without the cast and would count
    // as ends of the URL.
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f || c == '\'' || c == '"' || c == '<' || c == '>';
}

bool EndsAuthority(char c)
{
    return EndsUrl(c) || c == '/' || c == '?' || c == '#' || c == '\\';
}

}  // namespace

std::string LinkSafeText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t done = 0;
    std::size_t search = 0;
    while (true) {
        const std::size_t mark = text.find("://", search);
        if (mark == std::string_view::npos) {
            break;
        }
        std::size_t schemeStart = mark;
        // Stops at done, so input already handled is not taken for a scheme.
        while (schemeStart > done && IsSchemeChar(text[schemeStart - 1])) {
            --schemeStart;
        }
        // No scheme precedes the mark: done stays put, so this stretch is copied later.
        if (schemeStart == mark) {
            search = mark + 3;
            continue;
        }
        const std::size_t authorityStart = mark + 3;
        std::size_t authorityEnd = authorityStart;
        while (authorityEnd < text.size() && !EndsAuthority(text[authorityEnd])) {
            ++authorityEnd;
        }
        std::size_t urlEnd = authorityEnd;
        while (urlEnd < text.size() && !EndsUrl(text[urlEnd])) {
            ++urlEnd;
        }
        std::string_view authority = text.substr(authorityStart, authorityEnd - authorityStart);
        // The last '@' counts, so user info that itself contains '@' is removed whole.
        const std::size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
            authority.remove_prefix(at + 1);
        }
        out.append(text.substr(done, authorityStart - done));
        out.append(authority);
        done = urlEnd;
        search = urlEnd;
    }
    out.append(text.substr(done));
    return out;
}

}  // namespace Lumera
