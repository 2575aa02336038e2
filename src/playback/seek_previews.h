#pragma once
// CSeekPreviews: small pictures of moments of the loaded file for the seek bar's hover, decoded
// by a second reader of the file (pipeline/preview_decoder.h: its own demuxer and decoder, one
// keyframe per picture) on a worker thread of its own, and kept in a bounded cache per file.
//
// The user-interface thread never waits: Request only records the wish and wakes the worker;
// while the worker decodes, a newer request replaces the waiting one (only the latest hover
// position matters), so a pointer sweeping the bar costs one decode at a time. Each finished
// picture is posted back to the user-interface thread, which caches it (by whole second, at most
// kCacheSize per file; the oldest goes first) and hands it to the ready handler.
//
// Ownership: the playback controller owns one by value (the windows reach it through the
// controller; the pipeline stays below). Threads: every public call on the user-interface thread;
// the worker starts on the first request and is stopped and joined by the destructor, which
// cancels a decode that runs. Lock: mutex_ guards the waiting request and the stop flag (leaf).
#include <QImage>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/hresult.h"

class CPreviewDecoder;
class QObject;

class CSeekPreviews {
public:
    static constexpr int kMaxWidth = 192;
    static constexpr int kMaxHeight = 108;
    static constexpr std::size_t kCacheSize = 200;

    // position: the request's (whole seconds); the picture shows the keyframe at or before it.
    using Ready = std::function<void(REFERENCE_TIME position, const QImage& picture)>;

    CSeekPreviews();
    ~CSeekPreviews();
    CSeekPreviews(const CSeekPreviews&) = delete;
    CSeekPreviews& operator=(const CSeekPreviews&) = delete;

    // The file the previews are of. Another file (or none: empty) drops the cache and the waiting
    // request; answers for the previous file still under way are dropped when they arrive.
    void SetMedia(const std::wstring& path);
    const std::wstring& Media() const { return media_; }

    // Asks for the picture at `position` (taken down to the whole second). Nothing without a file
    // or when that second is cached already (the caller looked with Cached first).
    void Request(REFERENCE_TIME position);
    // The cached picture of that second; false when there is none yet.
    bool Cached(REFERENCE_TIME position, QImage& picture) const;

    void SetReadyHandler(Ready ready) { ready_ = std::move(ready); }

    // For tests: the decodes the worker has run, and a call the worker makes before each decode
    // (on its thread; it may wait for Stopping()).
    int DecodesRun() const { return decodes_.load(); }
    void SetBeforeDecodeForTests(std::function<void()> hook) { beforeDecode_ = std::move(hook); }
    bool Stopping() const { return stopping_.load(); }

private:
    struct Wish {
        std::wstring path;
        REFERENCE_TIME second = 0;  // whole seconds, in 100-ns units
        unsigned generation = 0;
    };
    void Run();
    void Deliver(unsigned generation, REFERENCE_TIME second, const QImage& picture);

    // User-interface thread.
    std::wstring media_;
    unsigned generation_ = 0;
    // The second asked last and not answered yet: asking it again while it is decoded (the pointer
    // moves within one second) asks nothing.
    std::optional<REFERENCE_TIME> asked_;
    std::map<REFERENCE_TIME, QImage> cache_;
    std::deque<REFERENCE_TIME> cacheOrder_;  // oldest first
    Ready ready_;
    std::unique_ptr<QObject> context_;  // the answers' receiver

    // Shared with the worker.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Wish> waiting_;
    bool stop_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<int> decodes_{0};
    std::function<void()> beforeDecode_;  // set before the worker starts

    // Worker thread.
    std::unique_ptr<CPreviewDecoder> decoder_;
    std::wstring failedPath_;  // a file the worker could not open: not tried again
    std::thread thread_;
};
