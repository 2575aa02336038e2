#pragma once
// Synthetic filters for the graph tests: a source whose pin generates YV12 (or RGB24) frames or a
// PCM tone, and a sink that records what it receives. No FFmpeg involved.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/graph/base_filter.h"
#include "platform/graph/base_pin.h"
#include "platform/graph/media_sample.h"
#include "platform/graph/source.h"
#include "platform/graph/source_seeking.h"
#include "platform/graph/video_color.h"
#include "support/event_recorder.h"
#include "support/test_app.h"
#include "support/wait.h"

struct TestStreamConfig {
    bool video = true;
    // Video.
    int width = 64;
    int height = 48;
    REFERENCE_TIME frame_duration = 400000;  // 25 fps
    bool offer_rgb_first = false;
    bool stamp_times = true;  // video: start/stop on every sample
    // Video: every picture one solid YV12 colour with this colour attached (else a grey ramp).
    std::optional<VideoColor> color;
    std::uint8_t luma = 16, cb = 128, cr = 128;
    // Audio (16-bit PCM tone).
    int rate = 48000;
    int channels = 2;
    int frames_per_sample = 4800;  // 100 ms at 48 kHz
    double tone_hz = 440.0;
    int amplitude = 8000;
    // Both.
    int samples = 10;             // samples before the end of stream
    int fail_at = -1;             // FillBuffer returns E_FAIL at this index
    bool seekable = true;         // ChangeStart seeks (else E_NOTIMPL)
    LONG buffers = 1;             // buffers asked of the allocator
    // Video: before every stall_every-th sample (not the first) FillBuffer sleeps for `stall`, as
    // a decoder a busy machine does not run for a while.
    int stall_every = 0;
    std::chrono::milliseconds stall{0};
    REFERENCE_TIME duration = 0;  // seeking duration (0: samples x sample duration)
};

class CTestSource;

class CTestStream : public CSourceStream, public CSourceSeeking {
public:
    CTestStream(CTestSource* filter, const TestStreamConfig& config, const wchar_t* name);
    ~CTestStream() override;

    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override;

    REFERENCE_TIME SampleDuration() const;
    std::atomic<int> filled{0};
    std::atomic<int> change_start_calls{0};
    std::atomic<int> next_index{0};
    std::atomic<int> time_base_index{0};  // sample times count from here (restarts at a seek)
    std::atomic<int> set_positions_calls{0};
    // Shared-state lock given to CSourceSeeking.
    std::recursive_mutex shared_lock;
    TestStreamConfig config;

protected:
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadStartPlay() override;
    HRESULT ChangeStart() override;
    HRESULT ChangeStop() override { return E_NOTIMPL; }
    HRESULT ChangeRate() override { return E_NOTIMPL; }

private:
    bool first_ = true;
};

class CTestSource : public CSource {
public:
    // One pin per config (named "Video"/"Audio" by kind).
    explicit CTestSource(std::vector<TestStreamConfig> configs);
    ~CTestSource() override;
    CTestStream* Stream(int n) { return static_cast<CTestStream*>(GetPin(n)); }
};

class CTestSink;

class CTestSinkPin : public CBaseInputPin {
public:
    CTestSinkPin(CTestSink* filter, std::recursive_mutex* lock);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT Inactive() override;

protected:
    LONG MinimumBuffers() const override { return min_buffers; }

public:
    // Configuration.
    GUID accepted_subtype = MEDIASUBTYPE_YV12;  // GUID_NULL: any
    LONG min_buffers = 1;
    bool hold_samples = false;  // keep every received sample until flush/stop/Release
    // Observations.
    struct Received {
        int index;  // first 4 bytes of the buffer
        bool has_time;
        REFERENCE_TIME start, stop;
        bool discontinuity;
        LONG length;
    };
    std::vector<Received> Samples();
    int EndOfStreamCount();
    int FlushCount();
    bool WaitForSamples(std::size_t count, int timeout_ms);
    bool WaitForEndOfStream(int timeout_ms);
    void ReleaseHeld();

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    std::vector<Received> received_;
    std::deque<CMediaSamplePtr> held_;
    int eos_ = 0;
    int flushes_ = 0;
    bool eos_pending_ = false;
};

class CTestSink : public CBaseFilter {
public:
    CTestSink();
    ~CTestSink() override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &pin : nullptr; }
    ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    std::recursive_mutex lock;
    CTestSinkPin pin;
};
