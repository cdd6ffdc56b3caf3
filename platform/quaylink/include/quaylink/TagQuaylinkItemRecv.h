// The reply record of a blocking request (QuaylinkClient::SendQuaylink),
// filled from the reply message. A plain value; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct TagQuaylinkItemRecv {
    std::int32_t destId = -1;
    std::int32_t sourceId = -1;   // the reply's real sender
    std::int32_t msgId = -1;
    std::int32_t param = -1;
    std::int32_t reserved1 = -1;
    std::int32_t reserved2 = 0;
    std::string payload;          // exactly the reply's dataLen bytes
};

static_assert(offsetof(TagQuaylinkItemRecv, payload) == 24);
