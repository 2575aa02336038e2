#include "pipeline/video_decoder_filter.h"

#include <algorithm>
#include <cstdio>

#include "app/logger.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

CPictureFilter::~CPictureFilter() { Reset(); }

void CPictureFilter::Reset() {
    avfilter_graph_free(&graph_);
    source_ = sink_ = nullptr;
    chain_.clear();
    drained_ = false;
}

bool CPictureFilter::IsHdr(const AVFrame* picture, const AVCodecContext* codec) {
    AVColorTransferCharacteristic trc = picture ? picture->color_trc : AVCOL_TRC_UNSPECIFIED;
    if (trc == AVCOL_TRC_UNSPECIFIED && codec) trc = codec->color_trc;
    return trc == AVCOL_TRC_SMPTE2084 || trc == AVCOL_TRC_ARIB_STD_B67;
}

std::string CPictureFilter::PictureChain(const AVFrame* picture, const AVCodecContext* codec, bool deinterlace,
                                         int clockwise, bool mirror) {
    std::string chain;
    auto add = [&chain](const char* filter) {
        if (!chain.empty()) chain += ',';
        chain += filter;
    };
    // One picture per field; frames not marked interlaced pass through untouched.
    if (deinterlace) add("bwdif=mode=send_field:parity=auto:deint=interlaced");
    if (mirror) add("hflip");
    if (clockwise == 90) add("transpose=clock");
    else if (clockwise == 180) add("hflip,vflip");
    else if (clockwise == 270) add("transpose=cclock");
    if (IsHdr(picture, codec)) {
        AVColorTransferCharacteristic trc = picture->color_trc;
        if (trc == AVCOL_TRC_UNSPECIFIED && codec) trc = codec->color_trc;
        // To linear light (100 cd/m2 = SDR white), to BT.709 primaries, the Mobius curve (linear up
        // to near white, highlights rolled off: mpv's default before BT.2390, which FFmpeg 5.1's
        // tonemap lacks; Hable's curve left diffuse white at 60% grey), back to BT.709 limited.
        // The matrix, primaries and range of HDR10/HLG are BT.2020 whatever the tags say.
        // Tone mapping in floating point costs about 225 ms of CPU per 4K picture here: pictures
        // larger than 1080p are mapped at 1920 x 1080 (about 57 ms), and the conversion scales the
        // result to the pin's size as it scales every picture.
        std::string linear = trc == AVCOL_TRC_SMPTE2084 ? "zscale=tin=smpte2084" : "zscale=tin=arib-std-b67";
        linear += ":min=2020_ncl:pin=2020:rin=limited:t=linear:npl=100";
        const bool swapped = clockwise == 90 || clockwise == 270;
        const int w = swapped ? picture->height : picture->width, h = swapped ? picture->width : picture->height;
        if (w > 1920 || h > 1080) {
            const double k = std::min(1920.0 / w, 1080.0 / h);
            char size[48];
            std::snprintf(size, sizeof size, ":w=%d:h=%d", static_cast<int>(w * k) & ~1, static_cast<int>(h * k) & ~1);
            linear += size;
        }
        add(linear.c_str());
        add("format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=mobius:desat=0");
        add("zscale=t=bt709:m=bt709:r=limited,format=yuv420p");
    }
    return chain;
}

bool CPictureFilter::Build(const AVFrame* picture, const std::string& chain, AVRational time_base) {
    Reset();
    graph_ = avfilter_graph_alloc();
    if (!graph_) return false;
    // One thread: the decoder already runs on several, and the chain runs under the probe's lock.
    graph_->nb_threads = 1;
    char args[256];
    const AVRational sar = picture->sample_aspect_ratio.num > 0 ? picture->sample_aspect_ratio : AVRational{1, 1};
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
                  picture->width, picture->height, picture->format, time_base.num, time_base.den, sar.num, sar.den);
    AVFilterInOut* outputs = nullptr;
    AVFilterInOut* inputs = nullptr;
    bool ok = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in", args, nullptr, graph_) >= 0 &&
              avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                           graph_) >= 0;
    if (ok) {
        outputs = avfilter_inout_alloc();
        inputs = avfilter_inout_alloc();
        ok = outputs && inputs;
    }
    if (ok) {
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source_;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink_;
        ok = avfilter_graph_parse_ptr(graph_, chain.c_str(), &inputs, &outputs, nullptr) >= 0 &&
             avfilter_graph_config(graph_, nullptr) >= 0;
    }
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (!ok) {
        Print(LogSite("CPictureFilter::Build", LogLevel::Error), "Cannot build the picture filter \"%s\"", chain.c_str());
        Reset();
        return false;
    }
    chain_ = chain;
    width_ = picture->width;
    height_ = picture->height;
    format_ = picture->format;
    sample_aspect_ = picture->sample_aspect_ratio;
    time_base_ = time_base;
    return true;
}

bool CPictureFilter::Send(const AVFrame* picture, const std::string& chain, AVRational time_base) {
    if (!picture || chain.empty()) return false;
    const bool same = graph_ && !drained_ && chain == chain_ && picture->width == width_ &&
                      picture->height == height_ && picture->format == format_ &&
                      av_cmp_q(picture->sample_aspect_ratio, sample_aspect_) == 0 &&
                      av_cmp_q(time_base, time_base_) == 0;
    if (!same && !Build(picture, chain, time_base)) return false;
    AVFrame* ref = av_frame_clone(picture);
    if (!ref) return false;
    ref->pts = picture->best_effort_timestamp;
    const int r = av_buffersrc_add_frame_flags(source_, ref, AV_BUFFERSRC_FLAG_KEEP_REF);
    av_frame_free(&ref);
    return r >= 0;
}

bool CPictureFilter::Receive(AVFrame* out) {
    if (!graph_ || !out) return false;
    av_frame_unref(out);
    if (av_buffersink_get_frame(sink_, out) < 0) return false;
    // Back into the stream's time base, where the decoder reads every picture's time.
    const AVRational tb = av_buffersink_get_time_base(sink_);
    if (out->pts != AV_NOPTS_VALUE) out->pts = av_rescale_q(out->pts, tb, time_base_);
    out->best_effort_timestamp = out->pts;
    if (out->pkt_duration > 0) out->pkt_duration = av_rescale_q(out->pkt_duration, tb, time_base_);
    return true;
}

void CPictureFilter::Drain() {
    if (!graph_ || drained_) return;
    av_buffersrc_add_frame_flags(source_, nullptr, 0);
    drained_ = true;
}
