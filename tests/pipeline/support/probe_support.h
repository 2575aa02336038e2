#pragma once
// Test helpers for the probe, queue and decoder tests: fixture paths and a small
// stand-in for the source filter (queues filled from the probe without a worker thread).
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pipeline/packet_queue.h"
#include "pipeline/packet_source.h"
#include "pipeline/playback_info.h"
#include "support/log_capture.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace probe_test {

std::wstring Fixture(const char* name);

// Builds an AVPacket record with a payload of `size` bytes and the given dts (and pts).
AVPacket MakePacket(std::int64_t dts, int size = 8, std::int64_t pts = AV_NOPTS_VALUE);

// A source filter stand-in: one probe, the queues of its present kinds, the usual
// VideoNotReady and TakeAudioPacket rules.
class FakeSource : public IOrvikPacketSource {
public:
    // threads: the video decoder's (1: one picture per packet, which the decoder tests follow;
    // 0: FFmpeg's automatic count, as the player decodes).
    // limits: what the sound device takes (the probe's default, stereo 16-bit, unless given).
    explicit FakeSource(const std::wstring& path, int video_threads = 1, AudioOutputLimits limits = {});
    ~FakeSource() override;
    HRESULT parse_result = E_FAIL;

    CPlaybackInfo* Probe() override { return &probe; }
    CPacketQueueVideo* VideoQueue() override { return video.get(); }
    CPacketQueueSubtitle* SubtitleQueue() override { return subtitle.get(); }
    CPacketQueue2* AudioQueue() override { return audio.get(); }
    bool VideoNotReady() override;
    bool TakeAudioPacket(AVPacket* packet) override;
    // The decoder tests do not seek through a pin: the times' origin stays 0.
    REFERENCE_TIME VideoStart() const override { return 0; }
    REFERENCE_TIME AudioStart() const override { return 0; }
    HRESULT Seek(REFERENCE_TIME, CSeekableStream*) override { return E_NOTIMPL; }

    // Reads every packet of the file into the queues, then puts the end markers.
    void DemuxAll();
    // Puts the video end marker and remembers it, as the filter's worker does at the end of file.
    void PutVideoEndOfFile();

    CPlaybackInfo probe;
    std::unique_ptr<CPacketQueueVideo> video;
    std::unique_ptr<CPacketQueue2> audio;
    std::unique_ptr<CPacketQueueSubtitle> subtitle;
    // Set once the video end marker is queued: the last packets of a file never make five.
    bool video_end_queued = false;
    CVideoBacklogGate backlog_gate;
};

}  // namespace probe_test
