// Blending a canvas into YV12 and RGB24 pictures: exact integer results, clipping, odd sizes.
#include <gtest/gtest.h>

#include <random>

#include "subtitle/subtitle_blend.h"
#include "support/subtitle_test_support.h"

namespace {

struct Px {
    std::uint8_t b, g, r, a;
};

std::vector<std::uint8_t> Canvas(int w, int h, Px fill) {
    std::vector<std::uint8_t> c(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < c.size(); i += 4) {
        c[i] = fill.b;
        c[i + 1] = fill.g;
        c[i + 2] = fill.r;
        c[i + 3] = fill.a;
    }
    return c;
}

void Set(std::vector<std::uint8_t>& c, int w, int j, int i, Px p) {
    std::uint8_t* d = &c[(static_cast<std::size_t>(i) * w + j) * 4];
    d[0] = p.b;
    d[1] = p.g;
    d[2] = p.r;
    d[3] = p.a;
}

struct Yv12View {
    std::vector<std::uint8_t>& pic;
    int L, H;
    std::uint8_t& Y(int x, int y) { return pic[static_cast<std::size_t>(y) * L + x]; }
    std::uint8_t& V(int x, int y) {
        return pic[static_cast<std::size_t>(L) * H + static_cast<std::size_t>(y) * (L / 2) + x];
    }
    std::uint8_t& U(int x, int y) {
        return pic[static_cast<std::size_t>(L) * H + static_cast<std::size_t>(L) * H / 4 +
                   static_cast<std::size_t>(y) * (L / 2) + x];
    }
};

}  // namespace

// Hand-computed values: luma of white and red, chroma of red, a partly covered 2x2 block
// (truncating division toward zero, arithmetic shift of negative sums).
TEST(BlendYV12, HandComputedSamples) {
    struct Case {
        const char* what;
        Px px;
        std::uint8_t yp;
        int expect_y;
        int expect_v;
        int expect_u;
    };
    const Case cases[] = {
        {"opaque white on black", {255, 255, 255, 255}, 16, 235, 128, 128},
        {"half white on black", {255, 255, 255, 128}, 16, 125, 128, 128},
        {"opaque red", {0, 0, 255, 255}, 16, 82, 240, 90},
        {"opaque blue", {255, 0, 0, 255}, 16, 41, 110, 240},
    };
    for (const Case& c : cases) {
        auto pic = MakeYv12(4, 4, c.yp, 128);
        auto canvas = Canvas(2, 2, c.px);
        BlendYV12(pic.data(), 4, 4, canvas.data(), 2, 2, 2, 0, 0);
        Yv12View v{pic, 4, 4};
        EXPECT_EQ(v.Y(0, 0), c.expect_y) << c.what;
        EXPECT_EQ(v.Y(1, 1), c.expect_y) << c.what;
        EXPECT_EQ(v.Y(2, 0), c.yp) << c.what;
        EXPECT_EQ(v.V(0, 0), c.expect_v) << c.what;
        EXPECT_EQ(v.U(0, 0), c.expect_u) << c.what;
        EXPECT_EQ(v.V(1, 1), 128) << c.what;
        EXPECT_EQ(v.U(1, 0), 128) << c.what;
    }
}

TEST(BlendYV12, PartlyCoveredChromaBlockAveragesAndTruncates) {
    auto pic = MakeYv12(2, 2, 16, 128);
    auto canvas = Canvas(2, 2, {0, 0, 0, 0});
    Set(canvas, 2, 0, 0, {0, 0, 255, 255});  // one opaque red pixel of four
    BlendYV12(pic.data(), 2, 2, canvas.data(), 2, 2, 2, 0, 0);
    Yv12View v{pic, 2, 2};
    EXPECT_EQ(v.Y(0, 0), 82);
    EXPECT_EQ(v.Y(1, 0), 16);
    // alpha (255 >> 2) = 63; Cr (240 + 3 * 128) >> 2 = 156; Cb (90 + 3 * 128) >> 2 = 118.
    EXPECT_EQ(v.V(0, 0), (156 - 128) * 63 / 255 + 128);  // 134
    EXPECT_EQ(v.U(0, 0), 126);                           // -630 / 255 truncates to -2
}

// An independent model of the formulas for even sizes, compared pixel by pixel.
TEST(BlendYV12, MatchesTheFormulasOnRandomCanvases) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    const int L = 12, H = 10, w = 6, h = 4, x = 3, y = 5;  // odd x, odd y (rounded to 4)
    auto pic = MakeYv12(L, H);
    for (auto& b : pic) b = static_cast<std::uint8_t>(byte(rng));
    auto canvas = Canvas(w, h, {0, 0, 0, 0});
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            int a = byte(rng);
            if (a < 60) a = 0;
            Set(canvas, w, j, i,
                {std::uint8_t(byte(rng)), std::uint8_t(byte(rng)), std::uint8_t(byte(rng)), std::uint8_t(a)});
        }
    auto expected = pic;
    Yv12View e{expected, L, H};
    const int ye = 4;
    auto px = [&](int j, int i) { return &canvas[(static_cast<std::size_t>(i) * w + j) * 4]; };
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            const std::uint8_t* p = px(j, i);
            if (p[3] == 0) continue;
            int yc = ((66 * p[2] + 129 * p[1] + 25 * p[0] + 128) >> 8) + 16;
            std::uint8_t& d = e.Y(x + j, ye + i);
            d = static_cast<std::uint8_t>(((yc - 16) * p[3] + (d - 16) * (255 - p[3])) / 255 + 16);
        }
    for (int i = 0; i < h - 1; i += 2)
        for (int j = 0; j < w; j += 2) {
            int a = 0, cr = 0, cb = 0;
            for (int k = 0; k < 4; ++k) {
                const std::uint8_t* p = px(j + (k & 1), i + (k >> 1));
                a += p[3];
                cr += ((112 * p[2] - 94 * p[1] - 18 * p[0] + 128) >> 8) + 128;
                cb += ((112 * p[0] - 38 * p[2] - 74 * p[1] + 128) >> 8) + 128;
            }
            a >>= 2;
            cr >>= 2;
            cb >>= 2;
            std::uint8_t& vs = e.V(x / 2 + j / 2, ye / 2 + i / 2);
            std::uint8_t& us = e.U(x / 2 + j / 2, ye / 2 + i / 2);
            vs = static_cast<std::uint8_t>(((cr - 128) * a + (vs - 128) * (255 - a)) / 255 + 128);
            us = static_cast<std::uint8_t>(((cb - 128) * a + (us - 128) * (255 - a)) / 255 + 128);
        }
    BlendYV12(pic.data(), L, H, canvas.data(), w, w, h, x, y);
    for (std::size_t i = 0; i < pic.size(); ++i) ASSERT_EQ(pic[i], expected[i]) << "byte " << i;
}

// Odd canvas sizes: the last column and row pair with themselves, so their chroma is blended too,
// and nothing outside the w x h canvas is read (ASan checks the exact-size canvas buffer).
TEST(BlendYV12, OddCanvasPairsEdgeWithItself) {
    auto pic = MakeYv12(4, 4, 16, 128);
    auto canvas = Canvas(3, 3, {0, 0, 255, 255});
    BlendYV12(pic.data(), 4, 4, canvas.data(), 3, 3, 3, 0, 0);
    Yv12View v{pic, 4, 4};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(v.Y(x, y), (x < 3 && y < 3) ? 82 : 16) << x << "," << y;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(v.V(x, y), 240);
            EXPECT_EQ(v.U(x, y), 90);
        }
}

TEST(BlendYV12, ClipsToThePictureAndRoundsYDown) {
    // Expected changed luma: columns [x0, x1), rows [y0, y1) of a 5 x 5 picture.
    struct Case {
        int x, y, w, h;
        int x0, y0, x1, y1;
    };
    const Case cases[] = {
        {-2, -2, 4, 4, 0, 0, 2, 2}, {3, 3, 3, 3, 3, 2, 5, 5},  // y 3 -> 2; rows 2..4, columns 3..4
        {1, 3, 1, 1, 1, 2, 2, 3},   {3, 4, 4, 4, 3, 4, 5, 5},  // only the last row and two columns are inside
        {5, 0, 2, 2, 0, 0, 0, 0},                              // wholly outside
        {0, 0, 0, 3, 0, 0, 0, 0},                              // zero width blends nothing
    };
    for (const Case& c : cases) {
        auto pic = MakeYv12(5, 5, 16, 128);  // odd picture: chroma planes 2 x 2
        const auto before = pic;
        const int cw = std::max(c.w, 1), ch = std::max(c.h, 1);
        auto canvas = Canvas(cw, ch, {255, 255, 255, 255});
        BlendYV12(pic.data(), 5, 5, canvas.data(), cw, c.w, c.h, c.x, c.y);
        Yv12View v{pic, 5, 5};
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) {
                const bool want = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                EXPECT_EQ(v.Y(x, y), want ? 235 : 16) << c.x << "," << c.y << " at " << x << "," << y;
            }
        if (c.x1 == 0) {
            EXPECT_EQ(pic, before);
        }
    }
}

TEST(BlendRGB24, BottomUpRowsPaddedStrideExactValues) {
    const int W = 5, H = 3;  // 15 bytes of pixels, stride 16
    ASSERT_EQ(Rgb24Stride(W), 16);
    auto pic = MakeRgb24(W, H, 200);
    auto canvas = Canvas(2, 2, {0, 0, 0, 0});
    Set(canvas, 2, 0, 0, {10, 20, 30, 255});
    Set(canvas, 2, 1, 0, {10, 20, 30, 128});
    Set(canvas, 2, 0, 1, {90, 90, 90, 1});
    BlendRGB24(pic.data(), W, H, canvas.data(), 2, 2, 2, 1, 0);
    // Canvas row 0 -> bottom-up row H - 0 - 1 = 2; canvas row 1 -> row 1.
    const std::uint8_t* row2 = &pic[2 * 16];
    EXPECT_EQ(row2[3], 10);
    EXPECT_EQ(row2[4], 20);
    EXPECT_EQ(row2[5], 30);
    EXPECT_EQ(row2[6], (128 * 10 + 127 * 200) / 255);
    EXPECT_EQ(row2[8], (128 * 30 + 127 * 200) / 255);
    const std::uint8_t* row1 = &pic[1 * 16];
    EXPECT_EQ(row1[3], (1 * 90 + 254 * 200) / 255);
    EXPECT_EQ(row1[6], 200);  // transparent canvas pixel
    for (int r = 0; r < H; ++r) EXPECT_EQ(pic[r * 16 + 15], 200) << "padding of row " << r;
    EXPECT_EQ(pic[0], 200);
}

TEST(BlendRGB24, ClipsRowsAndColumns) {
    const int W = 3, H = 2;
    auto pic = MakeRgb24(W, H, 0);
    auto canvas = Canvas(4, 4, {255, 255, 255, 255});
    BlendRGB24(pic.data(), W, H, canvas.data(), 4, 4, 4, -1, -1);
    // Visible: columns 0..2, rows 0..1 (top-down), i.e. everything.
    for (int r = 0; r < H; ++r)
        for (int b = 0; b < W * 3; ++b) EXPECT_EQ(pic[r * Rgb24Stride(W) + b], 255);
    for (int r = 0; r < H; ++r)
        for (int b = W * 3; b < Rgb24Stride(W); ++b) EXPECT_EQ(pic[r * Rgb24Stride(W) + b], 0) << "padding";
}

namespace {

// The formulas applied one pixel and one 2 x 2 block at a time, each write clipped on its own: the
// model the range-clipped blend must match. Odd edges pair with themselves.
void ReferenceYV12(std::vector<std::uint8_t>& pic, int L, int H, const std::vector<std::uint8_t>& canvas, int w, int h,
                   long long x, long long y) {
    Yv12View v{pic, L, H};
    y -= (y % 2 + 2) % 2;
    auto px = [&](int j, int i) { return &canvas[(static_cast<std::size_t>(i) * w + j) * 4]; };
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            const std::uint8_t* p = px(j, i);
            if (p[3] == 0 || x + j < 0 || x + j >= L || y + i < 0 || y + i >= H) continue;
            int yc = ((66 * p[2] + 129 * p[1] + 25 * p[0] + 128) >> 8) + 16;
            std::uint8_t& d = v.Y(static_cast<int>(x + j), static_cast<int>(y + i));
            d = static_cast<std::uint8_t>(((yc - 16) * p[3] + (d - 16) * (255 - p[3])) / 255 + 16);
        }
    for (int i = 0; i < h; i += 2)
        for (int j = 0; j < w; j += 2) {
            const long long cx = x / 2 + j / 2, cy = y / 2 + i / 2;
            if (cx < 0 || cx >= L / 2 || cy < 0 || cy >= H / 2) continue;
            int a = 0, cr = 0, cb = 0;
            for (int k = 0; k < 4; ++k) {
                const std::uint8_t* p = px(std::min(j + (k & 1), w - 1), std::min(i + (k >> 1), h - 1));
                a += p[3];
                cr += ((112 * p[2] - 94 * p[1] - 18 * p[0] + 128) >> 8) + 128;
                cb += ((112 * p[0] - 38 * p[2] - 74 * p[1] + 128) >> 8) + 128;
            }
            a >>= 2;
            cr >>= 2;
            cb >>= 2;
            std::uint8_t& vs = v.V(static_cast<int>(cx), static_cast<int>(cy));
            std::uint8_t& us = v.U(static_cast<int>(cx), static_cast<int>(cy));
            vs = static_cast<std::uint8_t>(((cr - 128) * a + (vs - 128) * (255 - a)) / 255 + 128);
            us = static_cast<std::uint8_t>(((cb - 128) * a + (us - 128) * (255 - a)) / 255 + 128);
        }
}

}  // namespace

// Positions anywhere (a bitmap rectangle's come straight from the stream): partly outside on any
// side, odd sizes, and far outside up to the int limits, where nothing may change and no position
// arithmetic may overflow (UBSan watches the asan build).
TEST(BlendYV12, AnyPositionMatchesThePerPixelModel) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> byte(0, 255);
    const int L = 10, H = 8;
    struct Case {
        int w, h;
        int x, y;
    };
    const Case cases[] = {
        {5, 3, -3, -1},
        {5, 3, 7, 6},
        {4, 4, -1, 5},
        {3, 5, 8, -2},
        {7, 7, 2, 1},
        {1, 1, 9, 7},
        {12, 10, -1, -1},
        {5, 5, -5, -5},
        {5, 5, 10, 0},
        {5, 5, 0, 8},
        {4, 4, INT_MAX, 0},
        {4, 4, 0, INT_MAX},
        {4, 4, INT_MIN, 0},
        {4, 4, 0, INT_MIN},
        {4, 4, INT_MAX - 2, INT_MIN + 1},
        {4, 4, INT_MIN + 1, INT_MAX - 1},
    };
    for (const Case& c : cases) {
        auto pic = MakeYv12(L, H);
        for (auto& b : pic) b = static_cast<std::uint8_t>(byte(rng));
        std::vector<std::uint8_t> canvas(static_cast<std::size_t>(c.w) * c.h * 4);
        for (auto& b : canvas) b = static_cast<std::uint8_t>(byte(rng));
        auto expected = pic;
        ReferenceYV12(expected, L, H, canvas, c.w, c.h, c.x, c.y);
        const auto before = pic;
        BlendYV12(pic.data(), L, H, canvas.data(), c.w, c.w, c.h, c.x, c.y);
        EXPECT_EQ(pic, expected) << c.w << "x" << c.h << " at " << c.x << "," << c.y;
        if (c.x >= L || c.y >= H || c.x + 2LL * c.w <= 0 || c.y + 2LL * c.h <= 0) {
            EXPECT_EQ(pic, before) << "outside, yet changed: " << c.x << "," << c.y;
        }
    }
}

TEST(BlendRGB24, FarOutsidePositionsChangeNothing) {
    const int W = 6, H = 4;
    auto canvas = Canvas(3, 3, {255, 255, 255, 255});
    const int positions[][2] = {{INT_MAX, 0}, {0, INT_MAX}, {INT_MIN, 0}, {0, INT_MIN}, {INT_MAX - 1, INT_MIN + 1},
                                {W, 0},       {0, H},       {-3, 0},      {0, -3}};
    for (const auto& at : positions) {
        auto pic = MakeRgb24(W, H, 7);
        BlendRGB24(pic.data(), W, H, canvas.data(), 3, 3, 3, at[0], at[1]);
        EXPECT_EQ(pic, MakeRgb24(W, H, 7)) << at[0] << "," << at[1];
    }
    // One pixel in from the top-right corner: only that pixel (top-down row 0, last column).
    auto pic = MakeRgb24(W, H, 7);
    BlendRGB24(pic.data(), W, H, canvas.data(), 3, 3, 3, W - 1, -2);
    const std::uint8_t* corner = &pic[(H - 1) * Rgb24Stride(W) + (W - 1) * 3];
    EXPECT_EQ(corner[0], 255);
    int changed = 0;
    for (std::uint8_t b : pic) changed += b != 7;
    EXPECT_EQ(changed, 3);
}
