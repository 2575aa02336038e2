#pragma once
// COrvikAudioDecoder: fills the audio pin's sample buffer with interleaved signed 16-bit PCM in the
// probe's target format (the stream's rate, one or two channels), converting with the probe's
// resampler whenever the decoded format, layout or rate differ from the target.
//
// Ownership: embedded in COrvikAudioStream. Owns its decode buffer (192,016 bytes, av_malloc), its
// conversion buffer (288,000 bytes, embedded), one reusable AVFrame and the current packet's
// payload until the next packet is taken. The resampler and the conversion state live in the probe.
// Thread: the audio pin's delivery thread (FillSamples, AudioDecodeFrame); Reset from the thread
// that begins a seek while the delivery thread is stopped; SetFilter from OnThreadCreate.
// Locks: the probe's lock around each decode and conversion; waits for packets without it. A wait
// ends early when the audio queue is aborted (CPacketQueue2::Abort); the call then reports the end
// of the audio like the end marker, which the pin ignores during a seek or stop.
//
// FFmpeg 5.1: frame-based decoding (send/receive). A packet the decoder accepts is consumed whole;
// a refused packet (decode error) is dropped. Every frame the decoder returns for a packet is
// delivered before the next packet is taken. Interleaved 16-bit frames that need no conversion are
// copied into the decode buffer; only a frame larger than that buffer is read from the frame
// itself. Conversion reads the frame's planes directly (planar formats included).
#include <atomic>
#include <cstdint>

#include "pipeline/packet_source.h"
#include "platform/hresult.h"

extern "C" {
#include <libavcodec/packet.h>
}

struct AVFrame;

class COrvikAudioDecoder {
public:
    static constexpr int kDecodeBufferSize = 192016;
    static constexpr int kConversionBufferSize = 288000;
    static constexpr int kWantedBytes = 192000;  // what the pin asks for per sample

    COrvikAudioDecoder();
    virtual ~COrvikAudioDecoder();
    COrvikAudioDecoder(const COrvikAudioDecoder&) = delete;
    COrvikAudioDecoder& operator=(const COrvikAudioDecoder&) = delete;

    void SetFilter(IOrvikPacketSource* filter) { filter_ = filter; }

    // bytes: in, the bytes wanted; out, the bytes written. first_time: time stamp of the first
    // packet taken during the call (0 if none). next_time: the next queued audio packet's time
    // stamp when one can be peeked (unchanged otherwise). False when the audio has ended.
    bool FillSamples(std::uint8_t* buffer, int* bytes, int capacity, REFERENCE_TIME* first_time,
                     REFERENCE_TIME* next_time);

    // Decodes until one frame of output is ready; returns its size (Output() points at it), or -1
    // with *end set when the audio has ended. Writes *packet_time when it takes a new packet.
    int AudioDecodeFrame(bool* end, REFERENCE_TIME* packet_time);

    // Releases the current packet, clears both packet records and the output (seek begin).
    void Reset();
    // After an exact seek: decoded sound before `target` (100-ns media time) is cut away, so the
    // first sample delivered is the one at the target; kNoSeekTarget ends that. Set while the
    // delivery thread is stopped. A frame's time is its packet's time stamp plus the samples the
    // packet has already given.
    void SetDropBefore(REFERENCE_TIME target) { drop_before_ = target; }
    // Media time (100 ns) of the first sound delivered since the last Reset (a seek's begin) or
    // since the start; kNoSeekTarget before any. Any thread (for benchmarks and tests).
    REFERENCE_TIME FirstOutputTime() const { return first_output_time_.load(); }

    const std::uint8_t* Output() const { return output_; }

private:
    int DeliverFrameLocked(AVFrame* frame);  // -1: frame dropped
    // Cuts what of the `n` output bytes lies before the exact-seek target; the bytes left.
    int TrimToTarget(int n);
    void ReleaseCurrentPacket();

    IOrvikPacketSource* filter_ = nullptr;
    std::uint8_t* decode_buffer_ = nullptr;
    AVPacket working_{};  // not owning: a view of the current packet's unsent data
    AVPacket current_{};  // owning: the packet last taken from the audio queue
    const std::uint8_t* output_ = nullptr;
    AVFrame* frame_ = nullptr;
    REFERENCE_TIME drop_before_ = kNoSeekTarget;
    std::atomic<REFERENCE_TIME> first_output_time_{kNoSeekTarget};
    REFERENCE_TIME packet_time_ = 0;   // time stamp of the current packet (100 ns)
    std::int64_t packet_samples_ = 0;  // output samples the current packet has given so far
    alignas(64) std::uint8_t conversion_buffer_[kConversionBufferSize];
};
