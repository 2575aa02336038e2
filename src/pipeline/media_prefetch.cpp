#include "pipeline/media_prefetch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/logger.h"
#include "app/regular_file.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace {

// What a file was when the prefetch began: a file replaced or rewritten since is opened afresh.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    static bool Of(const std::string& file, FileIdentity* out) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        out->device = st.st_dev;
        out->inode = st.st_ino;
        out->size = st.st_size;
        out->modified = st.st_mtim;
        return true;
    }
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

// The one prefetch of the process. The thread writes `result` under the mutex; whoever joins the
// thread takes it afterwards.
class CPrefetch {
public:
    ~CPrefetch() { Discard(); }

    void Start(const std::string& file) {
        Discard();
        FileIdentity identity;
        if (!FileIdentity::Of(file, &identity)) return;
        std::lock_guard<std::mutex> lock(mutex_);
        identity_ = identity;
        thread_ = std::thread([this, file] {
            AVFormatContext* format = OpenAndProbeMedia(file, nullptr, nullptr);
            std::lock_guard<std::mutex> guard(mutex_);
            result_ = format;
        });
    }

    AVFormatContext* Take(const std::string& file) {
        FileIdentity identity;
        AVFormatContext* format = Finish(&identity);
        if (!format) return nullptr;
        // The same file by identity, not by name: the playlist may spell the path differently
        // (absolute, another link) from the command line the prefetch was started with.
        FileIdentity now;
        if (FileIdentity::Of(file, &now) && now == identity) return format;
        avformat_close_input(&format);
        return nullptr;
    }

    void Discard() {
        AVFormatContext* format = Finish(nullptr);
        if (format) avformat_close_input(&format);
    }

private:
    // Joins the thread (without the mutex: the thread takes it to store its result) and takes
    // the result and the identity of its file.
    AVFormatContext* Finish(FileIdentity* identity) {
        std::thread thread;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            thread.swap(thread_);
        }
        if (thread.joinable()) thread.join();
        std::lock_guard<std::mutex> lock(mutex_);
        AVFormatContext* format = result_;
        result_ = nullptr;
        if (identity) *identity = identity_;
        return format;
    }

    std::mutex mutex_;
    std::thread thread_;
    FileIdentity identity_;
    AVFormatContext* result_ = nullptr;
};

CPrefetch& Prefetch() {
    static CPrefetch prefetch;
    return prefetch;
}

}  // namespace

std::string LocalMediaUrl(const std::string& path) {
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
        char* cwd = ::getcwd(nullptr, 0);
        if (!cwd) return std::string();
        absolute = std::string(cwd) + (std::string(cwd) == "/" ? "" : "/") + path;
        std::free(cwd);
    }
    return "file:" + absolute;
}

std::string MediaErrorReason(int averror) {
    switch (averror) {
        case AVERROR_INVALIDDATA: return "invalid data";
        case AVERROR(ENOENT): return "file not found";
        case AVERROR(EACCES):
        case AVERROR(EPERM): return "permission denied";
        case AVERROR_DEMUXER_NOT_FOUND:
        case AVERROR_DECODER_NOT_FOUND: return "unknown format";
        case AVERROR_EOF: return "the file ends before its first data";
        default: break;
    }
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, text, sizeof text);
    std::string reason(text);
    if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
    return reason;
}

AVFormatContext* OpenAndProbeMedia(const std::string& file, AVIOContext* io, bool* probe_failed,
                                   std::string* reason) {
    static const char* const kFn = "OpenAndProbeMedia";
    if (probe_failed) *probe_failed = false;
    std::string ignored;
    std::string& why_not = reason ? *reason : ignored;
    why_not.clear();
    AVFormatContext* format = nullptr;
    AVDictionary* options = nullptr;
    std::string url = file;
    if (io) {
        format = avformat_alloc_context();
        if (!format) return nullptr;
        format->pb = io;  // not freed by close
    } else {
        // Only a regular file is handed to FFmpeg: its open() of a FIFO without a writer, or its
        // reads of a device, would block this thread (the user-interface thread on a load) for
        // good. The check opens without blocking and asks the descriptor itself.
        RegularFileResult result = RegularFileResult::Failed;
        std::string why;
        const int fd = OpenRegularFileForReading(file, &result, &why);
        if (fd < 0) {
            if (result == RegularFileResult::NotRegular)
                Print(LogSite(kFn, LogLevel::Error), "Not a regular file, not opened: {%s} (%s)", file.c_str(),
                      why.c_str());
            why_not = result == RegularFileResult::NotRegular ? "not a regular file"
                      : result == RegularFileResult::NotFound ? "file not found"
                                                              : "the file cannot be read";
            return nullptr;
        }
        ::close(fd);
        url = LocalMediaUrl(file);
        if (url.empty()) return nullptr;
        // Nothing the file names may open anything but local files (a playlist format naming an
        // address, a reference to another protocol).
        av_dict_set(&options, "protocol_whitelist", "file", 0);
    }
    // On failure avformat_open_input frees the context (not a caller's reader).
    const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened != 0) {
        why_not = MediaErrorReason(opened);
        return nullptr;
    }
    format->flags |= AVFMT_FLAG_GENPTS;
    if (const int found = avformat_find_stream_info(format, nullptr); found < 0) {
        if (probe_failed) *probe_failed = true;
        why_not = MediaErrorReason(found);
        avformat_close_input(&format);
        return nullptr;
    }
    return format;
}

namespace {

int NetworkInterrupted(void* opaque) { return static_cast<const std::atomic<bool>*>(opaque)->load() ? 1 : 0; }

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

}  // namespace

AVFormatContext* OpenAndProbeNetworkMedia(const std::string& url, const std::atomic<bool>* cancel, int timeoutMs,
                                          std::string* why) {
    static const char* const kFn = "OpenAndProbeNetworkMedia";
    auto fail = [&](const std::string& reason) -> AVFormatContext* {
        if (why) *why = reason;
        Print(LogSite(kFn, LogLevel::Info), "Could not open {%s}: %s", url.c_str(), reason.c_str());
        return nullptr;
    };
    if (!cancel) return fail("no cancel flag");
    AVFormatContext* format = avformat_alloc_context();
    if (!format) return fail("out of memory");
    format->interrupt_callback.callback = NetworkInterrupted;
    format->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(cancel);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", kNetworkProtocolWhitelist, 0);
    av_dict_set_int(&options, "rw_timeout", static_cast<int64_t>(timeoutMs) * 1000, 0);
    // On failure avformat_open_input frees the context.
    const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened != 0) {
        if (cancel->load()) return fail("cancelled");
        if (opened == AVERROR(ETIMEDOUT)) return fail("timed out");
        return fail(ErrorText(opened));
    }
    format->flags |= AVFMT_FLAG_GENPTS;
    const int probed = avformat_find_stream_info(format, nullptr);
    if (probed < 0) {
        avformat_close_input(&format);
        if (cancel->load()) return fail("cancelled");
        if (probed == AVERROR(ETIMEDOUT)) return fail("timed out");
        return fail("no stream information (" + ErrorText(probed) + ")");
    }
    return format;
}

void CloseOpenedMedia(AVFormatContext* format) {
    if (format) avformat_close_input(&format);
}

void ConfigureFfmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_WARNING);
        av_log_set_flags(AV_LOG_SKIP_REPEATED);
    });
}

void StartMediaPrefetch(const std::string& file) {
    ConfigureFfmpegLog();
    Prefetch().Start(file);
}

AVFormatContext* TakePrefetchedMedia(const std::string& file) { return Prefetch().Take(file); }

void DiscardMediaPrefetch() { Prefetch().Discard(); }
