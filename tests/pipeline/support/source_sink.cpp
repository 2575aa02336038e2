/*
 * Takes samples from a source pin and keeps a record that tests can query or wait on. The pin
 * forwards each call to its CNullSink: samples that pass the base class checks are appended to the
 * record, an end of stream closes it to further samples, and a flush or a stop opens it again and
 * marks where the new run begins. The accessors return copies taken under mutex_, so a test can
 * read them while delivery goes on. CEventRecorder separately keeps a list of reported events.
 */
#include "source_sink.h"

#include <cstring>

namespace {
constexpr CLSID kNullSinkClsid = {0x6E756C6C, 0x7369, 0x6E6B, {0x74, 0x76, 0x78, 0x00, 0x00, 0x00, 0x00, 0x01}};
}

CNullSinkPin::CNullSinkPin(CNullSink* filter, std::recursive_mutex* lock, HRESULT* phr)
    : CBaseInputPin(L"CNullSinkPin", filter, lock, phr, L"In"), sink_(filter) {}

HRESULT CNullSinkPin::CheckMediaType(const CMediaType* mt) {
    // Accepts dereferences the type, so null has to be turned away here.
    if (!mt) return E_POINTER;
    return sink_->Accepts(mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CNullSinkPin::Receive(IMediaSample* sample) {
    HRESULT hr = CBaseInputPin::Receive(sample);
    // Anything but S_OK from the base goes back to the caller unchanged, and such a sample enters
    // neither the record nor the rejected count.
    if (hr != S_OK) return hr;
    return sink_->OnReceive(sample);
}

HRESULT CNullSinkPin::EndOfStream() {
    sink_->OnEndOfStream();
    return S_OK;
}

// The record is marked when the flush begins, so EndFlush has nothing to add to it.
HRESULT CNullSinkPin::BeginFlush() {
    CBaseInputPin::BeginFlush();
    sink_->OnFlush();
    return S_OK;
}

HRESULT CNullSinkPin::EndFlush() { return CBaseInputPin::EndFlush(); }

// Stopping counts as a flush: the end-of-stream state is cleared, so a later run is not rejected
// from its first sample.
HRESULT CNullSinkPin::Inactive() {
    sink_->OnFlush();
    return CBaseInputPin::Inactive();
}

CNullSink::CNullSink(const wchar_t* name, std::optional<GUID> accepted_subtype)
    : CBaseFilter(name, &filter_lock_, kNullSinkClsid), accepted_subtype_(accepted_subtype) {
    HRESULT hr = S_OK;
    pin_ = std::make_unique<CNullSinkPin>(this, &filter_lock_, &hr);
}

CNullSink::~CNullSink() {
    if (pin_ && pin_->IsConnected()) {
        // No graph manager breaks the connection here, so both ends are disconnected by hand; the
        // peer is fetched while the pin is still connected.
        IPin* peer = pin_->GetConnected();
        pin_->Disconnect();
        if (peer) peer->Disconnect();
    }
}

CBasePin* CNullSink::GetPin(int n) { return n == 0 ? pin_.get() : nullptr; }

// Compares the subtype alone; the major type and the format block play no part.
bool CNullSink::Accepts(const CMediaType* mt) const {
    if (!accepted_subtype_) return true;
    return *mt->Subtype() == *accepted_subtype_;
}

// Only OnReceive reads this, so set it before the samples come: switched on mid-stream, it keeps
// the next sample to arrive.
void CNullSink::KeepFirstPicture(bool keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    keep_first_picture_ = keep;
}

HRESULT CNullSink::OnReceive(IMediaSample* sample) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (end_of_stream_) {
        ++rejected_after_end_;
        return VFW_E_SAMPLE_REJECTED_EOS;
    }
    SinkSampleRecord r;
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT t = sample->GetTime(&start, &stop);
    if (SUCCEEDED(t)) {
        r.has_time = true;
        r.start = start;
        r.stop = stop;
        // GetTime can succeed with a code other than S_OK when the sample has a start but no real
        // stop time; stop_set tells the two apart.
        r.stop_set = t == S_OK;
    }
    r.discontinuity = sample->IsDiscontinuity() == S_OK;
    r.sync_point = sample->IsSyncPoint() == S_OK;
    r.length = sample->GetActualDataLength();
    records_.push_back(r);
    ++samples_;
    bytes_ += r.length;
    if (keep_first_picture_ && !have_first_picture_) {
        BYTE* data = nullptr;
        // An empty sample or a missing pointer leaves have_first_picture_ false, so the next
        // sample gets its chance.
        if (SUCCEEDED(sample->GetPointer(&data)) && data && r.length > 0) {
            first_picture_.assign(data, data + r.length);
            have_first_picture_ = true;
        }
    }
    changed_.notify_all();
    return S_OK;
}

void CNullSink::OnEndOfStream() {
    std::lock_guard<std::mutex> lock(mutex_);
    end_of_stream_ = true;
    ++eos_count_;
    changed_.notify_all();
}

// The totals and old records survive a flush; only the mark moves. With 10 records the mark
// becomes 10, and after 3 more samples RecordsSinceFlush returns those 3.
void CNullSink::OnFlush() {
    std::lock_guard<std::mutex> lock(mutex_);
    end_of_stream_ = false;
    flush_mark_ = records_.size();
    have_first_picture_ = false;
    first_picture_.clear();
    changed_.notify_all();
}

int CNullSink::Samples() {
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_;
}

std::int64_t CNullSink::Bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

int CNullSink::EndOfStreamCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return eos_count_;
}

int CNullSink::RejectedAfterEnd() {
    std::lock_guard<std::mutex> lock(mutex_);
    return rejected_after_end_;
}

std::vector<SinkSampleRecord> CNullSink::Records() {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
}

std::vector<SinkSampleRecord> CNullSink::RecordsSinceFlush() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::vector<SinkSampleRecord>(records_.begin() + static_cast<std::ptrdiff_t>(flush_mark_),
                                         records_.end());
}

std::vector<std::uint8_t> CNullSink::FirstPicture() {
    std::lock_guard<std::mutex> lock(mutex_);
    return first_picture_;
}

CMediaType CNullSink::ConnectedType() {
    std::lock_guard<std::recursive_mutex> lock(filter_lock_);
    return pin_->CurrentMediaType();
}

// Leaves end_of_stream_ and the kept picture alone, so after an end of stream samples are still
// rejected until a flush. The mark must go to 0 along with the records, or RecordsSinceFlush would
// start past the end of the vector.
void CNullSink::ClearRecord() {
    std::lock_guard<std::mutex> lock(mutex_);
    samples_ = 0;
    bytes_ = 0;
    eos_count_ = 0;
    rejected_after_end_ = 0;
    records_.clear();
    flush_mark_ = 0;
}

bool CNullSink::WaitFor(const std::function<bool(CNullSink&)>& ready, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Called without mutex_ held: the accessors a predicate uses lock it themselves, and
        // std::mutex is not recursive.
        if (ready(*this)) return true;
        // One last check at the deadline catches a change made during the final slice. A slice is
        // not shortened to fit, so a 50 ms time-out may return after about 60 ms.
        if (std::chrono::steady_clock::now() >= deadline) return ready(*this);
        // Short slices: the predicate is checked outside the lock, so a wake-up may slip by.
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(20));
    }
}

// The count outlives a flush, so call ClearRecord before waiting for a second end of stream.
bool CNullSink::WaitForEndOfStream(std::chrono::milliseconds timeout) {
    return WaitFor([](CNullSink& s) { return s.EndOfStreamCount() > 0; }, timeout);
}

bool CNullSink::WaitForSamplesSinceFlush(int count, std::chrono::milliseconds timeout) {
    return WaitFor([count](CNullSink& s) { return static_cast<int>(s.RecordsSinceFlush().size()) >= count; },
                   timeout);
}

// Keeps the code and the first parameter in order of arrival, repeats included.
HRESULT CEventRecorder::Notify(long code, LONG_PTR param1, LONG_PTR /*param2*/) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.emplace_back(code, param1);
    return S_OK;
}

int CEventRecorder::Count(long code) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (auto& e : events_) n += e.first == code ? 1 : 0;
    return n;
}

std::vector<std::pair<long, LONG_PTR>> CEventRecorder::Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}
