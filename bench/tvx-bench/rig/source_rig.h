#pragma once
// A minimal graph around one COrvikSource for the tests and tvx-bench: the source, a null sink on
// each of its pins (no clock, samples taken as fast as they come) and an event log in place
// of the graph manager. The rig drives the filters in the graph's order: sinks before the source
// when pausing or running, the source first when stopping; seeks go to every pin's
// IMediaSeeking::SetPositions as the graph manager passes them (the non-seeking pin answers
// E_NOTIMPL).
//
// Threads: one test (or bench) thread drives the rig; the sinks record on the delivery threads.
// Shutdown order: the source stops (its delivery threads end), then the sinks, then the source is
// destroyed; the sinks outlive it because the source disconnects from them when it goes.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "pipeline/orvik_source.h"
#include "rig/null_sink.h"

class CSourceRig {
public:
    // video_subtype: restricts what the video sink accepts (RGB24 to force the second type).
    explicit CSourceRig(std::optional<GUID> video_subtype = std::nullopt);
    ~CSourceRig();
    CSourceRig(const CSourceRig&) = delete;
    CSourceRig& operator=(const CSourceRig&) = delete;

    // Makes the source, loads the file, joins the event recorder and connects every pin present.
    // Returns the load result (or the first failed connection).
    HRESULT Load(const std::wstring& path);
    HRESULT Pause();
    HRESULT Run();
    HRESULT Stop();
    // Absolute seek through every pin, as the graph does; S_OK when one pin carried it out.
    HRESULT Seek(REFERENCE_TIME position);
    // Destroys the source (stopping it first when needed); the sinks stay.
    void DestroySource();

    // True when every connected sink has seen end of stream within the time-out.
    bool WaitForEnd(std::chrono::milliseconds timeout);

    COrvikSource* source() { return source_.get(); }
    CNullSink* video_sink() { return video_connected_ ? &video_sink_ : nullptr; }
    CNullSink* audio_sink() { return audio_connected_ ? &audio_sink_ : nullptr; }
    CFilterEventLog& events() { return events_; }

private:
    // Declared first so they outlive the source (which disconnects from them when it goes).
    CNullSink video_sink_;
    CNullSink audio_sink_;
    CFilterEventLog events_;
    std::unique_ptr<COrvikSource> source_;
    bool video_connected_ = false;
    bool audio_connected_ = false;
};
