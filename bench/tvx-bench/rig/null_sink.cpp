/*
 * Takes media samples from an upstream pin and turns them into a record that another thread can
 * read or wait on. The pin passes samples, end of stream and flushes to the sink, which updates
 * its totals, sample records and picture copies under one mutex and then wakes waiters. Getters
 * for the record hand out copies, so callers may use them while delivery goes on. A separate log
 * collects filter events under its own mutex.
 */
#include "rig/null_sink.h"

#include <algorithm>

namespace {
constexpr CLSID kNullSinkClsid = {0x6E756C6C, 0x7369, 0x6E6B, {0x74, 0x76, 0x78, 0x00, 0x00, 0x00, 0x00, 0x01}};
}

CNullSinkPin::CNullSinkPin(CNullSink* filter, std::recursive_mutex* lock, HRESULT* phr)
    : CBaseInputPin(L"CNullSinkPin", filter, lock, phr, L"In"), sink_(filter) {}

HRESULT CNullSinkPin::CheckMediaType(const CMediaType* mt) {
    if (!mt) return E_POINTER;
    return sink_->Accepts(mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CNullSinkPin::Receive(IMediaSample* sample) {
    const HRESULT hr = CBaseInputPin::Receive(sample);
    // Anything but S_OK, success codes such as S_FALSE included, goes straight back to the caller,
    // and the sample leaves no trace in the record.
    if (hr != S_OK) return hr;
    return sink_->OnReceive(sample);
}

HRESULT CNullSinkPin::EndOfStream() {
    sink_->OnEndOfStream();
    return S_OK;
}

HRESULT CNullSinkPin::EndFlush() {
    // The record is reset before the base class ends the flush, so a sample that follows finds
    // ended already false.
    sink_->OnFlush();
    return CBaseInputPin::EndFlush();
}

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
        IPin* peer = pin_->GetConnected();
        pin_->Disconnect();
        if (peer) peer->Disconnect();
    }
}

CBasePin* CNullSink::GetPin(int n) { return n == 0 ? pin_.get() : nullptr; }

bool CNullSink::Accepts(const CMediaType* mt) const {
    return !accepted_subtype_ || *mt->Subtype() == *accepted_subtype_;
}

void CNullSink::KeepFirstPicture(bool keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    keep_first_picture_ = keep;
}

std::vector<std::uint8_t> CNullSink::FirstPicture() {
    std::lock_guard<std::mutex> lock(mutex_);
    return first_picture_;
}

// Flushes and ClearRecord leave a kept sample in place; this call drops it and, by clearing
// kept_final_, lets the search begin again.
void CNullSink::KeepWhen(KeepPredicate keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    keep_ = std::move(keep);
    kept_ = false;
    kept_final_ = false;
    kept_data_.clear();
}

VideoColor CNullSink::KeptColor() {
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_color_;
}

bool CNullSink::Kept(std::vector<std::uint8_t>* data, REFERENCE_TIME* start, bool* final) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!kept_) return false;
    *data = kept_data_;
    *start = kept_start_;
    *final = kept_final_;
    return true;
}

HRESULT CNullSink::OnReceive(IMediaSample* sample) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (figures_.ended) {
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
        // GetTime succeeds with VFW_S_NO_STOP_TIME when only the start is set, so any success
        // counts as timed but S_OK alone marks the stop as real.
        r.stop_set = t == S_OK;
    }
    r.discontinuity = sample->IsDiscontinuity() == S_OK;
    r.sync_point = sample->IsSyncPoint() == S_OK;
    r.length = sample->GetActualDataLength();
    records_.push_back(r);
    ++figures_.samples;
    figures_.bytes += r.length;

    BYTE* data = nullptr;
    const bool have_data = SUCCEEDED(sample->GetPointer(&data)) && data && r.length > 0;
    if (keep_first_picture_ && !have_first_picture_ && have_data) {
        first_picture_.assign(data, data + r.length);
        have_first_picture_ = true;
    }
    if (r.has_time) {
        if (!figures_.has_time) figures_.first_start = start;
        figures_.has_time = true;
        figures_.last_start = start;
        // The predicate sees timed samples until a Final one has been copied. With Candidate at 0,
        // Candidate at 400000 and Final at 800000, each copy replaces the one before and
        // kept_start_ ends as 800000. A Final answer for a sample without data copies nothing, so
        // the search goes on.
        const Keep keep = keep_ && !kept_final_ ? keep_(figures_.flushes, start, stop) : Keep::Skip;
        if (keep != Keep::Skip && have_data) {
            kept_data_.assign(data, data + r.length);
            kept_start_ = start;
            kept_color_ = VideoColorOf(sample).value_or(VideoColor{});
            kept_ = true;
            kept_final_ = keep == Keep::Final;
        }
    }
    changed_.notify_all();
    return S_OK;
}

void CNullSink::OnEndOfStream() {
    std::lock_guard<std::mutex> lock(mutex_);
    figures_.ended = true;
    ++figures_.end_of_stream;
    changed_.notify_all();
}

void CNullSink::OnFlush() {
    std::lock_guard<std::mutex> lock(mutex_);
    figures_.ended = false;
    ++figures_.flushes;
    // Records stay across a flush and only the mark moves. With 5 records at the flush and 3 more
    // after it, flush_mark_ is 5 and RecordsSinceFlush returns those at 5 to 7. The end_of_stream
    // total also stays, while ended is cleared so that samples are taken again.
    flush_mark_ = records_.size();
    have_first_picture_ = false;
    first_picture_.clear();
    changed_.notify_all();
}

SinkFigures CNullSink::Figures() {
    std::lock_guard<std::mutex> lock(mutex_);
    return figures_;
}

int CNullSink::Samples() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(figures_.samples);
}

std::int64_t CNullSink::Bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return figures_.bytes;
}

int CNullSink::EndOfStreamCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return figures_.end_of_stream;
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
    return std::vector<SinkSampleRecord>(records_.begin() + static_cast<std::ptrdiff_t>(flush_mark_), records_.end());
}

CMediaType CNullSink::ConnectedType() {
    std::lock_guard<std::recursive_mutex> lock(filter_lock_);
    return pin_->CurrentMediaType();
}

void CNullSink::ClearRecord() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Both values outlive the reset: keep predicates are given the flush count, and a sink past
    // its end has to go on rejecting samples until a flush.
    const int flushes = figures_.flushes;
    const bool ended = figures_.ended;
    figures_ = SinkFigures{};
    figures_.flushes = flushes;
    figures_.ended = ended;
    rejected_after_end_ = 0;
    records_.clear();
    flush_mark_ = 0;
}

bool CNullSink::WaitFor(const std::function<bool(CNullSink&)>& ready, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (ready(*this)) return true;
        // One last check after the deadline catches a condition that came true during the final
        // slice. The predicate runs without mutex_ held, because it may call getters that lock it,
        // and one thread must not lock a std::mutex twice.
        if (std::chrono::steady_clock::now() >= deadline) return ready(*this);
        // Short slices: the predicate is checked outside the lock, so a wake-up may slip by.
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(20));
    }
}

bool CNullSink::WaitUntil(const std::function<bool(const SinkFigures&, bool kept_final)>& done,
                          std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (done(figures_, kept_final_)) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // The wait releases mutex_ so that delivery can go on, and holds it again before done
        // runs. A 50 ms time-out gives slices of about 20, 20 and 10 ms if nothing wakes it
        // sooner, as the deadline caps the last one.
        changed_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(20)));
    }
}

// Counts ends since the last ClearRecord, so one from before a flush satisfies it too.
bool CNullSink::WaitForEndOfStream(std::chrono::milliseconds timeout) {
    return WaitFor([](CNullSink& s) { return s.EndOfStreamCount() > 0; }, timeout);
}

bool CNullSink::WaitForSamplesSinceFlush(int count, std::chrono::milliseconds timeout) {
    return WaitFor([count](CNullSink& s) { return static_cast<int>(s.RecordsSinceFlush().size()) >= count; }, timeout);
}

HRESULT CFilterEventLog::Notify(long code, LONG_PTR param1, LONG_PTR /*param2*/) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.emplace_back(code, param1);
    return S_OK;
}

int CFilterEventLog::Count(long code) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (auto& e : events_) n += e.first == code ? 1 : 0;
    return n;
}

std::vector<std::pair<long, LONG_PTR>> CFilterEventLog::Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}
