#include "playlist/control_center.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>
#include <chrono>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/app_folder.h"
#include "app/app_ini.h"
#include "app/file_path.h"
#include "app/ini_document.h"
#include "app/logger.h"
#include "app/misc_func.h"
#include "app/network_url.h"
#include "app/safe_file.h"
#include "app/settings_keys.h"
#include "app/translation.h"
#include "events/event_names.h"
#include "playback/clip_info.h"
#include "playlist/foreign_playlist.h"
#include "playlist/loop_mode.h"
#include "playlist/playlist_adapter.h"
#include "playlist/playlist_file.h"
#include "playlist/playlist_sort.h"

namespace {

static_assert(CResumePositions::kMaxDelay == CPlaybackController::kMaxDelay,
              "a kept delay must be one the player sets");

std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shift states

CClipShiftStateJump* CClipShiftStateJump::Instance() {
    static CClipShiftStateJump* instance = new CClipShiftStateJump();
    return instance;
}

CClipShiftStateFinished* CClipShiftStateFinished::Instance() {
    static CClipShiftStateFinished* instance = new CClipShiftStateFinished();
    return instance;
}

bool CClipShiftStateJump::Shift(CControlCenter& center) {
    CPlaylistOperator& op = *center.GetOperator();
    if (op.GetCount() <= 0) return false;
    // A user's pick starts afresh: rows that failed before may be tried again.
    center.ResetFailureChain();
    CClipInfo* clip = op.GetCurrent();
    CPlaybackController& controller = *center.GetController();
    if (center.LoadClip(clip)) controller.TogglePlay();
    return true;
}

bool CClipShiftStateFinished::Shift(CControlCenter& center) {
    CPlaylistOperator& op = *center.GetOperator();
    CPlaybackController& controller = *center.GetController();
    if (!op.HasNext() || op.AllFailed()) {
        controller.Stop();
        return false;
    }
    CClipInfo* clip = op.Next();
    if (center.InFailureChain() && center.FailedInChain(clip)) {
        // The loop mode chose a row that has already failed since the last good load: take the
        // next untried one instead, or give up when none is left (see the class comment).
        clip = center.NextUntriedRow();
        if (!clip) {
            controller.Stop();
            return false;
        }
    }
    if (center.LoadClip(clip)) controller.TogglePlay();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Construction and wiring

CControlCenter::CControlCenter() = default;

CControlCenter::~CControlCenter() {
    // Timer 0 must not fire into a dead client. The list (adapter) belongs to the main window,
    // which is destroyed before us; it is not touched here.
    CTimerService::Instance().StopAllOf(this);
    // The worker posts to the read context: it must be done before that object goes. Its rows
    // are freed with the result (nothing is applied any more).
    if (readWorker_.joinable()) readWorker_.join();
}

bool CControlCenter::Init(QWidget* parent, IPlaylistAdapter* adapter, int shiftDelayMs) {
    shiftDelay_ = shiftDelayMs;
    bool ok = controller_.Init(parent);
    if (wired_) {
        // A second Init must not subscribe again (every event would arrive twice).
        operator_.SetAdapter(adapter);
        return ok;
    }
    wired_ = true;
    controller_.SetPlaylistListener(this);
    operator_.SetAdapter(adapter);
    Subscribe(operator_, event_names::kListItemActived, &CControlCenter::OnListItemActived);
    Subscribe(operator_, event_names::kSelectedItemsDeleted, &CControlCenter::OnSelectedItemsDeleted);
    if (!ok) Print(LogSite("CControlCenter::Init", LogLevel::Error), "Playback controller could not be initialised");
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Reactions to the controller's notifications (told after the windows).

void CControlCenter::OnMediaLoaded(CClipInfo& clip) {
    loadedRecord_ = &clip;
    leftKnown_ = false;
    loadedKey_.reset();
    if (resume_) loadedKey_ = ResumeKey::Of(ToFsPath(clip.path));
    ResetFailureChain();
    SetShiftState(CClipShiftStateFinished::Instance());
    if (loadedKey_ && ResumeEnabled()) {
        // The delays first: the resume seek then decodes its picture with them.
        const ResumeDelays delays = resume_->FindDelays(*loadedKey_);
        if (delays.Any()) {
            controller_.SetAudioDelay(delays.audio);
            controller_.SetSubtitleDelay(delays.subtitle);
            Print(LogSite("CControlCenter::OnMediaLoaded", LogLevel::Info),
                  "Delays restored (audio %lld, subtitle %lld): %s", static_cast<long long>(delays.audio),
                  static_cast<long long>(delays.subtitle), loadedKey_->fsPath.c_str());
        }
        if (std::optional<REFERENCE_TIME> at = resume_->Find(*loadedKey_)) {
            // A merged seek request: it runs once the item plays (the shift starts it next). It
            // is quiet: the resume message says where it goes, a seek message would replace it.
            controller_.SeekTo(*at, true);
            Print(LogSite("CControlCenter::OnMediaLoaded", LogLevel::Info), "Resumed at %lld: %s",
                  static_cast<long long>(*at), loadedKey_->fsPath.c_str());
            if (messageHook_) messageHook_(ResumeMessage(*at));
        }
    }
    lastResumeSaveMs_ = SteadyMs();
}

void CControlCenter::OnMediaState(MediaState state, CClipInfo* clip) {
    switch (state) {
        case MediaState::Loading:
            // The item loaded so far is left for the next one.
            NoteResumePosition();
            CommitResumePosition();
            loadedKey_.reset();
            leftKnown_ = false;
            break;
        case MediaState::Stopped: CommitResumePosition(); break;
        case MediaState::Aborted:
            CommitResumePosition();
            ShiftNow();
            break;
        case MediaState::Completed:
            // Seen to its end: it starts from its beginning next time (with its delays).
            if (resume_ && loadedKey_ && resume_->ForgetPosition(*loadedKey_))
                resumeWriter_->Write(resume_->Serialize());
            leftKnown_ = false;
            ShiftNow();
            break;
        case MediaState::LoadFailed:
            loadedRecord_ = nullptr;  // the engine let go of the previous item before it tried this one
            if (clip) chainFailed_.insert(clip);
            SetShiftState(CClipShiftStateFinished::Instance());
            ShiftNow();
            break;
        case MediaState::Playing:
        case MediaState::Paused: break;
    }
}

void CControlCenter::OnMediaPosition(const MediaPosition& position) {
    // The periodic save, so a crash loses little. An abort reports position 0 before its state
    // changes: that tick is not taken as where the user left.
    if (loadedKey_ && position.position != 0 &&
        SteadyMs() - lastResumeSaveMs_ >= kResumeSaveIntervalSeconds * 1000LL) {
        NoteResumePosition();
        CommitResumePosition();
    }
}

// ---------------------------------------------------------------------------------------------
// Resume

void CControlCenter::EnableResume(const std::wstring& stateFile) {
    const std::string fs = ToFsPath(stateFile);
    resumeWriter_.reset();  // writes what waits for an earlier file
    resume_ = std::make_unique<CResumePositions>();
    resume_->Load(fs);
    resumeWriter_ = std::make_unique<CResumeWriter>(fs);
}

bool CControlCenter::ResumeEnabled() const {
    return resume_ && GetAppIni().GetString(settings_keys::kResumePlayback) != L"0";
}

void CControlCenter::NoteResumePosition() {
    if (!loadedKey_) return;
    const std::wstring state = controller_.GetStateName();
    if (state != event_names::kPlaying && state != event_names::kPaused) return;
    leftAt_ = controller_.GetPositionTime();
    leftDuration_ = controller_.GetDurationTime();
    // A live stream (an address without a duration) has no place to come back to.
    if (leftDuration_ <= 0 && IsNetworkUrl(FromFsPath(loadedKey_->fsPath))) return;
    leftKnown_ = true;
}

void CControlCenter::CommitResumePosition() {
    if (!loadedKey_ || !leftKnown_ || !ResumeEnabled()) return;
    lastResumeSaveMs_ = SteadyMs();
    if (resume_->Remember(*loadedKey_, leftAt_, leftDuration_)) resumeWriter_->Write(resume_->Serialize());
}

bool CControlCenter::StartFromBeginning() {
    if (!controller_.IsLoaded()) return false;
    if (resume_ && loadedKey_ && resume_->ForgetPosition(*loadedKey_)) resumeWriter_->Write(resume_->Serialize());
    leftKnown_ = false;
    controller_.SeekTo(0);
    return true;
}

void CControlCenter::RememberDelays() {
    if (!loadedKey_ || !ResumeEnabled()) return;
    const ResumeDelays delays{controller_.GetAudioDelay(), controller_.GetSubtitleDelay()};
    if (resume_->RememberDelays(*loadedKey_, delays)) resumeWriter_->Write(resume_->Serialize());
}

void CControlCenter::FlushResumePositions() {
    if (resumeWriter_) resumeWriter_->Flush();
}

std::wstring CControlCenter::ResumeMessage(REFERENCE_TIME position) {
    const long long total = position < 0 ? 0 : static_cast<long long>(position / UNITS);
    const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
    wchar_t clock[64];
    if (h > 0)
        std::swprintf(clock, 64, L"%lld:%02lld:%02lld", h, m, s);
    else
        std::swprintf(clock, 64, L"%02lld:%02lld", m, s);
    return TvxFormat(TvxTr("CControlCenter", "Resumed at %1"), {clock});
}

void CControlCenter::OnListItemActived(ISubject*, EventArg a1, EventArg) {
    IPlaylistAdapter* list = Adapter();
    if (!list) return;
    // The list reports the selection mark, which is -1 when a double click or Enter finds no row
    // selected; that must not start row 0 (the jump would make row 0 active).
    if (a1 < 0 || a1 >= list->GetCount()) return;
    list->SetActive(static_cast<int>(a1));
    SetShiftState(CClipShiftStateJump::Instance());
    ShiftNow();
    SetShiftState(CClipShiftStateFinished::Instance());
}

// ---------------------------------------------------------------------------------------------
// Shifting

void CControlCenter::ShiftNow() {
    ++shiftSerial_;
    if (shifting_) {
        // Raised from inside the running shift (a load failure is reported from inside Load):
        // run it when that shift returns instead of nesting.
        shiftPending_ = true;
        return;
    }
    shifting_ = true;
    do {
        shiftPending_ = false;
        if (shiftState_) shiftState_->Shift(*this);
    } while (shiftPending_);
    shifting_ = false;
}

void CControlCenter::ScheduleShift() {
    StopTimer(kShiftTimerId);
    StartTimer(kShiftTimerId, shiftDelay_, this);
}

void CControlCenter::OnTimer(int timerId) {
    if (timerId != kShiftTimerId) return;
    StopTimer(kShiftTimerId);
    if (controller_.IsLoaded()) {
        const unsigned before = shiftSerial_;
        // The engine rewinds and raises "Aborted"; its "MediaAborted" runs the shift.
        NoteResumePosition();
        controller_.Abort();
        // An item loaded but never started (the loaded state ignores Abort) raises nothing: shift
        // here, or the request would be lost.
        if (shiftSerial_ == before) ShiftNow();
    } else {
        ShiftNow();
    }
    if (QWidget* parent = controller_.GetParentWindow()) parent->window()->setFocus();
}

CClipInfo* CControlCenter::NextUntriedRow() {
    IPlaylistAdapter* list = Adapter();
    if (!list) return nullptr;
    ILoopMode* mode = operator_.GetLoopMode();
    if (mode == CLoopModeSingleFileLoop::Instance() || mode == CLoopModeSingleFileOnce::Instance()) return nullptr;
    const int n = list->GetCount();
    int a = list->GetActive();
    if (a < 0 || a >= n) a = -1;
    for (int step = 1; step <= n; ++step) {
        int row = (a + step) % n;
        CClipInfo* clip = list->GetItemData(row);
        if (clip && !FailedInChain(clip)) {
            list->SetActive(row);
            return clip;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Transport requests

void CControlCenter::Play() {
    if (controller_.IsLoaded()) {
        controller_.TogglePlay();
        return;
    }
    if (operator_.GetCount() > 0) {
        SetShiftState(CClipShiftStateJump::Instance());
        ShiftNow();
    }
}

bool CControlCenter::LoadClip(CClipInfo* clip) {
    NoteResumePosition();  // the load stops and rewinds the item it replaces
    return controller_.Load(clip);
}

void CControlCenter::StopPlayback() {
    NoteResumePosition();  // the stop rewinds
    controller_.Stop();
}

void CControlCenter::PlayPrevious() {
    if (!operator_.HasUserPrevious()) return;
    operator_.UserPrevious();
    SetShiftState(CClipShiftStateJump::Instance());
    ScheduleShift();
}

void CControlCenter::PlayNext() {
    if (!operator_.HasUserNext()) return;
    operator_.UserNext();
    SetShiftState(CClipShiftStateJump::Instance());
    ScheduleShift();
}

void CControlCenter::PlayFirst() {
    if (operator_.GetCount() <= 0) return;
    operator_.First();
    SetShiftState(CClipShiftStateJump::Instance());
    ScheduleShift();
}

void CControlCenter::PlayLast() {
    if (operator_.GetCount() <= 0) return;
    operator_.Last();
    SetShiftState(CClipShiftStateJump::Instance());
    ScheduleShift();
}

void CControlCenter::ReleaseGraph() {
    // The end of the program (or of the graph): where the loaded item was left.
    NoteResumePosition();
    CommitResumePosition();
    loadedKey_.reset();
    leftKnown_ = false;
    controller_.ReleaseGraph();
}

// ---------------------------------------------------------------------------------------------
// Playlist content

namespace {

// A row's record: title = the file name with extension, size and times from the file system
// (left 0 when the file cannot be read), add time now. Any thread.
std::unique_ptr<CClipInfo> MakeRecord(const std::wstring& path) {
    auto clip = std::make_unique<CClipInfo>(path);
    clip->title = CFilePath(path).FileName();
    clip->ReadFileAttributes();  // fields stay 0 when the file cannot be read
    clip->addTime = CClipInfo::SystemMilliseconds();
    return clip;
}

}  // namespace

struct CControlCenter::PlaylistReadResult {
    bool ok = false;       // read and parsed
    bool present = false;  // when not ok: something lies under that name
    std::vector<std::unique_ptr<CClipInfo>> records;

    // Reads the playlist file and makes a record for each row (any thread).
    void Read(const std::wstring& path) {
        if (IsForeignPlaylistPath(path)) {
            std::vector<PlaylistEntry> entries;
            ok = ReadForeignPlaylist(path, entries);
            if (!ok) {
                present = PathPresent(ToFsPath(path));
                return;
            }
            records.reserve(entries.size());
            for (const auto& entry : entries) {
                records.push_back(MakeRecord(entry.location));
                if (!entry.title.empty()) records.back()->title = entry.title;
            }
            return;
        }
        std::vector<std::wstring> lines;
        ok = ReadPlaylistFile(path, lines);
        if (!ok) {
            present = PathPresent(ToFsPath(path));
            return;
        }
        records.reserve(lines.size());
        for (const auto& line : lines) records.push_back(MakeRecord(line));
    }
};

void CControlCenter::AppendRow(CClipInfo* clip) {
    IPlaylistAdapter* list = Adapter();
    int row = list->InsertItem(list->GetCount(), DisplayTitle(*clip));
    list->SetItemText(row, 1, L"");
    list->SetItemData(row, clip);
}

void CControlCenter::AddFile(const std::wstring& path) {
    AfterPendingReads([this, path] {
        IPlaylistAdapter* list = Adapter();
        if (!list) return;
        AppendRow(MakeRecord(path).release());
        list->AdjustColumns();
    });
}

void CControlCenter::AfterPendingReads(std::function<void()> step) {
    if (!PlaylistWorkPending()) {
        step();
        return;
    }
    waitingSteps_.push_back(std::move(step));
}

void CControlCenter::RunWaitingSteps() {
    while (!readInFlight_ && !waitingSteps_.empty()) {
        std::function<void()> step = std::move(waitingSteps_.front());
        waitingSteps_.pop_front();
        step();
    }
}

void CControlCenter::LoadPlaylistFile(const std::wstring& path, PlaylistLoadDone done) {
    AfterPendingReads([this, path, done = std::move(done)]() mutable { StartPlaylistRead(path, std::move(done)); });
}

void CControlCenter::StartPlaylistRead(const std::wstring& path, PlaylistLoadDone done) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        PlaylistReadResult read;
        read.Read(path);
        ApplyPlaylistRead(path, clearCount_, read, done);
        return;
    }
    if (!readContext_) readContext_ = std::make_unique<QObject>();
    running_ = RunningRead{++readSerial_, clearCount_, path, std::make_shared<PlaylistReadResult>(), std::move(done)};
    readInFlight_ = true;
    // The worker fills the result before it posts; the queued call and the join in
    // OnPlaylistReadDone make that visible here.
    readWorker_ = std::thread([this, path, result = running_.result, context = readContext_.get(),
                               serial = running_.serial] {
        result->Read(path);
        QMetaObject::invokeMethod(context, [this, serial] { OnPlaylistReadDone(serial); }, Qt::QueuedConnection);
    });
}

void CControlCenter::OnPlaylistReadDone(unsigned serial) {
    // A read already finished by FinishPendingReadsNow still posts its call: ignored.
    if (!readInFlight_ || serial != running_.serial) return;
    readWorker_.join();
    readInFlight_ = false;
    RunningRead finished = std::move(running_);
    running_ = RunningRead{};
    ApplyPlaylistRead(finished.path, finished.generation, *finished.result, finished.done);
    RunWaitingSteps();
}

void CControlCenter::FinishPendingReadsNow() {
    while (PlaylistWorkPending()) {
        // The same completion the queued call runs (it joins the worker); its own call, posted
        // meanwhile, finds the read finished and is ignored.
        if (readInFlight_)
            OnPlaylistReadDone(running_.serial);
        else
            RunWaitingSteps();
    }
}

void CControlCenter::ApplyPlaylistRead(const std::wstring& path, unsigned generation, PlaylistReadResult& read,
                                       const PlaylistLoadDone& done) {
    if (!read.ok) {
        // Something is there that we could not read (no permission, a FIFO, a read error, too
        // large): it is kept aside before anything of ours replaces it.
        if (read.present)
            unreadPlaylists_.insert(path);
        else
            unreadPlaylists_.erase(path);
        if (done) done(false);
        return;
    }
    unreadPlaylists_.erase(path);
    IPlaylistAdapter* list = Adapter();
    if (list && generation != clearCount_) {
        // The user emptied the playlist while it was read: the rows of the older request go.
        Print(LogSite("CControlCenter::LoadPlaylistFile", LogLevel::Info),
              "Playlist cleared while it was read; its rows are not added: %s", ToThreadAnsi(path).c_str());
    } else if (list) {
        for (auto& record : read.records) AppendRow(record.release());
        list->AdjustColumns();
    }
    if (done) done(true);
}

bool CControlCenter::SavePlaylistFile(const std::wstring& path) {
    // The file must hold every row asked for, those of a read still running included.
    FinishPendingReadsNow();
    CAppFolder().Playlists();  // the getter creates the folder when it is missing
    if (unreadPlaylists_.count(path) != 0) {
        std::string kept;
        switch (MoveFileAside(ToFsPath(path), &kept)) {
            case MoveAsideResult::Moved:
                Print(LogSite("CControlCenter::SavePlaylistFile", LogLevel::Info), "Previous playlist file kept as %s",
                      kept.c_str());
                break;
            case MoveAsideResult::NothingThere: break;
            case MoveAsideResult::Failed:
                Print(LogSite("CControlCenter::SavePlaylistFile", LogLevel::Error),
                      "Cannot keep the unread playlist file, not saving over it: %s", ToThreadAnsi(path).c_str());
                return false;
        }
        unreadPlaylists_.erase(path);
    }
    std::vector<std::wstring> paths;
    std::vector<PlaylistEntry> entries;
    const bool m3u = IsM3uPath(path);
    if (IPlaylistAdapter* list = Adapter()) {
        const int n = list->GetCount();
        paths.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            CClipInfo* clip = list->GetItemData(i);
            if (!clip) continue;
            if (!m3u) {
                paths.push_back(clip->path);
                continue;
            }
            // A title of its own (one a list gave it) is kept; the file name is not repeated.
            const bool ownTitle = !clip->title.empty() && clip->title != CFilePath(clip->path).FileName();
            entries.push_back({clip->path, ownTitle ? clip->title : std::wstring()});
        }
    }
    return m3u ? WriteM3u8File(path, entries) : WritePlaylistFile(path, paths);
}

bool CControlCenter::SaveDefaultPlaylist() {
    const std::wstring path = DefaultPlaylistPath();
    // A read still running decides both what the list holds and whether the file was readable.
    FinishPendingReadsNow();
    // An empty list after a default playlist that could not be read says nothing about what the
    // user wants: the unread file stays as it is.
    if (unreadPlaylists_.count(path) != 0 && operator_.GetCount() == 0) {
        Print(LogSite("CControlCenter::SaveDefaultPlaylist", LogLevel::Info),
              "Default playlist not saved: it could not be read and the list is empty: %s", ToThreadAnsi(path).c_str());
        return false;
    }
    return SavePlaylistFile(path);
}

void CControlCenter::LoadDefaultPlaylist() {
    Clear();
    std::wstring path = DefaultPlaylistPath();
    // Whatever lies there is tried, a link whose file is gone included (a playlist kept on a
    // drive that is not mounted): reading it fails, so it is kept rather than saved over.
    if (PathPresent(ToFsPath(path))) LoadPlaylistFile(path);
}

void CControlCenter::Clear() {
    ++clearCount_;
    // What waited behind a running read was asked for before this Clear: it goes with the rows.
    waitingSteps_.clear();
    ResetFailureChain();
    IPlaylistAdapter* list = Adapter();
    if (!list) return;
    const int n = list->GetCount();
    std::vector<CClipInfo*> records;
    records.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) records.push_back(list->GetItemData(i));
    // Rows go first so that no row ever points at a freed record.
    list->DeleteAllItems();
    loadedRecord_ = nullptr;
    if (controller_.IsOpening()) controller_.Stop();  // its record goes with the rows
    for (CClipInfo* clip : records) delete clip;
    list->AdjustColumns();
    list->SetActive(-1);
}

void CControlCenter::DeleteSelected() {
    ResetFailureChain();
    IPlaylistAdapter* list = Adapter();
    if (!list) return;
    const int n = list->GetCount();
    std::vector<CClipInfo*> records;
    for (int i = 0; i < n; ++i)
        if (list->IsSelected(i) && list->CanDelete(i)) records.push_back(list->GetItemData(i));
    list->DeleteSelected();
    ForgetLoadedRecordIfRemoved();
    for (CClipInfo* clip : records) delete clip;
    list->AdjustColumns();
}

void CControlCenter::OnSelectedItemsDeleted(ISubject*, EventArg, EventArg) {
    // The list has freed the records of the rows it removed.
    ResetFailureChain();
    ForgetLoadedRecordIfRemoved();
}

void CControlCenter::ForgetLoadedRecordIfRemoved() {
    IPlaylistAdapter* list = Adapter();
    auto listed = [list](const CClipInfo* record) {
        if (list)
            for (int i = 0, n = list->GetCount(); i < n; ++i)
                if (list->GetItemData(i) == record) return true;
        return false;
    };
    // An address still connecting writes its record when it is done: its row gone, it stops
    // (the pointer is only compared, the record may be freed already).
    if (const CClipInfo* opening = controller_.OpeningRecord(); opening && !listed(opening)) controller_.Stop();
    if (!loadedRecord_) return;
    if (listed(loadedRecord_)) return;
    loadedRecord_ = nullptr;
}

bool CControlCenter::OpenPlaylistPath(const std::wstring& path) {
    // A folder "exists" too, but opening it would only empty the playlist.
    std::error_code ec;
    if (!CFilePath(path).Exists() || std::filesystem::is_directory(ToFsPath(path), ec)) return false;
    Clear();
    LoadPlaylistFile(path);
    CIniDocument profile;
    const std::wstring profilePath = ProfilePath();
    profile.Read(profilePath);  // keep whatever else the profile holds
    profile.AddSection(L"User")->SetValue(L"PlaylistPath", CFilePath(path).Folder());
    if (!profile.Write(profilePath))
        Print(LogSite("CControlCenter::OpenPlaylistPath", LogLevel::Error), "Cannot write profile: %s",
              ToThreadAnsi(profilePath).c_str());
    CurrentPlaylistPath() = path;
    return true;
}

void CControlCenter::AddFiles(const std::vector<std::wstring>& paths, bool append) {
    if (!append) {
        StopPlayback();
        Clear();
    }
    for (const auto& path : paths) {
        if (IsAnyPlaylistPath(path))
            LoadPlaylistFile(path);
        else
            AddFile(path);
    }
    if (!append) AfterPendingReads([this] { Play(); });
}

void CControlCenter::AppendAndPlay(const std::vector<std::wstring>& paths) {
    auto first = std::make_shared<int>(-1);
    AfterPendingReads([this, first] {
        if (IPlaylistAdapter* list = Adapter()) *first = list->GetCount();
    });
    AddFiles(paths, true);
    AfterPendingReads([this, first] {
        IPlaylistAdapter* list = Adapter();
        if (!list || *first < 0 || list->GetCount() <= *first) return;
        list->SetActive(*first);
        SetShiftState(CClipShiftStateJump::Instance());
        ShiftNow();
        SetShiftState(CClipShiftStateFinished::Instance());
    });
}

void CControlCenter::AddFolder(const std::wstring& folder) {
    std::wstring f = folder;
    if (!f.empty() && f.back() != L'/') f += L'/';
    std::vector<std::wstring> files;
    FindFiles(f, L"*.*", true, files);
    for (const auto& file : files) {
        // The search lists matching folders too (with a trailing "/"); only files become rows.
        if (!file.empty() && file.back() == L'/') continue;
        AddFile(file);
    }
}

// ---------------------------------------------------------------------------------------------
// Dialog results

void CControlCenter::RememberFolder(const wchar_t* settingsKey, const std::wstring& chosenPath) {
    CAppIni& ini = GetAppIni();
    ini.SetString(settingsKey, CFilePath(chosenPath).Folder());
    ini.Save();
}

void CControlCenter::AddFilesFromDialog(const std::vector<std::wstring>& files) {
    if (files.empty()) return;
    // Media files: the folder "Open File..." opens in too (not the playlists').
    RememberFolder(settings_keys::kDefaultMediaFilePath, files.front());
    for (const auto& file : files) AddFile(file);
}

void CControlCenter::AddPlaylistsFromDialog(const std::vector<std::wstring>& files) {
    if (files.empty()) return;
    RememberFolder(settings_keys::kDefaultPlaylistPath, files.front());
    for (const auto& file : files) LoadPlaylistFile(file);
}

void CControlCenter::OpenPlaylistsFromDialog(const std::vector<std::wstring>& files) {
    if (files.empty()) return;
    RememberFolder(settings_keys::kDefaultPlaylistPath, files.front());
    Clear();
    StopPlayback();
    for (const auto& file : files) LoadPlaylistFile(file);
    AfterPendingReads([this] { Play(); });
}

void CControlCenter::OpenMediaFromDialog(const std::vector<std::wstring>& files) {
    if (files.empty()) return;
    RememberFolder(settings_keys::kDefaultMediaFilePath, files.front());
    Clear();
    StopPlayback();
    for (const auto& file : files) {
        if (IsAnyPlaylistPath(file))
            LoadPlaylistFile(file);
        else
            AddFile(file);
    }
    AfterPendingReads([this] { Play(); });
}

bool CControlCenter::CanSavePlaylist() { return operator_.GetCount() > 0; }

std::wstring CControlCenter::SaveDialogFolder() const {
    return GetAppIni().GetString(settings_keys::kDefaultPlaylistPath);
}

bool CControlCenter::SavePlaylistFromDialog(const std::wstring& path) {
    if (!CanSavePlaylist()) return false;
    RememberFolder(settings_keys::kDefaultPlaylistPath, path);
    return SavePlaylistFile(path);
}

bool CControlCenter::LoadSubtitleFromDialog(const std::wstring& path) {
    RememberFolder(settings_keys::kDefaultSubtitlePath, path);
    return controller_.LoadSubtitleFile(path, true);
}

// ---------------------------------------------------------------------------------------------
// Paths

std::wstring& CControlCenter::CurrentPlaylistPath() {
    static std::wstring* path = new std::wstring();
    return *path;
}

std::wstring CControlCenter::DefaultPlaylistPath() { return CAppFolder().DefaultPlaylistFile(); }

std::wstring CControlCenter::ProfilePath() { return CAppFolder().Root() + L"tvx.INI"; }
