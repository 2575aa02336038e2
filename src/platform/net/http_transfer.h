#pragma once
// Settings every transfer of ours shares, and the libcurl set-up that applies them.
//
// A transfer never hangs: the connect phase has its limit, and once connected the transfer ends
// when no byte has moved in either direction for the stall limit (the measure is "no progress",
// not an average speed, so a slow but steady line still finishes). A cancel flag, polled from
// libcurl's progress callback (at least about once a second, also while idle), ends it from
// another thread.
//
// Where a transfer may go: https, or plain http to a loopback address only (the tests' local
// server), for the first address and for every redirect alike. Redirects are followed here, not
// by libcurl, so that each target passes the same rule before any byte is sent to it; a target
// that does not is refused (TransferStop::Refused) without a connection. The rule reads the
// address with libcurl's own URL parser, so what is checked is what libcurl then connects to.
//
// Threads: a CHttpTransfer belongs to the thread that runs it; only the cancel flag is shared.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

typedef void CURL;

namespace tvx::net {

struct HttpTransferLimits {
    long connectTimeoutMs = 60000;
    long stallLimitMs = 30000;
    // Set by the owner of the transfer, read by the transfer's thread; may be null.
    const std::atomic<bool>* cancel = nullptr;
};

// Why a transfer ended early (beyond what libcurl itself reports).
enum class TransferStop { None, Stalled, Cancelled, TooLarge, Refused };

// One libcurl easy handle with our common options. Not copyable.
class CHttpTransfer {
public:
    explicit CHttpTransfer(const HttpTransferLimits& limits);
    ~CHttpTransfer();
    CHttpTransfer(const CHttpTransfer&) = delete;
    CHttpTransfer& operator=(const CHttpTransfer&) = delete;

    // Null when libcurl could not make a handle.
    CURL* Handle() const { return curl_; }

    // Body sink: gets each received piece; false stops the transfer (a write error for libcurl).
    using BodySink = std::function<bool(const char* data, std::size_t size)>;
    void SetBodySink(BodySink sink) { sink_ = std::move(sink); }
    // Progress in percent of a known body length, on the transfer's thread.
    using Progress = std::function<void(double percent)>;
    void SetProgress(Progress progress) { progress_ = std::move(progress); }

    // Runs the transfer of `url`, following at most kMaxRedirects redirects when
    // followRedirects is set; the libcurl result code (CURLE_OK is 0). An address the rule above
    // refuses ends it with CURLE_UNSUPPORTED_PROTOCOL and Stop() == TransferStop::Refused. The
    // body sink never sees the body of a redirect that is followed.
    int Perform(const std::string& url, bool followRedirects = true);
    static constexpr long kMaxRedirects = 10;

    // The response headers of the last response (after redirects), as received.
    const std::string& Headers() const { return headers_; }
    long StatusCode() const;
    TransferStop Stop() const { return stop_; }
    // Lets the body sink say why it refused data.
    void MarkStop(TransferStop why) { stop_ = why; }

private:
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static int OnProgress(void* self, std::int64_t dlTotal, std::int64_t dlNow, std::int64_t ulTotal,
                          std::int64_t ulNow);

    CURL* curl_ = nullptr;
    HttpTransferLimits limits_;
    BodySink sink_;
    Progress progress_;
    std::string headers_;
    bool follow_redirects_ = true;
    bool location_seen_ = false;  // the current response carries a Location header
    TransferStop stop_ = TransferStop::None;
    std::int64_t last_moved_ = -1;  // bytes down + up at the last progress seen
    std::chrono::steady_clock::time_point last_progress_time_;
};

// The rule above: true for an absolute https address, or an http address whose host is a
// loopback address (127.0.0.0/8, ::1, "localhost"). Any thread.
bool IsAllowedTransferUrl(const std::string& url);

// Wide URL -> the bytes libcurl takes (UTF-8).
std::string UrlBytes(const std::wstring& url);

// Percent-encodes every byte of the UTF-8 form of `segment` outside RFC 3986's unreserved set, so
// text from outside can only ever name one path segment (no "?", "#", "/" or "%" of its own).
std::wstring EncodePathSegment(const std::wstring& segment);

}  // namespace tvx::net
