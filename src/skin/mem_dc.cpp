#include "skin/mem_dc.h"

#include <algorithm>
#include <cmath>

#include <QBrush>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPaintDevice>
#include <QPainter>
#include <QString>

#include "app/file_path.h"
#include "app/regular_file.h"

// The built-in artwork is compiled into this static library; nothing else refers to it, so the
// linker would drop it unless it is initialised from code that is linked in.
static void InitSkinResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(skin);
        return true;
    }();
    (void)done;
}

namespace {

QImage DecodeBmp(const QString& path) {
    QImageReader reader(path, "BMP");
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    QImage image;
    if (!reader.read(&image)) return QImage();
    return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

CMemDC2::CMemDC2(QSize size) : size_(size.expandedTo(QSize(0, 0))) {
    if (!size_.isEmpty()) image_ = QImage(size_, QImage::Format_RGB32);
}

CMemDC2::CMemDC2(QSize size, QColor color) : CMemDC2(size) {
    if (!image_.isNull()) image_.fill(color);
}

std::unique_ptr<CMemDC2> CMemDC2::FromResource(int resourceId) {
    InitSkinResources();
    auto dc = std::make_unique<CMemDC2>();
    const QString base = QStringLiteral(":/skin/%1").arg(resourceId);
    QImage image = DecodeBmp(base + QStringLiteral(".bmp"));
    if (image.isNull()) return dc;
    dc->size_ = image.size();
    dc->image_ = std::move(image);
    QImage twice = DecodeBmp(base + QStringLiteral("@2x.bmp"));
    // A 2x twin of the wrong size would place every piece wrongly: use the 1x picture instead.
    if (!twice.isNull() && twice.size() == dc->size_ * 2) dc->image2x_ = std::move(twice);
    return dc;
}

std::unique_ptr<CMemDC2> CMemDC2::FromFile(const std::wstring& path, std::int64_t maxPixels, std::string* why) {
    auto dc = std::make_unique<CMemDC2>();
    auto refuse = [&dc, why](const std::string& reason) {
        if (why) *why = reason;
        return std::move(dc);
    };
    if (why) why->clear();
    if (path.empty()) return dc;
    // Through the file-system bytes, so a name that is not UTF-8 still opens as written; only a
    // regular file, never a FIFO or a device, and never more than the largest image allowed.
    std::string bytes;
    std::string reason;
    const RegularFileResult read = ReadRegularFile(ToFsPath(path), kMaxImageFileBytes, bytes, &reason);
    if (read == RegularFileResult::NotFound) return dc;
    if (read != RegularFileResult::Ok) return refuse(reason);
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "BMP");
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    // The header's size first: a small file (run-length encoded) can claim a picture of
    // gigabytes, and the decoder would allocate it before reading a single pixel.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return dc;  // not a BMP this reader can read
    if (size.width() > kMaxImageSide || size.height() > kMaxImageSide)
        return refuse("larger than " + std::to_string(kMaxImageSide) + " pixels a side");
    if (static_cast<std::int64_t>(size.width()) * size.height() > maxPixels) return refuse("over the skin's pixel budget");
    QImage image;
    if (!reader.read(&image) || image.size() != size) return dc;
    image = image.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return dc;
    dc->size_ = image.size();
    dc->image_ = std::move(image);
    return dc;
}

qreal CMemDC2::PainterRatio(const QPainter& painter) {
    // The full logical-to-device scale: the device's ratio and any scale the painter applies.
    const qreal scale = std::abs(painter.deviceTransform().m11());
    return scale > 0 ? scale : 1.0;
}

QRectF CMemDC2::SnapToDevice(const QPainter& painter, const QRect& logical) {
    const QTransform toDevice = painter.deviceTransform();
    const QRectF device = toDevice.mapRect(QRectF(logical));
    const QRectF snapped(QPointF(std::round(device.left()), std::round(device.top())),
                         QPointF(std::round(device.right()), std::round(device.bottom())));
    bool invertible = false;
    const QTransform toLogical = toDevice.inverted(&invertible);
    if (!invertible) return QRectF(logical);
    return toLogical.mapRect(snapped);
}

void CMemDC2::CopyTo(QPainter& painter, int dx, int dy, int sx, int sy, int w, int h) const {
    if (IsEmpty() || w <= 0 || h <= 0) return;
    const QRect wanted(sx, sy, w, h);
    const QRect source = wanted.intersected(QRect(QPoint(0, 0), size_));
    if (source.isEmpty()) return;
    const QRect target(dx + (source.x() - sx), dy + (source.y() - sy), source.width(), source.height());
    const QRectF snapped = SnapToDevice(painter, target);

    const qreal ratio = PainterRatio(painter);
    const bool useTwice = ratio > 1.0 && !image2x_.isNull();
    const QImage& picture = useTwice ? image2x_ : image_;
    const int factor = useTwice ? 2 : 1;
    const QRectF from(source.x() * factor, source.y() * factor, source.width() * factor, source.height() * factor);

    // 1:1 copies (1x art at 100%, 2x art at 200%) stay pixel-exact; any other scale is smoothed.
    const bool exact = std::abs(ratio - factor) < 1e-6;
    const bool wasSmooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !exact);
    painter.drawImage(snapped, picture, from);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, wasSmooth);
}

void CMemDC2::TileTo(QPainter& painter, const QRect& area, const QRect& source) const {
    if (IsEmpty() || area.isEmpty() || source.width() <= 0 || source.height() <= 0) return;
    if (!QRect(QPoint(0, 0), size_).contains(source)) {
        // A piece reaching past the image: copy by copy, each drawing only what the image has.
        // Such a piece is at least 2 pixels in one direction, which bounds the count.
        for (int y = area.top(); y <= area.bottom(); y += source.height())
            for (int x = area.left(); x <= area.right(); x += source.width())
                CopyTo(painter, x, y, source.x(), source.y(), std::min(source.width(), area.right() + 1 - x),
                       std::min(source.height(), area.bottom() + 1 - y));
        return;
    }
    const qreal ratio = PainterRatio(painter);
    const bool useTwice = ratio > 1.0 && !image2x_.isNull();
    const int factor = useTwice ? 2 : 1;
    const QImage tile =
        (useTwice ? image2x_ : image_)
            .copy(source.x() * factor, source.y() * factor, source.width() * factor, source.height() * factor);
    // Fill in device pixels: the area's edges rounded like every copied piece, and the texture
    // laid 1:1 on the device when the artwork fits the ratio (no sampling, so no shifted pixels).
    const QTransform toDevice = painter.deviceTransform();
    const QRectF deviceArea = toDevice.mapRect(QRectF(area));
    const QRect snapped(QPoint(qRound(deviceArea.left()), qRound(deviceArea.top())),
                        QPoint(qRound(deviceArea.right()) - 1, qRound(deviceArea.bottom()) - 1));
    const QPointF origin = toDevice.map(QPointF(area.topLeft()));
    const qreal scale = ratio / factor;
    QBrush brush(tile);
    QTransform place;
    place.translate(qRound(origin.x()), qRound(origin.y()));
    place.scale(scale, scale);
    brush.setTransform(place);
    const bool exact = std::abs(scale - 1.0) < 1e-6;
    painter.save();
    // World transform that makes drawing coordinates device pixels (the clip stays as set).
    painter.setWorldTransform(toDevice.inverted() * painter.worldTransform());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !exact);
    painter.fillRect(snapped, brush);
    painter.restore();
}
