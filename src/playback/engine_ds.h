#pragma once
// CEngineDS: plays one media item at a time. For each item it builds a media graph out of the
// player's source filter (COrvikSource) and the video and audio renderers, runs, pauses, seeks and
// stops it, sets the volume, and reports every change of its status, position, volume and mute
// flag as a named event on its own subject:
//   "Loading" (media record, engine: an address starts connecting)
//   "Loaded" / "LoadFailed"   (0, engine; the record goes to the load-outcome handler)
//   "Playing" "Paused" "Stopped" (0, engine)   "Aborted" (percent played, engine)
//   "Completed" (100, engine)   "UserAbort" / "ErrorAbort" (0, engine)
//   "PositionChanged" (position s, duration s)   "Buffering" (queue fill %, 0: an address waits)   "VolumeChanged" (volume, 0)   "MuteChanged" (flag, 0)
//
// Ownership: a member of CPlaybackController by value. It owns the graph manager of the current
// item (and through it the renderers and the source filter); `source` is a borrowed pointer into
// that graph. It owns its engine window, a QWidget child of the parent given to Create, in which
// the video renderer's window lies; if the parent is destroyed first Qt deletes the window with
// it and the engine notices (it is tracked with a QPointer).
//
// CEngineDS is not itself a QWidget: it is constructed with the control center, before any
// QApplication exists, so its window is made by Create and exists from then on.
//
// Addresses (http, https, HLS) load asynchronously: Load starts the connection and the reading of
// the stream information on a thread of its own and returns true at once (IsOpening); the rest of
// the load runs back on this thread when that thread is done (a 20 ms poll of the engine), and
// raises "Loaded" or "LoadFailed" then. A Play asked for meanwhile starts the item once it is
// loaded. Stop, or another Load, cancels the opening (its FFmpeg interrupt flag ends every wait at
// once); the thread is joined when it has ended, never waited for here. Local files load as
// before, within Load.
//
// Threads: every operation runs on the user-interface thread. The graph's streaming threads and
// the source filter's worker never call the engine: graph events reach it as the posted event
// kGraphNotifyMessage (32778) delivered to the engine window, and the position poll is timer 10 of
// the timer service. Nothing here takes a lock. The graph operations called here (Run, Pause, Stop,
// SetPositions) wait for the streaming threads, which are themselves always wakeable by
// stop/flush, so no call here can hang on a stalled stream.
//
// Seeks without waiting: BeginSeek hands one seek to the seek runner's thread (seek_runner.h)
// and returns at once; the graph's seek (and the source's disk part, on its demux worker) runs
// there holding the graph lock. Until its result arrives (the posted kSeekDoneMessage, 32779)
// nothing here touches the graph's lock where it can be helped: the position answers the
// target, the duration the last one read, a volume waits to be applied, a window resize goes to
// the video renderer directly. Operations that change the graph's state wait for the seek
// (Play, Pause, the whole-second seeks); Stop, Abort, Load and the release abandon it first
// (the source stops reading at once), so a close during a seek does not wait for the disk.
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "events/event_names.h"
#include "events/subject.h"
#include "events/timer_service.h"
#include "platform/hresult.h"
#include "playback/playback.h"
#include "playback/seek_runner.h"

class CClipInfo;
struct AVFormatContext;
class CPlaybackInfo;
class COrvikSource;
class CEngineWindow;
class IMediaEventSink;
class CVideoRenderer;

class CEngineDS : public ISubject, public ITimerClient, public IPlayback {
public:
    static constexpr int kGraphNotifyMessage = 32778;  // WM_APP + 10
    static constexpr int kPositionTimerId = 10;
    static constexpr int kPositionPollMs = 250;
    static constexpr int kMemoryTrimDelayMs = 500;
    static constexpr const wchar_t* kWindowName = L"Tavix Media Engine";

    // The first engine of the process also bounds glibc's arenas to two (see GiveFreedMemoryBack).
    CEngineDS();
    ~CEngineDS() override;
    CEngineDS(const CEngineDS&) = delete;
    CEngineDS& operator=(const CEngineDS&) = delete;

    // Creates the engine window ("Tavix Media Engine") as a visible, disabled child of `parent`
    // with an empty rectangle at (0, 0); clears the loaded flag. False when no window can be made
    // (a null parent, or no QApplication).
    bool Create(QWidget* parent);

    // IPlayback
    bool Load(CClipInfo* clip) override;
    // An address's load is under way (see above).
    bool IsOpening() const { return opening_ != nullptr; }
    // Why the last load of an address failed ("Connection refused", "timed out", ...); empty
    // after a load that succeeded or was of a local file.
    const std::string& LastOpenError() const { return lastOpenError_; }
    // How long a connection or read of an address may make no progress before it fails.
    static constexpr int kNetworkTimeoutMs = 15000;
    // While an address plays, each position poll that finds the demux read waiting this long for
    // the network raises "Buffering" (the fill of the packet queues in percent, 0).
    static constexpr int kBufferingAfterMs = 500;
    static constexpr const wchar_t* kBufferingEvent = L"Buffering";
    void SetNetworkTimeout(int ms) { networkTimeoutMs_ = ms; }
    void Play() override;
    void Pause() override;
    void Run() override;
    void Stop() override;
    void SetPosition(double seconds) override;
    double GetPosition() override;  // whole seconds
    void SetMute(int flag) override;
    int GetMute() override { return mute_; }
    void SetVolume(int volume) override;
    int GetVolume() override { return volume_; }
    // The playback rate (playback_rate.h: clamped to 0.25..4): the one place it is held. Applied
    // to the current graph at once (after a running seek, whose lock it would wait for) and to
    // every graph built later; it stays for the run and is not saved.
    void SetRate(double rate);
    double GetRate() const { return rate_; }

    // Leaves the current item while it plays or is paused: stops and rewinds, raises
    // "PositionChanged" (0, duration) and "Aborted" (percent played). The graph stays in place.
    // Virtual so that tests can observe which operation a state chose.
    virtual void Abort();
    void StopEngine() { Stop(); }
    double GetDuration();  // seconds, fractional
    std::wstring GetEngineName() const { return L"DirectShow Engine"; }
    // The engine window; null before Create (or after its parent destroyed it).
    QWidget* GetWindowHandle() const;

    // Seeks to whole `seconds` (absolute, stop position untouched): SetPositionTime of the whole
    // seconds.
    HRESULT SetDamnPosition(int seconds);
    // Seeks to `position` in 100-ns units exactly (absolute, stop position untouched). Logs and
    // returns E_FAIL when there is no seeking interface or the seek throws; otherwise the graph's
    // result. Raises nothing.
    HRESULT SetPositionTime(REFERENCE_TIME position);
    // SetPositionTime, then "PositionChanged" with the position and duration in whole seconds
    // (the event of SetPosition, which truncates the target first). Nothing without a seeking
    // interface.
    void SeekTime(REFERENCE_TIME position);
    // The position and duration in 100-ns units; 0 without a graph or when the query fails. The
    // position is the media time of the picture on screen (the video renderer's last presented
    // picture), never before the last seek's target; the first picture after a seek or load
    // stands for the target itself (it begins at or a little around it). Before a picture is shown
    // after a load or seek, without video, or once the video has ended, it is the graph's stream
    // time from the last seek target. While a seek runs: its target, without asking the graph.
    REFERENCE_TIME GetPositionTime();
    REFERENCE_TIME GetDurationTime();

    // Starts a seek to `position` (100-ns units, absolute) on the seek thread and returns at
    // once. False without a seeking interface or while a seek runs. Its end is reported to the
    // seek-done handler and as "PositionChanged", unless a stop, load, release or a whole-second
    // seek came first. The handler gets where the seek landed (its target, or the last readable
    // keyframe when the target lay past the readable end of a cut-off file) and, in that second
    // case, where the file's data ends (else -1).
    bool BeginSeek(REFERENCE_TIME position);
    bool SeekInFlight() const { return seekInFlight_; }
    REFERENCE_TIME SeekInFlightTarget() const { return seekInFlightTarget_; }
    void SetSeekDoneHandler(std::function<void(REFERENCE_TIME landed, REFERENCE_TIME fileEnd)> handler) {
        seekDone_ = std::move(handler);
    }
    // The record of a finished load, typed: called right after the "Loaded" (loaded true) or
    // "LoadFailed" (false) status event, which carry no record.
    void SetLoadOutcomeHandler(std::function<void(CClipInfo&, bool)> handler) { loadOutcome_ = std::move(handler); }
    // For tests: the first seek's disk part of each file loaded from now on first waits this
    // long (see COrvikSource).
    void SetSeekDelayForTest(std::chrono::milliseconds delay) { seekDelayForTest_ = delay; }

    bool IsActive() const { return status_ == event_names::kPlaying || status_ == event_names::kPaused; }
    bool IsLoaded() const { return loaded_; }
    const std::wstring& GetStatus() const { return status_; }
    // GetPosition x 100 / whole-second duration, truncated; 0 for a zero duration.
    int PercentPlayed();

    // Releases the media control, seeking, basic audio, basic video and video window interfaces
    // and the graph (which ends the source filter), then shuts the subtitle renderers down. The
    // event interface is released by Stop, not here. When a graph went, the memory the allocator
    // keeps free is given back to the system soon after (ScheduleMemoryTrim).
    void ReleaseGraph();

    // Keyboard steps: 10 seconds, 5 volume units, clamped to [0, duration] and [0, 100].
    void SeekBackward();
    void SeekForward();
    void VolumeDown();
    void VolumeUp();

    // Pass-through operations on the current source filter; without one they do nothing and
    // return false / null.
    bool AudioStreams(std::vector<int>& list, int& current);
    bool SubtitleStreams(std::vector<int>& list, int& current);
    bool OpenAudioStream(int index);     // negative index: nothing, false
    bool OpenSubtitleStream(int index);  // negative index: nothing, false
    bool CloseSubtitleStream();          // embedded subtitles off
    CPlaybackInfo* GetPlaybackInfo();
    // Hands an existing subtitle file to the renderers as the external subtitle; with `remember`
    // also adds it to the list of opened subtitle files. True when handed over.
    bool LoadSubtitleFile(const std::wstring& path, bool remember);
    void HideSubtitleFile();

    // The sound device (an SDL output device's name; empty: the default) for the current graph,
    // which moves its sound there at once, and for every later one.
    void SetAudioDevice(const std::string& name);
    // The device the current graph's sound plays into (empty: the default, or no sound).
    std::string PlayingAudioDevice();

    // ITimerClient: timer 10 is the position poll; other ids are ignored.
    void OnTimer(int timerId) override;

    // Figures of the current graph's renderers for tests and the benchmark tool (all 0 without
    // a graph or without that renderer).
    struct RendererStats {
        long long framesPresented = 0;
        long long framesDropped = 0;
        double latenessMsMean = 0.0;
        double latenessMsMax = 0.0;
        bool hasAudio = false;
        long long audioClock100ns = 0;  // the audio renderer's clock now
        int audioOutputChannels = 0;    // channels the sound device was opened with (0: none)
        int appliedVolume = 0;          // last value given to the audio renderer (1/100 dB)
        bool hasBasicAudio = false;
        // Since the last seek (or the start): the first picture presented, as media time and as
        // the system time (CSystemClock::Now) it was handed over, and the first sound delivered
        // to the audio renderer (which plays in arrival order) as media time, all in 100 ns.
        bool hasFirstPicture = false;
        long long firstPictureTime100ns = 0;
        long long firstPictureSystem100ns = 0;
        bool hasFirstSound = false;
        long long firstSoundTime100ns = 0;
    };
    RendererStats GetRendererStats();
    // The current graph's video renderer (null without a graph or without video). The screenshot
    // reads the picture it showed last; keep it no longer than the call that asked.
    std::shared_ptr<CVideoRenderer> GetVideoRenderer();
    // The audio delay (100-ns units; positive: the sound later than the picture) handed to the
    // current video renderer and to every one made for a later item (video_renderer.h).
    void SetAudioDelay(REFERENCE_TIME delay);
    REFERENCE_TIME GetAudioDelay() const { return audioDelay_; }
    // Threads of the video decoder for files loaded from now on (0, the default: FFmpeg's
    // automatic count). For benchmarks that compare threaded and single-threaded decoding.
    void SetVideoDecoderThreads(int threads) { video_decoder_threads_ = threads; }

    // The current graph's event sink, through which its filters report (null without a graph).
    // For tests that stand in for a pin reporting an error; valid until the graph is released.
    IMediaEventSink* GetGraphEventSink();

    // 3000 x log10(v / 100) truncated toward zero, -10000 for 0 (1/100 dB).
    static int VolumeToDecibels(int volume);

private:
    friend class CEngineWindow;
    struct Graph;
    struct NetworkOpen;

    // The graph of `clip` (whose path exists or whose address was opened into `opened`).
    bool BuildGraph(CClipInfo* clip, AVFormatContext* opened, const std::shared_ptr<std::atomic<bool>>& cancel);
    bool StartNetworkOpen(CClipInfo* clip);
    // Sets the cancel flag of the opening under way and leaves its thread to end by itself.
    void CancelOpen();
    // The poll: finishes the opening when its thread is done, joins abandoned threads that ended.
    void PollOpenings();
    void FinishNetworkLoad();

    void SetStatus(const std::wstring& name, EventArg value);
    // Marks the record failed with a reason for the user (the row's tooltip, the on-screen message).
    // An empty reason stands for "Cannot play: the player could not start it" (translated).
    void FailLoad(CClipInfo* clip, std::wstring reason = {});
    void FillClipInfo(CClipInfo* clip);
    void ApplyVolume(int volume);
    void ApplyRate();
    void StopAndRewind();
    void ReleaseEvents();  // unregisters the notify target, then drops the interface
    // Half a second after the last graph released (restarted by each release, so a storm of
    // switches trims once, after it): malloc_trim on a thread of its own, the free pages of every
    // arena back to the system. Without an application object it trims at once.
    void ScheduleMemoryTrim();
    static void GiveFreedMemoryBack();
    void OnGraphNotify();  // message 32778 arrived at the engine window
    void OnSeekDone();     // message 32779 arrived at the engine window
    void OnWindowGone();   // the engine window is being destroyed
    // A running seek is waited for and its report dropped; with `abandon` the source stops
    // reading for it first.
    void SettleSeek(bool abandon);
    void OnWindowResized(int width, int height);

    bool loaded_ = false;
    int video_decoder_threads_ = 0;
    std::unique_ptr<QTimer> trimTimer_;  // made at the first release (UI thread)
    int volume_ = 100;
    int mute_ = 0;
    std::wstring status_ = event_names::kStopped;
    // The interfaces of the current graph (each keeps the graph alive) and its renderers; null
    // members when there is no graph.
    std::unique_ptr<Graph> graph_;
    COrvikSource* source_ = nullptr;  // borrowed from the graph
    // Counts graph builds, so a graph-event loop notices that a handler replaced the graph.
    unsigned generation_ = 0;
    QPointer<QWidget> window_;  // the engine window (a CEngineWindow)

    CSeekRunner seekRunner_;
    unsigned seekSerial_ = 0;  // a result of another serial is stale
    bool seekInFlight_ = false;
    REFERENCE_TIME seekInFlightTarget_ = 0;
    REFERENCE_TIME seekFloor_ = 0;       // the last seek's target (0 after a load)
    REFERENCE_TIME durationKnown_ = 0;   // the last duration the graph answered
    bool volumePending_ = false;         // a volume change waits for the running seek
    double rate_ = 1.0;                  // playback rate of every graph
    bool ratePending_ = false;           // a rate change waits for the running seek
    std::chrono::milliseconds seekDelayForTest_{0};
    std::function<void(REFERENCE_TIME, REFERENCE_TIME)> seekDone_;
    std::function<void(CClipInfo&, bool)> loadOutcome_;
    // The address being opened (null when none), the record it is for, and whether a Play came.
    std::unique_ptr<NetworkOpen> opening_;
    CClipInfo* openingClip_ = nullptr;
    bool playWhenOpened_ = false;
    // Cancelled openings whose threads have not ended yet.
    std::vector<std::unique_ptr<NetworkOpen>> abandoned_;
    std::unique_ptr<QTimer> openPoll_;
    int networkTimeoutMs_ = kNetworkTimeoutMs;
    bool networkSource_ = false;  // the current graph plays an address
    std::string lastOpenError_;
    REFERENCE_TIME audioDelay_ = 0;
};
