// The message record of the host's message bus: the fields a sender fills
// and the record every handler receives. A plain value; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct TagQuaylinkItem {
    std::int32_t destId = -1;     // module id of the receiver
    std::int32_t sourceId = -1;   // as the sender wrote it; the real sender is QuaylinkClient::CurrentSender()
    std::int32_t msgId = -1;
    std::int32_t param = -1;      // for a blocking request, the id of the expected reply
    std::int32_t reserved1 = -1;
    std::int32_t reserved2 = 0;
    std::int32_t dataLen = 0;     // payload length in bytes
    char* data = nullptr;         // payload, owned by the sender; on delivery, owned by the bus
    bool isSync = false;          // true for a blocking request
};

// The layout the host's peers exchange.
static_assert(sizeof(TagQuaylinkItem) == 48);
static_assert(offsetof(TagQuaylinkItem, destId) == 0);
static_assert(offsetof(TagQuaylinkItem, sourceId) == 4);
static_assert(offsetof(TagQuaylinkItem, msgId) == 8);
static_assert(offsetof(TagQuaylinkItem, param) == 12);
static_assert(offsetof(TagQuaylinkItem, reserved1) == 16);
static_assert(offsetof(TagQuaylinkItem, reserved2) == 20);
static_assert(offsetof(TagQuaylinkItem, dataLen) == 24);
static_assert(offsetof(TagQuaylinkItem, data) == 32);
static_assert(offsetof(TagQuaylinkItem, isSync) == 40);
