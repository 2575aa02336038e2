// Pictures converted with the colour their file gives them: each fixture holds green #20C040 on
// its left half and red #E03020 on its right half, stored with the matrix and range its name
// says (tests/fixtures/picture.sh). Both of the decoder's outputs must show those colours: RGB24
// directly, YV12 through the colour it carries on to the renderer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "pipeline/video_decoder.h"
#include "platform/graph/color_scaler.h"
#include "support/probe_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

using probe_test::FakeSource;
using probe_test::Fixture;

namespace {

// Decodes the first picture of each fixture in both output formats and compares one pixel from
// each half with the known green and red. A table of cases drives two parameterised tests, which
// share the decode helper and the per-channel comparison; the YV12 test adds its own conversion to
// RGB, using the colour the decoder reports. A separate test sets tags by hand on a bare frame and
// codec context and checks which matrix and range are picked, so it needs no fixture.
struct Rgb {
    int r, g, b;
};
constexpr Rgb kGreen{0x20, 0xC0, 0x40};
constexpr Rgb kRed{0xE0, 0x30, 0x20};

struct ColourCase {
    const char* file;
    VideoMatrix matrix;
    bool full_range;
    int tolerance;  // levels per channel (lossless fixtures: rounding only; Motion JPEG is lossy)
};

const ColourCase kColourCases[] = {
    {"colour_bt709_tv.mkv", VideoMatrix::BT709, false, 4},
    {"colour_bt601_tv.mkv", VideoMatrix::BT601, false, 4},
    {"colour_bt470bg_tv.mkv", VideoMatrix::BT601, false, 4},
    {"colour_bt709_pc.mkv", VideoMatrix::BT709, true, 4},  // decodes as yuvj420p
    {"colour_bt709_pc_yuv420p.mkv", VideoMatrix::BT709, true, 4},
    {"colour_bt2020_tv.mkv", VideoMatrix::BT2020, false, 4},
    {"colour_bt2020_10bit.mkv", VideoMatrix::BT2020, false, 4},
    {"colour_untagged_720p.mkv", VideoMatrix::BT709, false, 4},
    {"colour_untagged_sd.mkv", VideoMatrix::BT601, false, 4},
    {"colour_yuvj_mjpeg.mkv", VideoMatrix::BT601, true, 6},
};

// The first picture of the file through the decoder, as the pin asks for it.
bool DecodeFirst(const char* file, bool rgb, std::vector<std::uint8_t>* buffer, VideoBitmapHeader* header,
                 VideoColor* color) {
    FakeSource source(Fixture(file));
    if (source.parse_result != S_OK) return false;
    source.DemuxAll();
    *header = VideoBitmapHeader{source.probe.Width(), source.probe.Height(), static_cast<std::uint16_t>(rgb ? 24 : 12)};
    // The same size goes to the allocation and to the decoder, so the two must stay in step if the
    // header changes.
    const std::size_t size = COrvikVideoDecoder::DestinationSize(*header, rgb);
    buffer->assign(size, 0);
    COrvikVideoDecoder decoder;
    // A decode call can succeed without yielding a picture, so the calls repeat. The bound of 100
    // turns a decoder that never completes one into a false result instead of a hang.
    for (int steps = 0; steps < 100; ++steps) {
        int consumed = 0;
        bool completed = false;
        REFERENCE_TIME start = 0, stop = 0;
        if (!decoder.DecodeFrameToBuffer(&source, *header, buffer->data(), size, &consumed, &completed, &start, &stop,
                                         rgb))
            return false;
        if (completed && consumed > 0) {
            *color = decoder.DeliveredColor();
            return true;
        }
    }
    return false;
}

::testing::AssertionResult Near(const char* where, const std::uint8_t* rgb, Rgb want, int tolerance) {
    // Held as int so that a failure message prints numbers; streaming the raw bytes would print
    // characters.
    const int got[3] = {rgb[0], rgb[1], rgb[2]};
    const int expected[3] = {want.r, want.g, want.b};
    // A difference equal to the tolerance still passes: with 4, a wanted 0xC0 (192) accepts 188 to
    // 196. The first channel outside it ends the check, and the message shows all three.
    for (int c = 0; c < 3; ++c)
        if (std::abs(got[c] - expected[c]) > tolerance)
            return ::testing::AssertionFailure() << where << ": got " << got[0] << "," << got[1] << "," << got[2]
                                                 << " want " << want.r << "," << want.g << "," << want.b;
    return ::testing::AssertionSuccess();
}

class PictureColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(PictureColour, Rgb24ShowsTheColoursTheFileMeans) {
    const ColourCase& c = GetParam();
    std::vector<std::uint8_t> buffer;
    VideoBitmapHeader header;
    VideoColor color;
    ASSERT_TRUE(DecodeFirst(c.file, true, &buffer, &header, &color));
    // Rows are padded to a multiple of 4 bytes: a width of 30 needs 90 bytes and gets (720 + 31) /
    // 32 * 4 = 92.
    const std::size_t stride = static_cast<std::size_t>((24 * header.width + 31) / 32 * 4);
    // The colours are split left and right, so the middle row gives the same answer whether rows
    // run top-down or bottom-up.
    const std::uint8_t* row = buffer.data() + stride * static_cast<std::size_t>(header.height / 2);
    // Blue, green, red in the buffer.
    auto at = [&](int x) {
        // Static so that the returned pointer stays valid after the lambda ends. Each call
        // overwrites the last result, so it must be used before the next call.
        static std::uint8_t rgb[3];
        rgb[0] = row[x * 3 + 2];
        rgb[1] = row[x * 3 + 1];
        rgb[2] = row[x * 3 + 0];
        return rgb;
    };
    // A quarter and three quarters of the width are the centres of the halves, away from the edge
    // where chroma of both colours mixes.
    EXPECT_TRUE(Near("left (green)", at(header.width / 4), kGreen, c.tolerance));
    EXPECT_TRUE(Near("right (red)", at(header.width * 3 / 4), kRed, c.tolerance));
}

TEST_P(PictureColour, Yv12CarriesTheColourThatShowsIt) {
    const ColourCase& c = GetParam();
    std::vector<std::uint8_t> buffer;
    VideoBitmapHeader header;
    VideoColor color;
    ASSERT_TRUE(DecodeFirst(c.file, false, &buffer, &header, &color));
    EXPECT_EQ(color.matrix, c.matrix);
    EXPECT_EQ(color.full_range, c.full_range);
    // What a renderer makes of the YV12 picture with that colour.
    const int w = header.width, h = header.height;
    const std::size_t s = static_cast<std::size_t>(w) * h;
    std::vector<std::uint8_t> rgb(s * 3);
    CColorScaler scaler;
    // Input and output sizes are equal, so only the pixel format and colour conversion can change
    // the values.
    SwsContext* sws = scaler.Get(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_RGB24, SWS_BILINEAR, color);
    ASSERT_NE(sws, nullptr);
    // YV12 stores V before U, while YUV420P expects Y, U, V. The second pointer therefore skips
    // the V plane of s / 4 bytes, and swapping the two would exchange the chroma channels.
    const std::uint8_t* src[4] = {buffer.data(), buffer.data() + s + s / 4, buffer.data() + s, nullptr};
    const int src_stride[4] = {w, w / 2, w / 2, 0};
    std::uint8_t* dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
    const int dst_stride[4] = {w * 3, 0, 0, 0};
    // The return value is the number of rows written. They are packed at w * 3 bytes without
    // padding, unlike the decoder's RGB24 rows.
    ASSERT_GT(sws_scale(sws, src, src_stride, 0, h, dst, dst_stride), 0);
    const std::uint8_t* row = rgb.data() + static_cast<std::size_t>(w) * 3 * (h / 2);
    EXPECT_TRUE(Near("left (green)", row + (w / 4) * 3, kGreen, c.tolerance));
    EXPECT_TRUE(Near("right (red)", row + (w * 3 / 4) * 3, kRed, c.tolerance));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PictureColour, ::testing::ValuesIn(kColourCases),
                         [](const ::testing::TestParamInfo<ColourCase>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "colour_bt709_tv.mkv" becomes "colour_bt709_tv_mkv". They must also
                             // stay unique after this replacement.
                             std::string name = info.param.file;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Tags on the picture win over the stream's; untagged pictures are guessed from their size.
TEST(PictureColourRules, FrameTagsFirstThenStreamThenSize) {
    // Frame and context serve only as carriers of tags: no codec is opened and no picture memory
    // is allocated.
    AVFrame* frame = av_frame_alloc();
    AVCodecContext* codec = avcodec_alloc_context3(nullptr);
    ASSERT_TRUE(frame && codec);
    // Rows set the sources against each other. The second has stream tags for BT601 at 1920x1080,
    // a size that gives BT709 when untagged, so a pass shows that the stream beats the size.
    const struct {
        AVColorSpace frame_space, codec_space;
        AVColorRange frame_range, codec_range;
        int format, width, height;
        VideoMatrix matrix;
        bool full;
    } cases[] = {
        {AVCOL_SPC_BT709, AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG, AVCOL_RANGE_JPEG, AV_PIX_FMT_YUV420P, 640, 480,
         VideoMatrix::BT709, false},
        {AVCOL_SPC_UNSPECIFIED, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_UNSPECIFIED, AVCOL_RANGE_JPEG, AV_PIX_FMT_YUV420P,
         1920, 1080, VideoMatrix::BT601, true},
        {AVCOL_SPC_UNSPECIFIED, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED,
         AV_PIX_FMT_YUV420P, 1920, 1080, VideoMatrix::BT709, false},
        {AVCOL_SPC_UNSPECIFIED, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED,
         AV_PIX_FMT_YUV420P, 1280, 536, VideoMatrix::BT709, false},  // a wide film, letterboxed
        {AVCOL_SPC_UNSPECIFIED, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED,
         AV_PIX_FMT_YUV420P, 720, 576, VideoMatrix::BT601, false},
        {AVCOL_SPC_UNSPECIFIED, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED,
         AV_PIX_FMT_YUVJ420P, 640, 480, VideoMatrix::BT601, true},
        {AVCOL_SPC_BT2020_NCL, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_MPEG, AVCOL_RANGE_UNSPECIFIED,
         AV_PIX_FMT_YUV420P10LE, 3840, 2160, VideoMatrix::BT2020, false},
    };
    // Both objects are reused, so each row sets every field; one left out would carry over from
    // the row before.
    for (const auto& c : cases) {
        frame->colorspace = c.frame_space;
        frame->color_range = c.frame_range;
        frame->format = c.format;
        frame->width = c.width;
        frame->height = c.height;
        codec->colorspace = c.codec_space;
        codec->color_range = c.codec_range;
        const VideoColor color = COrvikVideoDecoder::PictureColor(frame, codec);
        EXPECT_EQ(color.matrix, c.matrix) << c.width << "x" << c.height;
        EXPECT_EQ(color.full_range, c.full) << c.width << "x" << c.height;
    }
    av_frame_free(&frame);
    avcodec_free_context(&codec);
}

}  // namespace
