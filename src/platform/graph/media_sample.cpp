/*
 * Implements a pool of reusable media buffers and the counting that brings each one back.
 * SetProperties fixes the layout, Commit carves one block into samples, and GetBuffer pops a free
 * sample with a count of one. The Release that takes the count to zero calls ReleaseBuffer, which
 * pushes the sample back. Decommit frees the block at once, or leaves that to the last sample to
 * return. ReleaseBuffer, Decommit and SetFlushing each signal the condition variable on which a
 * waiting GetBuffer sleeps.
 */
#include "platform/graph/media_sample.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// ---- CMediaSample ------------------------------------------------------------------------------

CMediaSample::CMediaSample(CMemAllocator* allocator, BYTE* buffer, LONG size)
    : allocator_(allocator), buffer_(buffer), size_(size) {}

ULONG CMediaSample::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

// The new count is kept in a local because ReleaseBuffer can destroy this sample when a decommit
// is pending. The acquire-release order makes the other holders' writes visible to whoever drops
// the last reference.
ULONG CMediaSample::Release() {
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        // Nothing of this object may be touched after this call: the allocator may free it.
        allocator_->ReleaseBuffer(this);
    }
    return left;
}

HRESULT CMediaSample::GetPointer(BYTE** buffer) {
    if (!buffer) return E_POINTER;
    *buffer = buffer_;
    return S_OK;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
    if (!start || !end) return E_POINTER;
    if (!has_start_) return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = start_;
    if (has_stop_) {
        *end = stop_;
        return S_OK;
    }
    *end = start_ + 1;
    return VFW_S_NO_STOP_TIME;
}

HRESULT CMediaSample::SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* end) {
    if (!start) {
        // Only the flags are cleared; the old numbers stay in start_ and stop_, so these must be
        // read together with the flags.
        has_start_ = has_stop_ = false;
        return S_OK;
    }
    has_start_ = true;
    start_ = *start;
    has_stop_ = end != nullptr;
    stop_ = end ? *end : 0;
    return S_OK;
}

// Zero is accepted as an empty payload. A refused length leaves the previous one in place.
HRESULT CMediaSample::SetActualDataLength(LONG length) {
    if (length < 0 || length > size_) return VFW_E_BUFFER_OVERFLOW;
    data_length_ = length;
    return S_OK;
}

HRESULT CMediaSample::GetMediaType(CMediaType* type) {
    if (!type) return E_POINTER;
    if (!media_type_) return S_FALSE;
    *type = *media_type_;
    return S_OK;
}

HRESULT CMediaSample::SetMediaType(const CMediaType* type) {
    if (type)
        media_type_ = *type;
    else
        media_type_.reset();
    return S_OK;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* end) {
    if (!start || !end) return E_POINTER;
    if (!has_media_time_) return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = media_start_;
    *end = media_stop_;
    return S_OK;
}

// Unlike SetTime, a start without an end is refused, and the earlier media times then stay as they
// were.
HRESULT CMediaSample::SetMediaTime(const LONGLONG* start, const LONGLONG* end) {
    if (!start) {
        has_media_time_ = false;
        return S_OK;
    }
    if (!end) return E_POINTER;
    has_media_time_ = true;
    media_start_ = *start;
    media_stop_ = *end;
    return S_OK;
}

// Keeps the previous use of a pooled sample from showing in the next. The length starts at full
// capacity, so a filler that writes less must call SetActualDataLength. The buffer bytes are not
// cleared.
void CMediaSample::ResetProperties() {
    data_length_ = size_;
    has_start_ = has_stop_ = false;
    start_ = stop_ = 0;
    has_media_time_ = false;
    media_start_ = media_stop_ = 0;
    sync_point_ = preroll_ = discontinuity_ = false;
    media_type_.reset();
}

// ---- CMemAllocator -----------------------------------------------------------------------------

namespace {
constexpr LONG kMaxBuffers = 1024;
constexpr LONG kMaxBufferBytes = 256 << 20;
}  // namespace

std::shared_ptr<CMemAllocator> CMemAllocator::Create(const char* name) {
    // The constructor is private, so std::make_shared could not call it. Shared ownership is
    // required because GetBuffer uses shared_from_this.
    return std::shared_ptr<CMemAllocator>(new CMemAllocator(name));
}

// Stores the pointer, not a copy, so the string must outlive the allocator.
CMemAllocator::CMemAllocator(const char* name) : name_(name) {}

CMemAllocator::~CMemAllocator() {
    // Every sample out holds a reference to us, so none can be out here.
    FreeBuffersLocked();
}

// All checks come before the first write to props_, so a refused request leaves the earlier
// properties intact.
HRESULT CMemAllocator::SetProperties(const ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    if (!request || !actual) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    if (committed_) return VFW_E_ALREADY_COMMITTED;
    if (outstanding_ > 0) return VFW_E_BUFFERS_OUTSTANDING;
    const LONG align = request->cbAlign <= 0 ? 1 : request->cbAlign;
    // A power of two shares no bit with the number below it: 64 & 63 is 0, while 48 & 47 is 32 and
    // is refused.
    if ((align & (align - 1)) != 0) return VFW_E_BADALIGN;
    if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0) return E_INVALIDARG;
    if (request->cBuffers > kMaxBuffers || request->cbBuffer > kMaxBufferBytes || request->cbPrefix > kMaxBufferBytes)
        return E_OUTOFMEMORY;
    // With a floor of 4, a request for 2 buffers is granted 4. A floor changed later counts only
    // from the next SetProperties.
    props_.cBuffers = std::max({request->cBuffers, minimum_buffers_, LONG{1}});
    props_.cbBuffer = request->cbBuffer;
    props_.cbAlign = align;
    props_.cbPrefix = request->cbPrefix;
    props_set_ = true;
    *actual = props_;
    return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
    if (!props) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    *props = props_;
    return S_OK;
}

HRESULT CMemAllocator::Commit() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!props_set_) return VFW_E_SIZENOTSET;
    if (committed_) return S_OK;
    if (decommit_pending_) {
        // Samples of the last commit are still out; keep using those buffers.
        decommit_pending_ = false;
        // The kept buffers still match props_, because SetProperties refuses changes while samples
        // are out.
        committed_ = true;
        return S_OK;
    }
    FreeBuffersLocked();
    // Slots are at least 64-byte aligned. For cbAlign 1, no prefix and 100-byte buffers, the
    // stride rounds up to 128; four buffers need 512 bytes, and 576 are allocated so that the
    // start can be moved up to an aligned address.
    const std::size_t align = std::max<std::size_t>(static_cast<std::size_t>(props_.cbAlign), 64);
    std::size_t stride = static_cast<std::size_t>(props_.cbPrefix) + static_cast<std::size_t>(props_.cbBuffer);
    stride = (stride + align - 1) / align * align;
    if (stride == 0) stride = align;
    const std::size_t total = stride * static_cast<std::size_t>(props_.cBuffers);
    storage_block_ = std::calloc(total + align, 1);
    if (!storage_block_) return E_OUTOFMEMORY;
    const auto address = reinterpret_cast<std::uintptr_t>(storage_block_);
    storage_ = reinterpret_cast<BYTE*>((address + align - 1) / align * align);
    // Alignment applies to the start of each slot; the data pointer lies cbPrefix bytes after it.
    for (LONG i = 0; i < props_.cBuffers; ++i) {
        BYTE* buffer = storage_ + stride * static_cast<std::size_t>(i) + props_.cbPrefix;
        samples_.push_back(std::make_unique<CMediaSample>(this, buffer, props_.cbBuffer));
        free_.push_back(samples_.back().get());
    }
    committed_ = true;
    return S_OK;
}

HRESULT CMemAllocator::Decommit() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!committed_) return S_OK;
    // Must be cleared before the notify, so that woken GetBuffer calls see it and give up.
    committed_ = false;
    if (outstanding_ == 0)
        FreeBuffersLocked();
    else
        decommit_pending_ = true;
    cond_.notify_all();
    return S_OK;
}

HRESULT CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    // State is checked again after each wake, since notify_all may wake several waiters for one
    // returned sample. Decommit and flushing win even when a sample is free.
    for (;;) {
        if (!committed_) return VFW_E_NOT_COMMITTED;
        if (flushing_) return VFW_E_WRONG_STATE;
        if (!free_.empty()) break;
        if (flags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
        cond_.wait(lock);
    }
    // The sample returned last goes out first.
    CMediaSample* s = free_.back();
    free_.pop_back();
    ++outstanding_;
    s->ResetProperties();
    s->refs_.store(1, std::memory_order_relaxed);
    // Forms a deliberate ownership cycle between allocator and sample, which ReleaseBuffer breaks.
    s->keep_alive_ = shared_from_this();
    if (start) s->SetTime(start, end);
    *sample = s;
    return S_OK;
}

HRESULT CMemAllocator::ReleaseBuffer(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    // The cast is unchecked: the argument must be a CMediaSample handed out by this allocator.
    auto* s = static_cast<CMediaSample*>(sample);
    std::shared_ptr<CMemAllocator> keep;  // released last: may destroy this allocator
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // `keep` is declared outside the lock's scope, so mutex_ is unlocked before the allocator
        // can be destroyed with it.
        keep = std::move(s->keep_alive_);
        s->media_type_.reset();
        free_.push_back(s);
        --outstanding_;
        // Destroys the sample being returned along with the rest, so `s` must not be used after
        // this.
        if (decommit_pending_ && outstanding_ == 0) {
            decommit_pending_ = false;
            FreeBuffersLocked();
        }
        cond_.notify_all();
    }
    return S_OK;
}

void CMemAllocator::SetMinimumBuffers(LONG count) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Clamps to 1..1024: 0 becomes 1 and 5000 becomes 1024.
    minimum_buffers_ = std::max(LONG{1}, std::min(count, kMaxBuffers));
}

void CMemAllocator::SetFlushing(bool flushing) {
    std::lock_guard<std::mutex> lock(mutex_);
    flushing_ = flushing;
    cond_.notify_all();
}

LONG CMemAllocator::OutstandingSamples() {
    std::lock_guard<std::mutex> lock(mutex_);
    return outstanding_;
}

// Needs mutex_ held, except in the destructor, and no sample out. free_ points into samples_, so
// both are emptied together. Calling it with nothing allocated is fine, as std::free accepts null.
void CMemAllocator::FreeBuffersLocked() {
    free_.clear();
    samples_.clear();
    std::free(storage_block_);
    storage_block_ = nullptr;
    storage_ = nullptr;
}
