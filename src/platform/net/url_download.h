#pragma once
// URL-to-file download into a temporary file beside the target, renamed to the target only when
// whole.
//
// "Whole" means: libcurl finished without error, the final status (after redirects) is 2xx, the
// body did not pass the size limit, the length matched any Content-Length the server declared,
// and the caller's check (for example a signature) accepted the bytes. Until then the data lives
// in a temporary file "tvx-download-XXXXXX" made with mkstemp (mode 0600, never executable) in the
// target's folder; on every failure it is removed, so a partial or refused download leaves nothing
// behind. The rename replaces an existing target (a file or a link, never followed).
//
// Threads: blocks the calling thread; only the cancel flag in the limits is shared.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/net/http_transfer.h"

namespace tvx::net {

enum class DownloadResult {
    Ok,
    Failed,      // transport failure (refused, reset, truncated, bad redirect, ...)
    HttpStatus,  // the final answer was not 2xx
    TooLarge,    // declared or received length beyond the limit
    Stalled,     // no byte for the stall limit
    Cancelled,   // the cancel flag was set
    LocalFile,   // the temporary file could not be made, written or renamed
    Rejected,    // the caller's check refused the bytes
};

struct DownloadOptions {
    HttpTransferLimits limits;
    std::int64_t maxBytes = 0;  // 0: no limit
};

// Called with the temporary file open for reading and writing (positioned anywhere) and its
// size; true accepts it.
using DownloadCheck = std::function<bool(int fd, std::int64_t size)>;

DownloadResult URLDownloadToFile(const std::wstring& url, const std::wstring& localPath, const DownloadOptions& options,
                                 const DownloadCheck& check = nullptr);

const char* DownloadResultName(DownloadResult result);

// Writes all `size` bytes to `fd`, going on after short writes and EINTR; false on any other
// error. Any thread.
bool WriteAll(int fd, const char* data, std::size_t size);

}  // namespace tvx::net
