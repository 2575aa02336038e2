#pragma once
// A null renderer for exercising the source filter without a graph manager or a clock: one input
// pin that takes every sample as fast as it comes, records what it saw (counts, bytes, times,
// discontinuities, end of stream) and can keep a copy of the first picture after a flush. Used by
// the pipeline tests and by tvx-bench.
//
// Threads: Receive/EndOfStream run on the source pin's delivery thread; everything else on the
// test's thread. One mutex guards the record; waits use a condition variable with a time-out.
// Like a real renderer it rejects samples after end of stream (VFW_E_SAMPLE_REJECTED_EOS) until
// the next flush or stop.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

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

class CNullSink;

class CNullSinkPin final : public CBaseInputPin {
public:
    CNullSinkPin(CNullSink* filter, std::recursive_mutex* lock, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT Inactive() override;

private:
    CNullSink* sink_;
};

class CNullSink final : public CBaseFilter {
public:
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

    // Record access (any thread).
    int Samples();
    std::int64_t Bytes();
    int EndOfStreamCount();
    int RejectedAfterEnd();
    std::vector<SinkSampleRecord> Records();
    // Records since the last flush.
    std::vector<SinkSampleRecord> RecordsSinceFlush();
    std::vector<std::uint8_t> FirstPicture();
    CMediaType ConnectedType();
    // Forgets the record (counts, bytes, records).
    void ClearRecord();

    // Waits (with a time-out) until the predicate over the sink holds.
    bool WaitFor(const std::function<bool(CNullSink&)>& ready, std::chrono::milliseconds timeout);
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

    std::mutex mutex_;
    std::condition_variable changed_;
    bool end_of_stream_ = false;
    bool keep_first_picture_ = false;
    int samples_ = 0;
    std::int64_t bytes_ = 0;
    int eos_count_ = 0;
    int rejected_after_end_ = 0;
    std::size_t flush_mark_ = 0;  // index into records_ of the first record after the last flush
    std::vector<SinkSampleRecord> records_;
    std::vector<std::uint8_t> first_picture_;
    bool have_first_picture_ = false;
};

// Records the events filters report (EC_ERRORABORT and the like).
class CEventRecorder final : public IMediaEventSink {
public:
    HRESULT Notify(long code, LONG_PTR param1, LONG_PTR param2) override;
    int Count(long code);
    std::vector<std::pair<long, LONG_PTR>> Events();

private:
    std::mutex mutex_;
    std::vector<std::pair<long, LONG_PTR>> events_;
};
