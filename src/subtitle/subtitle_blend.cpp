#include "subtitle/subtitle_blend.h"

#include <algorithm>

namespace {

inline const std::uint8_t* Pixel(const std::uint8_t* canvas, int stride, int j, int i) {
    return canvas + (static_cast<std::size_t>(i) * stride + j) * 4;
}

// BT.601 studio-range conversions of one canvas pixel (bytes blue, green, red).
inline int LumaOf(const std::uint8_t* p) { return ((66 * p[2] + 129 * p[1] + 25 * p[0] + 128) >> 8) + 16; }
inline int CrOf(const std::uint8_t* p) { return ((112 * p[2] - 94 * p[1] - 18 * p[0] + 128) >> 8) + 128; }
inline int CbOf(const std::uint8_t* p) { return ((112 * p[0] - 38 * p[2] - 74 * p[1] + 128) >> 8) + 128; }

}  // namespace

int Rgb24Stride(int line_length) { return ((24 * line_length + 31) / 32) * 4; }

void BlendYV12(std::uint8_t* picture, int line_length, int height, const std::uint8_t* canvas,
               int stride, int w, int h, int x, int y) {
    if (picture == nullptr || canvas == nullptr || w <= 0 || h <= 0 || line_length <= 0 || height <= 0) return;
    const int L = line_length, H = height;
    y -= (y % 2 + 2) % 2;  // down to even, also for a negative y

    for (int i = 0; i < h; ++i) {
        const int py = y + i;
        if (py < 0 || py >= H) continue;
        std::uint8_t* row = picture + static_cast<std::size_t>(py) * L;
        for (int j = 0; j < w; ++j) {
            const int px = x + j;
            if (px < 0 || px >= L) continue;
            const std::uint8_t* p = Pixel(canvas, stride, j, i);
            const int a = p[3];
            if (a == 0) continue;
            const int yc = LumaOf(p);
            row[px] = static_cast<std::uint8_t>(((yc - 16) * a + (row[px] - 16) * (255 - a)) / 255 + 16);
        }
    }

    const int Lc = L / 2, Hc = H / 2;
    if (Lc <= 0 || Hc <= 0) return;
    const std::size_t luma = static_cast<std::size_t>(L) * H;
    std::uint8_t* vplane = picture + luma;
    std::uint8_t* uplane = picture + luma + luma / 4;
    for (int i = 0; i < h; i += 2) {
        const int cy = y / 2 + i / 2;
        if (cy < 0 || cy >= Hc) continue;
        const int i2 = std::min(i + 1, h - 1);  // an odd last row pairs with itself
        for (int j = 0; j < w; j += 2) {
            const int cx = x / 2 + j / 2;
            if (cx < 0 || cx >= Lc) continue;
            const int j2 = std::min(j + 1, w - 1);  // an odd last column pairs with itself
            const std::uint8_t* q[4] = {Pixel(canvas, stride, j, i), Pixel(canvas, stride, j2, i),
                                        Pixel(canvas, stride, j, i2), Pixel(canvas, stride, j2, i2)};
            const int a = (q[0][3] + q[1][3] + q[2][3] + q[3][3]) >> 2;
            if (a == 0) continue;  // the formula leaves the sample unchanged
            const int cr = (CrOf(q[0]) + CrOf(q[1]) + CrOf(q[2]) + CrOf(q[3])) >> 2;
            const int cb = (CbOf(q[0]) + CbOf(q[1]) + CbOf(q[2]) + CbOf(q[3])) >> 2;
            const std::size_t at = static_cast<std::size_t>(cy) * Lc + cx;
            vplane[at] = static_cast<std::uint8_t>(((cr - 128) * a + (vplane[at] - 128) * (255 - a)) / 255 + 128);
            uplane[at] = static_cast<std::uint8_t>(((cb - 128) * a + (uplane[at] - 128) * (255 - a)) / 255 + 128);
        }
    }
}

void BlendRGB24(std::uint8_t* picture, int line_length, int height, const std::uint8_t* canvas,
                int stride, int w, int h, int x, int y) {
    if (picture == nullptr || canvas == nullptr || w <= 0 || h <= 0 || line_length <= 0 || height <= 0) return;
    const int row_bytes = Rgb24Stride(line_length);
    for (int i = 0; i < h; ++i) {
        const int row = height - (y + i) - 1;
        if (row < 0 || row >= height) continue;
        std::uint8_t* line = picture + static_cast<std::size_t>(row) * row_bytes;
        for (int j = 0; j < w; ++j) {
            const int px = x + j;
            if (px < 0 || px >= line_length) continue;
            const std::uint8_t* p = Pixel(canvas, stride, j, i);
            const int a = p[3];
            if (a == 0) continue;
            std::uint8_t* d = line + static_cast<std::size_t>(px) * 3;
            for (int k = 0; k < 3; ++k) d[k] = static_cast<std::uint8_t>((a * p[k] + (255 - a) * d[k]) / 255);
        }
    }
}
