#include "platform/net/http_transfer.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <strings.h>

#include <mutex>

#include "app/misc_func.h"

namespace tvx::net {

namespace {

void GlobalInit() {
    // Once per process, before the first handle; libcurl's own lazy init is not thread-safe on
    // every build, and the first transfer may run on any worker.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The scheme of an address the rule accepts ("https" or "http"), else null.
const char* AllowedScheme(const std::string& url) {
    CURLU* parsed = curl_url();
    if (!parsed) return nullptr;
    const char* result = nullptr;
    char* scheme = nullptr;
    char* host = nullptr;
    // No flags: no guessed scheme, no scheme libcurl does not speak, the address as libcurl reads
    // it when it connects.
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && scheme && host) {
        if (strcasecmp(scheme, "https") == 0) {
            result = "https";
        } else if (strcasecmp(scheme, "http") == 0) {
            std::string name = host;
            if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
            in_addr v4{};
            in6_addr v6{};
            const bool loopback = strcasecmp(name.c_str(), "localhost") == 0 ||
                                  (inet_pton(AF_INET, name.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127) ||
                                  (inet_pton(AF_INET6, name.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6));
            if (loopback) result = "http";
        }
    }
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(parsed);
    return result;
}

}  // namespace

bool IsAllowedTransferUrl(const std::string& url) { return AllowedScheme(url) != nullptr; }

CHttpTransfer::CHttpTransfer(const HttpTransferLimits& limits) : limits_(limits) {
    GlobalInit();
    curl_ = curl_easy_init();
    if (!curl_) return;
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_USERAGENT, "WinHttpClient");
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, limits_.connectTimeoutMs);
    // Redirects are followed by Perform, each target checked first (see the header).
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
    // The proxy comes from the environment (http_proxy, https_proxy, no_proxy), as libcurl reads
    // it by default; nothing to set.
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &CHttpTransfer::OnBody);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &CHttpTransfer::OnHeader);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &CHttpTransfer::OnProgress);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
}

CHttpTransfer::~CHttpTransfer() {
    if (curl_) curl_easy_cleanup(curl_);
}

int CHttpTransfer::Perform(const std::string& url, bool followRedirects) {
    if (!curl_) return CURLE_FAILED_INIT;
    headers_.clear();
    stop_ = TransferStop::None;
    follow_redirects_ = followRedirects;
    std::string target = url;
    for (long hop = 0;; ++hop) {
        const char* scheme = AllowedScheme(target);
        if (!scheme) {
            stop_ = TransferStop::Refused;
            return CURLE_UNSUPPORTED_PROTOCOL;
        }
        curl_easy_setopt(curl_, CURLOPT_URL, target.c_str());
        // Exactly the scheme that was checked, so libcurl cannot read the address otherwise.
        curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, scheme);
        last_moved_ = -1;
        last_progress_time_ = std::chrono::steady_clock::now();
        location_seen_ = false;
        if (limits_.cancel && limits_.cancel->load()) {
            stop_ = TransferStop::Cancelled;
            return CURLE_ABORTED_BY_CALLBACK;
        }
        const CURLcode rc = curl_easy_perform(curl_);
        if (rc != CURLE_OK || !followRedirects) return rc;
        const long status = StatusCode();
        char* next = nullptr;
        if (status < 300 || status > 399 || curl_easy_getinfo(curl_, CURLINFO_REDIRECT_URL, &next) != CURLE_OK ||
            !next)
            return rc;
        if (hop == kMaxRedirects) return CURLE_TOO_MANY_REDIRECTS;
        target = next;
    }
}

long CHttpTransfer::StatusCode() const {
    long code = 0;
    if (curl_) curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

std::size_t CHttpTransfer::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<CHttpTransfer*>(self);
    const std::size_t bytes = size * count;
    // The body of a redirect that is followed is not the answer: it is dropped.
    if (t->follow_redirects_ && t->location_seen_) {
        const long status = t->StatusCode();
        if (status >= 300 && status <= 399) return bytes;
    }
    if (t->sink_ && !t->sink_(data, bytes)) return bytes == 0 ? 1 : 0;  // any other count fails
    return bytes;
}

std::size_t CHttpTransfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<CHttpTransfer*>(self);
    const std::size_t bytes = size * count;
    // A new status line starts the headers of the next response (after a redirect or a 100).
    if (bytes >= 5 && std::string(data, 5) == "HTTP/") {
        t->headers_.clear();
        t->location_seen_ = false;
    }
    if (bytes >= 9 && strncasecmp(data, "location:", 9) == 0) t->location_seen_ = true;
    // Headers are small; a server sending endless ones is cut off by libcurl's own header limit.
    t->headers_.append(data, bytes);
    return bytes;
}

int CHttpTransfer::OnProgress(void* self, std::int64_t dlTotal, std::int64_t dlNow, std::int64_t, std::int64_t ulNow) {
    auto* t = static_cast<CHttpTransfer*>(self);
    if (t->limits_.cancel && t->limits_.cancel->load()) {
        t->stop_ = TransferStop::Cancelled;
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    curl_off_t connectTime = 0;
    curl_easy_getinfo(t->curl_, CURLINFO_CONNECT_TIME_T, &connectTime);
    const std::int64_t moved = dlNow + ulNow;
    // Until the first connection stands, the connect limit rules; after that, every pause of the
    // stall limit without a byte moved ends the transfer (waiting for the first answer byte
    // included).
    if (connectTime == 0 || moved != t->last_moved_) {
        t->last_moved_ = moved;
        t->last_progress_time_ = now;
    } else if (now - t->last_progress_time_ >= std::chrono::milliseconds(t->limits_.stallLimitMs)) {
        t->stop_ = TransferStop::Stalled;
        return 1;
    }
    if (t->progress_ && dlTotal > 0) t->progress_(100.0 * static_cast<double>(dlNow) / dlTotal);
    return 0;
}

std::string UrlBytes(const std::wstring& url) { return ToAnsiCopy(url); }

std::wstring EncodePathSegment(const std::wstring& segment) {
    static const char kHex[] = "0123456789ABCDEF";
    std::wstring out;
    for (unsigned char c : ToAnsiCopy(segment)) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<wchar_t>(c);
        } else {
            out += L'%';
            out += static_cast<wchar_t>(kHex[c >> 4]);
            out += static_cast<wchar_t>(kHex[c & 15]);
        }
    }
    return out;
}

}  // namespace tvx::net
