#pragma once
// CPreviewDecoder: a second, independent reader of a media file for the seek bar's previews. It
// owns its own demuxer context and video decoder (never the media probe's), so previews are
// decoded while playback goes on without touching the playing pipeline or its lock. A preview is
// the keyframe at or before the asked position (only keyframes are decoded: one picture per
// request), scaled down to fit a small box with the picture's display shape kept.
//
// Files reach FFmpeg as the media probe opens them: only a regular file, as "file:" and its
// absolute path with the protocol whitelist "file".
//
// Ownership: one per preview worker, for one file at a time.
// Threads: used by one thread at a time (the preview worker's); Cancel from any thread ends a
// running Open or Decode soon (FFmpeg's interrupt callback and a check between packets).
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hresult.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// A small picture: `width` x `height` pixels of 32 bits (0xffRRGGBB in native byte order, rows
// of width x 4 bytes), and the time of the keyframe it shows.
struct PreviewPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    REFERENCE_TIME time = 0;  // 100-ns units from the start of the file
};

class CPreviewDecoder {
public:
    CPreviewDecoder() = default;
    ~CPreviewDecoder();
    CPreviewDecoder(const CPreviewDecoder&) = delete;
    CPreviewDecoder& operator=(const CPreviewDecoder&) = delete;

    // Opens the file and its first video stream (cover art does not count). False when it cannot
    // be read, has no video or was cancelled; anything opened before is closed first.
    bool Open(const std::wstring& path);
    void Close();
    bool IsOpen() const { return codec_ != nullptr; }
    const std::wstring& Path() const { return path_; }

    // Decodes the keyframe at or before `position` into a picture that fits maxWidth x maxHeight.
    // False when none could be decoded or it was cancelled.
    bool Decode(REFERENCE_TIME position, int maxWidth, int maxHeight, PreviewPicture& out);

    // Ends a running Open or Decode soon and makes the next ones fail until ResetCancel.
    void Cancel() { cancel_.store(true); }
    void ResetCancel() { cancel_.store(false); }
    bool Cancelled() const { return cancel_.load(); }

    // The size a picture of w x h (pixel aspect num/den) gets inside the box: the display shape
    // kept, never larger than the box, at least 1 x 1. For tests.
    static void FitInBox(int w, int h, int sarNum, int sarDen, int maxWidth, int maxHeight, int* outW, int* outH);

private:
    static int Interrupt(void* self);
    bool Scale(const AVFrame* frame, int maxWidth, int maxHeight, PreviewPicture& out);

    std::atomic<bool> cancel_{false};
    std::wstring path_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    int stream_ = -1;
    SwsContext* scaler_ = nullptr;
};
