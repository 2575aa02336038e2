/*
 * Composites a subtitle canvas over a decoded picture in place, weighting each colour by its
 * pixel's coverage, so canvas colours must not be premultiplied. Both blenders first clip the
 * canvas rectangle to the picture; the loops then index without further bounds tests and depend on
 * that clipping. The YV12 path converts colours to YCbCr and makes two passes, full-resolution
 * luma, then chroma averaged over 2 x 2 blocks. The RGB24 path mixes the bytes directly and flips
 * the rows. No state survives a call, so blending the same canvas twice applies partial coverage
 * twice.
 */
#include "subtitle/subtitle_blend.h"

#include <algorithm>

namespace {

inline const std::uint8_t* Pixel(const std::uint8_t* canvas, int stride, int j, int i) {
    return canvas + (static_cast<std::size_t>(i) * stride + j) * 4;
}

// BT.601 studio-range conversions of one canvas pixel (bytes blue, green, red).
inline int LumaOf(const std::uint8_t* p) { return ((66 * p[2] + 129 * p[1] + 25 * p[0] + 128) >> 8) + 16; }
// The weights sum to zero, so any grey gives exactly 128; pure red gives (28560 + 128 >> 8) + 128
// = 240.
inline int CrOf(const std::uint8_t* p) { return ((112 * p[2] - 94 * p[1] - 18 * p[0] + 128) >> 8) + 128; }
inline int CbOf(const std::uint8_t* p) { return ((112 * p[0] - 38 * p[2] - 74 * p[1] + 128) >> 8) + 128; }

}  // namespace

// Rounds the row's bits up to whole 32-bit words: 5 pixels are 120 bits, so 4 words or 16 bytes
// for 15 bytes of colour.
int Rgb24Stride(int line_length) { return ((24 * line_length + 31) / 32) * 4; }

// The result indexes the canvas, not the picture: at = -3, count = 10, limit = 5 gives [3, 8),
// which lands on picture positions 0 to 4.
ClipRange ClipToPicture(std::int64_t at, int count, int limit) {
    const std::int64_t begin = std::max<std::int64_t>(0, -at);
    const std::int64_t end = std::min<std::int64_t>(count, static_cast<std::int64_t>(limit) - at);
    if (end <= begin) return {0, 0};
    return {static_cast<int>(begin), static_cast<int>(end)};
}

void BlendYV12(std::uint8_t* picture, int line_length, int height, const std::uint8_t* canvas, int stride, int w, int h,
               int x, int y) {
    // The stride is not checked here: it must be at least w, or canvas rows would overlap.
    if (picture == nullptr || canvas == nullptr || w <= 0 || h <= 0 || line_length <= 0 || height <= 0) return;
    const int L = line_length, H = height;
    // Positions come from streams and may lie anywhere: all position arithmetic is 64-bit, and
    // only the canvas part that lands inside the picture is visited.
    std::int64_t Y = y;
    // A plain Y % 2 is -1 for odd negatives and would round up; this form takes -3 to -4 and 5 to
    // 4.
    Y -= (Y % 2 + 2) % 2;  // down to even, also for a negative y
    const std::int64_t X = x;

    const ClipRange rows = ClipToPicture(Y, h, H);
    const ClipRange cols = ClipToPicture(X, w, L);
    for (int i = rows.begin; i < rows.end; ++i) {
        std::uint8_t* row = picture + static_cast<std::size_t>(Y + i) * L;
        for (int j = cols.begin; j < cols.end; ++j) {
            const std::uint8_t* p = Pixel(canvas, stride, j, i);
            const int a = p[3];
            if (a == 0) continue;
            const int yc = LumaOf(p);
            std::uint8_t& d = row[X + j];
            // Mixing happens relative to black (16), so full coverage yields yc exactly; yc = 235
            // over 16 at coverage 128 gives 109 + 16 = 125.
            d = static_cast<std::uint8_t>(((yc - 16) * a + (d - 16) * (255 - a)) / 255 + 16);
        }
    }

    const int Lc = L / 2, Hc = H / 2;
    // A picture one pixel wide or high has no chroma samples, so only its luma is blended.
    if (Lc <= 0 || Hc <= 0) return;
    const std::size_t luma = static_cast<std::size_t>(L) * H;
    std::uint8_t* vplane = picture + luma;
    std::uint8_t* uplane = picture + luma + luma / 4;
    // Chroma sample (X / 2 + j / 2, Y / 2 + i / 2) for the 2 x 2 block at canvas (j, i), j and i even
    // (divisions truncate toward zero).
    const ClipRange pair_rows = ClipToPicture(Y / 2, (h + 1) / 2, Hc);
    // Rounding up keeps an odd last column: w = 5 gives 3 pairs, the last with j = j2 = 4.
    const ClipRange pair_cols = ClipToPicture(X / 2, (w + 1) / 2, Lc);
    for (int ci = pair_rows.begin; ci < pair_rows.end; ++ci) {
        const int i = ci * 2;
        const int i2 = std::min(i + 1, h - 1);  // an odd last row pairs with itself
        const std::size_t row_at = static_cast<std::size_t>(Y / 2 + ci) * Lc;
        for (int cj = pair_cols.begin; cj < pair_cols.end; ++cj) {
            const int j = cj * 2;
            const int j2 = std::min(j + 1, w - 1);  // an odd last column pairs with itself
            const std::uint8_t* q[4] = {Pixel(canvas, stride, j, i), Pixel(canvas, stride, j2, i),
                                        Pixel(canvas, stride, j, i2), Pixel(canvas, stride, j2, i2)};
            // One opaque pixel among four clear ones' places gives 255 >> 2 = 63, which softens
            // chroma at glyph edges.
            const int a = (q[0][3] + q[1][3] + q[2][3] + q[3][3]) >> 2;
            if (a == 0) continue;  // the formula leaves the sample unchanged
            const int cr = (CrOf(q[0]) + CrOf(q[1]) + CrOf(q[2]) + CrOf(q[3])) >> 2;
            const int cb = (CbOf(q[0]) + CbOf(q[1]) + CbOf(q[2]) + CbOf(q[3])) >> 2;
            const std::size_t at = row_at + static_cast<std::size_t>(X / 2 + cj);
            vplane[at] = static_cast<std::uint8_t>(((cr - 128) * a + (vplane[at] - 128) * (255 - a)) / 255 + 128);
            uplane[at] = static_cast<std::uint8_t>(((cb - 128) * a + (uplane[at] - 128) * (255 - a)) / 255 + 128);
        }
    }
}

void BlendRGB24(std::uint8_t* picture, int line_length, int height, const std::uint8_t* canvas, int stride, int w,
                int h, int x, int y) {
    if (picture == nullptr || canvas == nullptr || w <= 0 || h <= 0 || line_length <= 0 || height <= 0) return;
    const int row_bytes = Rgb24Stride(line_length);
    const ClipRange rows = ClipToPicture(y, h, height);
    const ClipRange cols = ClipToPicture(x, w, line_length);
    for (int i = rows.begin; i < rows.end; ++i) {
        // Clipping keeps this within 0 to height - 1: with height 100, picture row 0 is stored at
        // row 99.
        const std::int64_t row = static_cast<std::int64_t>(height) - (static_cast<std::int64_t>(y) + i) - 1;
        std::uint8_t* line = picture + static_cast<std::size_t>(row) * row_bytes;
        for (int j = cols.begin; j < cols.end; ++j) {
            const std::uint8_t* p = Pixel(canvas, stride, j, i);
            const int a = p[3];
            if (a == 0) continue;
            std::uint8_t* d = line + static_cast<std::size_t>(static_cast<std::int64_t>(x) + j) * 3;
            for (int k = 0; k < 3; ++k) d[k] = static_cast<std::uint8_t>((a * p[k] + (255 - a) * d[k]) / 255);
        }
    }
}
