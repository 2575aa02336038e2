/*
 * A hover position becomes a wish for one whole second, which a worker thread decodes and posts
 * back as a picture. Request overwrites the single waiting slot, Run empties it and decodes
 * without the lock, and Deliver fills the cache on the thread that owns context_. The cache,
 * asked_ and generation_ stay on that thread and need no lock. Each wish carries the generation it
 * was made under, which lets Deliver recognise answers for an earlier file.
 */
#include "playback/seek_previews.h"

#include <QMetaObject>
#include <QObject>

#include "pipeline/preview_decoder.h"

CSeekPreviews::CSeekPreviews() : context_(std::make_unique<QObject>()), decoder_(std::make_unique<CPreviewDecoder>()) {}

CSeekPreviews::~CSeekPreviews() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        waiting_.reset();
    }
    stopping_.store(true);
    decoder_->Cancel();  // a decode that runs ends at its next packet or read
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    context_.reset();  // answers still posted are dropped
}

void CSeekPreviews::SetMedia(const std::wstring& path) {
    if (path == media_) return;
    media_ = path;
    // A number tells apart what a path cannot: going from file A to B and back to A gives three
    // generations, so a late answer from the first visit is still dropped.
    ++generation_;
    asked_.reset();
    cache_.clear();
    cacheOrder_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.reset();
}

void CSeekPreviews::Request(REFERENCE_TIME position) {
    if (media_.empty()) return;
    // Integer division cuts to the second: 12.54 s is 125400000 units and becomes 120000000.
    // Cached must round the same way to find the entry.
    const REFERENCE_TIME second = std::max<REFERENCE_TIME>(position, 0) / UNITS * UNITS;
    if (cache_.count(second) || asked_ == second) return;
    asked_ = second;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_ = Wish{media_, second, generation_};
    }
    // The wish is stored before the thread starts, so Run finds it even if the notification comes
    // before it waits.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    wake_.notify_one();
}

bool CSeekPreviews::Cached(REFERENCE_TIME position, QImage& picture) const {
    const auto it = cache_.find(std::max<REFERENCE_TIME>(position, 0) / UNITS * UNITS);
    if (it == cache_.end()) return false;
    picture = it->second;
    return true;
}

void CSeekPreviews::Run() {
    for (;;) {
        Wish wish;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || waiting_.has_value(); });
            // Stopping wins over a waiting wish, which is abandoned.
            if (stop_) return;
            wish = std::move(*waiting_);
            waiting_.reset();
        }
        if (wish.path == failedPath_) continue;
        if (decoder_->Path() != wish.path && !decoder_->Open(wish.path)) {
            // A cancelled open says nothing about the file, so only a genuine failure is
            // remembered.
            if (!decoder_->Cancelled()) failedPath_ = wish.path;  // audio only, or unreadable
            continue;
        }
        if (beforeDecode_) beforeDecode_();
        PreviewPicture picture;
        const bool decoded = decoder_->Decode(wish.second, kMaxWidth, kMaxHeight, picture);
        decodes_.fetch_add(1);
        if (!decoded) continue;
        // The image owns a copy of the pixels: the worker's buffer is gone when the answer runs.
        QImage image(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width, picture.height,
                     picture.width * 4, QImage::Format_RGB32);
        QImage owned = image.copy();
        QMetaObject::invokeMethod(
            context_.get(),
            [this, generation = wish.generation, second = wish.second, owned = std::move(owned)] {
                Deliver(generation, second, owned);
            },
            Qt::QueuedConnection);
    }
}

void CSeekPreviews::Deliver(unsigned generation, REFERENCE_TIME second, const QImage& picture) {
    if (generation != generation_) return;  // of a file no longer shown
    if (asked_ == second) asked_.reset();
    // A second asked again after another one may be decoded twice; this test keeps it in
    // cacheOrder_ once, so eviction stays in step with the map.
    if (!cache_.count(second)) {
        cache_[second] = picture;
        cacheOrder_.push_back(second);
        while (cacheOrder_.size() > kCacheSize) {
            cache_.erase(cacheOrder_.front());
            cacheOrder_.pop_front();
        }
    }
    if (ready_) ready_(second, picture);
}
