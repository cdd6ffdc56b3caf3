#include "calendardata/HolidayServiceSettings.h"

#include <cctype>
#include <cstdlib>

namespace Lumera {

std::string HolidayServiceSettings::GetHost()
{
    const char* value = std::getenv(kHostVariable);
    return value != nullptr ? std::string(value) : std::string(kDefaultHost);
}

bool HolidayServiceSettings::IsValidHost(const std::string& host)
{
    const std::size_t colon = host.find(':');
    const std::string name = host.substr(0, colon);
    if (name.empty() || name.front() == '.' || name.front() == '-') {
        return false;
    }
    for (const unsigned char c : name) {
        if (std::isalnum(c) == 0 && c != '.' && c != '-') {
            return false;
        }
    }
    if (colon == std::string::npos) {
        return true;
    }
    const std::string port = host.substr(colon + 1);
    if (port.empty() || port.size() > 5) {
        return false;
    }
    for (const unsigned char c : port) {
        if (std::isdigit(c) == 0) {
            return false;
        }
    }
    return true;
}

bool HolidayServiceSettings::GetHolidayUrl(std::string& url)
{
    const std::string host = GetHost();
    if (!IsValidHost(host)) {
        return false;
    }
    url = "https://" + host + kPath;
    return true;
}

}  // namespace Lumera
