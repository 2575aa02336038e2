/*
 * Delivers decoded sound from the packet source to the connected pin, one sample per FillBuffer
 * call. The format offered comes from the probe's conversion target, and the decoder is bound to
 * the source when the delivery thread starts, before it is asked for samples. During a seek the
 * source resets the decoder through BeginSeek, refills the queues and then sets the new target.
 * AbortInput and ResumeInput act on the same packet queue that FillBuffer asks afterwards whether
 * a stop in the data was an interruption or the real end.
 */
#include "pipeline/orvik_audio_stream.h"

#include "app/logger.h"
#include "pipeline/packet_queue.h"
#include "pipeline/playback_info.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

COrvikAudioStream::COrvikAudioStream(HRESULT* phr, CSource* filter, IOrvikPacketSource* source, const wchar_t* pinName)
    : CSeekableStream(L"COrvikAudioStream", phr, filter, source, pinName) {}

COrvikAudioStream::~COrvikAudioStream() = default;

HRESULT COrvikAudioStream::GetMediaType(CMediaType* mt) {
    if (!mt) return E_POINTER;
    CPlaybackInfo* probe = source_->Probe();
    int channels = 0;
    int rate = 0;
    int bits = 16;
    {
        // All three values are copied under one lock, so they belong to the same state; the lock
        // is gone before the format block is allocated.
        std::lock_guard<std::recursive_mutex> lock(probe->Lock());
        const AudioConversionState& state = probe->AudioState();
        channels = state.target_channels;
        rate = state.target_sample_rate;
        bits = av_get_bytes_per_sample(static_cast<AVSampleFormat>(state.target_sample_format)) * 8;
    }
    *mt = CMediaType();
    mt->SetType(&MEDIATYPE_Audio);
    mt->SetSubtype(&MEDIASUBTYPE_PCM);
    mt->SetFormatType(&FORMAT_WaveFormatEx);
    auto* wfx = reinterpret_cast<WAVEFORMATEX*>(mt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    if (!wfx) return E_OUTOFMEMORY;
    wfx->wFormatTag = bits == 32 ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    wfx->nChannels = static_cast<WORD>(channels);
    wfx->nSamplesPerSec = static_cast<DWORD>(rate);
    wfx->wBitsPerSample = static_cast<WORD>(bits);
    // A frame holds one value per channel: two channels of 16 bits give 4 bytes, which at 48,000
    // Hz makes 192,000 bytes a second.
    wfx->nBlockAlign = static_cast<WORD>(channels * bits / 8);
    wfx->nAvgBytesPerSec = static_cast<DWORD>(wfx->nBlockAlign) * static_cast<DWORD>(rate);
    wfx->cbSize = 0;
    mt->SetSampleSize(static_cast<ULONG>(bits * channels / 8));
    return S_OK;
}

HRESULT COrvikAudioStream::GetMediaType(int position, CMediaType* mt) {
    if (!mt) return E_POINTER;
    if (position < 0) return E_INVALIDARG;
    // One type is offered, so position 1 already ends the enumeration.
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    return GetMediaType(mt);
}

HRESULT COrvikAudioStream::CheckMediaType(const CMediaType* mt) {
    if (!mt) return E_POINTER;
    // The filter lock is taken before the probe's, which GetMediaType takes inside; keep that
    // order.
    std::lock_guard<std::recursive_mutex> state(*m_pFilter->pStateLock());
    CMediaType own;
    if (FAILED(GetMediaType(&own))) return E_FAIL;
    // Only the three identifiers are compared; rate, channels and sample size in the format block
    // play no part in the answer.
    if (*mt->Type() == *own.Type() && *mt->Subtype() == *own.Subtype() && *mt->FormatType() == *own.FormatType()) {
        return S_OK;
    }
    return E_FAIL;
}

HRESULT COrvikAudioStream::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) {
    if (!alloc || !request) return E_POINTER;
    ALLOCATOR_PROPERTIES wanted;
    wanted.cBuffers = 1;
    wanted.cbBuffer = kBufferSize;
    wanted.cbAlign = 1;
    wanted.cbPrefix = 0;
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = alloc->SetProperties(&wanted, &actual);
    if (FAILED(hr)) return hr;
    // An allocator may grant other values than those asked for. More is fine, but a smaller buffer
    // would not hold what FillBuffer expects.
    if (actual.cBuffers < wanted.cBuffers || actual.cbBuffer < wanted.cbBuffer) return E_FAIL;
    SetSeekingDuration();
    return S_OK;
}

HRESULT COrvikAudioStream::OnThreadCreate() {
    decoder_.SetFilter(source_);
    return S_OK;
}

void COrvikAudioStream::BeginSeek() {
    CSeekableStream::BeginSeek();
    // Must come before the source calls SetExactSeekTarget, which it does after the refill, so the
    // decoder starts clean when it gets the new target.
    decoder_.Reset();
}

void COrvikAudioStream::AbortInput() {
    if (CPacketQueue2* q = source_->AudioQueue()) q->Abort();
}

void COrvikAudioStream::ResumeInput() {
    if (CPacketQueue2* q = source_->AudioQueue()) q->Resume();
}

void COrvikAudioStream::LogEndOfStream() {
    Print(LogSite("COrvikAudioStream::FillBuffer", LogLevel::Info), "%s: DeliverEndOfStream.", name_ansi_.c_str());
}

HRESULT COrvikAudioStream::FillBuffer(IMediaSample* sample) {
    BYTE* buffer = nullptr;
    HRESULT hr = sample->GetPointer(&buffer);
    if (FAILED(hr)) return hr;
    {
        // Only the media type is shared with the application thread. The decoder's wait for
        // packets below must not hold the seeking lock (see the video pin's FillBuffer).
        std::lock_guard<std::recursive_mutex> lock(shared_state_);
        CMediaType changed;
        // S_OK means a new type is attached to the sample; S_FALSE, also a success code, means no
        // change, so SUCCEEDED would not do here.
        if (sample->GetMediaType(&changed) == S_OK) m_mt = changed;
    }

    // Goes in as the amount wanted and comes back as the sample's data length; the sample's size
    // is passed beside it.
    int bytes = kWantedBytes;
    REFERENCE_TIME first_time = 0;
    REFERENCE_TIME next_time = 0;
    const bool more = decoder_.FillSamples(buffer, &bytes, sample->GetSize(), &first_time, &next_time);
    if (!more) {
        CPacketQueue2* queue = source_->AudioQueue();
        // The decoder returns false both for an interrupted wait and for the end of the data.
        // Taking a seek or stop for the end would finish the stream early, so the queue is asked
        // first. At the real end the code goes on below, and whatever was decoded last is still
        // delivered.
        if (queue && (queue->IsAborted() || queue->WasInterrupted())) {
            SetInterrupted();
            return S_OK;
        }
        SetEndReached();
    }

    sample->SetActualDataLength(bytes);
    sample->SetSyncPoint(TRUE);
    MarkFirstSample(sample);
    sample->SetMediaTime(nullptr, nullptr);
    if (source_->Probe()->IsRealMedia()) {
        // Times count from the audio start, which an exact seek sets to its target: sound at 12.5
        // s after a seek to 12 s starts at 5,000,000 units, or 0.5 s.
        REFERENCE_TIME start = first_time - source_->AudioStart();
        REFERENCE_TIME stop = MAX_TIME;
        sample->SetTime(&start, &stop);
    } else {
        sample->SetTime(nullptr, nullptr);
    }
    return S_OK;
}
