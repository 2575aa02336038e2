#pragma once
// CMemDC2: one decoded skin image (or an off-screen buffer) and its size in logical pixels.
//
// A skin image is decoded once, when it enters the skinned window's cache (CSkinWnd), and is then
// only copied from: painting never decodes or converts. Images of the program's own skin exist
// twice, at 1x and at 2x (":/skin/<id>.bmp" and ":/skin/<id>@2x.bmp"); CopyTo picks the one that
// fits the device-pixel ratio of the painter's device, so a skinned window on a 200% desktop stays
// sharp. Images of a skin on disk exist at 1x only and are scaled smoothly above 1x.
//
// CopyTo places every copy on whole device pixels: the destination's edges are rounded in device
// space, so pieces that touch in logical pixels also touch on the screen at 125% or 150% (no gap,
// no overlap, no hairline).
//
// Ownership: a cached image belongs to the CSkinWnd cache that made it; controls hold plain
// pointers into the cache, valid until the window releases its images (a skin change).
// Threads: user-interface thread only (QImage is not shared between threads here); no lock.
#include <cstdint>
#include <memory>
#include <string>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

class QPainter;

class CMemDC2 {
public:
    // An empty image of size 0 x 0: nothing is ever drawn from it.
    CMemDC2() = default;
    // An off-screen buffer of `size` logical pixels (contents undefined until painted).
    explicit CMemDC2(QSize size);
    // An off-screen buffer filled with `color`.
    CMemDC2(QSize size, QColor color);

    // The program's image with this resource identifier (":/skin/<id>.bmp", with its "@2x" twin
    // when there is one). An identifier without an image gives an empty image.
    static std::unique_ptr<CMemDC2> FromResource(int resourceId);
    // Bounds of an image file of a skin: each side, and the file's bytes (a 32-bit BMP with both
    // sides at their limit would be larger: it is refused too).
    static constexpr int kMaxImageSide = 8192;
    static constexpr std::size_t kMaxImageFileBytes = 128u * 1024 * 1024 + 64 * 1024;

    // A BMP file at its own size. Only BMP is accepted (whatever the file name says); a missing or
    // unreadable file gives an empty image. The file is read only when it is a regular file (never
    // a FIFO, a socket or a device) and at most kMaxImageFileBytes long; its header's size is
    // checked before anything is decoded: more than kMaxImageSide on a side, or more than
    // `maxPixels` pixels, gives an empty image. `why` (when given) then says why, for the log;
    // it stays empty for a file that is simply missing or not a BMP.
    static std::unique_ptr<CMemDC2> FromFile(const std::wstring& path, std::int64_t maxPixels = INT64_MAX,
                                             std::string* why = nullptr);

    int Width() const { return size_.width(); }
    int Height() const { return size_.height(); }
    QSize Size() const { return size_; }
    bool IsEmpty() const { return size_.isEmpty(); }

    // The 1x picture (RGB32), and the 2x one when the image has it (else a null image).
    const QImage& Image() const { return image_; }
    const QImage& Image2x() const { return image2x_; }
    QImage& MutableImage() { return image_; }

    // Copies the logical rectangle (sx, sy, w, h) of this image to (dx, dy) in the painter's
    // logical coordinates, at the same logical size. Parts of the source outside the image are
    // not drawn (the destination keeps what was there). Does nothing for an empty image.
    void CopyTo(QPainter& painter, int dx, int dy, int sx, int sy, int w, int h) const;

    // Repeats the logical rectangle `source` of this image across `area` (logical), the first copy
    // at area's top-left corner: the same pixels as copying it at every step of its size, in one
    // fill (a 1 x 1 background piece over a large window stays one operation, not a million).
    void TileTo(QPainter& painter, const QRect& area, const QRect& source) const;

    // The device-pixel ratio of the device the painter draws on (1 when it cannot tell).
    static qreal PainterRatio(const QPainter& painter);
    // The rectangle in the painter's logical coordinates whose device edges are the logical
    // rectangle's edges rounded to whole device pixels.
    static QRectF SnapToDevice(const QPainter& painter, const QRect& logical);

private:
    QSize size_{0, 0};
    QImage image_;
    QImage image2x_;
};
