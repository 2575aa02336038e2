#pragma once
// COrvikVideoStream: the source filter's video pin ("Video"). Offers YV12 (position 0) and RGB24
// (position 1) pictures of the probe's size (sides swapped when the display matrix turns them a
// quarter) with an 88-byte VIDEOINFOHEADER, one picture per
// sample, and decodes on its delivery thread with the embedded COrvikVideoDecoder.
//
// Threads and locks: see seekable_stream.h. The remembered subtype is written on the application
// thread at connection and, for a dynamic format change, by FillBuffer on the delivery thread
// (under the shared-state lock); it is an atomic so either side reads it safely.
//
// FillBuffer decodes until a packet has both been decoded and completed a picture, so no sample
// ever carries a stale buffer; the remembered subtype follows the agreed connection type
// (SetMediaType) as well as the last type offered, and types offered while connected leave it
// alone. Each delivered sample carries the picture's colour (matrix and range) as an attached
// VIDEOINFOHEADER2 type (platform/graph/video_color.h).
#include <atomic>

#include "pipeline/seekable_stream.h"
#include "pipeline/video_decoder.h"
#include "pipeline/video_decoder_shape.h"

class COrvikVideoStream : public CSeekableStream {
public:
    COrvikVideoStream(HRESULT* phr, CSource* filter, IOrvikPacketSource* source, const wchar_t* pinName);
    ~COrvikVideoStream() override;

    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override;

    void SetExactSeekTarget(REFERENCE_TIME target) override { decoder_.SetDropBefore(target); }
    void AbortInput() override;
    void ResumeInput() override;

    bool RgbOutput() const;
    // The stream's picture shape: coded size, pixel aspect, turn, the size of the pictures this
    // pin delivers (turned) and the display size (square pixels). Any thread (probe lock).
    VideoShape Shape();
    // Sizes of the two offered pictures (also used by the tests).
    static LONG Yv12ImageSize(LONG width, LONG height);
    static LONG Rgb24ImageSize(LONG width, LONG height);

protected:
    HRESULT FillBuffer(IMediaSample* sample) override;
    void LogEndOfStream() override;

private:
    COrvikVideoDecoder decoder_;
    std::atomic<bool> rgb_subtype_{false};  // the subtype most recently offered or agreed
};
