#pragma once
// WinHttpClient: the small HTTP client the update check uses, over libcurl.
//
// Settings of every request: user agent "WinHttpClient"; connect limit 60 s; once connected, a
// stall limit of 30 s without a byte moved (where the classic client had separate send and
// receive time-outs); the proxy from the environment (http_proxy, https_proxy, no_proxy); redirects
// followed (at most 10); no extra headers. Only https addresses are spoken, plain http only to a
// loopback address, for the request and every redirect (http_transfer.h).
//
// The body is kept in memory up to a cap (1 MiB unless set otherwise); a longer body fails the
// request, so a hostile server cannot make us hold what it likes. The body is decoded as UTF-8
// when the Content-Type's charset starts with "utf-8" (ignoring case) and is valid UTF-8;
// otherwise by the 8-bit text rule (UTF-8, each invalid byte as Windows-1252).
//
// Threads: an object belongs to the thread that uses it; SendHttpRequest blocks that thread until
// the answer is whole or the request fails. Only the cancel flag may be set from another thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/net/http_transfer.h"

class WinHttpClient {
public:
    // Called with the percentage of a body of known length; true goes on, false cancels.
    using ProgressCallback = std::function<bool(double percent)>;

    static constexpr std::size_t kDefaultMaxResponseBytes = 1024 * 1024;

    explicit WinHttpClient(const std::wstring& url = std::wstring(), ProgressCallback progress = nullptr);

    void SetUrl(const std::wstring& url) { url_ = url; }
    // "GET" or "HEAD" (any other verb is sent as given). True when the request was sent and a
    // whole response received (whatever its status); false on a transport failure, a stall, a
    // cancel, or a body over the cap.
    bool SendHttpRequest(const std::wstring& httpVerb = L"GET", bool disableAutoRedirect = false);

    // The status code of the last response as text ("200"); empty before a response.
    std::wstring GetResponseStatusCode() const { return status_; }
    // The body, decoded (see above).
    std::wstring GetResponseContent() const { return content_; }
    // The body's bytes as received.
    const std::string& GetRawResponseContent() const { return raw_content_; }
    // The response headers as received (of the last response after redirects).
    std::wstring GetResponseHeader() const;
    // The charset named by the Content-Type header; empty when none.
    std::wstring GetResponseCharset() const { return charset_; }
    // Why the last request failed beyond libcurl's own reason.
    tvx::net::TransferStop GetTransferStop() const { return stop_; }

    void SetUserAgent(const std::wstring& userAgent) { user_agent_ = userAgent; }
    // Name resolution has no limit of its own here (it counts into the connect limit); the stall
    // limit is the longer of the send and receive time-outs.
    void SetTimeouts(unsigned resolveTimeoutMs, unsigned connectTimeoutMs, unsigned sendTimeoutMs,
                     unsigned receiveTimeoutMs);
    void SetMaxResponseBytes(std::size_t bytes) { max_response_bytes_ = bytes; }
    // The flag is read from the request's thread; it must outlive the requests.
    void SetCancelFlag(const std::atomic<bool>* cancel) { limits_.cancel = cancel; }

    // Decoding rule of the body, exposed for tests and the fuzz target.
    static std::wstring DecodeBody(const std::string& bytes, const std::wstring& charset);
    // The charset parameter of a Content-Type value ("text/plain; charset=UTF-8" -> "UTF-8").
    static std::wstring CharsetOf(const std::string& contentType);

private:
    std::wstring url_;
    ProgressCallback progress_;
    std::wstring user_agent_ = L"WinHttpClient";
    tvx::net::HttpTransferLimits limits_;
    std::size_t max_response_bytes_ = kDefaultMaxResponseBytes;

    std::wstring status_;
    std::string raw_content_;
    std::wstring content_;
    std::string headers_;
    std::wstring charset_;
    tvx::net::TransferStop stop_ = tvx::net::TransferStop::None;
};
