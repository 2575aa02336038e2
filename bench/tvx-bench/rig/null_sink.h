#pragma once
// A null renderer for driving the source filter without a graph manager or a clock: one input
// pin that takes every sample the moment it comes, records what it saw (counts, bytes, times,
// discontinuities, end of stream, flushes) and can keep a copy of a chosen picture. Used by the
// pipeline tests and by tvx-bench through the source rig (source_rig.h).
//
// Threads: Receive/EndOfStream/flushes run on the source pin's delivery thread or the thread that
// seeks; everything else on the driving thread. One mutex guards the record; waits use a
// condition variable in short slices with a time-out. Like a real renderer it rejects samples
// after end of stream (VFW_E_SAMPLE_REJECTED_EOS) until the next flush or stop.
// A flush counts once it ends (EndFlush) or when the pin goes inactive (stop): by then the source
// has stopped its delivery thread, so nothing from before a seek can still arrive after it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/graph/video_color.h"
#include "platform/graph/base_filter.h"
#include "platform/graph/base_pin.h"

struct SinkSampleRecord {
    bool has_time = false;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool stop_set = false;
    bool discontinuity = false;
    bool sync_point = false;
    LONG length = 0;
};

// Running totals since the sink was made (or its record cleared).
struct SinkFigures {
    std::int64_t samples = 0;
    std::int64_t bytes = 0;
    bool has_time = false;
    REFERENCE_TIME first_start = 0;  // of the first timed sample
    REFERENCE_TIME last_start = 0;   // of the last timed sample
    int end_of_stream = 0;
    bool ended = false;  // end of stream seen since the last flush
    int flushes = 0;
};

class CNullSink;

class CNullSinkPin final : public CBaseInputPin {
public:
    CNullSinkPin(CNullSink* filter, std::recursive_mutex* lock, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT EndFlush() override;
    HRESULT Inactive() override;

private:
    CNullSink* sink_;
};

class CNullSink final : public CBaseFilter {
public:
    // Decides, for a timed sample received after `flushes` flushes, whether to keep a copy of its
    // data: Skip; Candidate (keep it, replacing an earlier candidate, and go on looking); Final
    // (keep it and stop looking). Called on the delivery thread with the sink's mutex held; must
    // not call back into the sink.
    enum class Keep { Skip, Candidate, Final };
    using KeepPredicate = std::function<Keep(int flushes, REFERENCE_TIME start, REFERENCE_TIME stop)>;

    // accepted_subtype: when set, only that subtype is accepted at connection (so a video pin
    // can be made to connect as RGB24).
    explicit CNullSink(const wchar_t* name, std::optional<GUID> accepted_subtype = std::nullopt);
    ~CNullSink() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }
    CNullSinkPin* InputPin() { return pin_.get(); }

    // Copies the data of the first sample received after the last flush (or start).
    void KeepFirstPicture(bool keep);
    std::vector<std::uint8_t> FirstPicture();
    // Starts looking for a sample to keep with `keep` (forgets an earlier one).
    void KeepWhen(KeepPredicate keep);
    // The kept sample's data and start time; false when none was kept. *final: kept as Final.
    bool Kept(std::vector<std::uint8_t>* data, REFERENCE_TIME* start, bool* final);
    // The colour the kept sample carried (BT.601 limited when it carried none).
    VideoColor KeptColor();

    // Record access (any thread).
    SinkFigures Figures();
    int Samples();
    std::int64_t Bytes();
    int EndOfStreamCount();
    int RejectedAfterEnd();
    std::vector<SinkSampleRecord> Records();
    std::vector<SinkSampleRecord> RecordsSinceFlush();  // records since the last flush
    CMediaType ConnectedType();
    // Forgets the record (counts, bytes, records; the flush count stays).
    void ClearRecord();

    // Waits (with a time-out) until the predicate over the sink holds; true when it does.
    bool WaitFor(const std::function<bool(CNullSink&)>& ready, std::chrono::milliseconds timeout);
    // As WaitFor, with the figures and whether a sample was kept as Final (mutex held: the
    // predicate must not call into the sink).
    bool WaitUntil(const std::function<bool(const SinkFigures&, bool kept_final)>& done,
                   std::chrono::milliseconds timeout);
    bool WaitForEndOfStream(std::chrono::milliseconds timeout);
    bool WaitForSamplesSinceFlush(int count, std::chrono::milliseconds timeout);

private:
    friend class CNullSinkPin;
    bool Accepts(const CMediaType* mt) const;
    HRESULT OnReceive(IMediaSample* sample);
    void OnEndOfStream();
    void OnFlush();

    std::recursive_mutex filter_lock_;
    std::unique_ptr<CNullSinkPin> pin_;
    std::optional<GUID> accepted_subtype_;

    std::mutex mutex_;  // guards everything below
    std::condition_variable changed_;
    SinkFigures figures_;
    int rejected_after_end_ = 0;
    std::size_t flush_mark_ = 0;  // index into records_ of the first record after the last flush
    std::vector<SinkSampleRecord> records_;
    bool keep_first_picture_ = false;
    bool have_first_picture_ = false;
    std::vector<std::uint8_t> first_picture_;
    KeepPredicate keep_;
    bool kept_ = false;
    bool kept_final_ = false;
    std::vector<std::uint8_t> kept_data_;
    REFERENCE_TIME kept_start_ = 0;
    VideoColor kept_color_;
};

// Records the events filters report (EC_ERRORABORT and the like), in place of the graph manager.
class CFilterEventLog final : public IMediaEventSink {
public:
    HRESULT Notify(long code, LONG_PTR param1, LONG_PTR param2) override;
    int Count(long code);
    std::vector<std::pair<long, LONG_PTR>> Events();

private:
    std::mutex mutex_;
    std::vector<std::pair<long, LONG_PTR>> events_;
};
