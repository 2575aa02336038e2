#include "pipeline/video_decoder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/logger.h"
#include "app/misc_func.h"
#include "pipeline/caught_exception.h"
#include "pipeline/packet_queue.h"
#include "pipeline/packet_source.h"
#include "pipeline/playback_info.h"
#include "pipeline/video_decoder_shape.h"
#include "subtitle/subtitle.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr std::size_t kBitmapHeaderSize = 40;

std::int32_t ReadInt32(const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint16_t ReadUInt16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::size_t RgbStride(const VideoBitmapHeader& header) {
    // Rows of a bottom-up bitmap are padded to 4 bytes. Never narrower than 24 bits per pixel:
    // the scaler writes packed BGR24 rows whatever the header claims.
    const std::int64_t bits = header.bit_count > 24 ? header.bit_count : 24;
    return static_cast<std::size_t>((bits * header.width + 31) / 32 * 4);
}

// One packet through send/receive. Returns the bytes consumed (the packet's size when accepted),
// a negative error when refused, 0 for an empty packet. *finished: a picture is in `picture`.
int DecodeVideoPacket(AVCodecContext* ctx, AVFrame* picture, AVPacket* packet, bool* finished) {
    *finished = false;
    if (packet->size <= 0) return 0;
    int ret = avcodec_send_packet(ctx, packet);
    if (ret == AVERROR(EAGAIN)) {
        // A picture of an earlier packet is still waiting: take it, then hand the packet over.
        if (avcodec_receive_frame(ctx, picture) == 0) *finished = true;
        ret = avcodec_send_packet(ctx, packet);
    }
    if (ret < 0) return ret;
    // Receiving would unref a picture just taken above; leave the new one for the next call.
    if (!*finished && avcodec_receive_frame(ctx, picture) == 0) *finished = true;
    return packet->size;
}

}  // namespace

VideoBitmapHeader COrvikVideoDecoder::ReadBitmapHeader(VideoFormatKind kind, const std::uint8_t* block,
                                                       std::size_t length) {
    VideoBitmapHeader header;
    std::size_t offset;
    switch (kind) {
        case VideoFormatKind::VideoInfo:
        case VideoFormatKind::MPEGVideo: offset = 48; break;
        case VideoFormatKind::VideoInfo2:
        case VideoFormatKind::MPEG2Video: offset = 72; break;
        default: return header;
    }
    if (!block || length < offset + kBitmapHeaderSize) return header;
    const std::uint8_t* bmi = block + offset;
    header.width = ReadInt32(bmi + 4);
    header.height = ReadInt32(bmi + 8);
    header.bit_count = ReadUInt16(bmi + 14);
    return header;
}

std::size_t COrvikVideoDecoder::DestinationSize(const VideoBitmapHeader& header, bool rgb) {
    const std::int64_t height = std::llabs(static_cast<long long>(header.height));
    if (header.width <= 0 || height <= 0) return 0;
    if (rgb) return RgbStride(header) * static_cast<std::size_t>(height);
    const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, header.width, static_cast<int>(height), 1);
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

bool COrvikVideoDecoder::copy_buffer(std::uint8_t* buffer, std::size_t buffer_size, AVFrame* picture,
                                     AVCodecContext* codec, const VideoBitmapHeader& header, bool rgb,
                                     CColorScaler* cached) {
    if (!buffer || !picture || !codec || !picture->data[0]) return false;
    const std::size_t needed = DestinationSize(header, rgb);
    if (needed == 0 || needed > buffer_size) return false;
    const int src_width = picture->width > 0 ? picture->width : codec->width;
    const int src_height = picture->height > 0 ? picture->height : codec->height;
    const AVPixelFormat src_format = static_cast<AVPixelFormat>(picture->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(src_format);
    if (src_width <= 0 || src_height <= 0 || !desc) return false;
    const int dst_width = header.width;
    const int dst_height = static_cast<int>(std::llabs(static_cast<long long>(header.height)));

    const std::uint8_t* src[4] = {picture->data[0], picture->data[1], picture->data[2], picture->data[3]};
    int src_stride[4] = {picture->linesize[0], picture->linesize[1], picture->linesize[2], picture->linesize[3]};
    std::uint8_t* dst[4] = {};
    int dst_stride[4] = {};
    AVPixelFormat dst_format = AV_PIX_FMT_YUV420P;
    int flags = SWS_FAST_BILINEAR;

    if (rgb) {
        // Bottom-up bitmap: read the source from its last line upwards. Only real image planes
        // are flipped (a palette is not a plane).
        const int planes = (desc->flags & AV_PIX_FMT_FLAG_PAL) ? 1 : av_pix_fmt_count_planes(src_format);
        for (int p = 0; p < planes && p < 4; ++p) {
            if (!src[p]) continue;
            const int lines = (p == 1 || p == 2) ? AV_CEIL_RSHIFT(src_height, desc->log2_chroma_h) : src_height;
            src[p] += static_cast<std::ptrdiff_t>(lines - 1) * src_stride[p];
            src_stride[p] = -src_stride[p];
        }
        dst[0] = buffer;
        dst_stride[0] = static_cast<int>(RgbStride(header));
        // FFmpeg 5.1's x86 YUV-to-RGB shortcut leaves the last (width mod 8) pixels of each row
        // unwritten when the row is not padded to a multiple of 8 pixels; accurate rounding makes
        // the scaler take its general path, which writes every pixel.
        if (dst_width % 8 != 0) flags |= SWS_ACCURATE_RND;
        dst_format = AV_PIX_FMT_BGR24;
    } else {
        // YV12: the V plane comes before the U plane. Writing planar 4:2:0 with the two chroma
        // destinations exchanged does that for every source format.
        const std::size_t s = static_cast<std::size_t>(dst_height) * static_cast<std::size_t>(dst_width);
        dst[0] = buffer;
        dst[1] = buffer + s + s / 4;  // U
        dst[2] = buffer + s;          // V
        dst_stride[0] = dst_width;
        dst_stride[1] = dst_width / 2;
        dst_stride[2] = dst_width / 2;
    }
    CColorScaler own;
    CColorScaler& scalers = cached ? *cached : own;
    SwsContext* scaler = scalers.Get(src_width, src_height, src_format, dst_width, dst_height, dst_format, flags,
                                     PictureColor(picture, codec));
    if (!scaler) return false;
    bool ok = true;
    try {
        ok = sws_scale(scaler, src, src_stride, 0, src_height, dst, dst_stride) > 0;
    } catch (...) {
        Print(LogSite("copy_buffer", LogLevel::Error), "Failed to decode video!");
        LogCaughtException("copy_buffer", "picture conversion");
        ok = false;
    }
    return ok;
}

VideoColor COrvikVideoDecoder::PictureColor(const AVFrame* picture, const AVCodecContext* codec) {
    VideoColor color;
    AVColorSpace space = picture ? picture->colorspace : AVCOL_SPC_UNSPECIFIED;
    if (space == AVCOL_SPC_UNSPECIFIED && codec) space = codec->colorspace;
    AVColorRange range = picture ? picture->color_range : AVCOL_RANGE_UNSPECIFIED;
    if (range == AVCOL_RANGE_UNSPECIFIED && codec) range = codec->color_range;
    const int width = picture && picture->width > 0 ? picture->width : (codec ? codec->width : 0);
    const int height = picture && picture->height > 0 ? picture->height : (codec ? codec->height : 0);
    switch (space) {
        case AVCOL_SPC_BT709: color.matrix = VideoMatrix::BT709; break;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
        case AVCOL_SPC_FCC: color.matrix = VideoMatrix::BT601; break;
        case AVCOL_SPC_SMPTE240M: color.matrix = VideoMatrix::SMPTE240M; break;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: color.matrix = VideoMatrix::BT2020; break;
        default: color.matrix = (width >= 1280 || height > 576) ? VideoMatrix::BT709 : VideoMatrix::BT601; break;
    }
    const int format = picture ? picture->format : (codec ? codec->pix_fmt : AV_PIX_FMT_NONE);
    const bool jpeg_format = format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
                             format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ440P ||
                             format == AV_PIX_FMT_YUVJ411P;
    color.full_range = range == AVCOL_RANGE_JPEG || (range == AVCOL_RANGE_UNSPECIFIED && jpeg_format);
    return color;
}

std::string COrvikVideoDecoder::BuildDialogueLine(const char* decoder_text, std::int64_t start_ms,
                                                  std::int64_t end_ms) {
    if (!decoder_text) return std::string();
    const std::string text(decoder_text);
    if (text.rfind("Dialogue:", 0) == 0) return text;
    // ReadOrder,Layer,<rest: Style,Name,MarginL,MarginR,MarginV,Effect,Text>
    const std::size_t first = text.find(',');
    if (first == std::string::npos) return std::string();
    const std::size_t second = text.find(',', first + 1);
    if (second == std::string::npos) return std::string();
    const std::string layer = text.substr(first + 1, second - first - 1);
    return "Dialogue: " + layer + "," + FormatAssTime(start_ms) + "," + FormatAssTime(end_ms) + "," +
           text.substr(second + 1);
}

int avcodec_decode_subtitle2_seh(AVCodecContext* codec, AVSubtitle* subtitle, int* got, AVPacket* packet) {
    try {
        return avcodec_decode_subtitle2(codec, subtitle, got, packet);
    } catch (...) {
        Print(LogSite("avcodec_decode_subtitle2_seh", LogLevel::Error), "Failed to decode subtitle!");
        LogCaughtException("avcodec_decode_subtitle2_seh", "subtitle decoding");
        return -1;
    }
}

namespace {

// Decodes one taken subtitle packet and hands what it decodes to the renderers. Probe lock held.
void HandOverSubtitlePacket(CPlaybackInfo* probe, AVPacket& packet) {
    AVCodecContext* codec = probe->CodecContext(CPlaybackInfo::kSubtitle);
    if (!codec) return;
    AVSubtitle subtitle{};
    int got = 0;
    const int n = avcodec_decode_subtitle2_seh(codec, &subtitle, &got, &packet);
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->codec_id);
    const bool bitmaps = descriptor && (descriptor->props & AV_CODEC_PROP_BITMAP_SUB);
    if (n >= 0 && got && subtitle.num_rects == 0 && bitmaps) {
        // A clear packet (bitmap streams end a subtitle with one): nothing shows from here on.
        SubmitSubtitle(kSubtitleBitmap, 0, &subtitle);
    } else if (n >= 0 && got && subtitle.num_rects > 0 && subtitle.rects && subtitle.rects[0]) {
        const AVSubtitleRect* first = subtitle.rects[0];
        if (first->type == SUBTITLE_ASS) {
            // The packet's time stamp is in 100-ns units; the display times are relative to it.
            const std::int64_t at_ms = packet.pts / 10000;
            std::int64_t shown_ms = static_cast<std::int64_t>(subtitle.end_display_time) -
                                    static_cast<std::int64_t>(subtitle.start_display_time);
            if (shown_ms <= 0) {
                AVRational time_base{};
                if (packet.duration > 0 && probe->StreamTimeBase(CPlaybackInfo::kSubtitle, &time_base))
                    shown_ms = av_rescale_q(packet.duration, time_base, AVRational{1, 1000});
            }
            if (shown_ms <= 0) shown_ms = 5000;  // unknown display time
            const std::int64_t start_ms = at_ms + subtitle.start_display_time;
            const std::int64_t end_ms = start_ms + shown_ms;
            // The stream's script (styles, play resolution) goes first; an ASS/SSA stream styles
            // its own lines.
            const std::string header = codec->subtitle_header != nullptr && codec->subtitle_header_size > 0
                                           ? std::string(reinterpret_cast<const char*>(codec->subtitle_header),
                                                         static_cast<std::size_t>(codec->subtitle_header_size))
                                           : std::string();
            const bool styled = codec->codec_id == AV_CODEC_ID_ASS || codec->codec_id == AV_CODEC_ID_SSA;
            SetSubtitleScriptHeader(0, header.c_str(), styled);
            std::string line = COrvikVideoDecoder::BuildDialogueLine(first->ass, start_ms, end_ms);
            if (!line.empty()) SubmitSubtitle(kSubtitleAss, 0, line.c_str());
            if (subtitle.num_rects >= 2 && subtitle.rects[1] && subtitle.rects[1]->ass) {
                SetSubtitleScriptHeader(1, header.c_str(), styled);
                line = COrvikVideoDecoder::BuildDialogueLine(subtitle.rects[1]->ass, start_ms, end_ms);
                if (!line.empty()) SubmitSubtitle(kSubtitleAss, 1, line.c_str());
            }
        } else if (first->type == SUBTITLE_BITMAP) {
            // The display times count from the subtitle's pts (microseconds): the packet's time,
            // so the renderer can take the picture down at its end time.
            subtitle.pts = packet.pts / 10;
            // The bitmap renderer takes the rectangles over and blanks our record.
            SubmitSubtitle(kSubtitleBitmap, 0, &subtitle);
        }
    }
    avsubtitle_free(&subtitle);
}

// Hands every queued subtitle packet whose time has come (at or before `until`, 100 ns) to the
// renderers, oldest first; later ones wait in the queue. Probe lock held.
void HandOverSubtitles(IOrvikPacketSource* filter, CPlaybackInfo* probe, REFERENCE_TIME until) {
    CPacketQueueSubtitle* queue = filter->SubtitleQueue();
    if (!queue || !probe->HasSubtitle()) return;
    for (;;) {
        AVPacket peeked{};
        if (!queue->Peek(&peeked)) return;
        if (CPacketQueue2::IsRealPacket(peeked) && peeked.pts > until) return;
        AVPacket packet{};
        if (!queue->Get(&packet)) return;  // the end marker (consumed) or an aborted queue
        HandOverSubtitlePacket(probe, packet);
        queue->FreePacket(&packet);
    }
}

}  // namespace

COrvikVideoDecoder::~COrvikVideoDecoder() {
    av_frame_free(&held_);
    av_frame_free(&filtered_);
}

AVFrame* COrvikVideoDecoder::Prepare(CPlaybackInfo* probe, AVCodecContext* codec, AVFrame* picture) {
    // Once a stream shows interlaced frames (or says so) the deinterlacer stays: its frames that
    // are not marked interlaced pass through it untouched.
    if (picture->interlaced_frame ||
        (codec && codec->field_order != AV_FIELD_UNKNOWN && codec->field_order != AV_FIELD_PROGRESSIVE))
        deinterlace_ = true;
    const PictureOrientation turn = StreamShape(*probe).orientation;
    const std::string chain = CPictureFilter::PictureChain(picture, codec, deinterlace_, turn.clockwise, turn.mirror);
    if (chain.empty()) {
        if (filter_.Active()) filter_.Reset();
        return picture;
    }
    AVRational time_base{};
    if (!probe->StreamTimeBase(CPlaybackInfo::kVideo, &time_base) || time_base.num <= 0) time_base = AVRational{1, 90000};
    if (!filter_.Send(picture, chain, time_base)) return picture;  // shown as decoded (logged)
    return NextFiltered();
}

AVFrame* COrvikVideoDecoder::NextFiltered() {
    if (!filter_.Active()) return nullptr;
    if (!filtered_) filtered_ = av_frame_alloc();
    if (!filtered_ || !filter_.Receive(filtered_)) return nullptr;
    // The tone mapper's output is SDR BT.709 limited whatever the filter wrote into the tags.
    if (filtered_->color_trc == AVCOL_TRC_SMPTE2084 || filtered_->color_trc == AVCOL_TRC_ARIB_STD_B67 ||
        filtered_->colorspace == AVCOL_SPC_BT2020_NCL) {
        filtered_->color_trc = AVCOL_TRC_BT709;
        filtered_->colorspace = AVCOL_SPC_BT709;
        filtered_->color_range = AVCOL_RANGE_MPEG;
    }
    return filtered_;
}

void COrvikVideoDecoder::Show(IOrvikPacketSource* filter, AVCodecContext* codec, AVFrame* shown,
                              REFERENCE_TIME fallback, const VideoBitmapHeader& header, std::uint8_t* buffer,
                              std::size_t buffer_size, bool* picture_completed, REFERENCE_TIME* start,
                              REFERENCE_TIME* stop, bool rgb) {
    CPlaybackInfo* probe = filter->Probe();
    *start = PictureTime(probe, shown, fallback);
    *stop = *start + PictureDuration(probe, shown);
    NoteStart(*start);
    if (DropPicture(filter, codec, shown, *start, *stop)) {
        *picture_completed = false;
    } else {
        *picture_completed = true;
        DeliverPicture(filter, codec, shown, header, buffer, buffer_size, *start, rgb);
    }
}

void COrvikVideoDecoder::SetDropBefore(REFERENCE_TIME target) {
    drop_before_ = target;
    // A seek: the pictures the filter holds belong before it.
    filter_.Reset();
    if (held_) av_frame_unref(held_);
}

void COrvikVideoDecoder::Reset() {
    filter_.Reset();
    draining_ = false;
    last_start_ = 0;
    frame_step_ = 0;
}

void COrvikVideoDecoder::NoteStart(REFERENCE_TIME start) {
    if (start > last_start_ && last_start_ != 0) frame_step_ = start - last_start_;
    last_start_ = start;
}

REFERENCE_TIME COrvikVideoDecoder::PictureTime(CPlaybackInfo* probe, const AVFrame* picture,
                                               REFERENCE_TIME fallback) const {
    AVRational time_base{};
    if (picture->best_effort_timestamp == AV_NOPTS_VALUE || !probe->StreamTimeBase(CPlaybackInfo::kVideo, &time_base) ||
        time_base.num <= 0)
        return fallback;
    return av_rescale_q(picture->best_effort_timestamp, time_base, AVRational{1, static_cast<int>(UNITS)});
}

REFERENCE_TIME COrvikVideoDecoder::PictureDuration(CPlaybackInfo* probe, const AVFrame* picture) const {
    AVRational time_base{};
    if (picture->pkt_duration > 0 && probe->StreamTimeBase(CPlaybackInfo::kVideo, &time_base) && time_base.num > 0) {
        const REFERENCE_TIME d = av_rescale_q(picture->pkt_duration, time_base, AVRational{1, static_cast<int>(UNITS)});
        if (d > 0) return d;
    }
    return frame_step_ > 0 ? frame_step_ : probe->DefaultFrameDuration();
}

bool COrvikVideoDecoder::DropPicture(IOrvikPacketSource* filter, AVCodecContext* codec, AVFrame* picture,
                                     REFERENCE_TIME start, REFERENCE_TIME stop) {
    if (drop_before_ == kNoSeekTarget) return false;
    if (stop > drop_before_) {
        // The picture on screen at the target: the seek has landed, decode everything again.
        drop_before_ = kNoSeekTarget;
        if (held_) av_frame_unref(held_);
        if (codec) codec->skip_frame = AVDISCARD_DEFAULT;
        return false;
    }
    if (!held_) held_ = av_frame_alloc();
    if (held_) {
        av_frame_unref(held_);
        if (av_frame_ref(held_, picture) == 0) held_start_ = start;
    }
    // A dropped picture still passes its subtitles on, so a line that began before the target
    // is there when the first picture is shown.
    HandOverSubtitles(filter, filter->Probe(), SubtitleLookupTime(start));
    return true;
}

void COrvikVideoDecoder::DeliverPicture(IOrvikPacketSource* filter, AVCodecContext* codec, AVFrame* picture,
                                        const VideoBitmapHeader& header, std::uint8_t* buffer, std::size_t buffer_size,
                                        REFERENCE_TIME start, bool rgb) {
    CPlaybackInfo* probe = filter->Probe();
    copy_buffer(buffer, buffer_size, picture, codec, header, rgb, &scaler_);
    delivered_color_ = PictureColor(picture, codec);
    const double seconds = static_cast<double>(start) / static_cast<double>(UNITS);
    const std::int64_t time_ms = static_cast<std::int64_t>(seconds * 1000);
    int base_line = codec->height - 32;
    HandOverSubtitles(filter, probe, SubtitleLookupTime(start));  // the subtitle delay moves embedded lines too
    if (DestinationSize(header, rgb) <= buffer_size) {
        SetSubtitleRgbOutput(rgb);
        RenderSubtitles(buffer, header.width, header.height, time_ms, base_line, header.width);
    }
}

COrvikVideoDecoder::DrainResult COrvikVideoDecoder::DrainStep(IOrvikPacketSource* filter,
                                                              const VideoBitmapHeader& header, std::uint8_t* buffer,
                                                              std::size_t buffer_size, int* bytes_consumed,
                                                              bool* picture_completed, REFERENCE_TIME* start,
                                                              REFERENCE_TIME* stop, bool rgb) {
    CPlaybackInfo* probe = filter->Probe();
    int received = AVERROR_EOF;
    try {
        std::lock_guard<std::recursive_mutex> guard(probe->Lock());
        AVCodecContext* codec = probe->CodecContext(CPlaybackInfo::kVideo);
        AVFrame* picture = probe->Picture();
        if (codec && picture) received = avcodec_receive_frame(codec, picture);
        if (received != 0 && received != AVERROR(EAGAIN) && held_ && held_->data[0]) {
            // The video ended before the target: the last picture stands for it.
            *start = held_start_;
            *stop = *start + PictureDuration(probe, held_);
            *bytes_consumed = 1;
            *picture_completed = true;
            drop_before_ = kNoSeekTarget;
            if (codec) codec->skip_frame = AVDISCARD_DEFAULT;
            DeliverPicture(filter, codec, held_, header, buffer, buffer_size, *start, rgb);
            av_frame_unref(held_);
            draining_ = true;  // the next step finds the decoder empty and ends the video
            return DrainResult::Picture;
        }
        if (received == 0) {
            const REFERENCE_TIME step = frame_step_ > 0 ? frame_step_ : probe->DefaultFrameDuration();
            *bytes_consumed = 1;  // the drain request stands for the packet
            AVFrame* shown = Prepare(probe, codec, picture);
            if (shown)
                Show(filter, codec, shown, last_start_ + step, header, buffer, buffer_size, picture_completed, start,
                     stop, rgb);
        } else if (received == AVERROR_EOF && filter_.Active()) {
            // The decoder is empty: the pictures the filter holds back come out now.
            filter_.Drain();
            if (AVFrame* shown = NextFiltered()) {
                const REFERENCE_TIME step = frame_step_ > 0 ? frame_step_ : probe->DefaultFrameDuration();
                *bytes_consumed = 1;
                Show(filter, codec, shown, last_start_ + step, header, buffer, buffer_size, picture_completed, start,
                     stop, rgb);
                received = 0;
            }
        }
    } catch (...) {
        // Contained like a decode step: the drain ends.
        LogCaughtException("COrvikVideoDecoder::DrainStep", "draining the video decoder");
        received = AVERROR_EOF;
    }
    if (received == 0) return DrainResult::Picture;
    draining_ = false;
    // Asking for input: the decoder was flushed (a seek) and is no longer draining.
    if (received == AVERROR(EAGAIN)) return DrainResult::NotDraining;
    Print(LogSite("COrvikVideoDecoder::DecodeFrameToBuffer", LogLevel::Info), "No data in video queue. EOF?");
    return DrainResult::Ended;
}

bool COrvikVideoDecoder::DecodeFrameToBuffer(IOrvikPacketSource* filter, const VideoBitmapHeader& header,
                                             std::uint8_t* buffer, std::size_t buffer_size, int* bytes_consumed,
                                             bool* picture_completed, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                             bool rgb) {
    *bytes_consumed = 0;
    *picture_completed = false;
    CPacketQueueVideo* queue = filter ? filter->VideoQueue() : nullptr;
    CPlaybackInfo* probe = filter ? filter->Probe() : nullptr;
    if (!queue || !probe) return false;

    // A filter that made more than one picture of the last one (a picture per field) hands the
    // rest over before the next packet is taken.
    if (filter_.Active() && !queue->IsAborted()) {
        bool shown = false;
        try {
            std::lock_guard<std::recursive_mutex> guard(probe->Lock());
            if (AVFrame* pending = NextFiltered()) {
                AVCodecContext* codec = probe->CodecContext(CPlaybackInfo::kVideo);
                const REFERENCE_TIME step = frame_step_ > 0 ? frame_step_ : probe->DefaultFrameDuration();
                *bytes_consumed = 1;
                Show(filter, codec, pending, last_start_ + step, header, buffer, buffer_size, picture_completed, start,
                     stop, rgb);
                shown = true;
            }
        } catch (...) {
            LogCaughtException("COrvikVideoDecoder::DecodeFrameToBuffer", "filtering the video");
            filter_.Reset();
        }
        if (shown) return true;
    }

    if (draining_) {
        if (queue->IsAborted()) return false;  // a stop or seek: the caller sees the abort
        // Packets again (a seek refilled the queue): the drain is over, decode them.
        if (queue->Size() > 0) {
            draining_ = false;
        } else {
            const DrainResult r =
                DrainStep(filter, header, buffer, buffer_size, bytes_consumed, picture_completed, start, stop, rgb);
            if (r != DrainResult::NotDraining) return r == DrainResult::Picture;
        }
    }

    // Keep five packets queued ahead so the queue can interpolate missing time stamps.
    while (filter->VideoNotReady() && !queue->IsAborted()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    AVPacket packet{};
    if (!queue->Get(&packet)) {
        if (queue->WasInterrupted()) return false;
        // The end marker: ask the decoder for the pictures it still holds back.
        bool drain = false;
        {
            std::lock_guard<std::recursive_mutex> guard(probe->Lock());
            AVCodecContext* codec = probe->CodecContext(CPlaybackInfo::kVideo);
            drain = codec && avcodec_send_packet(codec, nullptr) == 0;
        }
        if (drain) {
            draining_ = true;
            return DrainStep(filter, header, buffer, buffer_size, bytes_consumed, picture_completed, start, stop,
                             rgb) == DrainResult::Picture;
        }
        Print(LogSite("COrvikVideoDecoder::DecodeFrameToBuffer", LogLevel::Info), "No data in video queue. EOF?");
        return false;
    }

    bool result = true;
    try {
        std::lock_guard<std::recursive_mutex> guard(probe->Lock());
        AVCodecContext* codec = probe->CodecContext(CPlaybackInfo::kVideo);
        AVFrame* picture = probe->Picture();
        *picture_completed = true;
        bool finished = false;
        // The queue's stamp (100 ns) is kept as the fall-back time; FFmpeg gets the packet's own
        // stamp, from which it gives each decoded frame its best-effort time stamp.
        const REFERENCE_TIME queued_time = packet.pts;
        packet.pts = CPacketQueue2::SourcePts(packet);
        if (codec && drop_before_ != kNoSeekTarget) {
            // Until the target: frames no other frame refers to need not be decoded at all.
            AVRational time_base{};
            const bool early = packet.pts != AV_NOPTS_VALUE &&
                               probe->StreamTimeBase(CPlaybackInfo::kVideo, &time_base) && time_base.num > 0 &&
                               av_rescale_q(packet.pts, time_base, AVRational{1, static_cast<int>(UNITS)}) +
                                       probe->DefaultFrameDuration() <
                                   drop_before_;
            codec->skip_frame = early ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        }
        // Without a decoder the packet is dropped like a decode error.
        const int n = (codec && picture) ? DecodeVideoPacket(codec, picture, &packet, &finished) : -1;
        if (n < 0) {
            *bytes_consumed = 0;
        } else if (n == 0) {
            *bytes_consumed = 0;
            result = false;
        } else {
            *bytes_consumed = n;
            AVFrame* shown = finished ? Prepare(probe, codec, picture) : nullptr;
            if (!shown) {
                *picture_completed = false;  // none decoded, or the filter holds it back
            } else {
                Show(filter, codec, shown, queued_time, header, buffer, buffer_size, picture_completed, start, stop,
                     rgb);
            }
        }
    } catch (...) {
        // Contained: the packet is still freed and the lock released.
        LogCaughtException("COrvikVideoDecoder::DecodeFrameToBuffer", "video decoding");
    }
    queue->FreePacket(&packet);
    return result;
}
