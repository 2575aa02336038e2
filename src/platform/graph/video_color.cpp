/*
 * Packs a picture's matrix and range into the control flags of a VIDEOINFOHEADER2 and reads them
 * back. MakeColoredVideoType builds a type carrying the flags, and the VideoColorOf overloads go
 * the other way, from sample to media type to flags, giving nothing when a step finds no colour.
 */
#include "platform/graph/video_color.h"

#include "platform/graph/media_sample.h"

namespace {
// DXVA extended-format fields in the upper 24 bits of dwControlFlags.
constexpr int kRangeShift = 12;  // NominalRange, 3 bits: 1 = 0-255, 2 = 16-235
constexpr int kMatrixShift = 15;  // VideoTransferMatrix, 3 bits
constexpr DWORD kRangeFull = 1;
constexpr DWORD kRangeLimited = 2;
// VideoTransferMatrix values: BT709 1, BT601 2, SMPTE240M 3, BT2020 4.
DWORD MatrixCode(VideoMatrix m) {
    switch (m) {
        case VideoMatrix::BT709: return 1;
        case VideoMatrix::BT601: return 2;
        case VideoMatrix::SMPTE240M: return 3;
        case VideoMatrix::BT2020: return 4;
    }
    return 2;
}
}  // namespace

DWORD EncodeVideoColorFlags(const VideoColor& color) {
    // Limited-range BT601 gives 0x81 | 2 << 12 | 2 << 15 = 0x12081.
    return AMCONTROL_USED | AMCONTROL_COLORINFO_PRESENT |
           ((color.full_range ? kRangeFull : kRangeLimited) << kRangeShift) | (MatrixCode(color.matrix) << kMatrixShift);
}

std::optional<VideoColor> DecodeVideoColorFlags(DWORD flags) {
    if (!(flags & AMCONTROL_USED) || !(flags & AMCONTROL_COLORINFO_PRESENT)) return std::nullopt;
    VideoColor color;
    // Any range code other than 1, including 0, reads as limited; unlisted matrix codes likewise
    // fall back to BT601 below.
    color.full_range = ((flags >> kRangeShift) & 7) == kRangeFull;
    switch ((flags >> kMatrixShift) & 7) {
        case 1: color.matrix = VideoMatrix::BT709; break;
        case 3: color.matrix = VideoMatrix::SMPTE240M; break;
        case 4: color.matrix = VideoMatrix::BT2020; break;
        default: color.matrix = VideoMatrix::BT601; break;
    }
    return color;
}

CMediaType MakeColoredVideoType(const CMediaType& connected, const VideoColor& color) {
    CMediaType type = connected;
    type.SetFormatType(&FORMAT_VideoInfo2);
    auto* out = reinterpret_cast<VIDEOINFOHEADER2*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
    if (!out) return type;
    // Reads from `connected`, because the format block of `type` has just been replaced. The
    // format GUID decides which structure the bytes hold.
    if (const auto* in = connected.FormatAs<VIDEOINFOHEADER2>(); in && *connected.FormatType() == FORMAT_VideoInfo2) {
        *out = *in;
    } else if (const auto* vi = connected.FormatAs<VIDEOINFOHEADER>(); vi && *connected.FormatType() == FORMAT_VideoInfo) {
        out->rcSource = vi->rcSource;
        out->rcTarget = vi->rcTarget;
        out->dwBitRate = vi->dwBitRate;
        out->dwBitErrorRate = vi->dwBitErrorRate;
        out->AvgTimePerFrame = vi->AvgTimePerFrame;
        out->bmiHeader = vi->bmiHeader;
    }
    // Must follow the copy, which would otherwise bring back the connected type's own flags.
    out->dwControlFlags = EncodeVideoColorFlags(color);
    return type;
}

std::optional<VideoColor> VideoColorOf(const CMediaType& type) {
    if (*type.FormatType() != FORMAT_VideoInfo2) return std::nullopt;
    const auto* vih = type.FormatAs<VIDEOINFOHEADER2>();
    if (!vih) return std::nullopt;
    return DecodeVideoColorFlags(vih->dwControlFlags);
}

std::optional<VideoColor> VideoColorOf(IMediaSample* sample) {
    CMediaType type;
    // Compared with S_OK exactly, so a success code such as S_FALSE also counts as no attached
    // type.
    if (!sample || sample->GetMediaType(&type) != S_OK) return std::nullopt;
    return VideoColorOf(type);
}
