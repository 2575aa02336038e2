#pragma once
// CAudioRenderer: plays PCM (16-bit integer or 32-bit float, 1 to 8 channels in SDL's channel
// orders) through SDL2 audio and is the graph's reference clock.
//
// Data flow. Receive (source delivery thread) copies the sample's data into the renderer's queue
// and returns the sample at once; it waits while more than two seconds of audio are queued (a
// stop, flush or destruction wakes it). The output pulls from the queue back to back (sample
// times are not used; samples play in arrival order), applies the software gain 10^(v/2000) for
// a volume v in 1/100 dB (-10000 is silence) and counts what it played. The output is an SDL
// audio device opened with the pin's wave format when the filter leaves Stopped and closed when
// it stops; when no device can be opened, a null output thread consumes the audio in real time so
// that the clock and the video still run. After end of stream, once the queue has drained while
// running, the renderer reports EC_COMPLETE. Flush drops the queued audio.
//
// Device. The output opens the device chosen for the process (SetOutputDevice, by the name SDL
// lists it under); when none is chosen, the chosen one is gone or cannot be opened, SDL's default
// device. ReopenOutput moves a playing or paused renderer to the device chosen now: the queued
// audio, the state and the position stay; only what the old device still buffered (one pull) is
// lost, and the clock stands still meanwhile.
//
// Clock (IReferenceClock, arithmetic in CAudioClock below). Advances with the audio the output
// has played: when the output pulls, everything it was handed before counts as played (a device
// asks for more when it has used what it had), and from there the clock runs with wall time but
// never past the end of the audio handed over; so it stands still while paused, stopped or
// starved, and over a run it follows the device's consumption, however early, late or bunched its
// pulls come. It may lead the sound by what the device buffers (one pull, about 20 ms). Once the
// end of stream has drained, the clock runs on with the system clock so a longer video still
// plays. It never goes back (a flush or a seek does not rewind it; the graph sets new start
// times instead).
//
// Rate (IPlaybackRate). At a rate other than 1 the pull passes the queued audio through a tempo
// chain (CAudioTempo: atempo, pitch kept) before it plays; at 1 the chain is not there and the
// pull copies as before. The queue holds the audio as received, so a rate change is heard at the
// next pull, not after two seconds of queued sound: the old chain is drained into the filtered
// output (nothing it held is lost) and the next one built for the new rate. The clock counts
// media time: each played frame of output counts `rate` frames of the file (the rate it was made
// at), and between pulls it runs at the rate; so stream time stays media time and pictures stay
// with the sound at any rate.
//
// Ownership. The graph owns the filter; the filter owns its pin, the device or null-output thread,
// the queue and the tempo chain. SDL's audio subsystem is initialised (SDL_InitSubSystem(SDL_INIT_AUDIO)) for each
// renderer's lifetime; the program holds one more reference for its whole run (PrepareAudioOutput),
// so a load does not connect to the sound server afresh.
//
// Threads.
//   application (UI) thread: state changes, connection, put_Volume, destruction;
//   delivery thread: Receive, EndOfStream;  application thread (seek): BeginFlush, EndFlush;
//   SDL's audio thread or the null-output thread: the pull;  any thread: GetTime;
//   application thread: SetPlaybackRate.
//
// Locks. m_InterfaceLock is the filter lock. mutex_ guards the queue, the stream flags, the rate,
// the tempo chain and its output;
// clock_mutex_ guards the clock (leaf). No SDL call is made while mutex_ is held (SDL holds its
// device lock around the pull, which takes mutex_). Order: filter lock -> mutex_ ->
// clock_mutex_ / graph event lock.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/graph/base_filter.h"
#include "platform/graph/audio_tempo.h"
#include "platform/graph/base_pin.h"
#include "platform/graph/filter_graph.h"
#include "platform/graph/media_type.h"

class CAudioRendererInputPin;
template <class Renderer>
class CRendererInputPin;

// The audio clock's arithmetic, with the system time passed in. Not locked: the renderer guards
// it with its clock lock. Times in 100 ns.
class CAudioClock {
public:
    // The output took audio that stands for `handed` of media time (silence it got instead is not
    // counted) at system time `now`, made at playback rate `speed` (the clock runs at that rate
    // until the next pull); `drained`: the end of stream has been handed over completely.
    void OnPlayed(REFERENCE_TIME handed, double speed, bool drained, REFERENCE_TIME now);
    // `frames` frames of `rate` Hz at rate 1.
    void OnPull(long long frames, unsigned rate, bool drained, REFERENCE_TIME now) {
        OnPlayed(rate ? frames * UNITS / rate : 0, 1.0, drained, now);
    }
    // The playback rate changed at `now`: the clock runs on from where it is at the new rate.
    void SetSpeed(double speed, REFERENCE_TIME now);
    void Pause(REFERENCE_TIME now);   // stands still from `now`
    void Resume(REFERENCE_TIME now);  // runs on through what the device still holds
    // The device was closed: what it held is gone; the clock no longer runs free.
    void Discard();
    // A flush: the clock no longer runs free (new audio follows).
    void EndFreeRunning() { free_running_ = false; }
    // The clock time at system time `now`; never less than an earlier answer.
    REFERENCE_TIME Time(REFERENCE_TIME now);

private:
    REFERENCE_TIME Current(REFERENCE_TIME now) const;

    REFERENCE_TIME base_ = 0;       // clock time at anchor_
    REFERENCE_TIME anchor_ = 0;     // system time of the last pull or resume
    REFERENCE_TIME allowance_ = 0;  // how far it may run from base_: to the end of the audio handed
    REFERENCE_TIME handed_ = 0;     // clock time at the end of the audio handed to the output
    REFERENCE_TIME last_ = 0;
    double speed_ = 1.0;  // clock units per unit of system time
    bool running_ = false;
    bool free_running_ = false;
};

inline constexpr CLSID CLSID_DSoundRender = {
    0x79376820, 0x07D0, 0x11CF, {0xA2, 0x4D, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67}};

class CAudioRenderer final : public CBaseFilter, public IBasicAudio, public IReferenceClock, public IPlaybackRate {
public:
    CAudioRenderer();
    ~CAudioRenderer() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME tStart) override;

    // IBasicAudio
    HRESULT put_Volume(long volume) override;
    HRESULT get_Volume(long* volume) override;
    // IReferenceClock
    HRESULT GetTime(REFERENCE_TIME* time) override;
    double ClockRate() override { return rate_.load(); }
    // IPlaybackRate: rate > 0 (E_INVALIDARG otherwise); heard from the next pull on.
    HRESULT SetPlaybackRate(double rate) override;

    // The gain for a volume in 1/100 dB.
    static double GainForVolume(long volume);

    // SDL's audio subsystem for the whole run: initialised at once on a thread of its own (it
    // connects to the sound server, which the user-interface thread would otherwise wait for at
    // every load, the first one during start-up) and kept until ReleaseAudioOutput. A renderer
    // made meanwhile waits for that thread before it calls SDL. User-interface thread, each at
    // most once, in this order; without them every renderer initialises SDL's audio itself.
    static void PrepareAudioOutput();
    static void ReleaseAudioOutput();

    // The device chosen for every output opened from now on; empty for SDL's default. Any thread.
    static void SetOutputDevice(const std::string& name);
    static std::string OutputDevice();
    // SDL's output devices by name, in its order (SDL's default is not one of them: it is the
    // empty name). User-interface thread.
    static std::vector<std::string> OutputDevices();
    // What the chosen device takes: its channel count and whether it takes float samples, as SDL
    // reports the device (or, when it reports nothing, as the device answers an open asking for
    // 8 float channels). Asked once per device and run. User-interface thread.
    struct OutputLimits {
        int channels = 2;
        bool float_samples = false;
    };
    static OutputLimits ChosenDeviceLimits();
    // The format the output was opened with (0 channels without a device).
    int OpenedChannels();
    // Moves the output to the chosen device while paused or running; nothing while stopped (the
    // next start opens the chosen one). User-interface thread.
    void ReopenOutput();
    // The device the output plays into: its name, empty for the default (and without output).
    std::string OpenedDevice();

    bool IsConnected();
    // True while the null output stands in for a device that could not be opened.
    bool UsingNullOutput() const { return null_output_active_; }
    long long PlayedFrames() const { return played_frames_; }
    long long QueuedBytes();

private:
    friend class CAudioRendererInputPin;
    friend class CRendererInputPin<CAudioRenderer>;

    HRESULT CheckMediaType(const CMediaType* mt);
    HRESULT SetMediaType(const CMediaType* mt);
    HRESULT Receive(IMediaSample* sample);
    HRESULT EndOfStream();
    HRESULT BeginFlush();
    HRESULT EndFlush();

    bool OpenOutput();   // UI thread, not under mutex_
    void CloseOutput();  // UI thread, not under mutex_
    void SetOutputRunning(bool running);
    // Fills `bytes` bytes at `out` (SDL thread or null-output thread).
    void Pull(std::uint8_t* out, int bytes);
    // Pull's parts, under mutex_ while the output runs. Each copies at most `bytes` into `out`,
    // adds the media time of what it copied to `media`, and returns the bytes copied.
    int CopyQueuedLocked(std::uint8_t* out, int bytes, REFERENCE_TIME& media);
    int CopyFilteredLocked(std::uint8_t* out, int bytes, REFERENCE_TIME& media);
    // Feeds the tempo chain from the queue until `bytes` of its output wait (or the queue is empty
    // and the end has gone through); builds, drains and replaces the chain as the rate asks.
    void FillFilteredLocked(int bytes);
    // Drains the chain into the filtered output and drops it.
    void DrainTempoLocked();
    void DropTempoLocked();  // flush, stop: the chain and its output go
    bool AllPlayedLocked() const;  // queue, chain and filtered output hold nothing more
    static void SdlCallback(void* userdata, std::uint8_t* stream, int len);
    void NullOutputLoop();
    void ClockPause();
    void ClockResume();
    void NotifyPausedReadyLocked();

    std::recursive_mutex m_InterfaceLock;
    std::unique_ptr<CAudioRendererInputPin> pin_;
    bool sdl_initialised_ = false;

    WAVEFORMATEX format_{};  // connected format (set while stopped)

    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<std::vector<std::uint8_t>> queue_;
    std::size_t head_offset_ = 0;  // bytes of queue_.front() already played
    long long queued_bytes_ = 0;
    bool quit_ = false;
    bool flushing_ = false;
    bool eos_received_ = false;
    bool eos_drained_ = false;
    bool complete_sent_ = false;
    bool paused_ready_sent_ = false;
    bool output_running_ = false;  // filter running (the pull plays data)
    FILTER_STATE stream_state_ = State_Stopped;
    std::atomic<long> volume_{0};
    std::atomic<long long> played_frames_{0};

    std::uint32_t device_ = 0;  // SDL_AudioDeviceID, 0 when none
    std::string opened_device_;  // guarded by mutex_
    int opened_channels_ = 0;    // guarded by mutex_
    std::atomic<bool> null_output_active_{false};
    std::thread null_thread_;
    bool null_quit_ = false;  // guarded by mutex_

    // The playback rate asked for (written under mutex_, read anywhere), the tempo chain, and its
    // output not yet played, each piece with the rate it was made at (all mutex_).
    std::atomic<double> rate_{1.0};
    CAudioTempo tempo_;
    struct Filtered {
        std::vector<std::uint8_t> bytes;
        std::size_t offset = 0;
        double rate = 1.0;
    };
    std::deque<Filtered> filtered_;
    bool tempo_failed_ = false;  // the chain could not be built for this rate: played at 1

    std::mutex clock_mutex_;
    CAudioClock clock_;  // clock_mutex_
};
