#pragma once
// The source filter on its own, for the pipeline and snapshot commands: one COrvikSource with a
// null sink on each output pin that takes every sample the moment it comes (no clock, no
// presentation), and an event sink in place of the graph manager. Defined in pipeline.cpp.
//
// Threads: the command's thread drives the rig (load, pause, run, seek, stop, destruction); the
// sinks' Receive and EndOfStream run on the pins' delivery threads. The sink's record is guarded
// by its own mutex; waits poll it in short slices, so a missing wake-up costs at most a slice.
// Shutdown order: the source stops (its delivery threads end), then the sinks, then the source is
// destroyed; the sinks outlive it because the source disconnects from them when it goes.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/orvik_source.h"
#include "platform/graph/base_filter.h"
#include "platform/graph/base_pin.h"

namespace tvx_bench {

class CBenchSink;

class CBenchSinkPin final : public CBaseInputPin {
public:
    CBenchSinkPin(CBenchSink* sink, std::recursive_mutex* lock, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT EndFlush() override;

private:
    CBenchSink* sink_;
};

// What a sink has seen since it was made.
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

class CBenchSink final : public CBaseFilter {
public:
    // Decides, for a timed sample received after `flushes` flushes, whether to keep a copy of its
    // data: Skip; Candidate (keep it, replacing an earlier candidate, and go on looking); Final
    // (keep it and stop looking). Called on the delivery thread with the sink's mutex held; must
    // not call back into the sink.
    enum class Keep { Skip, Candidate, Final };
    using KeepPredicate = std::function<Keep(int flushes, REFERENCE_TIME start, REFERENCE_TIME stop)>;

    // accepted_subtype: when set, only that subtype connects (RGB24 forces the video pin's
    // second type).
    explicit CBenchSink(const wchar_t* name, std::optional<GUID> accepted_subtype = std::nullopt);
    ~CBenchSink() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }
    CBenchSinkPin* InputPin() { return pin_.get(); }

    // Starts looking for a sample to keep (forgets an earlier one).
    void KeepWhen(KeepPredicate keep);
    // The kept sample's data and start time; false when none was kept. *final: whether it was
    // kept as Final.
    bool Kept(std::vector<std::uint8_t>* data, REFERENCE_TIME* start, bool* final);

    SinkFigures Figures();
    CMediaType ConnectedType();
    // Waits until `done` holds or the time-out passes; true when it holds. kept_final: a sample
    // was kept as Final.
    bool WaitUntil(const std::function<bool(const SinkFigures&, bool kept_final)>& done,
                   std::chrono::milliseconds timeout);

private:
    friend class CBenchSinkPin;
    bool Accepts(const CMediaType* mt) const;
    HRESULT OnReceive(IMediaSample* sample);
    void OnEndOfStream();
    void OnFlush();

    std::recursive_mutex filter_lock_;
    std::unique_ptr<CBenchSinkPin> pin_;
    std::optional<GUID> accepted_subtype_;

    std::mutex mutex_;  // guards everything below
    std::condition_variable changed_;
    SinkFigures figures_;
    KeepPredicate keep_;
    bool kept_ = false;
    bool kept_final_ = false;
    std::vector<std::uint8_t> kept_data_;
    REFERENCE_TIME kept_start_ = 0;
};

// Records EC_ERRORABORT and the other events the filter reports.
class CBenchEvents final : public IMediaEventSink {
public:
    HRESULT Notify(long code, LONG_PTR param1, LONG_PTR param2) override;
    int Count(long code);

private:
    std::mutex mutex_;
    std::vector<long> codes_;
};

class CBenchRig {
public:
    explicit CBenchRig(std::optional<GUID> video_subtype = std::nullopt);
    ~CBenchRig();
    CBenchRig(const CBenchRig&) = delete;
    CBenchRig& operator=(const CBenchRig&) = delete;

    // Creates the source, loads the file and connects every pin present. The load's result, or
    // the first failed connection.
    HRESULT Load(const std::wstring& path);
    HRESULT Pause();
    HRESULT Run();
    HRESULT Stop();
    // Absolute seek through every pin, as the graph manager passes it; S_OK when one pin did it.
    HRESULT Seek(REFERENCE_TIME position);

    COrvikSource* source() { return source_.get(); }
    CBenchSink* video_sink() { return video_connected_ ? &video_sink_ : nullptr; }
    CBenchSink* audio_sink() { return audio_connected_ ? &audio_sink_ : nullptr; }
    CBenchEvents& events() { return events_; }

private:
    void DestroySource();

    // Declared first: they outlive the source.
    CBenchSink video_sink_;
    CBenchSink audio_sink_;
    CBenchEvents events_;
    std::unique_ptr<COrvikSource> source_;
    bool video_connected_ = false;
    bool audio_connected_ = false;
};

// The checks every command makes before loading: the file exists, is a regular file, is not
// empty and can be opened for reading. False with a one-line reason ("No such file or
// directory", "empty file", ...).
bool CheckMediaFile(const std::string& path, std::string* reason);

// Sends the pipeline's log lines and FFmpeg's messages nowhere, so standard output carries the
// figures alone and standard error the command's own one-line errors.
void QuietLogs();

// Process CPU time (user + system) in milliseconds.
double ProcessCpuMs();

// Ends the process with `code` and a line on standard error when it has not finished in time
// (a wedged pipeline must never hang the caller). Disarmed when it goes out of scope.
class CWatchdog {
public:
    CWatchdog(const char* command, std::chrono::seconds limit, int code);
    ~CWatchdog();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace tvx_bench
