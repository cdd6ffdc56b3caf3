// HTTPS GET of the utility library, over libcurl. Only https URLs are
// fetched; certificate and host verification stay on; connect and total
// time-outs and a body size cap bound every request. Tests replace the
// transport with SetTransport. Thread-safe.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class HttpUtil {
public:
    // Result codes other than a transport's own: 0 is success.
    static constexpr int kOk = 0;
    static constexpr int kRefusedUrl = -1;   // not an absolute https URL
    static constexpr int kBodyTooLarge = -2; // the body passed kMaxBodyBytes
    static constexpr int kTransportFailed = -3;

    static constexpr long kConnectTimeoutSeconds = 10;
    static constexpr long kTotalTimeoutSeconds = 30;
    static constexpr std::size_t kMaxBodyBytes = 4 * 1024 * 1024;

    struct Request {
        std::string url;
        std::vector<std::string> headers;  // "Name: value"
        bool followRedirects = true;       // to https URLs only
    };

    // Fills body and returns 0, or returns a non-zero code (an HTTP status
    // that is not 2xx, a curl error code, or a negative code above) and
    // fills error with a description.
    using Transport = std::function<int(const Request& request, std::string& body, std::string& error)>;

    // GET url. 0 when the body arrived in response; otherwise a non-zero
    // code and a description in error. followRedirects follows redirects
    // to https URLs.
    static int RequestHttpsGetDo(const std::string& url, const std::vector<std::string>& headers,
                                 std::string& response, std::string& error, bool followRedirects);

    // Replaces the transport for the process (nullptr restores libcurl).
    static void SetTransport(Transport transport);

    // Whether url is an absolute https URL without blanks or control bytes.
    static bool IsAllowedUrl(const std::string& url);
};
