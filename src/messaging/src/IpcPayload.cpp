#include "messaging/IpcPayload.h"

#include "logging/Logging.h"

#include <cctype>
#include <charconv>
#include <cstring>

namespace Lumera {

namespace {

bool HasPayload(const TagQuaylinkItem& item)
{
    return item.data != nullptr && item.dataLen > 0;
}

}  // namespace

bool IpcPayload::FullCheck(const TagQuaylinkItem& item, const char* handlerName)
{
    if (HasPayload(item)) {
        return true;
    }
    LOG_ERROR("[CalendarService] " << handlerName << ", invalid message.");
    return false;
}

bool IpcPayload::PresenceCheck(const TagQuaylinkItem& item)
{
    return item.data != nullptr;
}

std::string IpcPayload::ReadText(const TagQuaylinkItem& item)
{
    if (!HasPayload(item)) {
        return {};
    }
    const std::size_t size = static_cast<std::size_t>(item.dataLen);
    const void* nul = std::memchr(item.data, '\0', size);
    return std::string(item.data, nul != nullptr ? static_cast<const char*>(nul) - item.data : size);
}

std::string IpcPayload::ReadCountedText(const TagQuaylinkItem& item)
{
    if (!HasPayload(item)) {
        return {};
    }
    return std::string(item.data, static_cast<std::size_t>(item.dataLen));
}

bool IpcPayload::ReadNumberText(const TagQuaylinkItem& item, int& value)
{
    value = 0;
    const std::string text = ReadCountedText(item);
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) {
        ++at;
    }
    // from_chars takes a '-' but not a '+'.
    if (at < text.size() && text[at] == '+') {
        ++at;
        if (at < text.size() && text[at] == '-') {
            return false;
        }
    }
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), parsed);
    if (error != std::errc() || end == text.data() + at) {
        return false;
    }
    value = parsed;
    return true;
}

std::vector<std::int32_t> IpcPayload::ReadIntegers(const TagQuaylinkItem& item)
{
    std::vector<std::int32_t> values;
    if (!HasPayload(item)) {
        return values;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(item.data);
    const std::size_t count = static_cast<std::size_t>(item.dataLen) / 4;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* p = bytes + 4 * i;
        const std::uint32_t word = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        values.push_back(static_cast<std::int32_t>(word));
    }
    return values;
}

}  // namespace Lumera
