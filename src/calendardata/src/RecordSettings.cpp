#include "calendardata/RecordSettings.h"

#include <cerrno>
#include <cstdlib>

namespace Lumera {

std::size_t RecordSettings::MaxRecordBytes()
{
    const char* value = std::getenv(kMaxRecordVariable);
    if (value == nullptr || *value < '0' || *value > '9') {
        return kDefaultMaxRecordBytes;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long bytes = std::strtoull(value, &end, 10);
    if (errno != 0 || *end != '\0' || bytes == 0) {
        return kDefaultMaxRecordBytes;
    }
    return static_cast<std::size_t>(bytes);
}

}  // namespace Lumera
