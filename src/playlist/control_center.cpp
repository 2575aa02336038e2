#include "playlist/control_center.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/app_folder.h"
#include "app/app_ini.h"
#include "app/file_path.h"
#include "app/ini_document.h"
#include "app/logger.h"
#include "app/misc_func.h"
#include "app/safe_file.h"
#include "app/settings_keys.h"
#include "events/event_names.h"
#include "playback/clip_info.h"
#include "playlist/loop_mode.h"
#include "playlist/playlist_adapter.h"
#include "playlist/playlist_file.h"
#include "playlist/playlist_sort.h"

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
    if (controller.Load(clip)) controller.TogglePlay();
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
    if (controller.Load(clip)) controller.TogglePlay();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Construction and wiring

CControlCenter::CControlCenter() = default;

CControlCenter::~CControlCenter() {
    // Timer 0 must not fire into a dead client. The list (adapter) belongs to the main window,
    // which is destroyed before us; it is not touched here.
    CTimerService::Instance().StopAllOf(this);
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
    ResetFailureChain();
    SetShiftState(CClipShiftStateFinished::Instance());
}

void CControlCenter::OnMediaState(MediaState state, CClipInfo* clip) {
    switch (state) {
        case MediaState::Aborted:
        case MediaState::Completed: ShiftNow(); break;
        case MediaState::LoadFailed:
            loadedRecord_ = nullptr;  // the engine let go of the previous item before it tried this one
            if (clip) chainFailed_.insert(clip);
            SetShiftState(CClipShiftStateFinished::Instance());
            ShiftNow();
            break;
        case MediaState::Loading:
        case MediaState::Playing:
        case MediaState::Paused:
        case MediaState::Stopped: break;
    }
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

void CControlCenter::StopPlayback() { controller_.Stop(); }

void CControlCenter::PlayPrevious() {
    if (!operator_.HasPrevious()) return;
    operator_.Previous();
    SetShiftState(CClipShiftStateJump::Instance());
    ScheduleShift();
}

void CControlCenter::PlayNext() {
    if (!operator_.HasNext()) return;
    operator_.Next();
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

void CControlCenter::ReleaseGraph() { controller_.ReleaseGraph(); }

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

struct PlaylistRead {
    bool ok = false;       // read and parsed
    bool present = false;  // when not ok: something lies under that name
    std::vector<std::unique_ptr<CClipInfo>> records;
};

// Reads the playlist file and makes a record for each row (any thread).
PlaylistRead ReadPlaylistRecords(const std::wstring& path) {
    PlaylistRead read;
    std::vector<std::wstring> lines;
    read.ok = ReadPlaylistFile(path, lines);
    if (!read.ok) {
        read.present = PathPresent(ToFsPath(path));
        return read;
    }
    read.records.reserve(lines.size());
    for (const auto& line : lines) read.records.push_back(MakeRecord(line));
    return read;
}

// Reads on a thread of its own. On the user-interface thread the caller waits in a local event
// loop, so the window keeps painting and answering while the file is read, and the result arrives
// through an event posted to that loop. Elsewhere, or without an application object, it reads on
// the calling thread. When the application quits meanwhile, the loop ends early and the wait
// ends with the thread (the read is bounded by the file and row caps).
PlaylistRead ReadPlaylistOffTheUiThread(const std::wstring& path) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return ReadPlaylistRecords(path);
    auto result = std::make_shared<PlaylistRead>();
    QEventLoop loop;
    // The worker fills the result before it posts; the posted event (and the join below) make
    // that visible here.
    std::thread worker([path, result, &loop] {
        *result = ReadPlaylistRecords(path);
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    return std::move(*result);
}

}  // namespace

void CControlCenter::AppendRow(CClipInfo* clip) {
    IPlaylistAdapter* list = Adapter();
    int row = list->InsertItem(list->GetCount(), DisplayTitle(*clip));
    list->SetItemText(row, 1, L"");
    list->SetItemData(row, clip);
}

void CControlCenter::AddFile(const std::wstring& path) {
    IPlaylistAdapter* list = Adapter();
    if (!list) return;
    AppendRow(MakeRecord(path).release());
    list->AdjustColumns();
}

bool CControlCenter::LoadPlaylistFile(const std::wstring& path) {
    const unsigned generation = clearCount_;
    PlaylistRead read = ReadPlaylistOffTheUiThread(path);
    if (!read.ok) {
        // Something is there that we could not read (no permission, a FIFO, a read error, too
        // large): it is kept aside before anything of ours replaces it.
        if (read.present)
            unreadPlaylists_.insert(path);
        else
            unreadPlaylists_.erase(path);
        return false;
    }
    unreadPlaylists_.erase(path);
    IPlaylistAdapter* list = Adapter();
    if (!list) return true;
    if (generation != clearCount_) {
        // The user emptied the playlist while it was read: the rows of the older request go.
        Print(LogSite("CControlCenter::LoadPlaylistFile", LogLevel::Info),
              "Playlist cleared while it was read; its rows are not added: %s", ToThreadAnsi(path).c_str());
        return true;
    }
    for (auto& record : read.records) AppendRow(record.release());
    list->AdjustColumns();
    return true;
}

bool CControlCenter::SavePlaylistFile(const std::wstring& path) {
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
    if (IPlaylistAdapter* list = Adapter()) {
        const int n = list->GetCount();
        paths.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            if (CClipInfo* clip = list->GetItemData(i)) paths.push_back(clip->path);
    }
    return WritePlaylistFile(path, paths);
}

bool CControlCenter::SaveDefaultPlaylist() {
    const std::wstring path = DefaultPlaylistPath();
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
    if (!loadedRecord_) return;
    if (IPlaylistAdapter* list = Adapter())
        for (int i = 0, n = list->GetCount(); i < n; ++i)
            if (list->GetItemData(i) == loadedRecord_) return;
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
        if (IsPlaylistPath(path))
            LoadPlaylistFile(path);
        else
            AddFile(path);
    }
    if (!append) Play();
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
    Play();
}

void CControlCenter::OpenMediaFromDialog(const std::vector<std::wstring>& files) {
    if (files.empty()) return;
    RememberFolder(settings_keys::kDefaultMediaFilePath, files.front());
    Clear();
    StopPlayback();
    for (const auto& file : files) {
        if (IsPlaylistPath(file))
            LoadPlaylistFile(file);
        else
            AddFile(file);
    }
    Play();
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
