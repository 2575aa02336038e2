// CPictureConverter: the picture it makes against swscale's own straight conversion, every pixel
// written at awkward sizes, and the reuse of its images without overwriting a shared one.
#include "platform/graph/picture_converter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

// A YUV 4:2:0 picture in tight planes (strides = widths), the way the video decoder lays out YV12.
struct YuvPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> y, u, v;

    CPictureConverter::Picture View() const {
        CPictureConverter::Picture p;
        p.width = width;
        p.height = height;
        p.planes[0] = y.data();
        p.planes[1] = u.data();
        p.planes[2] = v.data();
        p.strides[0] = width;
        p.strides[1] = p.strides[2] = width / 2;
        return p;
    }
};

// Smooth content: horizontal and vertical ramps in luma and both chroma planes (no hard edges,
// where the two ways of treating chroma rows may differ by more than rounding).
YuvPicture Ramps(int width, int height) {
    YuvPicture p;
    p.width = width;
    p.height = height;
    p.y.resize(static_cast<std::size_t>(width) * height);
    p.u.resize(static_cast<std::size_t>(width / 2) * (height / 2));
    p.v.resize(p.u.size());
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) p.y[r * width + c] = static_cast<std::uint8_t>(16 + c * 200 / width + r * 20 / height);
    for (int r = 0; r < height / 2; ++r)
        for (int c = 0; c < width / 2; ++c) {
            p.u[r * (width / 2) + c] = static_cast<std::uint8_t>(70 + c * 110 / (width / 2));
            p.v[r * (width / 2) + c] = static_cast<std::uint8_t>(180 - r * 110 / (height / 2));
        }
    return p;
}

YuvPicture Solid(int width, int height, std::uint8_t y, std::uint8_t u, std::uint8_t v) {
    YuvPicture p;
    p.width = width;
    p.height = height;
    p.y.assign(static_cast<std::size_t>(width) * height, y);
    p.u.assign(static_cast<std::size_t>(width / 2) * (height / 2), u);
    p.v.assign(p.u.size(), v);
    return p;
}

// swscale straight from YUV to RGB32 at the target size, as the renderer used to convert.
QImage Reference(const CPictureConverter::Picture& p, QSize target, AVPixelFormat format) {
    QImage out(target, QImage::Format_RGB32);
    SwsContext* sws = sws_getContext(p.width, p.height, format, target.width(), target.height(), AV_PIX_FMT_RGB32,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) return QImage();
    std::uint8_t* dst[4] = {out.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(out.bytesPerLine()), 0, 0, 0};
    int strides[4] = {p.strides[0], p.strides[1], p.strides[2], 0};
    sws_scale(sws, p.planes, strides, 0, p.height, dst, dstStride);
    sws_freeContext(sws);
    return out;
}

struct Difference {
    double mean = 0;
    int max = 0;
};

Difference Compare(const QImage& a, const QImage& b) {
    Difference d;
    double sum = 0;
    for (int r = 0; r < a.height(); ++r)
        for (int c = 0; c < a.width(); ++c) {
            const QRgb x = a.pixel(c, r), y = b.pixel(c, r);
            for (int diff : {std::abs(qRed(x) - qRed(y)), std::abs(qGreen(x) - qGreen(y)), std::abs(qBlue(x) - qBlue(y))}) {
                sum += diff;
                d.max = std::max(d.max, diff);
            }
        }
    d.mean = sum / (3.0 * a.width() * a.height());
    return d;
}

}  // namespace

TEST(PictureConverter, YuvMatchesTheStraightConversionUpToRounding) {
    const struct {
        int sw, sh, tw, th;
    } cases[] = {
        {1920, 1080, 787, 443},  // the default window's picture: odd width and height
        {1920, 1080, 788, 444},  // width not a multiple of 8, even height
        {1920, 1080, 800, 450},  // multiple of 8
        {1280, 720, 1920, 1080},  // enlarged (full screen)
        {640, 360, 640, 360},    // same size, width a multiple of 16: the planes are converted as they are
        {318, 180, 318, 180},    // same size, width not a multiple of 16
        {64, 48, 157, 89},       // small source, odd target
    };
    for (const auto& tc : cases) {
        const YuvPicture picture = Ramps(tc.sw, tc.sh);
        CPictureConverter converter;
        QImage image;
        ASSERT_TRUE(converter.Convert(picture.View(), QSize(tc.tw, tc.th), image)) << tc.tw << "x" << tc.th;
        ASSERT_EQ(image.size(), QSize(tc.tw, tc.th));
        ASSERT_EQ(image.format(), QImage::Format_RGB32);
        const QImage reference = Reference(picture.View(), QSize(tc.tw, tc.th), AV_PIX_FMT_YUV420P);
        const Difference d = Compare(image, reference);
        EXPECT_LT(d.mean, 2.0) << tc.sw << "x" << tc.sh << " -> " << tc.tw << "x" << tc.th;
        EXPECT_LE(d.max, 12) << tc.sw << "x" << tc.sh << " -> " << tc.tw << "x" << tc.th;
    }
}

TEST(PictureConverter, Bgr24BottomUpMatchesTheStraightConversion) {
    const int w = 64, h = 48;
    const int row = (w * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(row) * h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            std::uint8_t* p = &bgr[static_cast<std::size_t>(r) * row + c * 3];
            p[0] = static_cast<std::uint8_t>(c * 4);
            p[1] = static_cast<std::uint8_t>(r * 5);
            p[2] = 200;
        }
    CPictureConverter::Picture p;
    p.bgr24 = true;
    p.width = w;
    p.height = h;
    p.planes[0] = bgr.data() + static_cast<std::ptrdiff_t>(row) * (h - 1);  // bottom-up: last row first
    p.strides[0] = -row;
    CPictureConverter converter;
    QImage image;
    ASSERT_TRUE(converter.Convert(p, QSize(157, 89), image));
    const QImage reference = Reference(p, QSize(157, 89), AV_PIX_FMT_BGR24);
    EXPECT_EQ(Compare(image, reference).max, 0);
    // Bottom-up: the first row in memory is the bottom of the picture (green 0 there).
    EXPECT_LT(qGreen(image.pixel(78, 88)), 8);
    EXPECT_GT(qGreen(image.pixel(78, 0)), 200);
}

TEST(PictureConverter, WritesEveryPixelOfAReusedImageAtAwkwardSizes) {
    // A red picture, then a blue one into the same image: a pixel the conversion leaves
    // unwritten stays red. Sizes: widths not a multiple of 8, odd heights, a single pair of rows.
    const QSize sizes[] = {{787, 443}, {789, 445}, {3, 3}, {17, 2}, {640, 360}, {1, 1}};
    const YuvPicture red = Solid(320, 240, 81, 90, 240);
    const YuvPicture blue = Solid(320, 240, 41, 240, 110);
    for (const QSize& size : sizes) {
        CPictureConverter converter;
        QImage image;
        ASSERT_TRUE(converter.Convert(red.View(), size, image));
        const std::uint8_t* data = image.constBits();
        ASSERT_TRUE(converter.Convert(blue.View(), size, image));
        EXPECT_EQ(image.constBits(), data) << "the image is reused";
        int notBlue = 0;
        for (int r = 0; r < size.height(); ++r)
            for (int c = 0; c < size.width(); ++c) {
                const QRgb px = image.pixel(c, r);
                if (qBlue(px) < 200 || qRed(px) > 40) ++notBlue;
            }
        EXPECT_EQ(notBlue, 0) << size.width() << "x" << size.height();
    }
}

TEST(PictureConverter, HandsTwoImagesBackAndForthAndNeverWritesASharedOne) {
    const YuvPicture dark = Solid(64, 48, 16, 128, 128);
    const YuvPicture light = Solid(64, 48, 235, 128, 128);
    CPictureConverter converter;
    QImage slot, spare;
    ASSERT_TRUE(converter.Convert(dark.View(), QSize(100, 50), spare));
    std::swap(slot, spare);
    ASSERT_TRUE(converter.Convert(light.View(), QSize(100, 50), spare));
    std::swap(slot, spare);
    const std::uint8_t* first = spare.constBits();
    const std::uint8_t* second = slot.constBits();
    ASSERT_NE(first, second);
    // Swapping on: the two images take turns, nothing new is made.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(converter.Convert(i % 2 ? light.View() : dark.View(), QSize(100, 50), spare));
        std::swap(slot, spare);
        EXPECT_TRUE(slot.constBits() == first || slot.constBits() == second);
    }
    // A copy of the spare image held elsewhere: the next picture goes into a new image.
    const QImage held = spare;
    const QRgb before = held.pixel(10, 10);
    ASSERT_TRUE(converter.Convert(qRed(before) > 128 ? dark.View() : light.View(), QSize(100, 50), spare));
    EXPECT_EQ(held.pixel(10, 10), before);
    EXPECT_NE(spare.constBits(), held.constBits());
    EXPECT_NE(spare.pixel(10, 10), before);
    // An image made elsewhere, of the right size, is not written either.
    QImage foreign(QSize(100, 50), QImage::Format_RGB32);
    const std::uint8_t* foreignData = foreign.constBits();
    ASSERT_TRUE(converter.Convert(dark.View(), QSize(100, 50), foreign));
    EXPECT_NE(foreign.constBits(), foreignData);
}

TEST(PictureConverter, RefusesUnusableSizes) {
    const YuvPicture picture = Solid(64, 48, 128, 128, 128);
    CPictureConverter converter;
    QImage image;
    EXPECT_FALSE(converter.Convert(picture.View(), QSize(0, 10), image));
    EXPECT_FALSE(converter.Convert(picture.View(), QSize(10, -1), image));
    EXPECT_FALSE(converter.Convert(picture.View(), QSize(20000, 10), image));
    CPictureConverter::Picture empty;
    EXPECT_FALSE(converter.Convert(empty, QSize(10, 10), image));
    CPictureConverter::Picture noChroma = picture.View();
    noChroma.planes[2] = nullptr;
    EXPECT_FALSE(converter.Convert(noChroma, QSize(10, 10), image));
}

namespace {

// Green #20C040 written in each matrix and range (values by the matrices' formulas, rounded).
struct ColourCase {
    VideoColor color;
    std::uint8_t y, u, v;
};
const ColourCase kGreenCases[] = {
    {{VideoMatrix::BT601, false}, 127, 96, 67},
    {{VideoMatrix::BT709, false}, 144, 88, 63},
    {{VideoMatrix::BT709, true}, 149, 82, 54},
    {{VideoMatrix::BT2020, false}, 138, 91, 62},
};

}  // namespace

// The picture's matrix and range decide its colours, on the direct path and when scaled first.
TEST(PictureConverter, ConvertsWithThePicturesMatrixAndRange) {
    for (const ColourCase& c : kGreenCases) {
        for (QSize target : {QSize(64, 48), QSize(50, 31)}) {
            YuvPicture picture = Solid(64, 48, c.y, c.u, c.v);
            CPictureConverter::Picture view = picture.View();
            view.color = c.color;
            CPictureConverter converter;
            QImage image;
            ASSERT_TRUE(converter.Convert(view, target, image));
            const QRgb px = image.pixel(target.width() / 2, target.height() / 2);
            EXPECT_NEAR(qRed(px), 0x20, 4) << static_cast<int>(c.color.matrix) << " full " << c.color.full_range
                                           << " at " << target.width();
            EXPECT_NEAR(qGreen(px), 0xC0, 4) << static_cast<int>(c.color.matrix) << " full " << c.color.full_range;
            EXPECT_NEAR(qBlue(px), 0x40, 4) << static_cast<int>(c.color.matrix) << " full " << c.color.full_range;
        }
    }
}

// The colour travels in the sample's attached type, in DirectShow's control-flag layout.
TEST(VideoColorFlags, RoundTripThroughTheAttachedType) {
    const CMediaType connected = MakeVideoInfoType(MEDIASUBTYPE_YV12, 64, 48);
    for (VideoMatrix m : {VideoMatrix::BT601, VideoMatrix::BT709, VideoMatrix::SMPTE240M, VideoMatrix::BT2020}) {
        for (bool full : {false, true}) {
            const CMediaType typed = MakeColoredVideoType(connected, VideoColor{m, full});
            ASSERT_EQ(*typed.FormatType(), FORMAT_VideoInfo2);
            ASSERT_NE(typed.VideoBitmapHeader(), nullptr);
            EXPECT_EQ(typed.VideoBitmapHeader()->biWidth, 64);
            const std::optional<VideoColor> back = VideoColorOf(typed);
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(back->matrix, m);
            EXPECT_EQ(back->full_range, full);
        }
    }
    EXPECT_FALSE(VideoColorOf(connected).has_value()) << "a plain video-info type says nothing";
    EXPECT_FALSE(DecodeVideoColorFlags(AMCONTROL_USED).has_value());
}
