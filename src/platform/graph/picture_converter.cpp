/*
 * Convert checks the request, makes sure the output image is memory it may write, then takes one
 * of two routes into it. Packed BGR24 goes through a single swscale call that scales and converts
 * together. Planar YUV always ends in a same-size conversion, fed from the decoded planes when
 * their size and layout fit, or from planes_ after ScalePlanes has filled it. The swscale
 * contexts, planes_ and the two remembered image pointers persist between calls, so a run of
 * pictures with equal sizes can reuse them.
 */
#include "platform/graph/picture_converter.h"

#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {
constexpr int kScaleFlags = SWS_BILINEAR;
constexpr int kMaxSide = 16384;
constexpr int kPlaneAlign = 64;

// Rounds a non-negative n up through integer division: AlignUp(787, 8) is 794 / 8 * 8 = 792.
int AlignUp(int n, int to) { return (n + to - 1) / to * to; }
// 443 becomes 444, while 444 stays 444 because clearing the low bit undoes the added one.
int EvenUp(int n) { return (n + 1) & ~1; }
}  // namespace

CPictureConverter::~CPictureConverter() { sws_freeContext(scale_); }

qsizetype CPictureConverter::PaddedStride(int width) { return static_cast<qsizetype>(AlignUp(width, 8)) * 4; }

QImage CPictureConverter::MakeImage(QSize size) {
    const qsizetype stride = PaddedStride(size.width());
    // Even rows plus one spare row: what the unscaled converter may write (see the header).
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(EvenUp(size.height()) + 1);
    // For 787x443 the stride is 792 * 4 = 3168 bytes and 444 + 1 rows are allocated, 1409760
    // bytes. The QImage below is told of 443 rows only, so the last two stay out of its users'
    // sight.
    auto* data = static_cast<uchar*>(std::malloc(bytes));
    if (!data) return QImage();
    QImage image(
        data, size.width(), size.height(), stride, QImage::Format_RGB32, [](void* p) { std::free(p); }, data);
    if (image.isNull()) {
        std::free(data);  // refused before it took the memory
        return QImage();
    }
    // The slots alternate, so making a third image forgets the first; if that one comes back to
    // Convert it is replaced instead of reused.
    made_[next_made_] = data;
    next_made_ ^= 1;
    return image;
}

// The shape tests alone are not enough: a foreign QImage of equal size and stride may lack the
// extra rows, hence the comparison with made_. isDetached matters because bits() on a shared image
// would copy it into ordinary memory without those rows. constBits is used here since it does not
// detach.
bool CPictureConverter::IsOwnWritable(const QImage& image, QSize size) const {
    if (image.isNull() || image.size() != size || image.format() != QImage::Format_RGB32) return false;
    if (image.bytesPerLine() != PaddedStride(size.width()) || !image.isDetached()) return false;
    return image.constBits() == made_[0] || image.constBits() == made_[1];
}

bool CPictureConverter::ScalePlanes(const Picture& picture, QSize target) {
    const int width = target.width();
    const int rows = EvenUp(target.height());
    const int chromaWidth = (width + 1) / 2;
    const int chromaRows = rows / 2;
    // For a 787x443 target the strides are 832 for Y and 448 for the 394-pixel chroma rows. With
    // 444 and 222 rows, U starts at 369408 and V at 468864.
    plane_strides_[0] = AlignUp(width, kPlaneAlign);
    plane_strides_[1] = plane_strides_[2] = AlignUp(chromaWidth, kPlaneAlign);
    plane_offsets_[0] = 0;
    plane_offsets_[1] = static_cast<std::size_t>(plane_strides_[0]) * rows;
    plane_offsets_[2] = plane_offsets_[1] + static_cast<std::size_t>(plane_strides_[1]) * chromaRows;
    // The converter reads whole blocks of 8 pixels: the row padding covers them; the tail is slack.
    const std::size_t total = plane_offsets_[2] + static_cast<std::size_t>(plane_strides_[2]) * chromaRows + kPlaneAlign;
    // The buffer only grows, so a smaller target reuses it. Pointers into it must be taken after
    // this line, because a resize can move the storage.
    if (planes_.size() < total) planes_.resize(total);

    // The call may free the context passed in and return another, or null, so its result must go
    // straight back into scale_. The real target height is given here, not the even row count.
    scale_ = sws_getCachedContext(scale_, picture.width, picture.height, AV_PIX_FMT_YUV420P, width, target.height(),
                                  AV_PIX_FMT_YUV420P, kScaleFlags, nullptr, nullptr, nullptr);
    if (!scale_) return false;
    std::uint8_t* dst[4] = {planes_.data() + plane_offsets_[0], planes_.data() + plane_offsets_[1],
                            planes_.data() + plane_offsets_[2], nullptr};
    int dstStrides[4] = {plane_strides_[0], plane_strides_[1], plane_strides_[2], 0};
    const std::uint8_t* src[4] = {picture.planes[0], picture.planes[1], picture.planes[2], nullptr};
    int srcStrides[4] = {picture.strides[0], picture.strides[1], picture.strides[2], 0};
    if (sws_scale(scale_, src, srcStrides, 0, picture.height, dst, dstStrides) <= 0) return false;
    // With height 443, row 442 is copied to row 443. Only Y needs this, since 222 chroma rows
    // already cover both heights. Even a height of 1 gives rows = 2, so the source row index never
    // falls below 0.
    if (rows != target.height()) {
        // An odd height: the hidden last row repeats the one above it, so the pairs are whole.
        std::memcpy(dst[0] + static_cast<std::size_t>(plane_strides_[0]) * (rows - 1),
                    dst[0] + static_cast<std::size_t>(plane_strides_[0]) * (rows - 2), static_cast<std::size_t>(width));
    }
    return true;
}

bool CPictureConverter::Convert(const Picture& picture, QSize target, QImage& image) {
    // The upper bound also keeps the int stride arithmetic well within range: 16384 pixels make a
    // row of 65536 bytes.
    if (target.width() <= 0 || target.height() <= 0 || target.width() > kMaxSide || target.height() > kMaxSide)
        return false;
    if (picture.width <= 0 || picture.height <= 0 || !picture.planes[0]) return false;
    if (!picture.bgr24 && (!picture.planes[1] || !picture.planes[2])) return false;
    if (!IsOwnWritable(image, target)) {
        // Assigning drops only this handle's share of the old image; other holders keep their
        // picture unchanged.
        image = MakeImage(target);
        if (image.isNull()) return false;
    }
    std::uint8_t* out[4] = {image.bits(), nullptr, nullptr, nullptr};  // not shared: no copy
    int outStrides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};

    // The stride is passed on with its sign, so for bottom-up rows planes[0] must point at the top
    // row of the picture, which lies last in memory.
    if (picture.bgr24) {
        SwsContext* bgr = convert_bgr_.Get(picture.width, picture.height, AV_PIX_FMT_BGR24, target.width(),
                                           target.height(), AV_PIX_FMT_RGB32, kScaleFlags, VideoColor{});
        if (!bgr) return false;
        const std::uint8_t* src[4] = {picture.planes[0], nullptr, nullptr, nullptr};
        int srcStrides[4] = {picture.strides[0], 0, 0, 0};
        return sws_scale(bgr, src, srcStrides, 0, picture.height, out, outStrides) > 0;
    }

    const int rows = EvenUp(target.height());
    const std::uint8_t* src[4] = {nullptr, nullptr, nullptr, nullptr};
    int srcStrides[4] = {0, 0, 0, 0};
    // Already at the wanted size, with rows the converter can read whole (its 8-pixel blocks stay
    // inside each row): convert the decoded planes as they are. Otherwise scale them first.
    const bool direct = QSize(picture.width, picture.height) == target && target.height() % 2 == 0 &&
                        picture.width % 16 == 0 && picture.strides[0] >= picture.width &&
                        picture.strides[1] >= picture.width / 2 && picture.strides[2] >= picture.width / 2;
    // 1920x1080 shown at its own size goes direct. A 1000-pixel-wide picture does not, even
    // unscaled: its chroma rows are 500 pixels, not a multiple of 8, so it is first copied into
    // the padded planes. The multiple of 16 for Y is what makes chroma a multiple of 8.
    if (direct) {
        for (int p = 0; p < 3; ++p) {
            src[p] = picture.planes[p];
            srcStrides[p] = picture.strides[p];
        }
    } else {
        if (!ScalePlanes(picture, target)) return false;
        for (int p = 0; p < 3; ++p) {
            src[p] = planes_.data() + plane_offsets_[p];
            srcStrides[p] = plane_strides_[p];
        }
    }
    // Source and destination sizes must be equal here for the unscaled path. For height 443 this
    // converts 444 rows, and the last lands in the hidden row MakeImage allocated.
    SwsContext* yuv = convert_.Get(target.width(), rows, AV_PIX_FMT_YUV420P, target.width(), rows, AV_PIX_FMT_RGB32,
                                   kScaleFlags, picture.color);
    if (!yuv) return false;
    return sws_scale(yuv, src, srcStrides, 0, rows, out, outStrides) > 0;
}
