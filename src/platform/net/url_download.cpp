/*
 * Downloads a URL into a temporary file next to the target and gives it the target's name as the
 * last step. URLDownloadToFile makes the TempFile, hooks a body sink into a CHttpTransfer that
 * counts and writes each piece, then turns the outcome into one DownloadResult. The caller's check
 * runs on the still unnamed data, and Commit comes after it. Any earlier return leaves the removal
 * to TempFile's destructor.
 */
#include "platform/net/url_download.h"

#include <curl/curl.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "app/file_path.h"

namespace tvx::net {

namespace {

// Owns the temporary file until it is renamed; removes it otherwise.
class TempFile {
public:
    explicit TempFile(const std::string& folder) {
        std::vector<char> name(folder.begin(), folder.end());
        const char kPattern[] = "tvx-download-XXXXXX";
        // mkostemp overwrites the six X in place, so the name must be a writable buffer ending in
        // 0. The folder must already end in "/".
        name.insert(name.end(), kPattern, kPattern + sizeof kPattern);  // with the terminating 0
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        // Set only when a file was really made, so the destructor cannot unlink a name that is not
        // ours.
        if (fd_ >= 0) path_ = name.data();
    }
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    int fd() const { return fd_; }
    bool Commit(const std::string& target) {
        // Flushed before the rename, so that after a power loss the target name does not stand for
        // data that never reached the disk.
        if (::fsync(fd_) != 0) return false;
        if (::rename(path_.c_str(), target.c_str()) != 0) return false;
        // The name now belongs to the target; an empty path keeps the destructor from unlinking,
        // while the descriptor is still closed.
        path_.clear();
        return true;
    }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace

DownloadResult URLDownloadToFile(const std::wstring& url, const std::wstring& localPath, const DownloadOptions& options,
                                 const DownloadCheck& check) {
    const std::string target = ToFsPath(localPath);
    const std::size_t slash = target.rfind('/');
    // The same folder as the target, because rename works only within one file system. "/a/b.bin"
    // gives "/a/", and a bare "b.bin" gives "./".
    const std::string folder = slash == std::string::npos ? std::string("./") : target.substr(0, slash + 1);
    TempFile temp(folder);
    if (temp.fd() < 0) return DownloadResult::LocalFile;

    CHttpTransfer transfer(options.limits);
    CURL* curl = transfer.Handle();
    if (!curl) return DownloadResult::Failed;
    const std::string address = UrlBytes(url);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    if (options.maxBytes > 0)
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    std::int64_t received = 0;
    bool writeFailed = false;
    transfer.SetBodySink([&](const char* data, std::size_t size) {
        // Covers bodies with no declared length. With a limit of 100 and 90 received, a piece of
        // 20 is refused whole and nothing of it is written.
        if (options.maxBytes > 0 && received + static_cast<std::int64_t>(size) > options.maxBytes) {
            transfer.MarkStop(TransferStop::TooLarge);
            return false;
        }
        if (!WriteAll(temp.fd(), data, size)) {
            writeFailed = true;
            return false;
        }
        received += static_cast<std::int64_t>(size);
        return true;
    });
    const int rc = transfer.Perform(address);
    // The order matters: a sink that returns false also makes rc a write error, so the more exact
    // reasons must be tested before rc.
    if (transfer.Stop() == TransferStop::Cancelled) return DownloadResult::Cancelled;
    if (transfer.Stop() == TransferStop::Stalled) return DownloadResult::Stalled;
    if (transfer.Stop() == TransferStop::TooLarge || rc == CURLE_FILESIZE_EXCEEDED) return DownloadResult::TooLarge;
    if (writeFailed) return DownloadResult::LocalFile;
    if (rc == CURLE_HTTP_RETURNED_ERROR) return DownloadResult::HttpStatus;
    if (rc != CURLE_OK) return DownloadResult::Failed;  // a short body is CURLE_PARTIAL_FILE here
    const long status = transfer.StatusCode();
    if (status < 200 || status > 299) return DownloadResult::HttpStatus;
    curl_off_t declared = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    // libcurl reports -1 when the server declared no length; then there is nothing to compare.
    if (declared >= 0 && declared != received) return DownloadResult::Failed;
    if (check && !check(temp.fd(), received)) return DownloadResult::Rejected;
    if (!temp.Commit(target)) return DownloadResult::LocalFile;
    return DownloadResult::Ok;
}

const char* DownloadResultName(DownloadResult result) {
    switch (result) {
        case DownloadResult::Ok: return "Ok";
        case DownloadResult::Failed: return "Failed";
        case DownloadResult::HttpStatus: return "HttpStatus";
        case DownloadResult::TooLarge: return "TooLarge";
        case DownloadResult::Stalled: return "Stalled";
        case DownloadResult::Cancelled: return "Cancelled";
        case DownloadResult::LocalFile: return "LocalFile";
        case DownloadResult::Rejected: return "Rejected";
    }
    return "?";
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // A short write moves on: 400 of 1000 bytes written leaves 600 for the next round.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace tvx::net
