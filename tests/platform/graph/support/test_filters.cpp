/*
 * Generates predictable video frames or PCM tones on a source filter and records what arrives at a
 * sink filter, so that graph tests can compare the two. A worker thread calls FillBuffer, which
 * numbers samples from next_index; on uncolored video the number is written into the first bytes,
 * where the sink's Receive reads it back. Seeking goes through ChangeStart, which moves next_index
 * while the worker is stopped. Stream position is guarded by shared_lock, while the sink keeps its
 * records under its own mutex_ and signals cond_ so that a test thread can wait for samples or end
 * of stream.
 */
#include "support/test_filters.h"

#include <cmath>
#include <cstring>
#include <thread>

namespace {
constexpr CLSID kTestSourceClsid = {0x1A2B3C4D, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr CLSID kTestSinkClsid = {0x1A2B3C4D, 0x0001, 0x0003, {1, 2, 3, 4, 5, 6, 7, 8}};

LONG ImageBytes(const GUID& subtype, int width, int height) {
    // YV12 is a full luma plane plus two quarter-size chroma planes, so 320x240 needs 76800 * 3 /
    // 2 = 115200 bytes. Any other subtype is sized as 24-bit RGB.
    if (subtype == MEDIASUBTYPE_YV12) return width * height * 3 / 2;
    return DibRowBytes(width, 24) * height;
}
}  // namespace

// ---- CTestStream -------------------------------------------------------------------------------

CTestStream::CTestStream(CTestSource* filter, const TestStreamConfig& cfg, const wchar_t* name)
    : CSourceStream(L"CTestStream", nullptr, filter, name), CSourceSeeking(name, nullptr, &shared_lock), config(cfg) {
    m_dwSeekingCaps = cfg.seekable ? (AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                      AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetDuration)
                                   : 0;
}

CTestStream::~CTestStream() = default;

// Audio length follows from the frame count: 441 frames at 44100 Hz give 441 * 10,000,000 / 44100
// = 100,000 units, or 10 ms. The cast comes first so the product is computed in 64 bits.
REFERENCE_TIME CTestStream::SampleDuration() const {
    if (config.video) return config.frame_duration;
    return static_cast<REFERENCE_TIME>(config.frames_per_sample) * UNITS / config.rate;
}

HRESULT CTestStream::GetMediaType(int position, CMediaType* mt) {
    if (!mt) return E_POINTER;
    if (position < 0) return E_INVALIDARG;
    if (config.video) {
        if (position > 1) return VFW_S_NO_MORE_ITEMS;
        // The comparison swaps the order of the two formats: with offer_rgb_first set, position 0
        // is RGB24 and 1 is YV12; with it clear, 0 is YV12 and 1 is RGB24.
        const bool rgb = (position == 0) == config.offer_rgb_first;
        *mt = MakeVideoInfoType(rgb ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_YV12, config.width, config.height,
                                config.frame_duration);
        return S_OK;
    }
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *mt = MakePcmType(static_cast<WORD>(config.channels), static_cast<DWORD>(config.rate), 16);
    return S_OK;
}

HRESULT CTestStream::CheckMediaType(const CMediaType* mt) {
    if (!mt) return E_POINTER;
    for (int i = 0;; ++i) {
        CMediaType mine;
        // The end of the list is VFW_S_NO_MORE_ITEMS, a success code, so the test must be against
        // S_OK; a FAILED check would never end the loop.
        if (GetMediaType(i, &mine) != S_OK) return E_INVALIDARG;
        if (mine == *mt) return S_OK;
    }
}

// Sizes buffers from the negotiated subtype in m_mt, so the media type must already be set. It
// also resets the seek range to the whole stream.
HRESULT CTestStream::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) {
    const LONG needed = config.video ? ImageBytes(*m_mt.Subtype(), config.width, config.height)
                                     : config.frames_per_sample * config.channels * 2;
    request->cBuffers = config.buffers;
    request->cbBuffer = needed;
    request->cbAlign = 1;
    request->cbPrefix = 0;
    ALLOCATOR_PROPERTIES actual;
    const HRESULT hr = alloc->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    // SetProperties can succeed yet grant less than requested, and FillBuffer writes the full size
    // without checking.
    if (actual.cbBuffer < needed || actual.cBuffers < config.buffers) return E_FAIL;
    std::lock_guard<std::recursive_mutex> lock(shared_lock);
    // A nonzero configured duration overrides the computed one, so the reported length may differ
    // from what is actually delivered.
    m_rtDuration = config.duration ? config.duration : config.samples * SampleDuration();
    m_rtStop = m_rtDuration;
    m_rtStart = 0;
    return S_OK;
}

HRESULT CTestStream::OnThreadStartPlay() {
    std::lock_guard<std::recursive_mutex> lock(shared_lock);
    // Only the discontinuity flag is rearmed; next_index is kept, so a restarted thread continues
    // the numbering.
    first_ = true;
    return S_OK;
}

HRESULT CTestStream::FillBuffer(IMediaSample* sample) {
    if (config.stall_every > 0) {
        int upcoming = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(shared_lock);
            upcoming = next_index;
        }
        // The sleep happens outside shared_lock so other threads can take it meanwhile. With
        // stall_every at 3, the delay precedes samples 3 and 6, but never sample 0.
        if (upcoming > 0 && upcoming % config.stall_every == 0) std::this_thread::sleep_for(config.stall);
    }
    std::lock_guard<std::recursive_mutex> lock(shared_lock);
    // The index is consumed even when the call then fails or ends the stream. S_FALSE tells the
    // base class's loop that the stream is over.
    const int idx = next_index++;
    if (idx == config.fail_at) return E_FAIL;
    if (idx >= config.samples) return S_FALSE;
    BYTE* p = nullptr;
    sample->GetPointer(&p);
    if (config.video) {
        const LONG bytes = ImageBytes(*m_mt.Subtype(), config.width, config.height);
        if (*m_mt.Subtype() == MEDIASUBTYPE_YV12 && config.color) {
            const std::size_t ySize = static_cast<std::size_t>(config.width) * config.height;
            std::memset(p, config.luma, ySize);
            std::memset(p + ySize, config.cr, ySize / 4);             // V
            std::memset(p + ySize + ySize / 4, config.cb, ySize / 4);  // U
            const CMediaType colored = MakeColoredVideoType(m_mt, *config.color);
            sample->SetMediaType(&colored);
        } else if (*m_mt.Subtype() == MEDIASUBTYPE_YV12) {
            // Brightness steps by 20 from 16 to 216 and repeats every 11 frames, so neighbouring
            // frames differ.
            const int luma = 16 + (idx * 20) % 220;
            const std::size_t ySize = static_cast<std::size_t>(config.width) * config.height;
            std::memset(p, luma, ySize);
            std::memset(p + ySize, 128, static_cast<std::size_t>(bytes) - ySize);
        } else {
            std::memset(p, (idx * 20) % 256, static_cast<std::size_t>(bytes));
        }
        // Written after the fill, which would otherwise overwrite it. Colored frames skip this to
        // keep the picture uniform, so the index the sink reads from them is just fill bytes.
        if (!config.color) std::memcpy(p, &idx, sizeof(idx));
        sample->SetActualDataLength(bytes);
        if (config.stamp_times) {
            // Times count from the last seek target: after a seek to index 10, sample 10 starts at
            // 0.
            REFERENCE_TIME start = (idx - time_base_index) * config.frame_duration;
            REFERENCE_TIME stop = start + config.frame_duration;
            sample->SetTime(&start, &stop);
        }
    } else {
        auto* out = reinterpret_cast<std::int16_t*>(p);
        // Deriving the phase from the absolute frame position keeps the tone continuous across
        // buffers and after seeks.
        const long long base = static_cast<long long>(idx) * config.frames_per_sample;
        for (int f = 0; f < config.frames_per_sample; ++f) {
            const double t = static_cast<double>(base + f) / config.rate;
            const auto v =
                static_cast<std::int16_t>(std::lround(config.amplitude * std::sin(2 * M_PI * config.tone_hz * t)));
            for (int c = 0; c < config.channels; ++c) *out++ = v;
        }
        sample->SetActualDataLength(config.frames_per_sample * config.channels * 2);
        sample->SetTime(nullptr, nullptr);
    }
    sample->SetSyncPoint(TRUE);
    if (first_) {
        sample->SetDiscontinuity(TRUE);
        first_ = false;
    }
    ++filled;
    return S_OK;
}

// Counts the attempt even when seeking is refused, so set_positions_calls can exceed
// change_start_calls.
HRESULT CTestStream::ChangeStart() {
    ++set_positions_calls;
    if (!config.seekable) return E_NOTIMPL;
    ++change_start_calls;
    const bool active = ThreadExists();
    if (active) {
        // Flushing first releases a worker blocked in downstream delivery, which Stop would
        // otherwise wait on.
        DeliverBeginFlush();
        Stop();
    }
    {
        // Taken only after Stop, because the worker needs this lock in FillBuffer and could not
        // finish while it was held here.
        std::lock_guard<std::recursive_mutex> lock(shared_lock);
        // Division truncates to the sample containing the target: with 400,000-unit frames, a
        // start of 1,000,000 gives index 2.
        next_index = static_cast<int>(m_rtStart / SampleDuration());
        time_base_index = next_index.load();
        first_ = true;
    }
    if (active) {
        Run();
        DeliverEndFlush();
    }
    return S_OK;
}

// ---- CTestSource -------------------------------------------------------------------------------

CTestSource::CTestSource(std::vector<TestStreamConfig> configs) : CSource(L"TestSource", kTestSourceClsid) {
    // The pointer is not kept because the CSourceStream constructor adds the pin to the filter,
    // and CSource deletes its pins.
    for (const auto& c : configs) new CTestStream(this, c, c.video ? L"Video" : L"Audio");
}

CTestSource::~CTestSource() { Stop(); }

// ---- CTestSink ---------------------------------------------------------------------------------

CTestSinkPin::CTestSinkPin(CTestSink* filter, std::recursive_mutex* lock)
    : CBaseInputPin(L"CTestSinkPin", filter, lock, nullptr, L"In") {}

HRESULT CTestSinkPin::CheckMediaType(const CMediaType* mt) {
    if (!mt) return E_POINTER;
    // GUID_NULL acts as a wildcard that accepts any type.
    if (accepted_subtype == GUID_NULL) return S_OK;
    return *mt->Subtype() == accepted_subtype ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestSinkPin::Receive(IMediaSample* sample) {
    HRESULT hr = CBaseInputPin::Receive(sample);
    // S_FALSE, returned while flushing, must also leave here, so the test is not FAILED.
    if (hr != S_OK) return hr;
    std::lock_guard<std::mutex> lock(mutex_);
    // After end of stream, samples are refused until a flush or Inactive clears the flag.
    if (eos_pending_) return VFW_E_SAMPLE_REJECTED_EOS;
    Received r{};
    BYTE* p = nullptr;
    sample->GetPointer(&p);
    std::memcpy(&r.index, p, sizeof(r.index));
    r.has_time = SUCCEEDED(sample->GetTime(&r.start, &r.stop));
    r.discontinuity = sample->IsDiscontinuity() == S_OK;
    r.length = sample->GetActualDataLength();
    received_.push_back(r);
    // A held reference keeps the buffer from returning to its allocator, so holding enough of them
    // can block the source.
    if (hold_samples) held_.push_back(CMediaSamplePtr::Share(sample));
    cond_.notify_all();
    return S_OK;
}

HRESULT CTestSinkPin::EndOfStream() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++eos_;
    eos_pending_ = true;
    cond_.notify_all();
    return S_OK;
}

// Held samples are swapped out under mutex_ but released after it is unlocked. Earlier records in
// received_ and the end-of-stream count survive the flush.
HRESULT CTestSinkPin::BeginFlush() {
    CBaseInputPin::BeginFlush();
    std::deque<CMediaSamplePtr> drop;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        drop.swap(held_);
        ++flushes_;
        eos_pending_ = false;
    }
    return S_OK;
}

HRESULT CTestSinkPin::EndFlush() { return CBaseInputPin::EndFlush(); }

HRESULT CTestSinkPin::Inactive() {
    std::deque<CMediaSamplePtr> drop;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        drop.swap(held_);
        eos_pending_ = false;
    }
    // The swapped-out samples are released when drop is destroyed, after this base call has
    // returned.
    return CBaseInputPin::Inactive();
}

std::vector<CTestSinkPin::Received> CTestSinkPin::Samples() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

int CTestSinkPin::EndOfStreamCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return eos_;
}

int CTestSinkPin::FlushCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return flushes_;
}

// Counts everything received since construction, including samples from before a seek. Returns
// false on timeout.
bool CTestSinkPin::WaitForSamples(std::size_t count, int timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return received_.size() >= count; });
}

bool CTestSinkPin::WaitForEndOfStream(int timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Since eos_ is never reset, this returns at once if any earlier run already ended.
    return cond_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return eos_ > 0; });
}

void CTestSinkPin::ReleaseHeld() {
    // Declared before the lock so it is destroyed after it, which releases the samples with mutex_
    // already free.
    std::deque<CMediaSamplePtr> drop;
    std::lock_guard<std::mutex> lock(mutex_);
    drop.swap(held_);
}

CTestSink::CTestSink() : CBaseFilter(L"TestSink", &lock, kTestSinkClsid), pin(this, &lock) {}

CTestSink::~CTestSink() { Stop(); }
