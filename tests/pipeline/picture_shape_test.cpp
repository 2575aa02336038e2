// Pictures shown in the shape and light their file gives them: pixel aspect, the display matrix's
// turn and mirror, interlaced frames, more than 8 bits, HDR transfer (fixtures from
// tests/fixtures/picture.sh).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "pipeline/orvik_video_stream.h"
#include "pipeline/video_decoder.h"
#include "pipeline/video_decoder_shape.h"
#include "support/probe_support.h"

extern "C" {
#include <libavutil/display.h>
}

using probe_test::FakeSource;
using probe_test::Fixture;

namespace {

TEST(PictureShape, OrientationOfTheDisplayMatrix) {
    // av_display_rotation_set(a) makes the matrix FFmpeg's players turn by -a clockwise (they turn
    // by minus av_display_rotation_get, which answers -a); a flip then mirrors the turned picture.
    const struct {
        double counter_clockwise;  // av_display_rotation_set's angle
        bool hflip, vflip;
        int clockwise;
        bool mirror;
    } cases[] = {
        {0, false, false, 0, false},     {90, false, false, 90, false}, {-90, false, false, 270, false},
        {180, false, false, 180, false}, {0, true, false, 0, true},     {0, false, true, 180, true},
        {90, true, false, 270, true},    {-90, true, false, 90, true},  {45, false, false, 0, false},
        {60, false, false, 90, false},
    };
    for (const auto& c : cases) {
        std::int32_t m[9];
        av_display_rotation_set(m, c.counter_clockwise);
        av_display_matrix_flip(m, c.hflip, c.vflip);
        const PictureOrientation o = OrientationOfDisplayMatrix(m);
        EXPECT_EQ(o.clockwise, c.clockwise) << c.counter_clockwise << " h" << c.hflip << " v" << c.vflip;
        EXPECT_EQ(o.mirror, c.mirror) << c.counter_clockwise << " h" << c.hflip << " v" << c.vflip;
    }
    EXPECT_TRUE(OrientationOfDisplayMatrix(nullptr).IsIdentity());
}

TEST(PictureShape, DisplaySizeIsTheCodedSizeTimesThePixelAspectThenTurned) {
    const struct {
        int w, h;
        AVRational sar;
        int clockwise;
        int pw, ph, dw, dh;
    } cases[] = {
        {720, 576, {64, 45}, 0, 720, 576, 1024, 576},  // PAL 16:9
        {720, 576, {16, 15}, 0, 720, 576, 768, 576},   // PAL 4:3
        {720, 480, {8, 9}, 0, 720, 480, 720, 540},     // NTSC 4:3: tall pixels heighten
        {1920, 1080, {1, 1}, 0, 1920, 1080, 1920, 1080},
        {1440, 1080, {4, 3}, 0, 1440, 1080, 1920, 1080},
        {1280, 720, {0, 1}, 0, 1280, 720, 1280, 720},  // unknown: square
        {1280, 720, {1, 0}, 0, 1280, 720, 1280, 720},  // nonsense: square
        {1280, 720, {1, 1}, 90, 720, 1280, 720, 1280},
        {720, 576, {64, 45}, 270, 576, 720, 576, 1024},
        {720, 576, {64, 45}, 180, 720, 576, 1024, 576},
    };
    for (const auto& c : cases) {
        const VideoShape s = ShapeOf(c.w, c.h, c.sar, PictureOrientation{c.clockwise, false});
        EXPECT_EQ(s.picture_width, c.pw) << c.w << "x" << c.h << " " << c.sar.num << ":" << c.sar.den;
        EXPECT_EQ(s.picture_height, c.ph) << c.w << "x" << c.h << " " << c.sar.num << ":" << c.sar.den;
        EXPECT_EQ(s.display_width, c.dw) << c.w << "x" << c.h << " " << c.sar.num << ":" << c.sar.den;
        EXPECT_EQ(s.display_height, c.dh) << c.w << "x" << c.h << " " << c.sar.num << ":" << c.sar.den;
    }
    // The frame's ratio first, then the stream's, then the codec's.
    EXPECT_EQ(av_cmp_q(ChooseSampleAspect({4, 3}, {16, 15}, {64, 45}), AVRational{4, 3}), 0);
    EXPECT_EQ(av_cmp_q(ChooseSampleAspect({0, 1}, {16, 15}, {64, 45}), AVRational{16, 15}), 0);
    EXPECT_EQ(av_cmp_q(ChooseSampleAspect({0, 1}, {0, 0}, {128, 90}), AVRational{64, 45}), 0);
}

TEST(PictureShape, StreamsSayTheirShape) {
    const struct {
        const char* file;
        int pw, ph, dw, dh, clockwise;
    } cases[] = {
        {"anamorphic_720x576.mpg", 720, 576, 1024, 576, 0},
        {"rotated_90.mp4", 32, 64, 32, 64, 90},
        {"unrotated.mp4", 64, 32, 64, 32, 0},
    };
    for (const auto& c : cases) {
        FakeSource source(Fixture(c.file));
        ASSERT_EQ(source.parse_result, S_OK) << c.file;
        const VideoShape s = StreamShape(source.probe);
        EXPECT_EQ(s.picture_width, c.pw) << c.file;
        EXPECT_EQ(s.picture_height, c.ph) << c.file;
        EXPECT_EQ(s.display_width, c.dw) << c.file;
        EXPECT_EQ(s.display_height, c.dh) << c.file;
        EXPECT_EQ(s.orientation.clockwise, c.clockwise) << c.file;
    }
}

struct Decoded {
    std::vector<std::uint8_t> buffer;
    REFERENCE_TIME start = 0;
};

// Every picture of the file as the pin asks for them, at the pin's picture size.
std::vector<Decoded> DecodeAll(const char* file, bool rgb, VideoBitmapHeader* header, int limit = 1000) {
    std::vector<Decoded> pictures;
    FakeSource source(Fixture(file));
    if (source.parse_result != S_OK) return pictures;
    const VideoShape shape = StreamShape(source.probe);
    *header = VideoBitmapHeader{shape.picture_width, shape.picture_height, static_cast<std::uint16_t>(rgb ? 24 : 12)};
    source.DemuxAll();
    const std::size_t size = COrvikVideoDecoder::DestinationSize(*header, rgb);
    COrvikVideoDecoder decoder;
    Decoded d;
    d.buffer.assign(size, 0);
    for (int steps = 0; steps < 5000 && static_cast<int>(pictures.size()) < limit; ++steps) {
        int consumed = 0;
        bool completed = false;
        REFERENCE_TIME start = 0, stop = 0;
        if (!decoder.DecodeFrameToBuffer(&source, *header, d.buffer.data(), size, &consumed, &completed, &start, &stop,
                                         rgb))
            break;
        if (completed && consumed > 0) {
            d.start = start;
            pictures.push_back(d);
        }
    }
    return pictures;
}

// RGB of a pixel of a bottom-up RGB24 picture (row 0 = top).
std::array<int, 3> RgbAt(const std::vector<std::uint8_t>& b, const VideoBitmapHeader& h, int x, int y) {
    const std::size_t stride = static_cast<std::size_t>((24 * h.width + 31) / 32 * 4);
    const std::uint8_t* p = b.data() + stride * static_cast<std::size_t>(h.height - 1 - y) + x * 3;
    return {p[2], p[1], p[0]};
}

// Turned a quarter clockwise, the red top-left quarter of the coded picture lies top right.
TEST(PictureShape, ARotatedPictureIsTurnedBeforeItIsShown) {
    for (bool rgb : {true, false}) {
        VideoBitmapHeader h;
        const std::vector<Decoded> pictures = DecodeAll("rotated_90.mp4", rgb, &h, 1);
        ASSERT_FALSE(pictures.empty());
        ASSERT_EQ(h.width, 32);
        ASSERT_EQ(h.height, 64);
        const auto& b = pictures[0].buffer;
        if (rgb) {
            const auto top_right = RgbAt(b, h, 24, 8), top_left = RgbAt(b, h, 8, 8), bottom = RgbAt(b, h, 24, 48);
            EXPECT_GT(top_right[0], 200);
            EXPECT_LT(top_right[2], 60);
            EXPECT_LT(top_left[0], 60);
            EXPECT_GT(top_left[2], 200);
            EXPECT_LT(bottom[0], 60);
        } else {
            // Red is Cr-high, blue Cr-low: the V plane follows the luma plane in YV12.
            const std::uint8_t* v = b.data() + 32 * 64;
            EXPECT_GT(v[4 * 16 + 12], 200) << "top right";
            EXPECT_LT(v[4 * 16 + 4], 128) << "top left";
            EXPECT_LT(v[24 * 16 + 12], 128) << "bottom right";
        }
    }
}

// How combed a luma plane is: the mean distance of each pixel from the mean of the lines above
// and below it (a woven frame with motion alternates between two pictures line by line).
double Combing(const std::uint8_t* y, int w, int h) {
    double sum = 0;
    for (int r = 1; r + 1 < h; ++r)
        for (int c = 0; c < w; ++c)
            sum += std::abs(2.0 * y[r * w + c] - y[(r - 1) * w + c] - y[(r + 1) * w + c]) / 2.0;
    return sum / (static_cast<double>(w) * (h - 2));
}

TEST(PictureShape, InterlacedFramesAreDeinterlacedOnePicturePerField) {
    VideoBitmapHeader h;
    const std::vector<Decoded> pictures = DecodeAll("interlaced_tff.mkv", false, &h);
    ASSERT_GE(pictures.size(), 6u);
    // Woven fields of moving content comb; deinterlaced pictures hardly do.
    for (std::size_t i = 2; i < 6; ++i)
        EXPECT_LT(Combing(pictures[i].buffer.data(), h.width, h.height), 4.0) << "picture " << i;
    // 10 interlaced frames at 25 a second: 20 pictures, 20 ms apart.
    EXPECT_GE(pictures.size(), 19u);
    EXPECT_LE(pictures.size(), 20u);
    EXPECT_NEAR(static_cast<double>(pictures[2].start - pictures[1].start), 200000, 10000);
}

// 10-bit grey half-way between two 8-bit levels comes out dithered: both levels, about evenly.
TEST(PictureShape, TenBitPicturesAreDitheredToEightBits) {
    VideoBitmapHeader h;
    const std::vector<Decoded> pictures = DecodeAll("grey_10bit_half_level.mkv", false, &h, 1);
    ASSERT_FALSE(pictures.empty());
    int low = 0, high = 0, other = 0;
    for (int i = 0; i < h.width * h.height; ++i) {
        const int y = pictures[0].buffer[i];
        (y == 128 ? low : y == 129 ? high : other)++;
    }
    EXPECT_EQ(other, 0);
    EXPECT_GT(low, h.width * h.height / 4);
    EXPECT_GT(high, h.width * h.height / 4);
}

// HDR10 (PQ) and HLG are tone-mapped to SDR: diffuse white is shown near white (untouched, PQ's
// code for it reads as mid grey), highlights stay the brightest and darker grey stays darker.
TEST(PictureShape, HdrPicturesAreToneMappedToSdr) {
    for (const char* file : {"hdr10_pq.mkv", "hlg.mkv"}) {
        for (bool rgb : {true, false}) {
            VideoBitmapHeader h;
            const std::vector<Decoded> pictures = DecodeAll(file, rgb, &h, 1);
            ASSERT_FALSE(pictures.empty()) << file;
            auto grey = [&](int x) {
                if (rgb) return RgbAt(pictures[0].buffer, h, x, 32)[1];
                return static_cast<int>(std::lround((pictures[0].buffer[32 * h.width + x] - 16) * 255.0 / 219.0));
            };
            const int dark = grey(16), white = grey(48), highlight = grey(80);
            EXPECT_GT(white, 180) << file << (rgb ? " rgb" : " yv12");
            EXPECT_GE(highlight, white) << file;
            EXPECT_LT(dark, white - 40) << file;
        }
    }
}

}  // namespace
