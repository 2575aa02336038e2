/*
 * Turns queued compressed audio packets into interleaved PCM for the audio pin's buffer.
 * FillSamples calls AudioDecodeFrame in a loop; that drains the codec, feeds it the current packet
 * and takes another one when the codec has nothing more to give. A decoded frame goes through
 * DeliverFrameLocked for conversion and then TrimToTarget for the exact-seek cut. The stages hand
 * the sound on through output_, a borrowed pointer that the next decode may overwrite or
 * invalidate, so its bytes must be copied out before AudioDecodeFrame is called again.
 */
#include "pipeline/audio_decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/logger.h"
#include "pipeline/caught_exception.h"
#include "pipeline/packet_queue.h"
#include "pipeline/packet_source.h"
#include "pipeline/playback_info.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

// The decoded layout: the frame's own mask when it agrees with its channel count, else the default
// layout for that count.
std::int64_t DecodedLayout(const AVChannelLayout& layout) {
    // One mask bit stands for one channel: mask 0x3 has two bits and is accepted for 2 channels,
    // but not for 6.
    if (layout.order == AV_CHANNEL_ORDER_NATIVE && layout.u.mask != 0 &&
        __builtin_popcountll(layout.u.mask) == layout.nb_channels)
        return static_cast<std::int64_t>(layout.u.mask);
    AVChannelLayout fallback{};
    av_channel_layout_default(&fallback, layout.nb_channels);
    // 0 means that no usable mask exists for this channel count; DeliverFrameLocked then builds no
    // converter from it.
    const std::int64_t mask =
        fallback.order == AV_CHANNEL_ORDER_NATIVE ? static_cast<std::int64_t>(fallback.u.mask) : 0;
    av_channel_layout_uninit(&fallback);
    return mask;
}

const char* FormatName(int format) {
    const char* name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(format));
    return name ? name : "none";
}

}  // namespace

COrvikAudioDecoder::COrvikAudioDecoder() {
    // Neither allocation is checked here; AudioDecodeFrame tests both pointers and reports the end
    // of the audio if one is null.
    decode_buffer_ = static_cast<std::uint8_t*>(av_malloc(kDecodeBufferSize));
    frame_ = av_frame_alloc();
}

COrvikAudioDecoder::~COrvikAudioDecoder() {
    ReleaseCurrentPacket();
    av_free(decode_buffer_);
    av_frame_free(&frame_);
}

void COrvikAudioDecoder::ReleaseCurrentPacket() {
    // working_ points into current_'s payload, so both records are cleared together; a leftover
    // view would refer to freed data.
    CPacketQueue2::FreePacket(&current_);
    current_ = AVPacket{};
    working_ = AVPacket{};
}

// Leaves drop_before_ alone, so an exact-seek target is not lost here. The packet's time and
// sample count need no clearing, since taking the next packet sets both.
void COrvikAudioDecoder::Reset() {
    ReleaseCurrentPacket();
    output_ = nullptr;
    first_output_time_ = kNoSeekTarget;
}

// The caller holds the probe's lock, because the resampler and its state belong to the probe. On
// success output_ points at the sound and the result is its size in bytes.
int COrvikAudioDecoder::DeliverFrameLocked(AVFrame* frame) {
    CPlaybackInfo* probe = filter_->Probe();
    AudioConversionState& state = probe->AudioState();
    const int channels = frame->ch_layout.nb_channels;
    const int format = frame->format;
    const int rate = frame->sample_rate;
    const int bytes_per_sample = av_get_bytes_per_sample(static_cast<AVSampleFormat>(format));
    // An unknown sample format has 0 bytes per sample, so it yields size 0 and is dropped like an
    // empty frame.
    const std::int64_t decoded_size = static_cast<std::int64_t>(frame->nb_samples) * channels * bytes_per_sample;
    if (decoded_size <= 0) return -1;
    const std::int64_t layout = DecodedLayout(frame->ch_layout);

    // The source fields describe the input the present resampler was set up for, so it is rebuilt
    // only when a stream changes format, layout or rate.
    if (format != state.source_sample_format || layout != state.source_channel_layout ||
        rate != state.source_sample_rate) {
        swr_free(&state.resampler);
        AVChannelLayout out_layout{}, in_layout{};
        av_channel_layout_from_mask(&out_layout, static_cast<std::uint64_t>(state.target_channel_layout));
        av_channel_layout_from_mask(&in_layout, static_cast<std::uint64_t>(layout));
        int ret = -1;
        // With an unusable layout on either side ret stays -1 and the failure branch below drops
        // the frame.
        if (state.target_channel_layout > 0 && layout > 0)
            ret = swr_alloc_set_opts2(&state.resampler, &out_layout,
                                      static_cast<AVSampleFormat>(state.target_sample_format), state.target_sample_rate,
                                      &in_layout, static_cast<AVSampleFormat>(format), rate, 0, nullptr);
        if (ret >= 0) ret = swr_init(state.resampler);
        av_channel_layout_uninit(&out_layout);
        av_channel_layout_uninit(&in_layout);
        if (ret < 0) {
            swr_free(&state.resampler);
            std::fprintf(stderr,
                         "Cannot create sample rate converter for conversion of %d Hz %s %d channels to "
                         "%d Hz %s %d channels!\n",
                         rate, FormatName(format), channels, state.target_sample_rate,
                         FormatName(state.target_sample_format), state.target_channels);
            return -1;
        }
        // Recorded only after success, so after a failure the next frame of this format tries the
        // setup again.
        state.source_channel_layout = layout;
        state.source_channels = channels;
        state.source_sample_rate = rate;
        state.source_sample_format = format;
    }

    if (!state.resampler) {
        // The decoded data is already interleaved in the target format.
        if (decoded_size <= kDecodeBufferSize) {
            std::memcpy(decode_buffer_, frame->data[0], static_cast<std::size_t>(decoded_size));
            output_ = decode_buffer_;
        } else {
            output_ = frame->data[0];  // kept alive by frame_ until the next decode
        }
        return static_cast<int>(decoded_size);
    }

    const int target_bytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(state.target_sample_format));
    if (state.target_channels <= 0 || target_bytes <= 0) return -1;
    // Capacity in samples per channel: for 16-bit stereo, 288000 / 2 / 2 = 72000.
    const int out_capacity = kConversionBufferSize / state.target_channels / target_bytes;
    std::uint8_t* out[1] = {conversion_buffer_};
    const int k = swr_convert(state.resampler, out, out_capacity,
                              const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
    if (k < 0) {
        std::fprintf(stderr, "audio_resample() failed\n");
        return -1;
    }
    // A completely filled buffer may mean that samples are still held in the resampler;
    // initialising it again discards them, so they do not pile up ahead of the next frame.
    if (k == out_capacity) {
        std::fprintf(stderr, "warning: audio buffer is probably too small\n");
        swr_init(state.resampler);
    }
    output_ = conversion_buffer_;
    return k * state.target_channels * target_bytes;
}

// Works in target-format samples. Example at 48000 Hz, 16-bit stereo: a 4096-byte frame is 1024
// samples; if it starts at 10,000,000 and the target is 10,100,000, then 480 samples are cut,
// output_ moves on by 1920 bytes and 2176 are left.
int COrvikAudioDecoder::TrimToTarget(int n) {
    const AudioConversionState& state = filter_->Probe()->AudioState();
    const int block =
        state.target_channels * av_get_bytes_per_sample(static_cast<AVSampleFormat>(state.target_sample_format));
    // Without a valid target format bytes cannot be turned into time, so the sound passes uncut
    // and the target is given up.
    if (block <= 0 || state.target_sample_rate <= 0) {
        drop_before_ = kNoSeekTarget;
        return n;
    }
    const std::int64_t samples = n / block;
    const REFERENCE_TIME frame_start = packet_time_ + packet_samples_ * UNITS / state.target_sample_rate;
    // Counted before the early return below, so dropped frames still move the time of the packet's
    // later frames forward.
    packet_samples_ += samples;
    std::int64_t cut = 0;
    if (drop_before_ != kNoSeekTarget) {
        const REFERENCE_TIME frame_end = frame_start + samples * UNITS / state.target_sample_rate;
        if (frame_end <= drop_before_) return 0;  // wholly before the target
        // This frame reaches the target: the seek lands inside it.
        if (frame_start < drop_before_)
            cut = std::min<std::int64_t>(samples, (drop_before_ - frame_start) * state.target_sample_rate / UNITS);
        // Cleared once reached, so the frames that follow pass whole.
        drop_before_ = kNoSeekTarget;
        output_ += cut * block;
    }
    if (first_output_time_.load() == kNoSeekTarget)
        first_output_time_ = frame_start + cut * UNITS / state.target_sample_rate;
    return n - static_cast<int>(cut * block);
}

// The order is receive, send, take: a packet can hold several frames, and taking another one first
// would lose them. The probe's lock covers only the inner block.
int COrvikAudioDecoder::AudioDecodeFrame(bool* end, REFERENCE_TIME* packet_time) {
    *end = false;
    if (!filter_ || !decode_buffer_ || !frame_) {
        *end = true;
        return -1;
    }
    CPlaybackInfo* probe = filter_->Probe();
    for (;;) {
        {
            std::lock_guard<std::recursive_mutex> guard(probe->Lock());
            // Without a codec, packets are still taken and discarded until the queue reports the
            // end.
            AVCodecContext* codec = probe->CodecContext(CPlaybackInfo::kAudio);
            bool take_next = codec == nullptr;
            while (!take_next) {
                // Frames of a packet already sent come first.
                const int received = avcodec_receive_frame(codec, frame_);
                if (received == 0) {
                    int n = DeliverFrameLocked(frame_);
                    if (n > 0) n = TrimToTarget(n);
                    if (n > 0) return n;
                    continue;  // dropped (empty frame, no converter, before the target): next
                }
                // Only a decoder asking for input while the packet is unsent gets past this test;
                // an error, the decoder's end or a packet already sent leads to the next packet.
                if (received != AVERROR(EAGAIN) || working_.size <= 0) {
                    take_next = true;
                    break;
                }
                // The decoder wants input: hand over the rest of the current packet. Accepted or
                // refused, nothing of it is left to decode afterwards.
                const int sent = avcodec_send_packet(codec, &current_);
                // Size 0 marks the packet as sent, so the next request for input takes a new
                // packet instead of sending this one twice.
                working_.data = nullptr;
                working_.size = 0;
                if (sent < 0) take_next = true;  // decode error: the packet is dropped
            }
        }
        // Take the next packet (without the probe's lock: this may wait).
        ReleaseCurrentPacket();
        if (!filter_->TakeAudioPacket(&current_)) {
            CPacketQueue2* queue = filter_->AudioQueue();
            // An aborted wait is expected during a seek or stop, so only an uninterrupted end is
            // logged.
            if (!queue || !queue->WasInterrupted())
                Print(LogSite("COrvikAudioDecoder::AudioDecodeFrame", LogLevel::Info), "No data in audio queue. EOF?");
            current_ = AVPacket{};
            *end = true;
            return -1;
        }
        *packet_time = current_.pts;
        packet_time_ = current_.pts;
        packet_samples_ = 0;
        // Marks the new packet as unsent; the next round sends it when the decoder asks for input.
        working_.data = current_.data;
        working_.size = current_.size;
    }
}

bool COrvikAudioDecoder::FillSamples(std::uint8_t* buffer, int* bytes, int capacity, REFERENCE_TIME* first_time,
                                     REFERENCE_TIME* next_time) {
    int wanted = *bytes;
    *bytes = 0;
    *first_time = 0;
    try {
        // Whole frames are added until the request is met, so the result may exceed it within
        // capacity: 192000 wanted in 4096-byte frames gives 47 frames, 192512 bytes.
        while (wanted > 0) {
            bool end = false;
            REFERENCE_TIME packet_time = 0;
            int n = AudioDecodeFrame(&end, &packet_time);
            // packet_time stays 0 when the frame came from a packet taken in an earlier call.
            if (*first_time == 0) *first_time = packet_time;
            // Bytes already written stay counted in *bytes, so the caller can still have a last
            // partial buffer along with false.
            if (end) return false;
            if (n < 0) break;
            if (*bytes + n > capacity) n = capacity - *bytes;  // the rest of the frame is dropped
            if (n > 0) {
                std::memcpy(buffer + *bytes, output_, static_cast<std::size_t>(n));
                *bytes += n;
                wanted -= n;
            }
            if (*bytes >= capacity) break;  // nothing more fits
        }
        CPacketQueue2* queue = filter_ ? filter_->AudioQueue() : nullptr;
        AVPacket next{};
        if (queue && queue->Peek(&next)) *next_time = next.pts;
    } catch (...) {
        // Contained: the bytes written so far stand.
        LogCaughtException("COrvikAudioDecoder::FillSamples", "audio decoding");
    }
    // Also reached after a caught exception, so a decoding failure is not reported as the end of
    // the audio.
    return true;
}
