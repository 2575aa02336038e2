#pragma once
// COrvikAudioStream: the source filter's audio pin ("Audio"). Offers one type: 16-bit PCM in the
// probe's target format (its rate, one or two channels) with an 18-byte WAVEFORMATEX, in samples
// of at least 192,000 bytes from one 576,000-byte buffer, decoded on its delivery thread by the
// embedded COrvikAudioDecoder. Samples carry no time stamps (played back to back) except for
// RealMedia files, whose samples carry a start and an open end.
//
// Threads and locks: see seekable_stream.h. CheckMediaType takes the filter lock (application
// thread only).
#include "pipeline/audio_decoder.h"
#include "pipeline/seekable_stream.h"

class COrvikAudioStream : public CSeekableStream {
public:
    static constexpr LONG kBufferSize = 576000;
    static constexpr int kWantedBytes = 192000;

    COrvikAudioStream(HRESULT* phr, CSource* filter, IOrvikPacketSource* source, const wchar_t* pinName);
    ~COrvikAudioStream() override;

    HRESULT GetMediaType(CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override;

    void BeginSeek() override;
    void SetExactSeekTarget(REFERENCE_TIME target) override { decoder_.SetDropBefore(target); }
    void AbortInput() override;
    void ResumeInput() override;
    // Media time (100 ns) of the first sound this pin delivered since the last seek began (or
    // since the start); kNoSeekTarget before any. The renderer plays in arrival order, so this
    // is also the first sound heard after a seek. Any thread.
    REFERENCE_TIME FirstSoundTime() const { return decoder_.FirstOutputTime(); }

protected:
    HRESULT OnThreadCreate() override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    void LogEndOfStream() override;

private:
    COrvikAudioDecoder decoder_;
};
