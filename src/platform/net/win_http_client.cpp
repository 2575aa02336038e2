/*
 * Runs one blocking HTTP request at a time and keeps its result in the object until the next one.
 * SendHttpRequest clears the old result, sets up a fresh CHttpTransfer, collects the body under
 * the size cap, and then derives the status, charset and decoded text in that order. The getters
 * only read those fields. The charset comes from the last Content-Type header and decides how
 * DecodeBody reads the bytes.
 */
#include "platform/net/win_http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cwctype>

#include "app/misc_func.h"

using tvx::net::CHttpTransfer;
using tvx::net::TransferStop;

namespace {

// Carries the news of an invalid byte from MarkUtf8Failure back to DecodeBody. Being per thread,
// it keeps clients that decode on different threads from disturbing each other.
thread_local bool t_utf8_failed = false;
char32_t MarkUtf8Failure(unsigned char) {
    t_utf8_failed = true;
    return U'\uFFFD';
}

// The cast to unsigned char is needed because tolower is undefined for most negative values. The
// length stays the same, so positions found in the result also fit the original, which CharsetOf
// relies on.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The value of the last Content-Type header in a block of headers.
std::string ContentTypeOf(const std::string& headers) {
    std::string value;
    std::size_t pos = 0;
    while (pos < headers.size()) {
        std::size_t end = headers.find('\n', pos);
        if (end == std::string::npos) end = headers.size();
        std::string line = headers.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t colon = line.find(':');
        // A status line such as "HTTP/1.1 200 OK" has no colon and is passed over. The value keeps
        // its leading blank, which CharsetOf tolerates.
        if (colon != std::string::npos && Lower(line.substr(0, colon)) == "content-type")
            value = line.substr(colon + 1);
        pos = end + 1;
    }
    return value;
}

}  // namespace

WinHttpClient::WinHttpClient(const std::wstring& url, ProgressCallback progress)
    : url_(url), progress_(std::move(progress)) {}

void WinHttpClient::SetTimeouts(unsigned, unsigned connectTimeoutMs, unsigned sendTimeoutMs,
                                unsigned receiveTimeoutMs) {
    limits_.connectTimeoutMs = static_cast<long>(connectTimeoutMs);
    // One limit stands in for two: 30000 for sending and 60000 for receiving give 60000. It holds
    // for all later requests of this object.
    limits_.stallLimitMs = static_cast<long>(std::max(sendTimeoutMs, receiveTimeoutMs));
}

bool WinHttpClient::SendHttpRequest(const std::wstring& httpVerb, bool disableAutoRedirect) {
    status_.clear();
    raw_content_.clear();
    content_.clear();
    headers_.clear();
    charset_.clear();
    stop_ = TransferStop::None;

    CHttpTransfer transfer(limits_);
    CURL* curl = transfer.Handle();
    if (!curl) return false;
    const std::string url = tvx::net::UrlBytes(url_);
    const std::string agent = ToAnsiCopy(user_agent_);
    const std::string verb = ToAnsiCopy(httpVerb);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    // HEAD needs NOBODY: sent as a mere custom verb, libcurl would wait for a body that never
    // comes. GET is libcurl's default and needs no option.
    if (verb == "HEAD")
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    else if (verb != "GET")
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
    // A declared length over the cap is refused before any of the body comes.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_response_bytes_));
    transfer.SetBodySink([this, &transfer](const char* data, std::size_t size) {
        // Catches bodies whose length was not declared. A cap of 0 switches libcurl's own limit
        // off, but here it refuses the first byte.
        if (raw_content_.size() + size > max_response_bytes_) {
            transfer.MarkStop(TransferStop::TooLarge);
            return false;
        }
        raw_content_.append(data, size);
        return true;
    });
    bool cancelledByCallback = false;
    if (progress_) {
        transfer.SetProgress([this, &cancelledByCallback](double percent) {
            if (!cancelledByCallback && !progress_(percent)) cancelledByCallback = true;
        });
    }
    const int rc = transfer.Perform(url, !disableAutoRedirect);
    stop_ = transfer.Stop();
    if (rc == CURLE_FILESIZE_EXCEEDED) stop_ = TransferStop::TooLarge;
    // Taken before the failure test, so the headers can be read after a failed request too, while
    // the status stays empty.
    headers_ = transfer.Headers();
    if (rc != CURLE_OK || cancelledByCallback) {
        if (cancelledByCallback) stop_ = TransferStop::Cancelled;
        raw_content_.clear();
        return false;
    }
    status_ = std::to_wstring(transfer.StatusCode());
    charset_ = CharsetOf(ContentTypeOf(headers_));
    content_ = DecodeBody(raw_content_, charset_);
    return true;
}

std::wstring WinHttpClient::GetResponseHeader() const { return FromAnsi(headers_); }

std::wstring WinHttpClient::CharsetOf(const std::string& contentType) {
    const std::string lower = Lower(contentType);
    std::size_t pos = 0;
    // The search runs on the lowered copy, but the value is cut from the original to keep its
    // case. In "text/html; charset=UTF-8" the name is found at 11, the ";" before it at 9 and the
    // "=" at 18, which gives "UTF-8".
    while ((pos = lower.find("charset", pos)) != std::string::npos) {
        // Only a parameter name counts: at the start or after ";" or blanks.
        std::size_t before = pos;
        while (before > 0 && (lower[before - 1] == ' ' || lower[before - 1] == '\t')) --before;
        std::size_t after = pos + 7;
        while (after < lower.size() && (lower[after] == ' ' || lower[after] == '\t')) ++after;
        if ((before == 0 || lower[before - 1] == ';') && after < lower.size() && lower[after] == '=') {
            std::size_t start = after + 1;
            while (start < lower.size() && (lower[start] == ' ' || lower[start] == '\t')) ++start;
            std::string value;
            if (start < contentType.size() && contentType[start] == '"') {
                const std::size_t close = contentType.find('"', start + 1);
                // Without a closing quote the rest of the text is the value.
                value =
                    contentType.substr(start + 1, close == std::string::npos ? std::string::npos : close - start - 1);
            } else {
                std::size_t end = start;
                while (end < contentType.size() && contentType[end] != ';' && contentType[end] != ' ' &&
                       contentType[end] != '\t' && contentType[end] != '\r' && contentType[end] != '\n')
                    ++end;
                value = contentType.substr(start, end - start);
            }
            return FromAnsi(value);
        }
        // Steps past a rejected match, as in "x-charset=a"; otherwise the same place would be
        // found forever.
        pos += 7;
    }
    return std::wstring();
}

std::wstring WinHttpClient::DecodeBody(const std::string& bytes, const std::wstring& charset) {
    std::wstring prefix = charset.substr(0, 5);
    for (auto& c : prefix) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    if (prefix == L"utf-8") {
        // Must be cleared first, since a failure in an earlier decode on this thread would
        // otherwise still count.
        t_utf8_failed = false;
        std::wstring text = DecodeUtf8(bytes, MarkUtf8Failure);
        if (!t_utf8_failed) return text;
    }
    return FromAnsi(bytes);
}
