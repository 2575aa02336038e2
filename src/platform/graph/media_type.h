#pragma once
// Media types of our media graph: the well-known type GUIDs, the binary format records whose
// layout is fixed (VIDEOINFOHEADER, VIDEOINFOHEADER2, BITMAPINFOHEADER, WAVEFORMATEX) and
// CMediaType, the value type that describes what flows over a pin connection.
//
// The records keep the documented field order and sizes so that a format block written by a
// filter reads the same everywhere; static_asserts below pin the sizes and offsets.
//
// CMediaType is a plain value (copyable, movable) that owns its format block. No locks: a media
// type is owned by whoever holds it; pins guard their connected type with the filter lock.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/graph/graph_types.h"

// ---- Type GUIDs -------------------------------------------------------------------------------
inline constexpr GUID MEDIATYPE_Video = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIATYPE_Audio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// 'YV12' FOURCC subtype: planar 4:2:0, Y plane then V then U.
inline constexpr GUID MEDIASUBTYPE_YV12 = {
    0x32315659, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// Packed 24-bit RGB (bytes blue, green, red; bottom-up rows when biHeight > 0).
inline constexpr GUID MEDIASUBTYPE_RGB24 = {
    0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID FORMAT_VideoInfo = {0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID FORMAT_VideoInfo2 = {
    0xF72A76A0, 0xEB0A, 0x11D0, {0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
inline constexpr GUID FORMAT_WaveFormatEx = {
    0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID FORMAT_None = {0x0F6417D6, 0xC318, 0x11D0, {0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

inline constexpr DWORD MakeFourCC(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<std::uint8_t>(a)) | (static_cast<DWORD>(static_cast<std::uint8_t>(b)) << 8) |
           (static_cast<DWORD>(static_cast<std::uint8_t>(c)) << 16) |
           (static_cast<DWORD>(static_cast<std::uint8_t>(d)) << 24);
}
inline constexpr DWORD FOURCC_YV12 = MakeFourCC('Y', 'V', '1', '2');
inline constexpr DWORD BI_RGB = 0;
inline constexpr WORD WAVE_FORMAT_PCM = 1;
inline constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 3;  // 32-bit float samples

// ---- Binary records ---------------------------------------------------------------------------
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
static_assert(sizeof(RECT) == 16);

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // > 0: bottom-up rows (RGB); < 0: top-down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;  // BI_RGB or a FOURCC
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88);
static_assert(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == 40);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48);

// The second video-info form; only its bitmap header is read here.
struct VIDEOINFOHEADER2 {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    DWORD dwInterlaceFlags;
    DWORD dwCopyProtectFlags;
    DWORD dwPictAspectRatioX;
    DWORD dwPictAspectRatioY;
    DWORD dwControlFlags;
    DWORD dwReserved2;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(offsetof(VIDEOINFOHEADER2, bmiHeader) == 72);
static_assert(sizeof(VIDEOINFOHEADER2) == 112);

#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(offsetof(WAVEFORMATEX, nBlockAlign) == 12);

// Bytes of one row of a DIB with this width and bit count (rows padded to 4 bytes).
inline constexpr LONG DibRowBytes(LONG width, WORD bitCount) {
    return ((static_cast<LONG>(bitCount) * width + 31) / 32) * 4;
}

// ---- CMediaType -------------------------------------------------------------------------------
// The AM_MEDIA_TYPE fields as a value class. The format block is owned (a byte vector); its data
// is suitably aligned for any of the records above.
class CMediaType {
public:
    CMediaType() = default;
    explicit CMediaType(const GUID& majortype) : majortype_(majortype) {}

    const GUID* Type() const { return &majortype_; }
    void SetType(const GUID* type) { majortype_ = *type; }
    const GUID* Subtype() const { return &subtype_; }
    void SetSubtype(const GUID* subtype) { subtype_ = *subtype; }
    const GUID* FormatType() const { return &formattype_; }
    void SetFormatType(const GUID* formattype) { formattype_ = *formattype; }

    BOOL IsFixedSize() const { return fixed_size_samples_; }
    BOOL IsTemporalCompressed() const { return temporal_compression_; }
    ULONG GetSampleSize() const { return fixed_size_samples_ ? sample_size_ : 0; }
    void SetSampleSize(ULONG size);  // also marks samples fixed-size (size 0: variable)
    void SetVariableSize() { fixed_size_samples_ = 0; }
    void SetTemporalCompression(BOOL compressed) { temporal_compression_ = compressed; }

    // Format block. AllocFormatBuffer returns zeroed storage of `length` bytes (null when length
    // is 0 or too large); ReallocFormatBuffer keeps the old bytes that fit.
    BYTE* AllocFormatBuffer(ULONG length);
    BYTE* ReallocFormatBuffer(ULONG length);
    bool SetFormat(const BYTE* format, ULONG length);
    void ResetFormatBuffer();
    BYTE* Format() { return format_.empty() ? nullptr : reinterpret_cast<BYTE*>(format_.data()); }
    const BYTE* Format() const { return format_.empty() ? nullptr : reinterpret_cast<const BYTE*>(format_.data()); }
    ULONG FormatLength() const { return format_length_; }

    // Typed view of the format block: null when the block is shorter than T.
    template <class T>
    T* FormatAs() {
        return format_length_ >= sizeof(T) ? reinterpret_cast<T*>(Format()) : nullptr;
    }
    template <class T>
    const T* FormatAs() const {
        return format_length_ >= sizeof(T) ? reinterpret_cast<const T*>(Format()) : nullptr;
    }

    // The bitmap header of a FORMAT_VideoInfo or FORMAT_VideoInfo2 block; null otherwise.
    const BITMAPINFOHEADER* VideoBitmapHeader() const;

    // Major and subtype set (not GUID_NULL).
    bool IsValid() const { return majortype_ != GUID_NULL; }
    bool IsPartiallySpecified() const;
    // True when every field set in `partial` equals ours (GUID_NULL fields match anything).
    bool MatchesPartial(const CMediaType* partial) const;
    void InitMediaType();

    friend bool operator==(const CMediaType& a, const CMediaType& b);
    friend bool operator!=(const CMediaType& a, const CMediaType& b) { return !(a == b); }

private:
    GUID majortype_ = GUID_NULL;
    GUID subtype_ = GUID_NULL;
    BOOL fixed_size_samples_ = 1;
    BOOL temporal_compression_ = 0;
    ULONG sample_size_ = 1;
    GUID formattype_ = GUID_NULL;
    // max_align_t elements so that the records above may be read in place.
    std::vector<std::max_align_t> format_;
    ULONG format_length_ = 0;
};

// AM_MEDIA_TYPE is the same value here.
using AM_MEDIA_TYPE = CMediaType;

// Helpers for tests and filters: a video-info type (YV12 or RGB24) for a picture, and a PCM type.
CMediaType MakeVideoInfoType(const GUID& subtype, LONG width, LONG height, REFERENCE_TIME avgTimePerFrame = 0);
CMediaType MakePcmType(WORD channels, DWORD samplesPerSec, WORD bitsPerSample = 16);
