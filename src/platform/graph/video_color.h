#pragma once
// How the YUV values of a picture map to colours: the matrix and the range. The source's video pin
// attaches it to every YV12/RGB24 sample it delivers, as a VIDEOINFOHEADER2 media type whose
// dwControlFlags carry AMCONTROL_COLORINFO_PRESENT and the extended-format bits (nominal range,
// transfer matrix) in DirectShow's own layout; the video renderer and the benchmark's sinks read
// it back. Each sample carries it (not only a change), so a renderer that drops or never saw the
// sample that changed it still converts the next one right.
//
// Plain values and functions; no locks, any thread.
#include <cstdint>
#include <optional>

#include "platform/graph/media_type.h"

class IMediaSample;

// The values are swscale's colour-space numbers (SWS_CS_*), so a converter passes them straight
// to sws_getCoefficients.
enum class VideoMatrix : int { BT709 = 1, BT601 = 5, SMPTE240M = 7, BT2020 = 9 };

struct VideoColor {
    VideoMatrix matrix = VideoMatrix::BT601;
    bool full_range = false;  // 0-255 (JPEG) rather than 16-235 (MPEG)
    bool operator==(const VideoColor&) const = default;
};

// dwControlFlags of VIDEOINFOHEADER2.
inline constexpr DWORD AMCONTROL_USED = 0x00000001;
inline constexpr DWORD AMCONTROL_COLORINFO_PRESENT = 0x00000080;

DWORD EncodeVideoColorFlags(const VideoColor& color);
// Nothing when the flags carry no colour information.
std::optional<VideoColor> DecodeVideoColorFlags(DWORD flags);

// A VIDEOINFOHEADER2 type with the picture format of `connected` (subtype, rectangles, bitmap
// header; VideoInfo or VideoInfo2) and `color` in its control flags.
CMediaType MakeColoredVideoType(const CMediaType& connected, const VideoColor& color);
// The colour of a media type (VideoInfo2 with colour flags), or nothing.
std::optional<VideoColor> VideoColorOf(const CMediaType& type);
// The colour a sample carries in its attached type, or nothing.
std::optional<VideoColor> VideoColorOf(IMediaSample* sample);
