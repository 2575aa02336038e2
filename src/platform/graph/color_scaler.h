#pragma once
// CColorScaler: one cached swscale context that converts with a picture's colour (VideoColor):
// YUV to RGB with the picture's matrix and range, YUV to YUV keeping the picture's range (so a
// full-range picture is copied as it is, on swscale's fast path, and the range travels on).
// The colour details are set only when the context or the colour changes: swscale rebuilds its
// tables on every sws_setColorspaceDetails call.
//
// Header-only so that the pipeline (which links FFmpeg but not the renderers' library) and the
// video renderer's converter share it. Owned by one converter; one thread at a time.
#include <tuple>

#include "platform/graph/video_color.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

class CColorScaler {
public:
    CColorScaler() = default;
    ~CColorScaler() { sws_freeContext(context_); }
    CColorScaler(const CColorScaler&) = delete;
    CColorScaler& operator=(const CColorScaler&) = delete;

    // The context for this conversion with `color` applied; null when swscale refuses.
    SwsContext* Get(int src_width, int src_height, AVPixelFormat src_format, int dst_width, int dst_height,
                    AVPixelFormat dst_format, int flags, const VideoColor& color) {
        const Key key{src_width, src_height, src_format, dst_width, dst_height, dst_format, flags};
        if (context_ && key == key_ && color == color_) return context_;
        if (!context_ || !(key == key_)) {
            sws_freeContext(context_);
            context_ = sws_getContext(src_width, src_height, src_format, dst_width, dst_height, dst_format, flags,
                                      nullptr, nullptr, nullptr);
            key_ = key;
        }
        if (!context_) return nullptr;
        color_ = color;
        const int* coefficients = sws_getCoefficients(static_cast<int>(color.matrix));
        const bool to_yuv = !(av_pix_fmt_desc_get(dst_format)->flags & AV_PIX_FMT_FLAG_RGB);
        // To YUV the range stays as it is; to RGB the output is always full range.
        sws_setColorspaceDetails(context_, coefficients, color.full_range ? 1 : 0, coefficients,
                                 to_yuv && color.full_range ? 1 : 0, 0, 1 << 16, 1 << 16);
        return context_;
    }

private:
    using Key = std::tuple<int, int, AVPixelFormat, int, int, AVPixelFormat, int>;
    SwsContext* context_ = nullptr;
    Key key_{};
    VideoColor color_;
};
