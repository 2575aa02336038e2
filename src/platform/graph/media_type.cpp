/*
 * Manages the format block of a media type, compares types, and builds complete video and PCM
 * descriptions. The block lives in format_ as maximally aligned cells, while format_length_ keeps
 * the exact byte count. AllocFormatBuffer and ResetFormatBuffer keep the two in step, and
 * SetFormat and ReallocFormatBuffer go through them. The builders at the end fill a fresh type
 * through the same setters.
 */
#include "platform/graph/media_type.h"

#include <algorithm>
#include <cstring>

// Zero marks the samples as variable in size and leaves sample_size_ as it was.
void CMediaType::SetSampleSize(ULONG size) {
    if (size == 0) {
        fixed_size_samples_ = 0;
    } else {
        fixed_size_samples_ = 1;
        sample_size_ = size;
    }
}

// Discards the old contents and returns zeroed memory. A refused length also drops the existing
// block, so null means the type now has no format.
BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
    // A format block larger than 16 MiB is not a format block.
    if (length == 0 || length > (16u << 20)) {
        ResetFormatBuffer();
        return nullptr;
    }
    // Rounds up to whole cells, whose alignment lets the bytes be read as a format structure. With
    // 16-byte cells, 40 bytes take 3.
    const std::size_t cells = (length + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    format_.assign(cells, std::max_align_t{});
    std::memset(format_.data(), 0, cells * sizeof(std::max_align_t));
    format_length_ = length;
    return Format();
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
    if (length == 0 || length > (16u << 20)) {
        ResetFormatBuffer();
        return nullptr;
    }
    // The old block and its length are set aside first because AllocFormatBuffer overwrites both.
    // Growing leaves the added tail zeroed; shrinking cuts the end off.
    std::vector<std::max_align_t> old = std::move(format_);
    const ULONG old_length = format_length_;
    AllocFormatBuffer(length);
    if (!old.empty()) std::memcpy(format_.data(), old.data(), std::min(old_length, length));
    return Format();
}

bool CMediaType::SetFormat(const BYTE* format, ULONG length) {
    if (length == 0) {
        ResetFormatBuffer();
        return true;
    }
    if (!format) return false;
    // `format` must lie outside this object's own block, which is overwritten here before the
    // copy.
    if (!AllocFormatBuffer(length)) return false;
    std::memcpy(format_.data(), format, length);
    return true;
}

void CMediaType::ResetFormatBuffer() {
    format_.clear();
    format_length_ = 0;
}

// Returns null for any other format type, so callers must check the result.
const BITMAPINFOHEADER* CMediaType::VideoBitmapHeader() const {
    if (formattype_ == FORMAT_VideoInfo) {
        const auto* vih = FormatAs<VIDEOINFOHEADER>();
        return vih ? &vih->bmiHeader : nullptr;
    }
    if (formattype_ == FORMAT_VideoInfo2) {
        const auto* vih2 = FormatAs<VIDEOINFOHEADER2>();
        return vih2 ? &vih2->bmiHeader : nullptr;
    }
    return nullptr;
}

bool CMediaType::IsPartiallySpecified() const {
    return majortype_ == GUID_NULL || subtype_ == GUID_NULL || formattype_ == GUID_NULL || format_length_ == 0;
}

// A null `partial`, or a GUID_NULL field in it, matches anything. Its format block is compared
// only when it names a format type and has a block.
bool CMediaType::MatchesPartial(const CMediaType* partial) const {
    if (!partial) return true;
    if (partial->majortype_ != GUID_NULL && partial->majortype_ != majortype_) return false;
    if (partial->subtype_ != GUID_NULL && partial->subtype_ != subtype_) return false;
    if (partial->formattype_ != GUID_NULL) {
        if (partial->formattype_ != formattype_) return false;
        if (partial->format_length_ != 0) {
            if (partial->format_length_ != format_length_) return false;
            if (std::memcmp(partial->Format(), Format(), format_length_) != 0) return false;
        }
    }
    return true;
}

void CMediaType::InitMediaType() { *this = CMediaType(); }

// Sample size and compression flags take no part in equality. Equal lengths are established before
// the bytes are compared.
bool operator==(const CMediaType& a, const CMediaType& b) {
    if (a.majortype_ != b.majortype_ || a.subtype_ != b.subtype_ || a.formattype_ != b.formattype_) return false;
    if (a.format_length_ != b.format_length_) return false;
    return a.format_length_ == 0 || std::memcmp(a.Format(), b.Format(), a.format_length_) == 0;
}

CMediaType MakeVideoInfoType(const GUID& subtype, LONG width, LONG height, REFERENCE_TIME avgTimePerFrame) {
    CMediaType mt(MEDIATYPE_Video);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&FORMAT_VideoInfo);
    mt.SetTemporalCompression(0);
    // The size is a nonzero constant below the limit, so the result is not null. Fields not set
    // below stay zero.
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    vih->rcSource = {0, 0, width, height};
    vih->rcTarget = {0, 0, width, height};
    vih->AvgTimePerFrame = avgTimePerFrame;
    BITMAPINFOHEADER& bih = vih->bmiHeader;
    bih.biSize = sizeof(BITMAPINFOHEADER);
    bih.biWidth = width;
    bih.biHeight = height;
    bih.biPlanes = 1;
    // The image size needs the magnitude, while biHeight keeps its sign.
    const LONG h = height < 0 ? -height : height;
    // A 1280x720 YV12 picture takes 1280 * 720 * 3 / 2 = 1382400 bytes. Every other subtype is
    // described as 24-bit RGB, so a new layout needs its own branch.
    if (subtype == MEDIASUBTYPE_YV12) {
        bih.biCompression = FOURCC_YV12;
        bih.biBitCount = 12;
        bih.biSizeImage = static_cast<DWORD>(width * h * 3 / 2);
    } else {
        bih.biCompression = BI_RGB;
        bih.biBitCount = 24;
        bih.biSizeImage = static_cast<DWORD>(DibRowBytes(width, 24) * h);
    }
    mt.SetSampleSize(bih.biSizeImage);
    return mt;
}

CMediaType MakePcmType(WORD channels, DWORD samplesPerSec, WORD bitsPerSample) {
    CMediaType mt(MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = channels;
    wfx.nSamplesPerSec = samplesPerSec;
    wfx.wBitsPerSample = bitsPerSample;
    // One block holds a sample for each channel: 2 channels of 16 bits give 4 bytes, and at 48000
    // per second 192000 bytes per second.
    wfx.nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
    wfx.nAvgBytesPerSec = wfx.nBlockAlign * samplesPerSec;
    wfx.cbSize = 0;
    mt.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof(wfx));
    mt.SetSampleSize(wfx.nBlockAlign);
    return mt;
}
