// The four ways a handler reads an incoming message's payload, and its three
// check levels. The bus copies exactly dataLen bytes, so nothing here reads
// past dataLen, whatever the bytes hold. Stateless; any thread.
#pragma once

#include <quaylink/QuaylinkClient.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Lumera {

class IpcPayload {
public:
    IpcPayload() = delete;

    // Full check: data present and dataLen >= 1. Otherwise logs ERROR
    // "[CalendarService] <handlerName>, invalid message." and returns false.
    static bool FullCheck(const TagQuaylinkItem& item, const char* handlerName);
    // Presence check: data present (no log).
    static bool PresenceCheck(const TagQuaylinkItem& item);

    // Text: the bytes up to the first NUL, never past dataLen ("" for an
    // absent payload).
    static std::string ReadText(const TagQuaylinkItem& item);
    // Counted text: exactly dataLen bytes, NULs included ("" when absent).
    static std::string ReadCountedText(const TagQuaylinkItem& item);
    // Number text: the counted text read as a decimal integer after optional
    // white space, with an optional sign. False and value 0 when it holds no
    // number or one outside int's range.
    static bool ReadNumberText(const TagQuaylinkItem& item, int& value);
    // Integers: the payload as little-endian int32 values; a trailing part
    // shorter than four bytes is dropped.
    static std::vector<std::int32_t> ReadIntegers(const TagQuaylinkItem& item);
};

}  // namespace Lumera
