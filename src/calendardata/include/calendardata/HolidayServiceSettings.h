// Where the holiday data is downloaded from.
//
// The host of the configuration service is a setting: the environment
// variable LUMERA_HOLIDAY_HOST (a host name or address, optionally with
// ":port"), else kDefaultHost. The default is empty, so a build that has not
// been given a host makes no request and reports the download as failed.
// The path after the host is fixed.
//
// Reads the environment only; callable from any thread.
#pragma once

#include <string>

namespace Lumera {

class HolidayServiceSettings {
public:
    static constexpr const char* kHostVariable = "LUMERA_HOLIDAY_HOST";
    static constexpr const char* kDefaultHost = "";
    static constexpr const char* kPath =
        "//servicesupport/updateserver/data/com.velmont.configplatform_calendar_holidayInfo";
    // Attempts of one download; the second follows the first at once.
    static constexpr int kMaxAttempts = 2;

    HolidayServiceSettings() = delete;

    // The configured host: the setting, else the default.
    static std::string GetHost();

    // Letters, digits, '.', '-' and one optional ":port" of digits: nothing
    // that could move the request to another path, user or scheme.
    static bool IsValidHost(const std::string& host);

    // "https://" + host + kPath. False, url untouched, when the host is
    // empty or not valid.
    static bool GetHolidayUrl(std::string& url);
};

}  // namespace Lumera
