// libFuzzer target for the media probe and both decoders on files held in memory: the probe opens
// the input through an AVIOContext over the fuzzer's bytes (read and seek, size known), chooses
// and opens its streams; every packet (up to a cap) goes into the packet queues as the demux
// worker puts it; the video decoder then turns the video queue into YV12 or RGB24 pictures
// (subtitle packets handed to the renderers on the way) and the audio decoder the audio queue
// into 16-bit PCM, each until its end marker. The pins and the media graph are not involved: this
// is single-threaded, so a run depends on the input alone.
//
// FFmpeg itself is not instrumented (the system's libraries): coverage counts the player's own
// code, and FFmpeg's behaviour on the input reaches it through what the probe and decoders see.
// Run with a per-input time and memory cap (see tests/fuzz/README.md).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/logger.h"
#include "pipeline/audio_decoder.h"
#include "pipeline/packet_queue.h"
#include "pipeline/playback_info.h"
#include "pipeline/video_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace {

// Packets read per input; enough to fill the decoders' waits several times over.
constexpr int kMaxPackets = 600;
// Decode steps per stream and input.
constexpr int kMaxSteps = 400;

struct MemoryFile {
    const std::uint8_t* data;
    std::int64_t size;
    std::int64_t pos = 0;
};

int ReadMemory(void* opaque, std::uint8_t* buf, int want) {
    auto* f = static_cast<MemoryFile*>(opaque);
    const std::int64_t left = f->size - f->pos;
    if (left <= 0) return AVERROR_EOF;
    const int n = static_cast<int>(left < want ? left : want);
    std::memcpy(buf, f->data + f->pos, static_cast<std::size_t>(n));
    f->pos += n;
    return n;
}

std::int64_t SeekMemory(void* opaque, std::int64_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return f->size;
    std::int64_t to;
    if (whence == SEEK_SET)
        to = offset;
    else if (whence == SEEK_CUR)
        to = f->pos + offset;
    else if (whence == SEEK_END)
        to = f->size + offset;
    else
        return -1;
    if (to < 0 || to > f->size) return -1;
    f->pos = to;
    return to;
}

// The filter's side of the decoders, as COrvikSource answers it, over queues filled up front.
class MemorySource : public IOrvikPacketSource {
public:
    CPlaybackInfo* Probe() override { return &probe; }
    CPacketQueueVideo* VideoQueue() override { return video.get(); }
    CPacketQueueSubtitle* SubtitleQueue() override { return subtitle.get(); }
    CPacketQueue2* AudioQueue() override { return audio.get(); }
    bool VideoNotReady() override {
        if (!video || video_end_queued) return false;
        const int n = video->Size();
        AVPacket head{};
        return n >= 1 && n <= 4 && video->Peek(&head) && CPacketQueue2::IsRealPacket(head);
    }
    // The filter's gate would wait for the video to drain; here nothing drains it concurrently,
    // so a long video backlog simply ends the audio.
    bool TakeAudioPacket(AVPacket* packet) override {
        if (!audio) return false;
        if (video && video->Size() > CVideoBacklogGate::kPackets) return false;
        return audio->Get(packet);
    }
    // Nothing seeks: the times' origin stays 0.
    REFERENCE_TIME VideoStart() const override { return 0; }
    REFERENCE_TIME AudioStart() const override { return 0; }
    HRESULT Seek(REFERENCE_TIME, CSeekableStream*) override { return E_NOTIMPL; }

    void DemuxAll() {
        for (int i = 0; i < kMaxPackets; ++i) {
            AVPacket packet{};
            if (!probe.ReadPacket(&packet)) break;
            if (video && packet.stream_index == probe.VideoIndex())
                video->Put(&packet);
            else if (audio && packet.stream_index == probe.AudioIndex())
                audio->Put(&packet);
            else if (subtitle && packet.stream_index == probe.SubtitleIndex())
                subtitle->Put(&packet);
            else
                av_packet_unref(&packet);
        }
        if (video) video->PutEndOfFile();
        video_end_queued = true;
        if (audio) audio->PutEndOfFile();
        if (subtitle) subtitle->PutEndOfFile();
    }

    ~MemorySource() override {
        video.reset();  // the queues read the probe's time bases: they go first
        audio.reset();
        subtitle.reset();
    }

    CPlaybackInfo probe;
    std::unique_ptr<CPacketQueueVideo> video;
    std::unique_ptr<CPacketQueue2> audio;
    std::unique_ptr<CPacketQueueSubtitle> subtitle;
    bool video_end_queued = false;
};

void DecodeVideo(MemorySource& source, bool rgb) {
    VideoBitmapHeader header;
    header.width = source.probe.Width();
    header.height = source.probe.Height();
    header.bit_count = rgb ? 24 : 12;
    // The pin's buffer is made for the stream's size; a picture that later changes size must not
    // write past it. Pictures too large for a pin are refused by the pin before any decoding.
    const std::size_t size = COrvikVideoDecoder::DestinationSize(header, rgb);
    if (size == 0 || size > (64u << 20)) return;
    std::vector<std::uint8_t> buffer(size);
    COrvikVideoDecoder decoder;
    for (int step = 0; step < kMaxSteps; ++step) {
        int consumed = 0;
        bool completed = false;
        REFERENCE_TIME start = 0, stop = 0;
        if (!decoder.DecodeFrameToBuffer(&source, header, buffer.data(), buffer.size(), &consumed, &completed, &start,
                                         &stop, rgb))
            break;
    }
}

void DecodeAudio(MemorySource& source) {
    COrvikAudioDecoder decoder;
    decoder.SetFilter(&source);
    std::vector<std::uint8_t> buffer(COrvikAudioDecoder::kWantedBytes);
    for (int step = 0; step < kMaxSteps; ++step) {
        int bytes = COrvikAudioDecoder::kWantedBytes;
        REFERENCE_TIME first = 0, next = 0;
        if (!decoder.FillSamples(buffer.data(), &bytes, static_cast<int>(buffer.size()), &first, &next)) break;
        if (bytes < 0 || bytes > static_cast<int>(buffer.size())) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    CLogger::Instance().EnableOutput(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryFile file{data, static_cast<std::int64_t>(size)};
    constexpr int kIoBuffer = 4096;
    auto* io_buffer = static_cast<std::uint8_t*>(av_malloc(kIoBuffer));
    if (!io_buffer) return 0;
    AVIOContext* io = avio_alloc_context(io_buffer, kIoBuffer, 0, &file, ReadMemory, nullptr, SeekMemory);
    if (!io) {
        av_free(io_buffer);
        return 0;
    }
    {
        MemorySource source;
        source.probe.ParseMediaContext(L"memory-input", io);
        if (source.probe.HasVideo()) {
            source.video = std::make_unique<CPacketQueueVideo>(&source.probe, L"V");
            source.video->ResetTimestamps();
        }
        if (source.probe.HasAudio()) source.audio = std::make_unique<CPacketQueue2>(&source.probe, L"A");
        if (source.probe.HasSubtitle()) source.subtitle = std::make_unique<CPacketQueueSubtitle>(&source.probe, L"S");
        source.DemuxAll();
        // Video first: while more than 260 video packets wait, the audio decoder is refused.
        if (source.video) DecodeVideo(source, size % 2 == 1);
        if (source.audio) DecodeAudio(source);
    }  // the probe closes the input; the AVIOContext stays ours
    av_freep(&io->buffer);
    avio_context_free(&io);
    return 0;
}
