#pragma once
// The shape a video stream's pictures are shown in: the pixel aspect ratio (display size = coded
// size x sample aspect ratio) and the turn and mirror of the stream's display matrix (side data
// that phones write on every portrait video). The decoder turns each picture before delivering it
// (so the pin offers the turned size); the engine and the windows lay out the display size.
//
// Plain values and functions; StreamShape reads the probe under its lock. Any thread.
#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

class CPlaybackInfo;

// How a picture is turned for display: first mirrored left-right (when `mirror`), then turned
// clockwise by `clockwise` degrees (0, 90, 180 or 270).
struct PictureOrientation {
    int clockwise = 0;
    bool mirror = false;
    bool operator==(const PictureOrientation&) const = default;
    bool SwapsSides() const { return clockwise == 90 || clockwise == 270; }
    bool IsIdentity() const { return clockwise == 0 && !mirror; }
};

struct VideoShape {
    int coded_width = 0, coded_height = 0;
    AVRational sample_aspect{1, 1};  // reduced; 1:1 when unknown
    PictureOrientation orientation;
    int picture_width = 0, picture_height = 0;  // coded size after turning (what the pin delivers)
    int display_width = 0, display_height = 0;  // the picture with square pixels, after turning
};

// The orientation a display matrix (9 x int32, 16.16 and 2.30 fixed point, FFmpeg's layout) asks
// for, rounded to the nearest quarter turn; identity for a null matrix.
PictureOrientation OrientationOfDisplayMatrix(const std::int32_t* matrix);

// The first usable (positive, not absurd) of the frame's, the stream's and the codec's sample
// aspect ratios, reduced; 1:1 when none is.
AVRational ChooseSampleAspect(AVRational frame, AVRational stream, AVRational codec);

// Display size of coded size x sample aspect, as peers do it: wide pixels widen the picture, tall
// pixels heighten it (never shrunk); then turned.
VideoShape ShapeOf(int coded_width, int coded_height, AVRational sample_aspect, PictureOrientation orientation);

// The shape of the probe's video stream (stream, then codec sample aspect; display matrix side
// data of the stream). All zero sizes without video. Takes the probe's lock.
VideoShape StreamShape(CPlaybackInfo& probe);
