#include "brindle/HttpUtil.h"

#include "brindle/DEText.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

std::mutex& TransportMutex()
{
    static std::mutex mutex;
    return mutex;
}

HttpUtil::Transport& CurrentTransport()
{
    static HttpUtil::Transport transport;
    return transport;
}

struct Sink {
    std::string* body;
    bool tooLarge = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink->body->size() + n > HttpUtil::kMaxBodyBytes) {
        sink->tooLarge = true;
        return 0;  // makes curl stop with a write error
    }
    sink->body->append(data, n);
    return n;
}

int CurlGet(const HttpUtil::Request& request, std::string& body, std::string& error)
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        error = "curl_easy_init failed";
        return HttpUtil::kTransportFailed;
    }
    curl_slist* list = nullptr;
    for (const auto& h : request.headers) {
        list = curl_slist_append(list, h.c_str());
    }
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, &curl_slist_free_all);

    std::string received;
    Sink sink{&received};
    char errbuf[CURL_ERROR_SIZE] = {0};
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, HttpUtil::kConnectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, HttpUtil::kTotalTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(HttpUtil::kMaxBodyBytes));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    if (headers) {
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    }

    const CURLcode rc = curl_easy_perform(h);
    if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        error = "response body too large";
        return HttpUtil::kBodyTooLarge;
    }
    if (rc != CURLE_OK) {
        error = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
        return static_cast<int>(rc);
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        error = "HTTP status " + std::to_string(status);
        return static_cast<int>(status);
    }
    body = std::move(received);
    return HttpUtil::kOk;
}

}  // namespace

bool HttpUtil::IsAllowedUrl(const std::string& url)
{
    static const std::string scheme = "https://";
    if (url.size() <= scheme.size() || DE::UpperCase(url.substr(0, scheme.size())) != "HTTPS://") {
        return false;
    }
    for (const unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F) {
            return false;
        }
    }
    // A host must follow the scheme.
    const char first = url[scheme.size()];
    return first != '/' && first != '?' && first != '#';
}

int HttpUtil::RequestHttpsGetDo(const std::string& url, const std::vector<std::string>& headers,
                                std::string& response, std::string& error, bool followRedirects)
{
    if (!IsAllowedUrl(url)) {
        error = "refused: not an absolute https URL";
        return kRefusedUrl;
    }
    Transport transport;
    {
        const std::lock_guard<std::mutex> lock(TransportMutex());
        transport = CurrentTransport();
    }
    Request request{url, headers, followRedirects};
    std::string body;
    std::string err;
    const int rc = transport ? transport(request, body, err) : CurlGet(request, body, err);
    if (rc != kOk) {
        error = err;
        return rc;
    }
    if (body.size() > kMaxBodyBytes) {
        error = "response body too large";
        return kBodyTooLarge;
    }
    response = std::move(body);
    error.clear();
    return kOk;
}

void HttpUtil::SetTransport(Transport transport)
{
    const std::lock_guard<std::mutex> lock(TransportMutex());
    CurrentTransport() = std::move(transport);
}
