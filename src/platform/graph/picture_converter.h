#pragma once
// CPictureConverter: turns one decoded picture (planar YUV 4:2:0, or packed BGR24 rows) into an
// RGB32 image of the size the video window wants. The video renderer's presentation thread owns
// one.
//
// Why two steps for YUV. swscale's general scaler writing packed RGB32 at another size runs its
// last stage (vertical filter and colour conversion together) in plain C: 1080p to 787x443 took
// 6.8 ms a picture here, more than decoding it. Scaling the three planes at the target size first
// (SIMD all the way) and then converting at that size with swscale's unscaled YUV-to-RGB
// converter (SIMD) takes about 2 ms. The picture is the same up to rounding: the general scaler
// interpolates chroma to every output row, the converter repeats each chroma row for two rows, so
// colour edges may differ by a few levels (the tests bound the difference). The colour matrix and
// range apply in the second step only (scaling planes keeps their values' meaning), so the right
// conversion costs nothing more than the old fixed BT.601 one.
//
// The unscaled converter's terms (FFmpeg 5.1, x86): it is used only for an even number of rows;
// it writes whole blocks of 8 pixels (pixels past the width when the row is not a multiple of 8,
// and up to 32 bytes past the last row it writes); with rows not padded to 8 pixels it leaves the
// last (width mod 8) pixels of each row unwritten. So the images this class makes have rows
// padded to a multiple of 8 pixels, an even number of rows with the last one hidden when the
// height is odd (converted from a repeated row), and one spare row after those.
//
// Images. Convert writes into `image` only when it is one this converter made (one of the two
// most recent), of the wanted size and not shared with any other QImage; otherwise it makes a
// new one. So a caller that hands the same two images back and forth (the renderer's slot and
// spare) converts without allocating, and a picture still shared anywhere is never overwritten.
// An image made here owns its memory (freed with its last copy) and may move between threads.
//
// Thread: one thread at a time. Not copyable.
#include <QImage>
#include <QSize>
#include <cstdint>
#include <vector>

#include "platform/graph/color_scaler.h"
#include "platform/graph/video_color.h"

struct SwsContext;

class CPictureConverter {
public:
    struct Picture {
        bool bgr24 = false;  // packed BGR24 rows in plane 0; else planar YUV 4:2:0 (Y, U, V)
        const std::uint8_t* planes[3] = {nullptr, nullptr, nullptr};
        int strides[3] = {0, 0, 0};  // bytes from one row to the next (may be negative for BGR24)
        int width = 0;
        int height = 0;
        VideoColor color;  // how YUV values map to colours (unused for BGR24)
    };

    CPictureConverter() = default;
    ~CPictureConverter();
    CPictureConverter(const CPictureConverter&) = delete;
    CPictureConverter& operator=(const CPictureConverter&) = delete;

    // Converts `picture` to RGB32 at `target` into `image` (see Images above). False when a size
    // is unusable or swscale refuses; `image` may then hold anything of the target size.
    bool Convert(const Picture& picture, QSize target, QImage& image);

    // Bytes per row of the images this class makes for a width.
    static qsizetype PaddedStride(int width);

private:
    QImage MakeImage(QSize size);
    bool IsOwnWritable(const QImage& image, QSize size) const;
    bool ScalePlanes(const Picture& picture, QSize target);

    SwsContext* scale_ = nullptr;    // YUV 4:2:0 at the source size -> YUV 4:2:0 at the target size
    CColorScaler convert_;  // YUV -> RGB32 at the target size (unscaled), with the picture's colour
    CColorScaler convert_bgr_;  // BGR24 -> RGB32 at the target size
    // The scaled planes: Y with an even number of rows, U and V after it.
    std::vector<std::uint8_t> planes_;
    int plane_strides_[3] = {0, 0, 0};
    std::size_t plane_offsets_[3] = {0, 0, 0};
    // The data of the two images made last (compared only, never dereferenced).
    const std::uint8_t* made_[2] = {nullptr, nullptr};
    int next_made_ = 0;
};
