#pragma once
// Media samples and the fixed-count allocator.
//
// Ownership. A CMemAllocator owns a fixed number of CMediaSample objects and their buffers. It is
// shared (std::shared_ptr) by the two pins of a connection. GetBuffer hands out a sample with one
// reference; AddRef/Release count the holders of a sample that is out (the pin that filled it,
// a renderer queue that keeps it until its presentation time). When the last holder releases it,
// the sample goes back to the allocator's free list. Samples are pooled and cross threads, which
// is why they keep a count where everything else in the graph uses plain C++ ownership. A sample
// that is out keeps its allocator alive, so a renderer may hold samples past a disconnect.
// CMediaSamplePtr is the RAII holder for one reference.
//
// Threads. GetBuffer runs on a delivery thread; Commit/Decommit on the application thread (filter
// Pause/Stop); Release on any thread. GetBuffer waits while every sample is out; the wait ends
// when a sample comes back, on Decommit (VFW_E_NOT_COMMITTED) and while the allocator is
// flushing (VFW_E_WRONG_STATE, set by the output pin around a downstream flush), so no delivery
// thread can block a stop, seek or shutdown in here.
//
// Locks. The allocator's mutex guards its free list, its state and every sample's "out" state;
// it is a leaf lock (nothing else is taken under it). A sample's own fields (times, flags, length,
// attached type) are written by the one thread that holds it before delivery and read by the
// receiver afterwards; the hand-over through Deliver/Receive (and the renderer's queue lock)
// orders them.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/graph/graph_types.h"
#include "platform/graph/media_type.h"

class CMemAllocator;

class IMediaSample {
public:
    virtual ~IMediaSample() = default;

    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    virtual HRESULT GetPointer(BYTE** buffer) = 0;
    virtual LONG GetSize() = 0;  // capacity of the buffer
    // S_OK with both times; VFW_S_NO_STOP_TIME with a start only (the stop is then start + 1);
    // VFW_E_SAMPLE_TIME_NOT_SET without times.
    virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
    // Null start clears both times; a null end with a start sets the start only.
    virtual HRESULT SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* end) = 0;
    virtual HRESULT IsSyncPoint() = 0;  // S_OK / S_FALSE
    virtual HRESULT SetSyncPoint(BOOL syncPoint) = 0;
    virtual HRESULT IsPreroll() = 0;
    virtual HRESULT SetPreroll(BOOL preroll) = 0;
    virtual LONG GetActualDataLength() = 0;
    virtual HRESULT SetActualDataLength(LONG length) = 0;  // > capacity: VFW_E_BUFFER_OVERFLOW
    // S_OK and a copy of the attached (changed) media type; S_FALSE when none is attached.
    virtual HRESULT GetMediaType(CMediaType* type) = 0;
    // Attach a changed type (null detaches).
    virtual HRESULT SetMediaType(const CMediaType* type) = 0;
    virtual HRESULT IsDiscontinuity() = 0;
    virtual HRESULT SetDiscontinuity(BOOL discontinuity) = 0;
    virtual HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
    // Null start clears the media times.
    virtual HRESULT SetMediaTime(const LONGLONG* start, const LONGLONG* end) = 0;
};

// One pooled buffer of a CMemAllocator.
class CMediaSample final : public IMediaSample {
public:
    CMediaSample(CMemAllocator* allocator, BYTE* buffer, LONG size);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetPointer(BYTE** buffer) override;
    LONG GetSize() override { return size_; }
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    HRESULT SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* end) override;
    HRESULT IsSyncPoint() override { return sync_point_ ? S_OK : S_FALSE; }
    HRESULT SetSyncPoint(BOOL syncPoint) override {
        sync_point_ = syncPoint != 0;
        return S_OK;
    }
    HRESULT IsPreroll() override { return preroll_ ? S_OK : S_FALSE; }
    HRESULT SetPreroll(BOOL preroll) override {
        preroll_ = preroll != 0;
        return S_OK;
    }
    LONG GetActualDataLength() override { return data_length_; }
    HRESULT SetActualDataLength(LONG length) override;
    HRESULT GetMediaType(CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT IsDiscontinuity() override { return discontinuity_ ? S_OK : S_FALSE; }
    HRESULT SetDiscontinuity(BOOL discontinuity) override {
        discontinuity_ = discontinuity != 0;
        return S_OK;
    }
    HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) override;
    HRESULT SetMediaTime(const LONGLONG* start, const LONGLONG* end) override;

private:
    friend class CMemAllocator;
    void ResetProperties();  // allocator, when the sample is handed out

    CMemAllocator* const allocator_;
    BYTE* const buffer_;
    const LONG size_;
    std::atomic<ULONG> refs_{0};
    // Keeps the allocator alive while this sample is out.
    std::shared_ptr<CMemAllocator> keep_alive_;

    LONG data_length_ = 0;
    bool has_start_ = false, has_stop_ = false;
    REFERENCE_TIME start_ = 0, stop_ = 0;
    bool has_media_time_ = false;
    LONGLONG media_start_ = 0, media_stop_ = 0;
    bool sync_point_ = false, preroll_ = false, discontinuity_ = false;
    std::optional<CMediaType> media_type_;
};

// Holder of one sample reference (move-only).
class CMediaSamplePtr {
public:
    CMediaSamplePtr() = default;
    // Adopts a reference the caller already owns (as GetBuffer hands it out).
    explicit CMediaSamplePtr(IMediaSample* adopted) : sample_(adopted) {}
    CMediaSamplePtr(CMediaSamplePtr&& other) noexcept : sample_(other.sample_) { other.sample_ = nullptr; }
    CMediaSamplePtr& operator=(CMediaSamplePtr&& other) noexcept {
        if (this != &other) {
            reset();
            sample_ = other.sample_;
            other.sample_ = nullptr;
        }
        return *this;
    }
    CMediaSamplePtr(const CMediaSamplePtr&) = delete;
    CMediaSamplePtr& operator=(const CMediaSamplePtr&) = delete;
    ~CMediaSamplePtr() { reset(); }

    // Takes a new reference on `sample`.
    static CMediaSamplePtr Share(IMediaSample* sample) {
        if (sample) sample->AddRef();
        return CMediaSamplePtr(sample);
    }
    void reset() {
        if (sample_) {
            sample_->Release();
            sample_ = nullptr;
        }
    }
    IMediaSample* get() const { return sample_; }
    IMediaSample* operator->() const { return sample_; }
    explicit operator bool() const { return sample_ != nullptr; }

private:
    IMediaSample* sample_ = nullptr;
};

struct ALLOCATOR_PROPERTIES {
    LONG cBuffers = 0;
    LONG cbBuffer = 0;
    LONG cbAlign = 0;
    LONG cbPrefix = 0;
};

// GetBuffer flags.
inline constexpr DWORD AM_GBF_NOWAIT = 4;  // fail with VFW_E_TIMEOUT instead of waiting

class IMemAllocator {
public:
    virtual ~IMemAllocator() = default;
    // Only while decommitted and with no sample out. `actual` receives what was granted, which
    // may be more buffers than asked (never fewer, never smaller).
    virtual HRESULT SetProperties(const ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
    virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) = 0;
    virtual HRESULT Commit() = 0;    // allocates the buffers (VFW_E_SIZENOTSET before SetProperties)
    virtual HRESULT Decommit() = 0;  // wakes every GetBuffer; buffers freed once all are back
    virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) = 0;
    virtual HRESULT ReleaseBuffer(IMediaSample* sample) = 0;
};

// Fixed-count allocator: cBuffers buffers of cbBuffer bytes (+ prefix, aligned), allocated at
// Commit, freed at Decommit once every sample is back (or at destruction).
class CMemAllocator final : public IMemAllocator, public std::enable_shared_from_this<CMemAllocator> {
public:
    static std::shared_ptr<CMemAllocator> Create(const char* name = "CMemAllocator");
    ~CMemAllocator() override;

    HRESULT SetProperties(const ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) override;
    HRESULT Commit() override;
    HRESULT Decommit() override;
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) override;
    HRESULT ReleaseBuffer(IMediaSample* sample) override;

    // A receiving pin that keeps samples queued (a renderer) asks for a floor on the count; the
    // allocator grants at least this many whatever the sender requests.
    void SetMinimumBuffers(LONG count);
    // While flushing, GetBuffer fails at once with VFW_E_WRONG_STATE (and waiters wake).
    void SetFlushing(bool flushing);

    // For tests: samples currently out.
    LONG OutstandingSamples();

private:
    explicit CMemAllocator(const char* name);
    void FreeBuffersLocked();

    const char* name_;
    std::mutex mutex_;
    std::condition_variable cond_;
    ALLOCATOR_PROPERTIES props_{};
    bool props_set_ = false;
    bool committed_ = false;
    bool decommit_pending_ = false;  // decommitted with samples out: free when they return
    bool flushing_ = false;
    LONG minimum_buffers_ = 1;
    // The buffers: storage_ is the aligned start inside storage_block_, zeroed memory allocated at
    // Commit (calloc: large blocks come zeroed from the system, page by page as they are first
    // written, instead of all of them being written with zeros before the first picture).
    void* storage_block_ = nullptr;
    BYTE* storage_ = nullptr;
    std::vector<std::unique_ptr<CMediaSample>> samples_;
    std::vector<CMediaSample*> free_;
    LONG outstanding_ = 0;
};
