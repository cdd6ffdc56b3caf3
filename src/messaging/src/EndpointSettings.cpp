#include "messaging/EndpointSettings.h"

#include "logging/Logging.h"
#include "messaging/MessageIds.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace Lumera {

namespace {

std::string EnvOrEmpty(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

std::vector<int> EndpointSettings::ParseHostModules(const char* text)
{
    std::vector<int> modules;
    const std::string list = text != nullptr ? text : "";
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t end = list.find_first_of(", \t", at);
        const std::string word = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? list.size() : end + 1;
        if (word.empty()) {
            continue;
        }
        errno = 0;
        char* rest = nullptr;
        const long id = std::strtol(word.c_str(), &rest, 0);
        if (errno != 0 || rest == word.c_str() || *rest != '\0' || id < 0 || id > INT_MAX) {
            LOG_WARN("[CalendarService] " << kHostModulesVariable << ": not a module id: " << word);
            continue;
        }
        modules.push_back(static_cast<int>(id));
    }
    if (modules.empty()) {
        modules.push_back(MessageIds::kModuleHostDefault);
    }
    return modules;
}

const std::vector<int>& EndpointSettings::GetHostModules()
{
    static const std::vector<int> modules = ParseHostModules(std::getenv(kHostModulesVariable));
    return modules;
}

std::string EndpointSettings::GetAccountAppId()
{
    return EnvOrEmpty(kAppIdVariable);
}

std::string EndpointSettings::GetAccountScopes()
{
    return EnvOrEmpty(kScopesVariable);
}

}  // namespace Lumera
