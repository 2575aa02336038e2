#pragma once
// CControlCenter: where playback and the playlist meet. It owns the playback controller and the
// playlist operator, forwards the controller's media events to the windows, and decides what plays
// next: after the user picks an item, after an item ends, after an item fails to load. It also
// carries out the file operations behind the playlist menus (files, folders, ".mpl" playlists,
// the default playlist, clearing and deleting, subtitle files); the dialogs that ask the user for
// the paths belong to the windows and call the *FromDialog operations below.
//
// Media events: the windows and the remote control listen to the controller's typed
// notifications themselves (playback/media_listener.h); the control center raises none of them
// again. It is the controller's playlist listener, told after every other listener, so the
// windows have seen an item end before the next one starts loading.
//
// What plays next (the shift states):
//   loaded             -> finished state
//   load failed        -> finished state, shift at once
//   completed, aborted -> shift at once with the current state
//   list row activated -> make it active, jump state, shift at once, then finished state
//   Play               -> TogglePlay when an item is loaded, else jump state and shift at once
//   PlayPrevious/PlayNext/PlayFirst/PlayLast -> move, jump state, schedule a shift: timer 0
//                         restarts with the shift delay, so only the last request of a burst loads.
//   timer 0 fires      -> stop it; Abort the loaded item (its "MediaAborted" shifts) or shift at once.
//
// Failures. A load failure is raised from inside the controller's Load, that is inside a shift. A
// shift requested while one runs is not nested: it is recorded and run by the outermost shift when
// the current one returns, so a chain of failures over thousands of rows runs one attempt after
// another at constant stack depth. Within one chain of consecutive load failures (from the last
// successful load or user pick on) no row is attempted twice: in "single_file_loop" a failing row
// ends the chain (playback stops, the row stays active); in the modes that walk the playlist, a
// pick that lands on a row already tried in the chain (shuffle may draw it again) moves on to the
// next untried row after it, wrapping; with none left playback stops. So a chain makes at most one
// attempt per row.
//
// The loaded record. The record of the item the engine holds is owned by its row; the control
// center is the one place that remembers which record that is (LoadedRecord), and the windows ask
// it rather than keeping the pointer. It is set when the item is loaded, cleared when a load fails
// (the engine released the previous item before it tried), and cleared on every path that removes
// rows once no row holds it any more: Clear, DeleteSelected and the list's own Delete key
// ("SelectedItemsDeleted", forwarded by the operator). So a pause, stop or end after the playing
// row was deleted never reads a freed record.
//
// Resume. Once EnableResume has named the state file (the application does, at start), the center
// remembers where each file was left (resume_positions.h has the rules): the position is noted
// before a stop, before the abort that moves on to another row, before the next item loads and
// when the graph is released (the end of the program), and every kResumeSaveInterval while it
// plays (a crash loses at most that much); it is forgotten when the item ends. Loading a known
// file seeks to where it was left and shows "Resumed at 25:03" through the message hook. The
// audio and subtitle delays set for a file (player_commands.h) are kept in the same record
// (RememberDelays, after each change) and given back to the controller when the file loads again;
// an item that ends, or starts from its beginning, forgets its position but keeps its delays. The
// setting settings::resume_playback (1 by default) turns all of this off. The state file is
// written on the resume writer's worker, never on this thread.
//
// Ownership: owned by the application object (by value) for the whole run; owns the controller,
// the operator and the player commands by value; the adapter (the playlist list) is borrowed from the main window and
// owns the rows' records; the shift states are singletons.
// Threads: user-interface thread only, timer 0 included; no lock. The one exception is the worker
// of a playlist read: it touches only the path it was given and the result it fills, and hands that
// back through a queued call to the read context (an object owned here, so the call is dropped once
// the center is gone; the destructor joins the worker before that object goes).
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "events/subject.h"
#include "events/timer_service.h"
#include "playback/playback_controller.h"
#include "playlist/player_commands.h"
#include "playlist/playlist_operator.h"
#include "playlist/resume_positions.h"

class QObject;
class QWidget;
class CClipInfo;
class CControlCenter;
class IPlaylistAdapter;

class IClipShiftState {
public:
    // True when an item was handed to the engine.
    virtual bool Shift(CControlCenter& center) = 0;
    virtual ~IClipShiftState() = default;
};

// Plays the item the user has made active.
class CClipShiftStateJump : public IClipShiftState {
public:
    static CClipShiftStateJump* Instance();
    bool Shift(CControlCenter& center) override;
};

// Moves on after the current item has ended or failed.
class CClipShiftStateFinished : public IClipShiftState {
public:
    static CClipShiftStateFinished* Instance();
    bool Shift(CControlCenter& center) override;
};

class CControlCenter : public ITimerClient,
                       public ISubject,
                       public CObserverOf<CControlCenter>,
                       private IMediaListener {
public:
    static constexpr int kShiftTimerId = 0;
    static constexpr int kDefaultShiftDelayMs = 500;
    // Shown by the save command when there is nothing to save.
    static constexpr const wchar_t* kEmptyPlaylistMessage = L"No media file found. Cannot save empty playlist";

    CControlCenter();
    ~CControlCenter() override;
    CControlCenter(const CControlCenter&) = delete;
    CControlCenter& operator=(const CControlCenter&) = delete;

    // Once, by the main window: stores the delay, initialises the controller under `parent`,
    // becomes the controller's playlist listener, gives the adapter to the operator and subscribes
    // to its "ListItemActived". Returns the controller's Init result (false: no usable playback).
    bool Init(QWidget* parent, IPlaylistAdapter* adapter, int shiftDelayMs);

    // Transport requests.
    void Play();
    void StopPlayback();
    void PlayPrevious();
    void PlayNext();
    void PlayFirst();
    void PlayLast();
    void ReleaseGraph();
    CPlaybackController* GetController() { return &controller_; }
    CPlaylistOperator* GetOperator() { return &operator_; }
    // The record of the loaded item while a row still holds it; null otherwise (see above).
    CClipInfo* LoadedRecord() const { return loadedRecord_; }
    // The player's commands: every input (keys, menus, buttons, toolbar, MPRIS) acts through them.
    CPlayerCommands& GetCommands() { return commands_; }

    // Resume (see the class comment). Reads the state file now; without this call nothing is
    // remembered.
    void EnableResume(const std::wstring& stateFile);
    // Starts the loaded item again from its beginning and forgets where it was left; false when
    // nothing is loaded.
    bool StartFromBeginning();
    // Remembers the controller's audio and subtitle delays for the loaded file (see Resume).
    void RememberDelays();
    // Where short messages for the video go ("Resumed at 25:03"); the main window sets it.
    void SetMessageHook(std::function<void(const std::wstring&)> hook) { messageHook_ = std::move(hook); }
    // Waits until the resume writer has written what it was given (tests).
    void FlushResumePositions();
    // "Resumed at 25:03" (minutes:seconds; hours:minutes:seconds from an hour on).
    static std::wstring ResumeMessage(REFERENCE_TIME position);
    static constexpr int kResumeSaveIntervalSeconds = 10;

    // Playlist content.
    // Appends a row for the path: title = file name with extension, size and times from the file
    // system (0 when unreadable), add time now. No check of existence or extension.
    void AddFile(const std::wstring& path);
    // Called when a playlist read has been applied: true when the file was read (its rows were
    // appended, or dropped because a Clear came first), false when it could not be read.
    using PlaylistLoadDone = std::function<void(bool)>;
    // A row for every line of the playlist file, in order; nothing added when it cannot be read
    // (not a regular file, larger than 16 MiB: see playlist_file.h). On the user-interface thread
    // the file is read and its rows' records are made on a thread of its own and this returns at
    // once; the rows arrive through a queued call on this thread when the read is done (elsewhere,
    // or without an application object, it reads on the calling thread before it returns).
    // Content requests made meanwhile (AddFile, further playlists, the Play that ends an open)
    // wait behind the read, so rows keep the order in which they were asked for and nothing runs
    // inside anything else; a Clear acts at once and drops the rows of the reads requested before
    // it together with the requests that waited behind them (their `done` is not called).
    // A file that is there but could not be read is remembered (by its path as written) so that
    // the next save to that path first moves it to "<path>.bak".
    void LoadPlaylistFile(const std::wstring& path, PlaylistLoadDone done = {});
    // True while a playlist read runs or requests wait behind one.
    bool PlaylistWorkPending() const { return readInFlight_ || !waitingSteps_.empty(); }
    // Runs the step now when nothing is pending, else after what is pending (see LoadPlaylistFile).
    void AfterPendingReads(std::function<void()> step);
    // Waits for the pending reads on this thread and applies them with what waited behind them:
    // before a save (the file must hold every row asked for) and when the center goes away.
    void FinishPendingReadsNow();
    // Writes every row that has a record, in row order, through a temporary file and a rename.
    // A file of that path that could not be read is moved aside first; when that fails nothing
    // is written. False when the file was not written.
    bool SavePlaylistFile(const std::wstring& path);
    // SavePlaylistFile of the default playlist, except that a default playlist that could not be
    // read is not replaced by an empty list (false, nothing written).
    bool SaveDefaultPlaylist();
    // Clear, then the default playlist when something lies under its name.
    void LoadDefaultPlaylist();
    // Frees all records, deletes all rows, no active row.
    void Clear();
    // Frees the records of the selected rows and removes them (the active index is left as it is).
    void DeleteSelected();
    // When the file exists (a folder does not count): Clear, read it, note its folder in the profile (tvx.INI, User /
    // PlaylistPath) and make it the current playlist path. False when it does not exist.
    bool OpenPlaylistPath(const std::wstring& path);
    // Files dropped on the window and the command line. Without append: StopPlayback and Clear
    // first and Play at the end. ".mpl" (any case) paths are read as playlists; every other path
    // (a folder too) becomes a row.
    // The Play of a replacing open waits behind the playlist reads it asked for.
    void AddFiles(const std::vector<std::wstring>& paths, bool append);
    // Appends the paths as AddFiles does and then plays the first row they added, as a double
    // click on that row would (MPRIS OpenUri, a second start's files); nothing plays when they
    // added no row.
    void AppendAndPlay(const std::vector<std::wstring>& paths);
    // Every file in the folder and its subfolders ("*.*"), in the order found, no extension filter.
    void AddFolder(const std::wstring& folder);

    // What the menu dialogs do with the user's choice (the dialogs themselves belong to the windows).
    // "Add Files": remembers the folder (settings::default_media_file_path), AddFile for each.
    void AddFilesFromDialog(const std::vector<std::wstring>& files);
    // "Add Playlists": remembers the folder, LoadPlaylistFile for each.
    void AddPlaylistsFromDialog(const std::vector<std::wstring>& files);
    // "Open Playlist": remembers the folder, Clear, StopPlayback, LoadPlaylistFile for each, Play.
    void OpenPlaylistsFromDialog(const std::vector<std::wstring>& files);
    // Open media files: remembers the folder (settings::default_media_file_path), Clear,
    // StopPlayback, ".mpl" to LoadPlaylistFile and others to AddFile, then Play.
    void OpenMediaFromDialog(const std::vector<std::wstring>& files);
    // "Save Playlist As": false without rows (show kEmptyPlaylistMessage; nothing else happens).
    bool CanSavePlaylist();
    // File name the save dialog proposes (the current playlist path, may be empty) and the folder it
    // opens in otherwise.
    std::wstring ProposedSavePath() const { return CurrentPlaylistPath(); }
    std::wstring SaveDialogFolder() const;
    // Remembers the folder and saves; false when the playlist is empty or the file cannot be written.
    bool SavePlaylistFromDialog(const std::wstring& path);
    // Subtitle file: remembers the folder (settings::default_subtitle_path) and hands the file to
    // the engine with the remember flag; false when it was not handed over.
    bool LoadSubtitleFromDialog(const std::wstring& path);

    // The playlist file last opened from the playlist menu (process-wide; empty at start).
    static std::wstring& CurrentPlaylistPath();
    // The default playlist file ("__default.mpl" in the playlists folder).
    static std::wstring DefaultPlaylistPath();
    // The profile file (tvx.INI in the application folder).
    static std::wstring ProfilePath();

    // Shift machinery (used by the shift states).
    IClipShiftState* GetShiftState() const { return shiftState_; }
    void SetShiftState(IClipShiftState* state) { shiftState_ = state; }
    int GetShiftDelay() const { return shiftDelay_; }
    // The controller's Load, noting first where the item it replaces was left.
    bool LoadClip(CClipInfo* clip);
    // Runs the current shift state now (queued behind the running shift when called inside one).
    void ShiftNow();
    // Restarts timer 0 with the shift delay.
    void ScheduleShift();
    // True when the record has failed to load in the current chain of consecutive failures.
    bool FailedInChain(const CClipInfo* clip) const { return chainFailed_.count(clip) != 0; }
    bool InFailureChain() const { return !chainFailed_.empty(); }
    void ResetFailureChain() { chainFailed_.clear(); }
    // After a failure: the next row not tried in this chain, after the active one and wrapping,
    // made active; null when none is left or the mode loops a single file.
    CClipInfo* NextUntriedRow();

    // ITimerClient: timer 0.
    void OnTimer(int timerId) override;

private:
    // IMediaListener (the controller's playlist listener).
    void OnMediaLoaded(CClipInfo& clip) override;
    void OnMediaState(MediaState state, CClipInfo* clip) override;
    void OnMediaPosition(const MediaPosition& position) override;
    void OnListItemActived(ISubject*, EventArg a1, EventArg a2);
    void OnSelectedItemsDeleted(ISubject*, EventArg a1, EventArg a2);
    struct PlaylistReadResult;
    struct RunningRead {
        unsigned serial = 0;
        unsigned generation = 0;  // clearCount_ when the read was asked for
        std::wstring path;
        std::shared_ptr<PlaylistReadResult> result;
        PlaylistLoadDone done;
    };
    void StartPlaylistRead(const std::wstring& path, PlaylistLoadDone done);
    void OnPlaylistReadDone(unsigned serial);
    // Appends the rows of a finished read (unless a Clear came after it was asked for).
    void ApplyPlaylistRead(const std::wstring& path, unsigned generation, PlaylistReadResult& read,
                           const PlaylistLoadDone& done);
    // Runs waiting requests in order until one starts a read or none is left.
    void RunWaitingSteps();
    bool ResumeEnabled() const;
    // Takes the position of the loaded item while it plays or is paused.
    void NoteResumePosition();
    // Remembers (or forgets, by the rules) the noted position and hands the file to the writer.
    void CommitResumePosition();
    // Clears the loaded record when no row holds it any more (called after rows were removed).
    void ForgetLoadedRecordIfRemoved();

    IPlaylistAdapter* Adapter() const { return operator_.GetAdapter(); }
    // Appends a row for the record (the row owns it) without fitting the columns.
    void AppendRow(CClipInfo* clip);
    static void RememberFolder(const wchar_t* settingsKey, const std::wstring& chosenPath);

    CPlaybackController controller_;
    CPlaylistOperator operator_;
    CPlayerCommands commands_{*this};
    IClipShiftState* shiftState_ = nullptr;
    int shiftDelay_ = kDefaultShiftDelayMs;

    bool wired_ = false;
    // Shift queue: see the header comment.
    bool shifting_ = false;
    bool shiftPending_ = false;
    unsigned shiftSerial_ = 0;  // counts shifts run, so OnTimer can tell whether Abort shifted
    std::unordered_set<const CClipInfo*> chainFailed_;
    CClipInfo* loadedRecord_ = nullptr;  // see "The loaded record" above
    unsigned clearCount_ = 0;            // Clear calls so far (a read outlived by a Clear is dropped)
    // Resume (see the class comment).
    std::unique_ptr<CResumePositions> resume_;
    std::unique_ptr<CResumeWriter> resumeWriter_;
    std::optional<ResumeKey> loadedKey_;  // the loaded file's key, when it is a regular file
    bool leftKnown_ = false;
    REFERENCE_TIME leftAt_ = 0;
    REFERENCE_TIME leftDuration_ = 0;
    std::int64_t lastResumeSaveMs_ = 0;  // steady clock
    std::function<void(const std::wstring&)> messageHook_;
    // Playlist reads (see LoadPlaylistFile).
    std::unique_ptr<QObject> readContext_;
    std::thread readWorker_;
    bool readInFlight_ = false;
    unsigned readSerial_ = 0;
    RunningRead running_;
    std::deque<std::function<void()>> waitingSteps_;
    // Playlist files that were there but could not be read, by path as written.
    std::unordered_set<std::wstring> unreadPlaylists_;
};
