/*
 * Carries out the main window's menu commands by number and gathers the state its menus show. Run
 * finds the table range that holds the number and calls that handler, which turns the number into
 * a stream id, a list position or a keyword and passes the work to the control center, the
 * playback controller, the player commands or the window. Lists are read again when a command
 * runs, so an item that no longer exists is declined with false instead of indexing past the end.
 * Handlers that pick by position rely on the state and the handler reading a list in the same
 * order. Settings changed here are saved before they are applied.
 */
#include "ui/main_commands.h"

#include <QMetaObject>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/app_ini.h"
#include "app/logger.h"
#include "app/misc_func.h"
#include "app/settings_keys.h"
#include "app/tvx_names.h"
#include "display/screen_geometry.h"
#include "playback/playback_controller.h"
#include "playback/playback_rate.h"
#include "playlist/control_center.h"
#include "playlist/loop_mode.h"
#include "playlist/player_commands.h"
#include "playlist/playlist_adapter.h"
#include "skin/skinning.h"
#include "subtitle/subtitle_file.h"
#include "subtitle/subtitle_text.h"
#include "ui/dlg_about.h"
#include "ui/dlg_media_info.h"
#include "ui/playlist_dialogs.h"
#include "ui/dlg_open_url.h"
#include "ui/psheet_option.h"
#include "ui/stay_on_top.h"
#include "ui/web_links.h"

namespace {

namespace mc = menu_cmd;

// Sets the main window's menu-open flag for the life of a modal dialog.
class MenuOpenScope {
public:
    explicit MenuOpenScope(IMainCommandTarget& wnd) : wnd_(wnd) { wnd_.SetMenuOpen(true); }
    // Clearing the flag in the destructor covers every way out of a handler, including the early
    // return when a dialog gives no result.
    ~MenuOpenScope() { wnd_.SetMenuOpen(false); }
    MenuOpenScope(const MenuOpenScope&) = delete;
    MenuOpenScope& operator=(const MenuOpenScope&) = delete;

private:
    IMainCommandTarget& wnd_;
};

bool Contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// The first entry that holds the number handles it; singles are ranges of one.
const CMainCommands::Entry CMainCommands::kTable[] = {
    {mc::kDefaultPlaylist, mc::kDefaultPlaylist, &CMainCommands::DefaultPlaylist},
    {mc::kAddFiles, mc::kAddFiles, &CMainCommands::FileDialog},
    {mc::kAddPlaylists, mc::kAddPlaylists, &CMainCommands::FileDialog},
    {mc::kAddFolder, mc::kAddFolder, &CMainCommands::FileDialog},
    {mc::kDeleteSelected, mc::kDeleteSelected, &CMainCommands::DeleteSelected},
    {mc::kDeleteAll, mc::kDeleteAll, &CMainCommands::ClearPlaylist},
    {mc::kLoopSingleFileOnce, mc::kLoopPlaylistShuffle, &CMainCommands::LoopMode},
    {mc::kSortByTitle, mc::kSortByFileSize, &CMainCommands::Sort},
    {mc::kSortByAddTime, mc::kSortShuffle, &CMainCommands::Sort},
    {mc::kNewPlaylist, mc::kNewPlaylist, &CMainCommands::ClearPlaylist},
    {mc::kSavePlaylistAs, mc::kSavePlaylistAs, &CMainCommands::FileDialog},
    {mc::kNoInternalSubtitle, mc::kNoInternalSubtitle, &CMainCommands::NoInternalSubtitle},
    {mc::kInternalSubtitleFirst, mc::kInternalSubtitleLast, &CMainCommands::InternalSubtitle},
    {mc::kNoExternalSubtitle, mc::kNoExternalSubtitle, &CMainCommands::NoExternalSubtitle},
    {mc::kExternalSubtitleFirst, mc::kExternalSubtitleLast, &CMainCommands::ExternalSubtitle},
    {mc::kLoadExternalSubtitle, mc::kOpenPlaylist, &CMainCommands::FileDialog},
    {mc::kSubtitleEncodingAuto, mc::kSubtitleEncodingLast, &CMainCommands::SubtitleEncoding},
    {mc::kOpenFile, mc::kOpenFile, &CMainCommands::FileDialog},
    {mc::kOpenUrl, mc::kOpenUrl, &CMainCommands::OpenUrl},
    {mc::kMediaInfo, mc::kMediaInfo, &CMainCommands::MediaInfo},
    {mc::kOption, mc::kOption, &CMainCommands::Option},
    {mc::kFrameStep, mc::kABLoop, &CMainCommands::FrameStep},
    {mc::kSpeedFirst, mc::kSpeedNormal, &CMainCommands::Speed},
    {mc::kDubbingFirst, mc::kDubbingLast, &CMainCommands::Dubbing},
    {mc::kAudioDeviceDefault, mc::kAudioDeviceLast, &CMainCommands::AudioDevice},
    {mc::kFullScreen, mc::kFullScreen, &CMainCommands::FullScreen},
    {mc::kNormalWindow, mc::kNormalWindow, &CMainCommands::NormalWindow},
    {mc::kStayOnTop, mc::kStayOnTop, &CMainCommands::StayOnTop},
    {mc::kAspectDefault, mc::kAspect16x9, &CMainCommands::AspectRatio},
    {mc::kAspectStretch, mc::kAspectStretch, &CMainCommands::AspectRatio},
    {mc::kWindowSizeFixed, mc::kWindowSizeFixed, &CMainCommands::WindowSizeFixed},
    {mc::kWindowSizeFitToSource, mc::kWindowSizeFitToSource, &CMainCommands::WindowSizeFitToSource},
    {mc::kOnlineFeedback, mc::kOnlineManual, &CMainCommands::WebPage},
    {mc::kDefaultSkin, mc::kDefaultSkin, &CMainCommands::DefaultSkin},
    {mc::kSkinFirst, mc::kSkinLast, &CMainCommands::Skin},
    {mc::kChapterFirst, mc::kChapterLast, &CMainCommands::Chapter},
    {mc::kScreenshot, mc::kScreenshot, &CMainCommands::Screenshot},
    {mc::kAudioDelayLater, mc::kSubtitleDelayReset, &CMainCommands::Delay},
    {mc::kAbout, mc::kAbout, &CMainCommands::About},
    {mc::kExit, mc::kExit, &CMainCommands::Exit},
    // Last: the playlist commands above lie inside this range and win.
    {mc::kSavedPlaylistFirst, mc::kSavedPlaylistLast, &CMainCommands::SavedPlaylist},
};

// Tests ranges only. A number inside the skin range with no skin file behind it is still a command
// here, although Run returns false for it.
bool CMainCommands::IsCommand(int command) {
    return std::any_of(std::begin(kTable), std::end(kTable),
                       [command](const Entry& e) { return command >= e.first && command <= e.last; });
}

bool CMainCommands::Run(int command) {
    // The walk ends at the first range that holds the number and that handler's result is final:
    // when it returns false, no later, wider range is tried. This is why the order of the table
    // matters.
    for (const Entry& e : kTable) {
        if (command < e.first || command > e.last) continue;
        return (this->*e.handler)(command);
    }
    Print(LogSite("CMainCommands::Run", LogLevel::Debug), "No command %d", command);
    return false;
}

// ---------------------------------------------------------------------------------------------
// State

std::wstring CMainCommands::LoadedMediaPath() const {
    return wnd_.GetControlCenter().GetController()->LoadedMediaPath();
}

// With withMedia false, the stream lists, subtitle files, encodings and audio devices keep their
// initial values. Chapters and delays depend only on loaded media and are filled either way.
MenuState CMainCommands::StateNow(bool withMedia) const {
    MenuState s;
    CControlCenter& center = wnd_.GetControlCenter();
    CPlaybackController& controller = *center.GetController();
    s.mediaLoaded = controller.IsLoaded();
    if (withMedia && s.mediaLoaded) {
        controller.AudioStreams(s.audioStreams, s.currentAudio);
        controller.SubtitleStreams(s.subtitleStreams, s.currentSubtitle);
        std::wstring language, title;
        // A name is added for each id, an empty one when the stream has no naming, so names and
        // ids stay in step by index. The two strings are reused between streams and read only
        // after StreamNaming returns true.
        for (int id : s.audioStreams)
            s.audioStreamNames.push_back(controller.StreamNaming(id, language, title) ? TrackName(language, title) : L"");
        for (int id : s.subtitleStreams)
            s.subtitleStreamNames.push_back(controller.StreamNaming(id, language, title) ? TrackName(language, title)
                                                                                          : L"");
        const std::wstring media = LoadedMediaPath();
        if (!media.empty()) {
            // Fills the current external file as well as the list; the remembered encoding further
            // down is looked up by that path, so this has to run first.
            ListSubtitleFiles(media, s.externalSubtitles, s.currentExternalSubtitle);
            // The folders are walked again off this thread; the next menu shows what it finds.
            RefreshSubtitleFiles(media);
        }
        s.currentExternalEncoding = FromAnsi(CurrentSubtitleEncoding());
        // The order must stay that of SubtitleEncodingChoices, because SubtitleEncoding takes the
        // item's offset as an index into the same list.
        for (const std::string& choice : SubtitleEncodingChoices()) s.encodingChoices.push_back(FromAnsi(choice));
        if (!s.currentExternalSubtitle.empty())
            s.chosenExternalEncoding = FromAnsi(RememberedSubtitleEncoding(s.currentExternalSubtitle));
    }
    if (s.mediaLoaded) {
        const std::vector<ClipChapter>& chapters = controller.GetChapters();
        for (std::size_t n = 0; n < chapters.size(); ++n)
            s.chapterNames.push_back(ChapterName(chapters, static_cast<int>(n)));
        s.chapterSeconds = ChapterStartSeconds(chapters);
        s.currentChapter = ChapterIndexAt(chapters, controller.GetPositionTime());
    }
    if (s.mediaLoaded) {
        // Delays are held in units of 100 ns and shown in milliseconds: 1,000,000 / 10000 gives
        // 100. The integer division drops any fraction of a millisecond.
        s.audioDelayMs = controller.GetAudioDelay() / 10000;
        s.subtitleDelayMs = controller.GetSubtitleDelay() / 10000;
    }
    if (withMedia) {
        s.audioDevices = controller.AudioDevices();
        s.currentAudioDevice = controller.GetAudioDevice();
    }
    CSkinning::ListSkinFiles(s.skinFiles);
    s.currentSkin = CSkinning::CurrentSkin();
    s.playlistFiles = ListSavedPlaylistFiles();
    s.playbackRate = controller.GetRate();
    s.fullScreen = wnd_.IsFullScreen();
    // Taken from this object's own flag, not asked of the window, so it reports the last choice
    // made through StayOnTop.
    s.stayOnTop = stayOnTop_;
    // A missing loop mode or adapter is allowed here; the field then keeps its initial value.
    if (ILoopMode* mode = center.GetOperator()->GetLoopMode()) s.loopMode = mode->GetName();
    if (IPlaylistAdapter* list = center.GetOperator()->GetAdapter()) s.sortKey = list->GetSortKey();
    CAppIni& ini = GetAppIni();
    s.aspectRatio = ini.GetString(settings_keys::kAspectRatio);
    s.windowResizing = ini.GetString(settings_keys::kWindowResizingMode);
    s.webLinksAvailable = tvx_ui::WebLinkAvailable();
    s.productAbbreviation = tvx::Abbreviation();
    return s;
}

// ---------------------------------------------------------------------------------------------
// Playlist

bool CMainCommands::DefaultPlaylist(int) {
    // Tested before playback is stopped, so with no saved playlist the current item plays on.
    if (ListSavedPlaylistFiles().empty()) return false;
    CControlCenter& center = wnd_.GetControlCenter();
    center.StopPlayback();
    center.LoadDefaultPlaylist();
    // Play waits until the pending reads are done, so it does not start on a list that is still
    // being filled. The lambda may run after this handler has returned; it refers to the control
    // center itself, which must still exist then.
    center.AfterPendingReads([&center] { center.Play(); });
    return true;
}

bool CMainCommands::SavedPlaylist(int command) {
    // Counted as the menu counts them, the default playlist included.
    const std::vector<std::wstring> files = ListSavedPlaylistFiles();
    const int n = SavedPlaylistIndex(command);
    // The menu may be older than the folder's contents. The index is checked before StopPlayback,
    // so an item whose place is gone leaves playback untouched.
    if (n < 0 || n >= static_cast<int>(files.size())) return false;
    CControlCenter& center = wnd_.GetControlCenter();
    center.StopPlayback();
    center.OpenPlaylistPath(files[static_cast<std::size_t>(n)]);
    center.AfterPendingReads([&center] { center.Play(); });
    return true;
}

// One handler serves all the file dialogs; the command number tells the dialog code which one to
// run. A dialog host, when set, takes the place of the command window. The menu-open flag stays
// set until the dialog code has returned, so it also covers whatever that code does with the
// chosen files.
bool CMainCommands::FileDialog(int command) {
    MenuOpenScope open(wnd_);
    if (dialogHost_) return CPlaylistDialogs(wnd_.GetControlCenter(), *dialogHost_).Run(command);
    return RunPlaylistDialogCommand(command, &wnd_.CommandWindow(), wnd_.GetControlCenter());
}

bool CMainCommands::DeleteSelected(int) {
    wnd_.GetControlCenter().DeleteSelected();
    return true;
}

bool CMainCommands::ClearPlaylist(int) {
    wnd_.GetControlCenter().Clear();
    return true;
}

bool CMainCommands::LoopMode(int command) {
    // A number without a keyword returns before anything is written. The same keyword goes to the
    // settings file and to the operator, so the saved mode and the one in use agree.
    const wchar_t* keyword = LoopModeKeyword(command);
    if (!keyword) return false;
    CAppIni& ini = GetAppIni();
    ini.SetString(settings_keys::kLoopMode, keyword);
    ini.Save();
    wnd_.GetControlCenter().GetOperator()->SetLoopMode(keyword);
    return true;
}

bool CMainCommands::Sort(int command) {
    IPlaylistAdapter* list = wnd_.GetControlCenter().GetOperator()->GetAdapter();
    if (!list) return false;
    // The menu number itself is the sort key, with no translation in between, so renumbering the
    // sort commands changes what the adapter receives.
    list->Sort(command);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Streams and subtitles (the engine answers only while it holds a source)

bool CMainCommands::NoInternalSubtitle(int) { return wnd_.GetControlCenter().GetController()->CloseSubtitleStream(); }

// The offset is the stream's id, not its place in the list: with streams 1 and 3, the item for
// stream 3 is the first number plus 3. Dubbing works the same way for audio.
bool CMainCommands::InternalSubtitle(int command) {
    return OpenListedStream(false, command - mc::kInternalSubtitleFirst);
}

bool CMainCommands::NoExternalSubtitle(int) {
    CPlaybackController& controller = *wnd_.GetControlCenter().GetController();
    if (!controller.IsLoaded()) return false;
    controller.HideSubtitleFile();
    return true;
}

// Here the offset is a position in the list, unlike the stream commands. The list comes from the
// same call StateNow uses, so the first item is files[0] in both, and an empty media path means
// there is nothing to list.
bool CMainCommands::ExternalSubtitle(int command) {
    const std::wstring media = LoadedMediaPath();
    if (media.empty()) return false;
    std::vector<std::wstring> files;
    std::wstring current;
    ListSubtitleFiles(media, files, current);
    const int n = command - mc::kExternalSubtitleFirst;
    if (n < 0 || n >= static_cast<int>(files.size())) return false;
    return wnd_.GetControlCenter().GetController()->LoadSubtitleFile(files[static_cast<std::size_t>(n)], false);
}

bool CMainCommands::SubtitleEncoding(int command) {
    // An encoding applies to an external subtitle file, so both loaded media and a current file
    // are required. Automatic detection is handled first and passed on as an empty choice, since
    // it has no place in the list.
    if (!wnd_.GetControlCenter().GetController()->IsLoaded() || CurrentSubtitleFile().empty()) return false;
    if (command == mc::kSubtitleEncodingAuto) {
        ChooseSubtitleEncoding({});
        return true;
    }
    const std::vector<std::string>& choices = SubtitleEncodingChoices();
    const int n = command - mc::kSubtitleEncodingFirst;
    if (n < 0 || n >= static_cast<int>(choices.size())) return false;
    ChooseSubtitleEncoding(choices[static_cast<std::size_t>(n)]);
    return true;
}

// The device at the item's place in SDL's list now (the list the menu showed).
bool CMainCommands::AudioDevice(int command) {
    CPlaybackController& controller = *wnd_.GetControlCenter().GetController();
    if (command == mc::kAudioDeviceDefault) {
        controller.SetAudioDevice(std::wstring());
        return true;
    }
    const std::vector<std::wstring> devices = controller.AudioDevices();
    // A number below the first device would turn into a huge unsigned value, so the single
    // comparison that follows refuses both ends of the range.
    const std::size_t n = static_cast<std::size_t>(command - mc::kAudioDeviceFirst);
    if (n >= devices.size()) return false;
    controller.SetAudioDevice(devices[n]);
    return true;
}

bool CMainCommands::Dubbing(int command) { return OpenListedStream(true, command - mc::kDubbingFirst); }

// The id is looked up among the streams of the media loaded now, because the item may come from a
// menu built for another one. With streams 0 and 2, id 1 is refused and nothing is opened. The
// current stream is filled only because the query asks for it.
bool CMainCommands::OpenListedStream(bool audio, int id) {
    CPlaybackController& controller = *wnd_.GetControlCenter().GetController();
    std::vector<int> streams;
    int current = -1;
    const bool listed =
        audio ? controller.AudioStreams(streams, current) : controller.SubtitleStreams(streams, current);
    if (!listed || !Contains(streams, id)) return false;
    return audio ? controller.OpenAudioStream(id) : controller.OpenSubtitleStream(id);
}

// ---------------------------------------------------------------------------------------------
// Window

bool CMainCommands::FrameStep(int command) {
    // The last branch takes whatever the first two do not, so a number added inside this table
    // range needs its own case or it would run the A-B loop.
    const PlayerCommandId id = command == mc::kFrameStep       ? PlayerCommandId::FrameStep
                               : command == mc::kFrameBackStep ? PlayerCommandId::FrameBackStep
                                                               : PlayerCommandId::ABLoop;
    return wnd_.GetControlCenter().GetCommands().Run({id, 0});
}

bool CMainCommands::Speed(int command) {
    CPlayerCommands& commands = wnd_.GetControlCenter().GetCommands();
    if (command == mc::kSpeedNormal) return commands.Run({PlayerCommandId::SpeedReset, 0});
    // The normal-speed number shares this table range but is no step, so it is handled before the
    // offset is taken. An offset beyond the steps is refused.
    const std::size_t n = static_cast<std::size_t>(command - mc::kSpeedFirst);
    if (n >= std::size(kPlaybackRateSteps)) return false;
    // SetSpeed takes the rate in thousandths: a step of 1.5 is sent as 1500. Rounding keeps a
    // product that falls just under a whole number from losing a thousandth.
    return commands.Run({PlayerCommandId::SetSpeed, std::llround(kPlaybackRateSteps[n] * 1000)});
}

bool CMainCommands::FullScreen(int) {
    wnd_.EnterFullScreen();
    return true;
}

bool CMainCommands::NormalWindow(int) {
    wnd_.LeaveFullScreen();
    return true;
}

bool CMainCommands::StayOnTop(int) {
    // The flag flips even where the desktop ignores the request (it has no such state).
    stayOnTop_ = !stayOnTop_;
    ApplyStayOnTop(wnd_.CommandWindow(), stayOnTop_);
    return true;
}

// Two table entries lead here because the stretch command has a range of its own. A number without
// a keyword leaves both the setting and the geometry unchanged.
bool CMainCommands::AspectRatio(int command) {
    const wchar_t* keyword = AspectRatioKeyword(command);
    if (!keyword) return false;
    CAppIni& ini = GetAppIni();
    ini.SetString(settings_keys::kAspectRatio, keyword);
    ini.Save();
    wnd_.Geometry().SetAspectRatio(keyword);
    return true;
}

bool CMainCommands::WindowSizeFixed(int) {
    CAppIni& ini = GetAppIni();
    ini.SetString(settings_keys::kWindowResizingMode, L"fixed");
    ini.Save();
    // Gives back the size the window had before fitting; the mode is already stored by now, so the
    // settings read during the resize hold the new value.
    wnd_.RestoreSizeBeforeFit();
    return true;
}

bool CMainCommands::WindowSizeFitToSource(int) {
    CAppIni& ini = GetAppIni();
    ini.SetString(settings_keys::kWindowResizingMode, L"fit_to_source");
    ini.Save();
    // Without loaded media only the mode is stored and the window keeps its size; with media the
    // window is fitted at once to the video size the geometry holds.
    if (wnd_.GetControlCenter().GetController()->IsLoaded()) {
        const PixelSize video = wnd_.Geometry().GetVideoSize();
        wnd_.ResizeToVideo(video.width, video.height);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Skins

bool CMainCommands::DefaultSkin(int) {
    wnd_.LoadDefaultSkin();
    return true;
}

// The offset is a position in a fresh listing of the skin files, the same listing StateNow makes
// for the menu. ChooseSkin does the rest and needs only a path.
bool CMainCommands::Skin(int command) {
    std::vector<std::wstring> skins;
    CSkinning::ListSkinFiles(skins);
    const int n = command - mc::kSkinFirst;
    if (n < 0 || n >= static_cast<int>(skins.size())) return false;
    return ChooseSkin(skins[static_cast<std::size_t>(n)]);
}

bool CMainCommands::ChooseSkin(const std::wstring& path) {
    // A description that cannot be read leaves the skin in use as it is.
    if (!wnd_.LoadSkin(path)) return false;
    wnd_.RefreshAfterSkin();
    // Recorded only after the load succeeded, so a skin that could not be read never becomes the
    // current one in CSkinning.
    CSkinning::SetCurrentSkin(path);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Dialogs, web pages, exit

bool CMainCommands::MediaInfo(int) {
    MenuOpenScope open(wnd_);
    return ShowMediaInfoDialog(&wnd_.CommandWindow(), *wnd_.GetControlCenter().GetController());
}

// The address is appended and plays, as a second start's files do.
bool CMainCommands::OpenUrl(int) {
    MenuOpenScope open(wnd_);
    std::wstring url;
    // The text is used only when the dialog returns true. The menu-open flag is still set while
    // the address is appended, because the scope ends with the handler.
    if (!ShowOpenUrlDialog(&wnd_.CommandWindow(), url)) return false;
    wnd_.GetControlCenter().AppendAndPlay({url});
    return true;
}

bool CMainCommands::Option(int) {
    MenuOpenScope open(wnd_);
    ShowOptionSheet(&wnd_.CommandWindow());
    return true;
}

// Chapter numbers start at 1: the first item of the range gives 1 and the third gives 3. No bound
// is tested here; the result is whatever the chapter command reports.
bool CMainCommands::Chapter(int command) {
    // Checked against the chapters as they are now (the menu may be older than the item).
    const std::int64_t number = command - menu_cmd::kChapterFirst + 1;
    return wnd_.GetControlCenter().GetCommands().Run(PlayerCommand{PlayerCommandId::Chapter, number});
}

bool CMainCommands::Screenshot(int) {
    return wnd_.GetControlCenter().GetCommands().Run(PlayerCommand{PlayerCommandId::Screenshot, 0});
}

bool CMainCommands::Delay(int command) {
    struct Step {
        int command;
        PlayerCommand run;
    };
    // Later and earlier are relative steps of 100 ms, the same amounts the delay keys use, so they
    // add up over repeated clicks. The reset rows use the Set commands with 0, which do not depend
    // on the present delay.
    static const Step kSteps[] = {
        {mc::kAudioDelayLater, {PlayerCommandId::AudioDelay, UNITS / 10}},
        {mc::kAudioDelayEarlier, {PlayerCommandId::AudioDelay, -UNITS / 10}},
        {mc::kAudioDelayReset, {PlayerCommandId::SetAudioDelay, 0}},
        {mc::kSubtitleDelayLater, {PlayerCommandId::SubtitleDelay, UNITS / 10}},
        {mc::kSubtitleDelayEarlier, {PlayerCommandId::SubtitleDelay, -UNITS / 10}},
        {mc::kSubtitleDelayReset, {PlayerCommandId::SetSubtitleDelay, 0}},
    };
    for (const Step& step : kSteps)
        if (step.command == command) return wnd_.GetControlCenter().GetCommands().Run(step.run);
    // Reached by a number inside the table range that has no row above.
    return false;
}

bool CMainCommands::About(int) {
    MenuOpenScope open(wnd_);
    ShowAboutDialog(&wnd_.CommandWindow());
    return true;
}

bool CMainCommands::WebPage(int command) {
    if (!tvx_ui::WebLinkAvailable()) return false;
    // Any number in this range other than feedback opens the manual, so a further page needs its
    // own case here.
    return tvx_ui::OpenWebPage(command == mc::kOnlineFeedback ? tvx_ui::WebPage::Feedback : tvx_ui::WebPage::Manual);
}

bool CMainCommands::Exit(int) {
    // Posted, as a close message: the menu that sent it has finished before the window closes
    // (and the close takes the close button's way).
    QWidget* wnd = &wnd_.CommandWindow();
    // The window is the context object of the queued call, so Qt drops the call if the window is
    // destroyed before it is delivered. The pointer is captured by value because the local is gone
    // by then. The true returned below means that the close was posted, not that the window has
    // closed.
    QMetaObject::invokeMethod(
        wnd, [wnd] { wnd->close(); }, Qt::QueuedConnection);
    return true;
}
