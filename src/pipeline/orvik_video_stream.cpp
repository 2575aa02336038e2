#include "pipeline/orvik_video_stream.h"

#include <cstdlib>

#include "app/logger.h"
#include "pipeline/packet_queue.h"
#include "pipeline/playback_info.h"
#include "subtitle/subtitle.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixfmt.h>
}

namespace {

VideoFormatKind FormatKindOf(const CMediaType& mt) {
    if (*mt.FormatType() == FORMAT_VideoInfo) return VideoFormatKind::VideoInfo;
    if (*mt.FormatType() == FORMAT_VideoInfo2) return VideoFormatKind::VideoInfo2;
    return VideoFormatKind::Other;
}

}  // namespace

COrvikVideoStream::COrvikVideoStream(HRESULT* phr, CSource* filter, IOrvikPacketSource* source, const wchar_t* pinName)
    : CSeekableStream(L"COrvikVideoStream", phr, filter, source, pinName) {}

COrvikVideoStream::~COrvikVideoStream() = default;

LONG COrvikVideoStream::Yv12ImageSize(LONG width, LONG height) { return width * std::labs(height) * 3 / 2; }

LONG COrvikVideoStream::Rgb24ImageSize(LONG width, LONG height) { return std::labs(height) * DibRowBytes(width, 24); }

bool COrvikVideoStream::RgbOutput() const { return rgb_subtype_.load(); }

VideoShape COrvikVideoStream::Shape() { return StreamShape(*source_->Probe()); }

HRESULT COrvikVideoStream::GetMediaType(int position, CMediaType* mt) {
    if (!mt) return E_POINTER;
    if (position < 0) return E_INVALIDARG;
    if (position > 1) return VFW_S_NO_MORE_ITEMS;

    const bool rgb = position == 1;
    // Pictures come turned as the stream's display matrix asks (a quarter turn swaps the sides).
    const VideoShape shape = Shape();
    const LONG width = shape.picture_width;
    const LONG height = shape.picture_height;

    *mt = CMediaType();
    mt->SetType(&MEDIATYPE_Video);
    mt->SetSubtype(rgb ? &MEDIASUBTYPE_RGB24 : &MEDIASUBTYPE_YV12);
    mt->SetFormatType(&FORMAT_VideoInfo);
    mt->SetTemporalCompression(FALSE);

    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!vih) return E_OUTOFMEMORY;
    vih->rcSource = RECT{0, 0, width, height};
    vih->rcTarget = RECT{0, 0, width, height};
    vih->dwBitRate = 0;
    vih->dwBitErrorRate = 0;
    vih->AvgTimePerFrame = 0;
    BITMAPINFOHEADER& bmi = vih->bmiHeader;
    bmi.biSize = sizeof(BITMAPINFOHEADER);
    bmi.biWidth = width;
    bmi.biHeight = height;
    bmi.biPlanes = 1;
    bmi.biXPelsPerMeter = 0;
    bmi.biYPelsPerMeter = 0;
    bmi.biClrUsed = 0;
    bmi.biClrImportant = 0;
    if (rgb) {
        bmi.biCompression = BI_RGB;
        bmi.biBitCount = 24;
        bmi.biSizeImage = static_cast<DWORD>(Rgb24ImageSize(width, height));
    } else {
        bmi.biCompression = FOURCC_YV12;
        bmi.biBitCount = 12;
        bmi.biSizeImage = static_cast<DWORD>(Yv12ImageSize(width, height));
    }
    mt->SetSampleSize(bmi.biSizeImage);
    // Once connected the agreed type decides the pictures: a later look at the offered types
    // (a reconnect attempt, a test) must not switch the conversion under a buffer of the other size.
    if (!IsConnected()) rgb_subtype_.store(rgb);
    return S_OK;
}

HRESULT COrvikVideoStream::CheckMediaType(const CMediaType* mt) {
    if (!mt) return E_POINTER;
    if (*mt->Type() != MEDIATYPE_Video) return E_INVALIDARG;
    if (*mt->FormatType() != FORMAT_VideoInfo) return E_INVALIDARG;
    if (!mt->Format() || mt->FormatLength() == 0) return E_INVALIDARG;
    if (*mt->Subtype() != MEDIASUBTYPE_RGB24 && *mt->Subtype() != MEDIASUBTYPE_YV12) return E_INVALIDARG;
    return S_OK;
}

HRESULT COrvikVideoStream::SetMediaType(const CMediaType* mt) {
    HRESULT hr = CSeekableStream::SetMediaType(mt);
    if (SUCCEEDED(hr) && mt) rgb_subtype_.store(*mt->Subtype() == MEDIASUBTYPE_RGB24);
    return hr;
}

HRESULT COrvikVideoStream::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) {
    if (!alloc || !request) return E_POINTER;
    const VideoShape shape = Shape();
    const int width = shape.picture_width;
    const int height = shape.picture_height;
    ALLOCATOR_PROPERTIES wanted = *request;
    wanted.cBuffers = 1;
    if (RgbOutput()) {
        wanted.cbBuffer = Rgb24ImageSize(width, height);
    } else {
        const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1);
        if (size <= 0) return E_FAIL;
        wanted.cbBuffer = size;
    }
    if (wanted.cbAlign <= 0) wanted.cbAlign = 1;
    if (wanted.cbPrefix < 0) wanted.cbPrefix = 0;

    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = alloc->SetProperties(&wanted, &actual);
    if (FAILED(hr)) return hr;
    if (actual.cbBuffer < wanted.cbBuffer) return E_FAIL;
    SetSeekingDuration();
    return S_OK;
}

void COrvikVideoStream::AbortInput() {
    if (CPacketQueueVideo* q = source_->VideoQueue()) q->Abort();
    if (CPacketQueueSubtitle* q = source_->SubtitleQueue()) q->Abort();
}

void COrvikVideoStream::ResumeInput() {
    if (CPacketQueueVideo* q = source_->VideoQueue()) q->Resume();
    if (CPacketQueueSubtitle* q = source_->SubtitleQueue()) q->Resume();
}

void COrvikVideoStream::LogEndOfStream() {
    Print(LogSite("COrvikVideoStream::FillBuffer", LogLevel::Info), "DeliverEndOfStream.");
}

HRESULT COrvikVideoStream::FillBuffer(IMediaSample* sample) {
    BYTE* buffer = nullptr;
    HRESULT hr = sample->GetPointer(&buffer);
    if (FAILED(hr)) return hr;

    // The seeking lock guards only the media type here. It must not be held while the decoder
    // waits for packets: the application thread takes it for every position and duration query,
    // and would wait as long as the demux worker takes to read ahead (seconds on a busy machine).
    VideoBitmapHeader header;
    CMediaType connected;
    {
        std::lock_guard<std::recursive_mutex> lock(shared_state_);
        CMediaType changed;
        if (sample->GetMediaType(&changed) == S_OK) {
            // A dynamic format change by the renderer: from now on pictures take its shape.
            m_mt = changed;
            rgb_subtype_.store(*changed.Subtype() == MEDIASUBTYPE_RGB24);
        }
        header = COrvikVideoDecoder::ReadBitmapHeader(FormatKindOf(m_mt), m_mt.Format(), m_mt.FormatLength());
        connected = m_mt;
    }

    const bool rgb = RgbOutput();
    SetSubtitleRgbOutput(rgb);
    const std::size_t capacity = static_cast<std::size_t>(sample->GetSize());

    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool completed = false;
    for (;;) {
        start = 0;
        stop = 0;
        int consumed = 0;
        completed = false;
        const bool more =
            decoder_.DecodeFrameToBuffer(source_, header, buffer, capacity, &consumed, &completed, &start, &stop, rgb);
        if (!more) {
            CPacketQueueVideo* queue = source_->VideoQueue();
            if (queue && (queue->IsAborted() || queue->WasInterrupted())) {
                SetInterrupted();
                return S_OK;
            }
            sample->SetActualDataLength(0);
            SetEndReached();
            return S_OK;
        }
        // A packet that completed no picture (or whose picture an exact seek dropped, or that the
        // decoder refused) leaves the buffer as it was: decode on.
        if (completed && consumed > 0) break;
    }

    MarkFirstSample(sample);
    REFERENCE_TIME duration = stop - start;
    if (duration <= 0) duration = source_->Probe()->DefaultFrameDuration();
    REFERENCE_TIME sample_start = start - source_->AudioStart();
    REFERENCE_TIME sample_stop = sample_start + duration;
    sample->SetTime(&sample_start, &sample_stop);
    sample->SetMediaTime(nullptr, nullptr);
    sample->SetSyncPoint(TRUE);
    // Every picture says how its values map to colours (matrix, range): they may change from
    // picture to picture, and the renderer must not depend on seeing the one that changed them.
    const CMediaType colored = MakeColoredVideoType(connected, decoder_.DeliveredColor());
    sample->SetMediaType(&colored);
    const std::size_t picture = COrvikVideoDecoder::DestinationSize(header, rgb);
    sample->SetActualDataLength(static_cast<LONG>(picture <= capacity ? picture : capacity));
    return S_OK;
}
