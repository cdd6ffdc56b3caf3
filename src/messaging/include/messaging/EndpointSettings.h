// Deployment values of the message endpoint, read from the environment:
//   LUMERA_HOST_MODULES   the host's module ids whose notices the service
//                         accepts: ids (0x hex or decimal) separated by
//                         commas or blanks; default 0xAB0000, the host
//                         stand-in
//   LUMERA_ACCOUNT_APP_ID the application id sent to the account module
//                         (nine digits); default empty
//   LUMERA_ACCOUNT_SCOPES the OAuth scopes asked for, separated by single
//                         blanks; default empty
// The host modules are read once per process, at first use; the account
// values at every request. Any thread.
#pragma once

#include <string>
#include <vector>

namespace Lumera {

class EndpointSettings {
public:
    static constexpr const char* kHostModulesVariable = "LUMERA_HOST_MODULES";
    static constexpr const char* kAppIdVariable = "LUMERA_ACCOUNT_APP_ID";
    static constexpr const char* kScopesVariable = "LUMERA_ACCOUNT_SCOPES";

    EndpointSettings() = delete;

    // The host's module ids; entries that are not ids are logged and left
    // out, and a setting without any id gives the default.
    static const std::vector<int>& GetHostModules();
    // Parses a host-module list as above (exposed for tests).
    static std::vector<int> ParseHostModules(const char* text);

    static std::string GetAccountAppId();
    static std::string GetAccountScopes();
};

}  // namespace Lumera
