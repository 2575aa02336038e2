/*
 * Supplies the queue and decoder tests with fixture paths, hand-made packets and a source whose
 * queues are filled on the caller's thread. The FakeSource constructor parses the file, DemuxAll
 * then sorts its packets into the queues by stream index, and a decoder takes them out through the
 * IOrvikPacketSource calls. A queue pointer stays null when the file lacks that kind of stream.
 */
#include "pipeline/support/probe_support.h"

#include <cstring>

#include "app/logger.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace probe_test {

// Widens the path byte by byte, so the directory and the name must be plain ASCII.
std::wstring Fixture(const char* name) {
    std::string path = std::string(TVX_FIXTURES_DIR) + "/" + name;
    return std::wstring(path.begin(), path.end());
}

AVPacket MakePacket(std::int64_t dts, int size, std::int64_t pts) {
    AVPacket packet{};
    if (av_new_packet(&packet, size) < 0) std::abort();
    std::memset(packet.data, 0x5A, static_cast<std::size_t>(size));
    // Set after av_new_packet, which resets the packet's fields, time stamps included.
    packet.dts = dts;
    packet.pts = pts;
    return packet;
}

FakeSource::FakeSource(const std::wstring& path, int video_threads, AudioOutputLimits limits) {
    probe.SetVideoDecoderThreads(video_threads);
    probe.SetAudioOutputLimits(limits);
    parse_result = probe.ParseMediaContext(path);
    if (probe.HasVideo()) {
        video = std::make_unique<CPacketQueueVideo>(&probe, L"V");
        video->ResetTimestamps();
    }
    if (probe.HasAudio()) audio = std::make_unique<CPacketQueue2>(&probe, L"A");
    if (probe.HasSubtitle()) subtitle = std::make_unique<CPacketQueueSubtitle>(&probe, L"S");
}

FakeSource::~FakeSource() {
    // Queues go before the probe (they read its time bases).
    video.reset();
    audio.reset();
    subtitle.reset();
}

// True only while one to four packets wait with a real one at the head: 3 packets give true, 5 or
// an empty queue give false.
bool FakeSource::VideoNotReady() {
    if (!video) return false;
    const int size = video->Size();
    // Once the end marker is queued nothing more will come: waiting for five would never end.
    if (video_end_queued) return false;
    AVPacket head{};
    return size >= 1 && size <= 4 && video->Peek(&head) && CPacketQueue2::IsRealPacket(head);
}

bool FakeSource::TakeAudioPacket(AVPacket* packet) {
    if (!audio) return false;
    backlog_gate.Wait(audio.get(), video.get());
    return audio->Get(packet);
}

void FakeSource::DemuxAll() {
    for (;;) {
        AVPacket packet{};
        if (!probe.ReadPacket(&packet)) break;
        // A packet goes to one queue at most; one that matches no queue is released at the end of
        // the chain.
        if (video && packet.stream_index == probe.VideoIndex())
            video->Put(&packet);
        else if (audio && packet.stream_index == probe.AudioIndex())
            audio->Put(&packet);
        else if (subtitle && packet.stream_index == probe.SubtitleIndex())
            subtitle->Put(&packet);
        else
            av_packet_unref(&packet);
    }
    PutVideoEndOfFile();
    if (audio) audio->PutEndOfFile();
    if (subtitle) subtitle->PutEndOfFile();
}

void FakeSource::PutVideoEndOfFile() {
    if (!video) return;
    video->PutEndOfFile();
    video_end_queued = true;
}

}  // namespace probe_test
