#pragma once
// CSeekableStream: the common base of the source filter's two output pins. It joins the streaming
// pin (CSourceStream: a pin with its own delivery thread) and the seeking half (CSourceSeeking),
// and replaces the base delivery loop with one that can be paused for a seek.
//
// Ownership: created by COrvikSource::Load with the filter as owner; deleted by CSource. The pin
// knows the filter only as its CSource base and its packet source (packet_source.h). Each
// subclass embeds its decoder, which runs on this pin's delivery thread.
//
// Threads
//   application thread: connection (GetMediaType, CheckMediaType, DecideBufferSize), the filter's
//     Pause/Run/Stop (through CSource), SetPositions -> ChangeStart -> IOrvikPacketSource::Seek, and the
//     seek hand-shake BeginSeek/EndSeek, which waits for the delivery thread;
//   delivery thread: DoBufferProcessingLoop, FillBuffer, the OnThread* hooks, the decoder.
//
// Locks
//   - shared-state lock (shared_state_): the CSourceSeeking lock (start, stop, duration, rate) and
//     the pin's media type. FillBuffer takes it only to read or change the media type, never
//     while the decoder waits for packets (the application thread takes it for every position and
//     duration query). It is never held while waiting for the delivery thread.
//   - pause lock (pause_lock_): only around the seek-paused flag.
//   Order: filter lock -> shared-state lock -> probe lock -> queue locks. The delivery thread
//   never takes the filter lock.
//
// End of stream: when the decoder reports the end, the pin delivers what it still holds, then
// end of stream, and goes idle (the loop returns) until the next seek or stop. It never asks the
// decoder for more after the end, so no delivery thread is left waiting on a drained queue.
#include <atomic>
#include <mutex>
#include <string>

#include "pipeline/packet_source.h"
#include "platform/graph/source.h"
#include "platform/graph/source_seeking.h"

class CSeekableStream : public CSourceStream, public CSourceSeeking {
public:
    // filter: the owning filter (it owns the pin). source: the same filter seen as the packet
    // source the pin and its decoder read from.
    CSeekableStream(const wchar_t* objectName, HRESULT* phr, CSource* filter, IOrvikPacketSource* source,
                    const wchar_t* pinName);
    ~CSeekableStream() override;

    // IMediaSeeking: a rate <= 0 is E_INVALIDARG; any other is stored; playback speed stays.
    HRESULT SetRate(double rate) override;

    // Seek hand-shake with the filter (application thread). BeginSeek: seek-paused flag, flush
    // downstream, stop the delivery thread (waited). EndSeek: clear the flag, restart the thread
    // (waited), end the downstream flush.
    virtual void BeginSeek();
    virtual void EndSeek();
    // Sets the seeking start position without calling ChangeStart (the filter's seek uses it to
    // record where it landed).
    void SetStartPosition(REFERENCE_TIME position);

    // After a seek by time: what the decoder makes of media before `target` (100 ns) is dropped,
    // so the first picture and the first sound are those at the target; kNoSeekTarget after a
    // load or a seek by byte. The source calls it while the delivery thread is stopped.
    virtual void SetExactSeekTarget(REFERENCE_TIME /*target*/) {}

    // Aborts / resumes the queues this pin's delivery thread reads (see COrvikSource).
    virtual void AbortInput() = 0;
    virtual void ResumeInput() = 0;

    HRESULT Notify(IBaseFilter*, Quality) override { return E_NOTIMPL; }

    IOrvikPacketSource* Source() const { return source_; }
    const std::string& PinNameAnsi() const { return name_ansi_; }
    // For tests: the first-sample flag and the end-of-stream state.
    bool FirstSamplePending() const { return first_sample_.load() != 0; }
    bool EndOfStreamDelivered() const { return end_delivered_.load(); }

protected:
    HRESULT ChangeStart() override;
    HRESULT ChangeStop() override { return E_NOTIMPL; }
    HRESULT ChangeRate() override { return E_NOTIMPL; }

    HRESULT OnThreadCreate() override { return S_OK; }
    HRESULT OnThreadDestroy() override { return S_OK; }
    HRESULT OnThreadStartPlay() override;
    HRESULT DoBufferProcessingLoop() override;

    // After DecideBufferSize: duration, stop and start of the seeking base from the probe.
    void SetSeekingDuration();
    bool SeekPaused();
    // Marks the sample as a discontinuity when it is the first after a start.
    void MarkFirstSample(IMediaSample* sample);
    // FillBuffer's way to say "the decoder reported the end": the loop delivers the sample when it
    // carries data, then end of stream, then goes idle.
    void SetEndReached() { end_reached_ = true; }
    // FillBuffer's way to say "a stop or seek interrupted the decoder": the sample is dropped and
    // the loop returns without end of stream.
    void SetInterrupted() { interrupted_ = true; }
    // Logs the end-of-stream line in the subclass's words.
    virtual void LogEndOfStream() = 0;

    IOrvikPacketSource* source_;
    std::string name_ansi_;
    std::recursive_mutex shared_state_;
    std::mutex pause_lock_;
    std::atomic<int> first_sample_{0};
    bool seek_paused_ = false;  // guarded by pause_lock_
    // Delivery thread only (set by FillBuffer, read by the loop).
    bool end_reached_ = false;
    bool interrupted_ = false;
    std::atomic<bool> end_delivered_{false};
};
