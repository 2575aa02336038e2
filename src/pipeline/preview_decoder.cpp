/*
 * Turns one keyframe of a media file into a small 32-bit picture through FFmpeg. Open has to
 * succeed before Decode does anything; Decode then seeks, feeds packets until the first frame
 * comes out and passes it to Scale, which sizes it with FitInBox. The FFmpeg handles stay in the
 * object between requests, and Close gives them up together. The cancel flag is polled by FFmpeg's
 * reads and by the packet loop.
 */
#include "pipeline/preview_decoder.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "app/file_path.h"
#include "app/logger.h"
#include "app/regular_file.h"
#include "pipeline/media_prefetch.h"

namespace {

// How many packets one Decode reads at most before it gives up (a file whose keyframe index lies
// or that has none near the position must not keep the worker for long).
constexpr int kMaxPacketsPerDecode = 600;

}  // namespace

CPreviewDecoder::~CPreviewDecoder() { Close(); }

// FFmpeg polls this during blocking reads, and a nonzero answer makes them fail early. The object
// itself is the callback's opaque pointer, so it has to outlive format_.
int CPreviewDecoder::Interrupt(void* self) { return static_cast<CPreviewDecoder*>(self)->Cancelled() ? 1 : 0; }

// Also works on a half-built reader, which Open's failure paths rely on. Open's stream search
// needs the reset to -1, since it takes a negative value to mean that no video was found.
void CPreviewDecoder::Close() {
    avcodec_free_context(&codec_);
    if (format_) avformat_close_input(&format_);
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    stream_ = -1;
    path_.clear();
}

bool CPreviewDecoder::Open(const std::wstring& path) {
    static const char* const kFn = "CPreviewDecoder::Open";
    Close();
    if (Cancelled()) return false;
    const std::string file = ToFsPath(path);
    RegularFileResult result = RegularFileResult::Failed;
    const int fd = OpenRegularFileForReading(file, &result);
    if (fd < 0) return false;
    ::close(fd);
    const std::string url = LocalMediaUrl(file);
    if (url.empty()) return false;

    // Allocated by hand instead of by avformat_open_input, so that the interrupt callback is
    // already in place while the file is being opened and Cancel can end that step too.
    format_ = avformat_alloc_context();
    if (!format_) return false;
    format_->interrupt_callback.callback = &CPreviewDecoder::Interrupt;
    format_->interrupt_callback.opaque = this;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // On failure avformat_open_input frees the context.
    const int opened = avformat_open_input(&format_, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened != 0) {
        format_ = nullptr;
        return false;
    }
    if (avformat_find_stream_info(format_, nullptr) < 0) {
        Close();
        return false;
    }
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        const AVStream* s = format_->streams[i];
        if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (s->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
        stream_ = static_cast<int>(i);
        break;
    }
    if (stream_ < 0) {
        Close();
        return false;
    }
    // Only the preview's stream is read; the demuxer skips the others' packets cheaply.
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (static_cast<int>(i) != stream_) format_->streams[i]->discard = AVDISCARD_ALL;
    const AVStream* stream = format_->streams[stream_];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    codec_ = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (!codec_ || avcodec_parameters_to_context(codec_, stream->codecpar) < 0) {
        Close();
        return false;
    }
    // One thread: previews must not take the cores playback needs. Keyframes only.
    codec_->thread_count = 1;
    codec_->skip_frame = AVDISCARD_NONKEY;
    if (avcodec_open2(codec_, decoder, nullptr) < 0) {
        Close();
        return false;
    }
    path_ = path;
    Print(LogSite(kFn, LogLevel::Info), "Preview reader opened: %s", file.c_str());
    return true;
}

// The pixel aspect corrects the width first, then the tighter side of the box sets one scale for
// both. 720x576 at 64:45 is shown 1024 wide; in a 320x120 box the scales are 0.3125 and 0.2083, so
// it becomes 213x120. The scale may exceed 1, which enlarges small pictures. w and h must be above
// zero, as both are divided by.
void CPreviewDecoder::FitInBox(int w, int h, int sarNum, int sarDen, int maxWidth, int maxHeight, int* outW,
                               int* outH) {
    double shownW = w, shownH = h;
    if (sarNum > 0 && sarDen > 0) shownW = w * static_cast<double>(sarNum) / sarDen;
    const double scale = std::min({static_cast<double>(maxWidth) / shownW, static_cast<double>(maxHeight) / shownH});
    *outW = std::max(1, static_cast<int>(std::lround(shownW * scale)));
    *outH = std::max(1, static_cast<int>(std::lround(shownH * scale)));
}

bool CPreviewDecoder::Scale(const AVFrame* frame, int maxWidth, int maxHeight, PreviewPicture& out) {
    int w = 0, h = 0;
    FitInBox(frame->width, frame->height, frame->sample_aspect_ratio.num, frame->sample_aspect_ratio.den, maxWidth,
             maxHeight, &w, &h);
    // Reuses the context while sizes and format stay the same, otherwise frees it and makes a new
    // one, so scaler_ must take the result.
    scaler_ = sws_getCachedContext(scaler_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), w,
                                   h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler_) return false;
    out.width = w;
    out.height = h;
    out.pixels.assign(static_cast<std::size_t>(w) * h, 0);
    std::uint8_t* dst[4] = {reinterpret_cast<std::uint8_t*>(out.pixels.data()), nullptr, nullptr, nullptr};
    const int dstStride[4] = {w * 4, 0, 0, 0};
    if (sws_scale(scaler_, frame->data, frame->linesize, 0, frame->height, dst, dstStride) != h) return false;
    // BGRA in memory is 0xAARRGGBB read as a native 32-bit word on little-endian machines; the
    // alpha is made opaque (a decoder's picture has none).
    for (std::uint32_t& p : out.pixels) p |= 0xff000000u;
    return true;
}

bool CPreviewDecoder::Decode(REFERENCE_TIME position, int maxWidth, int maxHeight, PreviewPicture& out) {
    if (!codec_ || Cancelled() || maxWidth <= 0 || maxHeight <= 0) return false;
    const AVStream* stream = format_->streams[stream_];
    // From 100-ns units to stream ticks, counted from the stream's own start: 2 s is 20,000,000
    // units, or 180,000 ticks at 1/90000, and 189,000 with a start_time of 9,000.
    const std::int64_t target =
        av_rescale_q(std::max<REFERENCE_TIME>(position, 0), AVRational{1, 10000000}, stream->time_base) +
        (stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0);
    if (av_seek_frame(format_, stream_, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
    // Drops frames left from the previous position and ends the drained state that an earlier end
    // of file left behind; without it the decoder would take no further packets.
    avcodec_flush_buffers(codec_);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool done = false;
    bool ended = false;
    for (int read = 0; !done && !Cancelled() && read < kMaxPacketsPerDecode;) {
        if (!ended) {
            const int r = av_read_frame(format_, packet);
            // Any read error counts as the end, a cancelled read included; frames still inside the
            // decoder can come out after it.
            if (r < 0) {
                ended = true;
                avcodec_send_packet(codec_, nullptr);  // drain what the decoder holds
            } else {
                ++read;
                if (packet->stream_index == stream_) avcodec_send_packet(codec_, packet);
                av_packet_unref(packet);
            }
        }
        const int got = avcodec_receive_frame(codec_, frame);
        if (got == 0) {
            // The way back from ticks: pts 99,000 less a start of 9,000 is 90,000 ticks at
            // 1/90000, or 1 s.
            const std::int64_t pts = frame->best_effort_timestamp;
            const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
            out.time =
                pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(pts - start, stream->time_base, AVRational{1, 10000000});
            done = Scale(frame, maxWidth, maxHeight, out);
            av_frame_unref(frame);
            break;
        }
        // Before the end, EAGAIN only asks for another packet. After it, read no longer grows, so
        // this test has to finish the loop.
        if (got == AVERROR_EOF || (ended && got == AVERROR(EAGAIN))) break;
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return done && !Cancelled();
}
