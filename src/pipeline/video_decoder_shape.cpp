#include "pipeline/video_decoder_shape.h"

#include <cmath>
#include <mutex>

#include "pipeline/playback_info.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace {

bool Usable(AVRational r) {
    // Positive, and within what any real picture uses (guards against 1:0 and garbage).
    return r.num > 0 && r.den > 0 && av_q2d(r) > 0.1 && av_q2d(r) < 10.0;
}

// A 16.16 component rounded to -1, 0 or 1.
int UnitOf(std::int32_t v) {
    const double d = v / 65536.0;
    return d > 0.5 ? 1 : (d < -0.5 ? -1 : 0);
}

}  // namespace

PictureOrientation OrientationOfDisplayMatrix(const std::int32_t* matrix) {
    PictureOrientation o;
    if (!matrix) return o;
    // Where the picture's x and y unit vectors go on screen: x' = a x + c y, y' = b x + d y
    // (y downwards). A negative determinant is a mirror image.
    const double a = matrix[0], b = matrix[1], c = matrix[3], d = matrix[4];
    o.mirror = a * d - b * c < 0;
    // Take the mirror out first (negate the x column), then read the turn off the x axis's image.
    const int ax = UnitOf(o.mirror ? -matrix[0] : matrix[0]);
    const int bx = UnitOf(o.mirror ? -matrix[1] : matrix[1]);
    if (ax == 0 && bx == 0) {
        // Not a right angle: the nearest quarter turn of the rotation angle.
        const double degrees = std::atan2(o.mirror ? -b : b, o.mirror ? -a : a) * 180.0 / M_PI;
        const int quarter = static_cast<int>(std::lround(degrees / 90.0));
        o.clockwise = ((quarter % 4) + 4) % 4 * 90;
        return o;
    }
    // x axis to (1,0): none; to (0,1): a quarter clockwise; (-1,0): half; (0,-1): three quarters.
    if (ax == 1) o.clockwise = 0;
    else if (bx == 1) o.clockwise = 90;
    else if (ax == -1) o.clockwise = 180;
    else o.clockwise = 270;
    return o;
}

AVRational ChooseSampleAspect(AVRational frame, AVRational stream, AVRational codec) {
    for (AVRational r : {frame, stream, codec}) {
        if (!Usable(r)) continue;
        AVRational reduced{1, 1};
        av_reduce(&reduced.num, &reduced.den, r.num, r.den, 1 << 30);
        return reduced;
    }
    return AVRational{1, 1};
}

VideoShape ShapeOf(int coded_width, int coded_height, AVRational sample_aspect, PictureOrientation orientation) {
    VideoShape s;
    s.coded_width = coded_width;
    s.coded_height = coded_height;
    s.sample_aspect = ChooseSampleAspect(sample_aspect, AVRational{0, 1}, AVRational{0, 1});
    s.orientation = orientation;
    if (coded_width <= 0 || coded_height <= 0) return s;
    int w = coded_width, h = coded_height;
    const AVRational sar = s.sample_aspect;
    if (sar.num > sar.den)
        w = static_cast<int>(av_rescale(coded_width, sar.num, sar.den));
    else if (sar.num < sar.den)
        h = static_cast<int>(av_rescale(coded_height, sar.den, sar.num));
    const bool swap = orientation.SwapsSides();
    s.picture_width = swap ? coded_height : coded_width;
    s.picture_height = swap ? coded_width : coded_height;
    s.display_width = swap ? h : w;
    s.display_height = swap ? w : h;
    return s;
}

VideoShape StreamShape(CPlaybackInfo& probe) {
    std::lock_guard<std::recursive_mutex> lock(probe.Lock());
    AVFormatContext* format = probe.FormatContext();
    const int index = probe.VideoIndex();
    if (!probe.HasVideo() || !format || index < 0 || index >= static_cast<int>(format->nb_streams)) return VideoShape{};
    const AVStream* stream = format->streams[index];
    const std::int32_t* matrix = reinterpret_cast<const std::int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    const AVRational sar = ChooseSampleAspect(AVRational{0, 1}, stream->sample_aspect_ratio,
                                              stream->codecpar->sample_aspect_ratio);
    return ShapeOf(probe.Width(), probe.Height(), sar, OrientationOfDisplayMatrix(matrix));
}
