#pragma once
// CPlaybackController: owns the engine and the current engine state. It creates the engine's
// window, listens to every engine event, switches the state on the status events and tells its
// media listeners (media_listener.h) in typed calls, so nothing else subscribes to the engine and
// nothing relays the controller's notifications again:
//   engine event       new state              told here
//   "Loading"          -                      OnMediaState(Loading, item)
//   "Loaded"           -                      OnMediaLoaded(item)
//   "Playing"          Playing                OnMediaState(Playing)
//   "Paused"           Paused                 OnMediaState(Paused)
//   "Stopped"          Stopped                OnMediaState(Stopped)
//   "Aborted"          Aborted                OnMediaState(Aborted)
//   "Completed"        Stopped                OnMediaState(Completed)
//   "LoadFailed"       Stopped                OnMediaState(LoadFailed, item)
//   "PositionChanged"  -                      OnMediaPosition(position, duration)
//   "VolumeChanged"    -                      the named "VolumeChanged" (volume, 0)
//   "MuteChanged"      -                      the named "MuteChanged" (flag, 0)
//   "Buffering"        -                      the named "Buffering" (queue fill %, 0)
// The item is the record handed to Load (the engine names no other). Positions are 100-ns units:
// the engine's whole seconds, made exact from the graph's position where the two agree. The state
// is switched before the listeners are told, so a listener of Playing already finds the playing
// state. A successful Load sets the loaded state after the engine returns (so OnMediaLoaded
// listeners still see the previous state). After every seek it carries out it calls
// OnMediaSeeked (exact position), so a remote control learns of a seek made from any input
// without guessing it from jumps.
//
// The controller is the only face of playback: the windows, the playlist logic and the remote
// control ask it (never the engine) for the loaded state, the streams, the subtitle files, the
// facts of the loaded media and the engine window.
//
// Time. Positions and durations are REFERENCE_TIME, 100-ns units, everywhere below the windows'
// whole-second display. SeekTo and SeekBy are requests that are merged until they run: each
// schedules one seek on the next pass of the event loop (the engine window is the context, so a
// request dies with it); an absolute request replaces what waits, a relative one adds to it
// (counting from the target of a seek that runs). The seek itself runs on the engine's seek
// thread: the user-interface thread hands it over and returns; requests that arrive while it
// runs wait and become the next seek when it has ended (as mpv's queued seeks). So a burst of
// key repeats or remote calls becomes few seeks to where all of them together lead, and
// GetPositionTime answers that target at once while it waits or runs. The whole-second calls of
// the design (SetPosition, SeekForward, SeekBackward) seek at once and drop a waiting request
// (the last request wins).
//
// Ownership: a member of CControlCenter by value; owns the engine by value. The state is a
// borrowed singleton (null until Init). Media listeners are borrowed: each removes itself before
// it goes.
// Threads: user-interface thread only; no lock.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "events/subject.h"
#include "platform/hresult.h"
#include "playback/chapter_list.h"
#include "playback/engine_ds.h"
#include "playback/media_facts.h"
#include "playback/media_listener.h"
#include "playback/screenshot.h"
#include "playback/seek_previews.h"

class QWidget;
class CClipInfo;
class CScreenshotWriter;
class IEngineState;

class CPlaybackController : public ISubject, public CObserverOf<CPlaybackController> {
public:
    CPlaybackController();
    ~CPlaybackController() override;
    CPlaybackController(const CPlaybackController&) = delete;
    CPlaybackController& operator=(const CPlaybackController&) = delete;

    // Once, with the screen control's window as parent: makes the source fit the current
    // aspect-ratio strategy, creates the engine window, sets the stopped state and subscribes to
    // the engine. False only when the window cannot be created.
    virtual bool Init(QWidget* parent);
    virtual void ReleaseGraph();
    virtual int GetMute() { return engine_.GetMute(); }
    virtual int GetVolume() { return engine_.GetVolume(); }

    // Engine Load; on success the loaded state. False on failure (the "LoadFailed" event has
    // already set the stopped state). An address (http, https) loads asynchronously: true means
    // its opening started (IsOpening); "Loaded" or "LoadFailed" follow later on this thread, and
    // Stop (or another Load) cancels it.
    bool Load(CClipInfo* clip);
    bool IsOpening() const { return engine_.IsOpening(); }
    // The record whose address is being opened (null when none).
    CClipInfo* OpeningRecord() const { return engine_.IsOpening() ? loading_ : nullptr; }
    // Why the last load of an address failed (empty otherwise).
    const std::string& LastOpenError() const { return engine_.LastOpenError(); }
    // Handed to the current state (nothing before Init).
    void TogglePlay();
    void Stop();
    void Abort();
    std::wstring GetStateName() const;  // empty before Init
    IEngineState* GetState() const { return state_; }

    // Whole seconds, as the design has them (see Time above).
    void SetPosition(double seconds);
    double GetPosition() { return static_cast<double>(GetPositionTime() / UNITS); }
    double GetDuration() { return engine_.GetDuration(); }
    void SetVolume(int volume) { engine_.SetVolume(volume); }
    // The playback rate (clamped to 0.25..4, playback_rate.h), held by the engine for this and
    // every later item of the run; listeners are told of every change (OnMediaRate).
    void SetRate(double rate);
    double GetRate() const { return engine_.GetRate(); }
    void SetMute(int flag) { engine_.SetMute(flag); }
    void SeekBackward();
    void SeekForward();
    void VolumeDown() { engine_.VolumeDown(); }
    void VolumeUp() { engine_.VolumeUp(); }

    // Exact time and merged seeks (see Time above). A target is clamped to [0, duration]; nothing
    // happens while no item is loaded. A quiet request (the resume seek, which has a message of
    // its own) is reported to the listeners as every seek is, with IsQuietSeek true while they
    // are told, so the windows show no seek message for it; any request merged into it makes it
    // an ordinary one.
    void SeekTo(REFERENCE_TIME position, bool quiet = false);
    void SeekBy(REFERENCE_TIME delta);
    // Hands the waiting request to the engine's seek thread now (the posted call does the same);
    // nothing when none waits or while a seek runs (it follows that one's end).
    void RunPendingSeek();
    // A request waits or a seek runs.
    bool HasPendingSeek() const { return pending_.active || engine_.SeekInFlight(); }
    // True while the listeners are told of a quiet seek (see SeekTo).
    bool IsQuietSeek() const { return quietSeek_; }
    // The target of the waiting request, else the engine's position (the target of a seek that
    // runs, else the media time of the picture on screen). Never waits for a seek.
    REFERENCE_TIME GetPositionTime();
    REFERENCE_TIME GetDurationTime() { return engine_.GetDurationTime(); }
    // One picture's duration of the loaded item's video (from its frame rate, 100-ns units);
    // 0 while none is loaded or it has no video.
    REFERENCE_TIME FrameDuration();

    // A-B loop of the loaded item: a >= 0 is its start; with b > a as well, playback that
    // reaches b seeks back to a (checked with the position poll, and just before b is due).
    // -1 for an end not set. Listeners are told of every change; a load clears it.
    struct ABLoop {
        REFERENCE_TIME a = -1;
        REFERENCE_TIME b = -1;
        bool operator==(const ABLoop&) const = default;
    };
    const ABLoop& GetABLoop() const { return abLoop_; }
    void SetABLoop(const ABLoop& loop);

    // Audio and subtitle delays of the loaded item, 100-ns units, each clamped to +-kMaxDelay.
    // Audio: positive plays the sound later than the picture (as mpv's audio-delay): the video
    // renderer shows each picture that much earlier against the audio clock, and the position
    // reported stays the picture's own time. Subtitle: positive shows the subtitles later
    // (subtitle.h, SetSubtitleDelay); while paused on a picture the change redraws it at once (a
    // quiet exact seek to where it stands, so the subtitle on screen moves). A load sets both
    // to 0 before the listeners hear of the new item (the playlist logic then restores what it
    // remembers for that file).
    static constexpr REFERENCE_TIME kMaxDelay = 600 * UNITS;
    REFERENCE_TIME GetAudioDelay() const { return audioDelay_; }
    void SetAudioDelay(REFERENCE_TIME delay);
    REFERENCE_TIME GetSubtitleDelay() const { return subtitleDelay_; }
    void SetSubtitleDelay(REFERENCE_TIME delay);

    // What the windows and the remote control may know of the loaded item.
    bool IsLoaded() const { return engine_.IsLoaded(); }
    bool IsActive() const { return engine_.IsActive(); }
    const std::wstring& GetStatus() const { return engine_.GetStatus(); }
    bool AudioStreams(std::vector<int>& list, int& current) { return engine_.AudioStreams(list, current); }
    bool SubtitleStreams(std::vector<int>& list, int& current) { return engine_.SubtitleStreams(list, current); }
    // The language and title a stream's metadata gives (either may be empty); false while none is
    // loaded or the stream is unknown.
    bool StreamNaming(int id, std::wstring& language, std::wstring& title);
    bool OpenAudioStream(int id) { return engine_.OpenAudioStream(id); }
    bool OpenSubtitleStream(int id) { return engine_.OpenSubtitleStream(id); }
    bool CloseSubtitleStream() { return engine_.CloseSubtitleStream(); }
    bool LoadSubtitleFile(const std::wstring& path, bool remember) { return engine_.LoadSubtitleFile(path, remember); }
    void HideSubtitleFile() { engine_.HideSubtitleFile(); }
    // The file of the loaded item; empty while none is loaded.
    std::wstring LoadedMediaPath();
    // The facts of the loaded item for the information box; false while none is loaded.
    bool GetMediaFacts(MediaInfoFacts& facts);
    // The tags of the loaded item (no file-system access); false while none is loaded.
    bool GetMediaTags(MediaTagFacts& tags);
    // The chapters of the loaded item (copied from its record when it loaded); empty while none is
    // loaded or it has none.
    const std::vector<ClipChapter>& GetChapters() const;
    // The bytes of the loaded item's cover art (already in memory); false without one.
    bool GetCoverArt(std::string& bytes);
    // The sound devices SDL lists by name (the default device is the empty name, not listed).
    std::vector<std::wstring> AudioDevices();
    // The chosen device (empty: the default), remembered from an earlier run by Init.
    const std::wstring& GetAudioDevice() const { return audioDevice_; }
    // Chooses the device: sound that plays moves there at once without losing its position, and
    // the choice is remembered in the state file (audio_device_state.h). A device that is gone
    // plays on the default one, and is tried again at the next item.
    void SetAudioDevice(const std::wstring& name);
    // The device the loaded item's sound plays into (empty: the default).
    std::wstring PlayingAudioDevice();

    // Saves the picture shown now as a PNG at the video's own size, subtitles included (the
    // on-screen message is no part of it): in ScreenshotFolder(), named after the loaded file and
    // the position (screenshot.h). The picture is copied here; converting, encoding and writing
    // run on the screenshot writer's thread, and `done` runs on this thread afterwards. False (and
    // `done` never runs) while nothing is loaded, without video or before the first picture.
    bool TakeScreenshot(std::function<void(const ScreenshotResult&)> done);
    // Where TakeScreenshot writes; empty: ScreenshotFolder(). For tests.
    void SetScreenshotFolder(std::wstring folder) { screenshotFolder_ = std::move(folder); }

    // Seek-bar previews of the loaded item (seek_previews.h). RequestSeekPreview asks for the
    // picture at `position` and returns at once; false (nothing asked) while nothing is loaded or
    // the item has no video. The answer comes through SeekPreviews().SetReadyHandler.
    bool RequestSeekPreview(REFERENCE_TIME position);
    CSeekPreviews& SeekPreviews() { return previews_; }

    // Figures of the current graph's renderers (all 0 without a graph).
    CEngineDS::RendererStats GetRendererStats() { return engine_.GetRendererStats(); }
    // The engine window, in which the video is drawn (the screen control places it); null before
    // Init.
    QWidget* GetVideoWindow() const { return engine_.GetWindowHandle(); }

    // Media listeners, told in the order they were added; adding one twice tells it once. A
    // listener may remove itself (or another) while it is being told.
    void AddMediaListener(IMediaListener* listener);
    void RemoveMediaListener(IMediaListener* listener);
    // The playlist logic (the control center): told after every other listener, so the windows
    // have seen an item end before the next one starts loading. One at a time; null removes it.
    void SetPlaylistListener(IMediaListener* listener) { playlistListener_ = listener; }

    // Tell every listener (the controller calls these for the engine's events; a test may call
    // them to drive a window without an engine).
    void RaiseLoaded(CClipInfo& clip);
    void RaiseState(MediaState state, CClipInfo* clip = nullptr);
    void RaisePosition(const MediaPosition& position);
    void RaiseSeeked(REFERENCE_TIME position);

    // The engine itself: for the playback module, its tests and the benchmark tool only.
    CEngineDS& GetEngine() { return engine_; }
    QWidget* GetParentWindow() const { return parent_; }

private:
    void OnLoading(ISubject*, EventArg a1, EventArg a2);
    void OnLoaded(CClipInfo& clip);
    void OnPlaying(ISubject*, EventArg a1, EventArg a2);
    void OnPaused(ISubject*, EventArg a1, EventArg a2);
    void OnStopped(ISubject*, EventArg a1, EventArg a2);
    void OnAborted(ISubject*, EventArg a1, EventArg a2);
    void OnCompleted(ISubject*, EventArg a1, EventArg a2);
    void OnLoadFailed(CClipInfo& clip);
    void OnSeekDone(REFERENCE_TIME target, REFERENCE_TIME fileEnd);
    // Seeks back to A once the position has reached B; when B is due before the next poll, looks
    // again just then.
    void CheckABLoop();
    void OnPositionChanged(ISubject*, EventArg a1, EventArg a2);
    void OnVolumeChanged(ISubject*, EventArg a1, EventArg a2);
    void OnMuteChanged(ISubject*, EventArg a1, EventArg a2);
    void OnBuffering(ISubject*, EventArg a1, EventArg a2);

    REFERENCE_TIME Clamp(REFERENCE_TIME position);
    // The target of the waiting request, computed from the position now.
    REFERENCE_TIME PendingTarget();
    // Posts one call of RunPendingSeek unless one is posted (at once without an engine window).
    void RunPendingSeekLater();
    void DropPendingSeek() { pending_ = PendingSeek(); }

    // The merged request: absolute target (when `absolute`) plus the sum of relative requests.
    struct PendingSeek {
        bool active = false;
        bool absolute = false;
        REFERENCE_TIME target = 0;
        REFERENCE_TIME delta = 0;
        bool quiet = false;
    };
    PendingSeek pending_;
    ABLoop abLoop_;
    bool abCheckPosted_ = false;
    bool quietSeek_ = false;  // set while a quiet seek is told
    bool runningQuiet_ = false;  // the seek that runs was asked quietly
    bool seekPosted_ = false;  // a posted call will run the request

    // Calls tell(listener) for every listener, then the playlist listener.
    template <class Tell>
    void TellListeners(const Tell& tell);

    std::vector<IMediaListener*> listeners_;  // a removed one is null until no telling runs
    IMediaListener* playlistListener_ = nullptr;
    int telling_ = 0;       // nesting depth of TellListeners
    CClipInfo* loading_ = nullptr;  // the record handed to the engine's Load that runs (or opens)
    bool inLoad_ = false;           // within the engine's Load

    CEngineDS engine_;
    IEngineState* state_ = nullptr;
    QWidget* parent_ = nullptr;
    bool subscribed_ = false;
    std::wstring audioDevice_;
    std::vector<ClipChapter> chapters_;  // of the item last loaded
    std::wstring screenshotFolder_;
    bool loadedHasVideo_ = false;  // of the item last loaded
    CSeekPreviews previews_;
    REFERENCE_TIME audioDelay_ = 0;
    REFERENCE_TIME subtitleDelay_ = 0;
    std::unique_ptr<CScreenshotWriter> screenshots_;  // made on the first screenshot
};
