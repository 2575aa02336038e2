#include "ui/main_wnd.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <limits>

#include "app/app_folder.h"
#include "app/app_ini.h"
#include "app/file_path.h"
#include "app/logger.h"
#include "app/misc_func.h"
#include "app/network_url.h"
#include "app/translation.h"
#include "app/tvx_names.h"
#include "app/window_state.h"
#include "display/screen_geometry.h"
#include "events/event_names.h"
#include "platform/desktop/screen_saver_inhibitor.h"
#include "platform/hresult.h"
#include "playback/clip_info.h"
#include "playlist/control_center.h"
#include "playlist/loop_mode.h"
#include "skin/playlist/skin_playlist.h"
#include "skin/skin_button.h"
#include "skin/skin_button_play.h"
#include "skin/skin_check.h"
#include "skin/skin_screen.h"
#include "skin/skin_sizer.h"
#include "skin/skin_slider.h"
#include "skin/skin_string.h"
#include "skin/skinning.h"
#include "ui/full_screen_toolbar.h"
#include "ui/main_commands.h"
#include "ui/main_menu.h"
#include "ui/now_playing.h"
#include "ui/on_screen_message.h"
#include "ui/seek_preview_hover.h"
#include "ui/stay_on_top.h"
#include "ui/window_fit.h"

namespace {
QString Q(const std::wstring& text) { return QString::fromStdWString(text); }
// The pointer height that is never on the toolbar. A plain 0 would be on it, and keep it for good,
// on a screen placed above the primary one (its toolbar's top at -40 or higher up).
constexpr int kPointerNowhere = std::numeric_limits<int>::min();
}  // namespace

class CMainWnd::CommandTarget final : public IMainCommandTarget {
public:
    explicit CommandTarget(CMainWnd& wnd) : wnd_(wnd) {}
    QWidget& CommandWindow() override { return wnd_; }
    CControlCenter& GetControlCenter() override { return wnd_.center_; }
    CScreenGeometry& Geometry() override { return *wnd_.geometry_; }
    bool IsFullScreen() const override { return wnd_.fullScreen_; }
    void EnterFullScreen() override { wnd_.EnterFullScreen(); }
    void LeaveFullScreen() override { wnd_.LeaveFullScreen(); }
    void ResizeToVideo(int width, int height) override { wnd_.ResizeToVideo(width, height); }
    void RestoreSizeBeforeFit() override { wnd_.RestoreSizeBeforeFit(); }
    bool LoadSkin(const std::wstring& path) override { return wnd_.LoadSkin(path); }
    void LoadDefaultSkin() override { wnd_.LoadDefaultSkin(); }
    void RefreshAfterSkin() override {
        wnd_.RefreshControls();
        wnd_.update();
    }
    void SetMenuOpen(bool open) override { wnd_.SetMenuOpen(open); }

private:
    CMainWnd& wnd_;
};

CMainWnd::CMainWnd(CControlCenter& center, ISubject& application) : center_(center), application_(application) {
    commandTarget_ = std::make_unique<CommandTarget>(*this);
    commands_ = std::make_unique<CMainCommands>(*commandTarget_);
    activityClock_.start();
    timer1_.setInterval(kFullScreenIdleMs);
    QObject::connect(&timer1_, &QTimer::timeout, this, [this] { OnTimer1(); });
    timer2_.setInterval(0);
    QObject::connect(&timer2_, &QTimer::timeout, this, [this] { OnTimer2(); });
    timer3_.setInterval(kHoverDisplayMs);
    QObject::connect(&timer3_, &QTimer::timeout, this, [this] { OnTimer3(); });
}

CMainWnd::~CMainWnd() {
    // The destroy message's work: stop timer 2, save the settings, release the graph.
    timer1_.stop();
    timer2_.stop();
    timer3_.stop();
    GetAppIni().Save();
    center_.ReleaseGraph();
    if (inhibitor_) inhibitor_->Release();
    // Subjects never own their observers: leave every subject before going.
    center_.DetachAll(this);
    center_.GetOperator()->DetachAll(this);
    center_.GetController()->DetachAll(this);
    center_.GetController()->RemoveMediaListener(this);
    application_.DetachAll(this);
    // The commands outlive the window: its full-screen hooks go with it.
    center_.GetCommands().SetWindowHooks({});
    // The toolbar may outlive the preview (members go in reverse order).
    if (toolbar_) toolbar_->SetPreviewHover(nullptr);
    previewHover_.reset();
}

bool CMainWnd::IsTimerRunning(int id) const {
    switch (id) {
        case 1: return timer1_.isActive();
        case 2: return timer2_.isActive();
        case 3: return timer3_.isActive();
        default: return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Creation

bool CMainWnd::Initialize(QWidget* parent) {
    // 1. The initial rectangle: half the screen, centred.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1280, 800);
    const int w = area.width() / 2, h = area.height() / 2;
    const QRect rect(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h);
    if (!Create(parent, rect)) return false;
    // 2.
    setWindowTitle(Q(tvx::ProductName()));
    // 3. Dropped files.
    setAcceptDrops(true);
    // 4. Controls from the built-in table; both strings hidden.
    CreateControls();
    progressString_->Show(false);
    titleString_->Show(false);
    // 5. Settings, then make sure the three folder settings name existing folders.
    GetAppIni().Reload();
    FillDefaultPaths();
    // The user's key bindings over the built-in ones.
    keys_.ApplyIniSection(GetAppIni().Document());
    frame_.SetBuiltInPieces();
    // Where the window was at the last close (its state file; not the settings file).
    const std::optional<WindowState> state = LoadWindowState();
    if (state && !state->skin.empty()) CSkinning::SetCurrentSkin(state->skin);
    // 6. The current skin when it names a file, else the built-in one.
    const std::wstring skin = CSkinning::CurrentSkin();
    struct stat st {};
    bool loaded = false;
    if (skin != kDefaultSkinName && ::stat(ToFsPath(skin).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        loaded = LoadSkin(skin);
    if (!loaded) CSkinning::LoadDefaultSkin(*this, frame_, Slots());
    // 7.
    if (state) RestorePlacement(*state);
    RefreshControls();
    if (state && !state->playlistShown) {
        sizer_->SetBoxChecked(true);
        ApplyPlaylistWidth(kCollapsedPlaylistWidth);
    }
    // 8.
    SubscribeEvents();
    // 9.
    SetTooltips();
    // 10. The control center, the list as its playlist, 500 ms shift delay; the default playlist.
    center_.Init(&Screen(), playlist_.get(), CControlCenter::kDefaultShiftDelayMs);
    center_.GetCommands().SetWindowHooks({[this] { ToggleFullScreen(); }, [this] { EnterFullScreen(); },
                                          [this] { LeaveFullScreen(); }, [this] { return fullScreen_; },
                                          [this](const std::wstring& text) { ShowOnScreenMessage(text); },
                                          [this] { OnCommand(menu_cmd::kOpenUrl); }});
    // Made after the engine's video window (a child of the same screen control), so it lies above.
    osd_ = new COnScreenMessage(&Screen());
    previewHover_ = std::make_unique<CSeekPreviewHover>(*center_.GetController());
    if (state && state->muted) center_.GetController()->SetMute(true);
    seenVolume_ = center_.GetController()->GetVolume();
    seenMute_ = center_.GetController()->GetMute();
    geometry_ = std::make_unique<CScreenGeometry>(center_.GetController());
    screen_->SetSizeHandler([this](int w, int h) { geometry_->OnSize({w, h}); });
    center_.SetMessageHook([this](const std::wstring& text) { ShowOnScreenMessage(text); });
    center_.LoadDefaultPlaylist();
    // 11. Active row, loop mode, aspect ratio from the settings; the active row once the default
    // playlist's rows are in (it is read on a worker).
    center_.AfterPendingReads([this] {
        Print(LogSite("CMainWnd::Initialize", LogLevel::Info), "Default playlist loaded: %d items",
              playlist_->GetCount());
        const int count = playlist_->GetCount();
        int active = GetAppIni().GetInt(L"settings::current_play_item");
        if (active >= count) active = count - 1;
        if (active >= 0) playlist_->SetActive(active);
    });
    CAppIni& ini = GetAppIni();
    center_.GetOperator()->SetLoopMode(ini.GetString(L"settings::loop_mode"));
    geometry_->SetAspectRatio(ini.GetString(L"settings::aspect_ratio"));
    // 12.
    Subscribe(application_, L"AppInitial", &CMainWnd::OnAppInitial);
    // 13. The update check, once the event loop runs.
    timer2_.start();
    // Screen saver inhibition over D-Bus (nothing without a session bus).
    inhibitor_ = std::make_unique<CScreenSaverInhibitor>();
    show();
    // The key table belongs to the window, so it holds the focus when it opens; left to Qt, the
    // activation would hand it to the first child that takes it, the playlist, which keeps Space,
    // Enter and Up/Down for itself. The list takes the focus when it is clicked.
    FocusSelf();
    return true;
}

void CMainWnd::RestorePlacement(const WindowState& state) {
    QList<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens()) screens.push_back(s->geometry());
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect saved(state.x, state.y, state.width, state.height);
    setGeometry(RestoredWindowRect(saved, screens, primary ? primary->availableGeometry() : QRect()));
    if (state.playlistWidth > kCollapsedPlaylistWidth) playlistWidth_ = state.playlistWidth;
}

WindowState CMainWnd::CurrentWindowState() const {
    // In full screen the window covers the screen: the rectangle to come back to is the saved one.
    const QRect normal = fullScreen_ ? savedGeometry_ : geometry();
    WindowState state;
    state.x = normal.x();
    state.y = normal.y();
    state.width = normal.width();
    state.height = normal.height();
    state.playlistWidth = playlistWidth_;
    state.playlistShown = !sizer_->IsBoxChecked();
    state.muted = center_.GetController()->GetMute();
    state.skin = CSkinning::CurrentSkin() == kDefaultSkinName ? std::wstring() : CSkinning::CurrentSkin();
    return state;
}

void CMainWnd::FillDefaultPaths() {
    CAppIni& ini = GetAppIni();
    CAppFolder folders;
    auto isFolder = [](const std::wstring& path) {
        struct stat st {};
        return !path.empty() && ::stat(ToFsPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    bool changed = false;
    auto fill = [&](const wchar_t* key, const std::wstring& fallback) {
        if (isFolder(ini.GetString(key))) return;
        ini.SetString(key, fallback);
        changed = true;
    };
    fill(L"settings::default_playlist_path", folders.Playlists());
    fill(L"settings::default_media_file_path", CFilePath(CFilePath::Personal).FullPath());
    fill(L"settings::default_subtitle_path", folders.Subtitles());
    if (changed) ini.Save();
}

void CMainWnd::CreateControls() {
    // The built-in elements; their images from the resource cache.
    auto image = [this](int id) { return id ? LoadImageResource(id) : nullptr; };
    auto at = [](const wchar_t* section) -> const BuiltInControl& { return *FindBuiltInControl(section); };
    auto button = [&](std::unique_ptr<CSkinButton>& b, const wchar_t* section) {
        const BuiltInControl& e = at(section);
        b = std::make_unique<CSkinButton>();
        b->Create(this, e.geometry.x, e.geometry.y, e.geometry.width, e.geometry.height, image(e.imageId), 0, 1, 2, 3);
    };
    auto check = [&](auto& c, const wchar_t* section) {
        const BuiltInControl& e = at(section);
        c->Create(this, e.geometry.x, e.geometry.y, e.geometry.width, e.geometry.height, image(e.imageId), 0, 1, 2, 3,
                  4, 5, 6, 7);
    };
    auto slider = [&](std::unique_ptr<CSkinSlider>& b, const wchar_t* section) {
        const BuiltInControl& e = at(section);
        b = std::make_unique<CSkinSlider>();
        b->Create(this, true, e.geometry.x, e.geometry.y, e.geometry.width, e.geometry.height, image(e.imageId),
                  kBuiltInThumbSize, kBuiltInThumbSize, image(e.extraImageId));
    };
    auto text = [&](std::unique_ptr<CSkinString>& b, const wchar_t* section) {
        const BuiltInControl& e = at(section);
        b = std::make_unique<CSkinString>();
        b->Create(this, e.geometry.x, e.geometry.y, e.geometry.width, e.geometry.height, e.extraPieces, e.extraPieces);
    };
    const BuiltInControl& screen = at(L"screen");
    screen_ = std::make_unique<CSkinScreen>();
    screen_->Create(this, screen.geometry.x, screen.geometry.y, screen.geometry.width, screen.geometry.height);
    const BuiltInControl& sizer = at(L"sizer");
    sizer_ = std::make_unique<CSkinSizer>();
    sizer_->Create(this, sizer.geometry.x, sizer.geometry.y, sizer.geometry.width, sizer.geometry.height,
                   kSizerMinimumPosition, image(sizer.extraImageId), sizer.extraPieces);
    const BuiltInControl& list = at(L"playlist");
    playlist_ = std::make_unique<CSkinPlaylist>();
    playlist_->Create(this, list.geometry.x, list.geometry.y, list.geometry.width, list.geometry.height);
    button(stop_, L"stop");
    button(open_, L"open");
    mute_ = std::make_unique<CSkinCheck>();
    check(mute_, L"mute");
    button(prev_, L"prev");
    playpause_ = std::make_unique<CSkinButtonPlay>();
    check(playpause_, L"playpause");
    button(next_, L"next");
    button(menu_, L"menu");
    button(minimize_, L"minimize");
    button(close_, L"close");
    button(playlistOpen_, L"playlist_open");
    button(playlistAdd_, L"playlist_add");
    button(playlistDelete_, L"playlist_delete");
    button(playlistMode_, L"playlist_mode");
    button(playlistSort_, L"playlist_sort");
    slider(positionBar_, L"position_bar");
    slider(volumeBar_, L"volume_bar");
    text(progressString_, L"progress_string");
    text(titleString_, L"title_string");
}

std::vector<SkinSlot> CMainWnd::Slots() const {
    const std::pair<const wchar_t*, CSkinCtrl*> controls[] = {{L"screen", screen_.get()},
                                                              {L"sizer", sizer_.get()},
                                                              {L"playlist", playlist_.get()},
                                                              {L"stop", stop_.get()},
                                                              {L"open", open_.get()},
                                                              {L"mute", mute_.get()},
                                                              {L"prev", prev_.get()},
                                                              {L"playpause", playpause_.get()},
                                                              {L"next", next_.get()},
                                                              {L"menu", menu_.get()},
                                                              {L"minimize", minimize_.get()},
                                                              {L"close", close_.get()},
                                                              {L"playlist_open", playlistOpen_.get()},
                                                              {L"playlist_add", playlistAdd_.get()},
                                                              {L"playlist_delete", playlistDelete_.get()},
                                                              {L"playlist_mode", playlistMode_.get()},
                                                              {L"playlist_sort", playlistSort_.get()},
                                                              {L"position_bar", positionBar_.get()},
                                                              {L"volume_bar", volumeBar_.get()},
                                                              {L"progress_string", progressString_.get()},
                                                              {L"title_string", titleString_.get()}};
    std::vector<SkinSlot> elements;
    for (const auto& [section, control] : controls) elements.push_back({FindBuiltInControl(section), control});
    return elements;
}

CSkinButton* CMainWnd::Button(const std::wstring& element) const {
    // The slot table names every control once; the buttons (play and mute among them) are the
    // slots whose control is one.
    for (const SkinSlot& slot : Slots())
        if (slot.builtIn && element == slot.builtIn->section) return dynamic_cast<CSkinButton*>(slot.control);
    return nullptr;
}

void CMainWnd::SubscribeEvents() {
    // The transport buttons run the player command of their element (key_table.h).
    transportButtons_.Assign(playpause_.get(), stop_.get(), prev_.get(), next_.get(), mute_.get());
    for (const CTransportButtons::Entry& entry : transportButtons_.Entries())
        Subscribe(*entry.first, L"LeftClicked", &CMainWnd::OnTransportButton);
    Subscribe(*open_, L"LeftClicked", &CMainWnd::OnOpen);
    Subscribe(*menu_, L"LeftClicked", &CMainWnd::OnMenu);
    Subscribe(*minimize_, L"LeftClicked", &CMainWnd::OnMinimize);
    Subscribe(*close_, L"LeftClicked", &CMainWnd::OnClose);
    Subscribe(*playlistOpen_, L"LeftClicked", &CMainWnd::OnPlaylistOpen);
    Subscribe(*playlistAdd_, L"LeftClicked", &CMainWnd::OnPlaylistAdd);
    Subscribe(*playlistDelete_, L"LeftClicked", &CMainWnd::OnPlaylistDelete);
    Subscribe(*playlistMode_, L"LeftClicked", &CMainWnd::OnPlaylistMode);
    Subscribe(*center_.GetOperator(), event_names::kLoopModeChanged, &CMainWnd::OnLoopModeChanged);
    Subscribe(*playlistSort_, L"LeftClicked", &CMainWnd::OnPlaylistSort);
    Subscribe(*positionBar_, L"SliderPosChanged", &CMainWnd::OnPositionChanged);
    Subscribe(*positionBar_, L"SliderPosHovered", &CMainWnd::OnPositionHovered);
    Subscribe(*positionBar_, L"MouseLeave", &CMainWnd::OnPositionLeft);
    Subscribe(*volumeBar_, L"SliderPosChanged", &CMainWnd::OnVolumeBarChanged);
    Subscribe(*sizer_, L"SkinSizerPosChanged", &CMainWnd::OnSizerPosChanged);
    Subscribe(*sizer_, L"SkinSizerBoxChecked", &CMainWnd::OnSizerBoxChecked);
    Subscribe(*playlist_, L"ListItemRightClicked", &CMainWnd::OnListRightClicked);

    center_.GetController()->AddMediaListener(this);
    Subscribe(*center_.GetController(), L"VolumeChanged", &CMainWnd::OnVolumeChanged);
    Subscribe(*center_.GetController(), L"MuteChanged", &CMainWnd::OnMuteChanged);
    Subscribe(*center_.GetController(), L"Buffering", &CMainWnd::OnBuffering);
    nowPlaying_ = std::make_unique<CNowPlayingView>(*this, *screen_, *center_.GetController());
}

void CMainWnd::SetTooltips() {
    const std::pair<CSkinCtrl*, const char*> tips[] = {
        {playpause_.get(), QT_TRANSLATE_NOOP("SkinControls", "Play")},
        {stop_.get(), QT_TRANSLATE_NOOP("SkinControls", "Stop")},
        {prev_.get(), QT_TRANSLATE_NOOP("SkinControls", "Previous File")},
        {next_.get(), QT_TRANSLATE_NOOP("SkinControls", "Next File")},
        {open_.get(), QT_TRANSLATE_NOOP("SkinControls", "Open Files")},
        {mute_.get(), QT_TRANSLATE_NOOP("SkinControls", "Mute")},
        {menu_.get(), QT_TRANSLATE_NOOP("SkinControls", "Main Menu")},
        {minimize_.get(), QT_TRANSLATE_NOOP("SkinControls", "Minimize")},
        {close_.get(), QT_TRANSLATE_NOOP("SkinControls", "Close")},
        {playlistOpen_.get(), QT_TRANSLATE_NOOP("SkinControls", "Open Playlist")},
        {playlistAdd_.get(), QT_TRANSLATE_NOOP("SkinControls", "Add Files")},
        {playlistDelete_.get(), QT_TRANSLATE_NOOP("SkinControls", "Delete Files")},
        {playlistMode_.get(), QT_TRANSLATE_NOOP("SkinControls", "Loop Mode")},
        {playlistSort_.get(), QT_TRANSLATE_NOOP("SkinControls", "Sort Mode")},
        {volumeBar_.get(), QT_TRANSLATE_NOOP("SkinControls", "Volume")},
        {sizer_.get(), QT_TRANSLATE_NOOP("SkinControls", "Split windows")}};
    for (const auto& [control, text] : tips) control->SetTooltip(TvxTr("SkinControls", text));
    // Screen readers take a control's tooltip as its name; these have none, or one that changes
    // with the value (the volume's percentage).
    const std::pair<QWidget*, const char*> names[] = {
        {positionBar_.get(), QT_TRANSLATE_NOOP("SkinControls", "Seek")},
        {volumeBar_.get(), QT_TRANSLATE_NOOP("SkinControls", "Volume")},
        {titleString_.get(), QT_TRANSLATE_NOOP("SkinControls", "Title")},
        {progressString_.get(), QT_TRANSLATE_NOOP("SkinControls", "Time")},
        {screen_.get(), QT_TRANSLATE_NOOP("SkinControls", "Video")},
        {playlist_.get(), QT_TRANSLATE_NOOP("SkinControls", "Playlist")},
        {&sizer_->Box(), QT_TRANSLATE_NOOP("SkinControls", "Hide Playlist")}};
    for (const auto& [control, name] : names)
        control->setAccessibleName(QCoreApplication::translate("SkinControls", name));
    playlist_->View().setAccessibleName(QCoreApplication::translate("SkinControls", "Playlist"));
    volumeBar_->SetPercentInTooltip(true);
}

// ---------------------------------------------------------------------------------------------
// Skins

bool CMainWnd::SetFramePiece(int index, const std::wstring& text) { return frame_.SetFramePiece(index, text); }

bool CMainWnd::GetFramePiece(int index, CMemDC2*& image, QRect& piece) { return frame_.Get(index, image, piece); }

bool CMainWnd::LoadSkin(const std::wstring& path) {
    // Read and checked before anything is touched: a description that cannot be read leaves the
    // skin in use as it is.
    std::optional<SkinDescription> skin = CSkinning::ReadSkin(path);
    if (!skin) return false;
    CSkinning::ApplySkin(*this, frame_, *skin, Slots());
    skin_ = std::move(*skin);
    return true;
}

void CMainWnd::LoadDefaultSkin() {
    CSkinning::LoadDefaultSkin(*this, frame_, Slots());
    skin_ = SkinDescription();
    RefreshControls();
    update();
}

QSize CMainWnd::GetMinTrackSize() {
    // A quarter of the screen in each direction: half of the initial rectangle.
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = s ? s->geometry() : QRect(0, 0, 1280, 800);
    return QSize(area.width() / 2 / 2, area.height() / 2 / 2);
}

// ---------------------------------------------------------------------------------------------
// Layout

void CMainWnd::RefreshControls() {
    positionBar_->setEnabled(false);
    positionBar_->SetMaximum(100);
    volumeBar_->SetMaximum(100);
    center_.GetController()->SetVolume(80);
    volumeBar_->SetPosition(center_.GetController()->GetVolume());
    // Mouse input over these falls through to the window (background drag, double click).
    progressString_->setEnabled(false);
    titleString_->setEnabled(false);
    screen_->setEnabled(false);
    // Qt drops a plain mouse move at the video widget inside the screen (it tracks no moves)
    // instead of passing it up, so full screen would never see the pointer move and never show its
    // toolbar: the screen and everything in it are left out of mouse delivery altogether.
    screen_->setAttribute(Qt::WA_TransparentForMouseEvents);
    sizer_->SetBoxChecked(false);
    playlist_->SetActive(playlist_->GetActive());
    if (center_.GetController()->IsLoaded()) positionBar_->setEnabled(true);
    ApplyPlaylistWidth(playlistWidth_);
    LayoutControls();
}

void CMainWnd::ApplyPlaylistWidth(int w) {
    screen_->SetGeometry(5, 25, -w - 10, -40);
    sizer_->SetGeometry(-w - 10, 25, -w, -40);
    playlist_->SetGeometry(-w, 45, -5, -41);
    playlistOpen_->SetGeometry(-w, 25, 20, 20);
    // Collapsed, the panel's own buttons would lie over the video and still take clicks.
    const bool panelShown = w != kCollapsedPlaylistWidth;
    for (CSkinCtrl* button : {playlistAdd_.get(), playlistDelete_.get(), playlistMode_.get(), playlistSort_.get()})
        button->Show(panelShown);
    playlist_->AdjustColumns();
    LayoutControls();
}

void CMainWnd::LayoutControls() {
    if (!fullScreen_) {
        CSkinWnd::LayoutControls();
        return;
    }
    // Full screen: the video alone.
    for (CSkinCtrl* control : Controls())
        if (control != screen_.get()) control->setGeometry(0, 0, 0, 0);
    screen_->setGeometry(rect());
}

// ---------------------------------------------------------------------------------------------
// Control events

void CMainWnd::FocusSelf() { setFocus(Qt::OtherFocusReason); }

QPoint CMainWnd::BelowLeft(CSkinCtrl& control) const { return control.mapToGlobal(QPoint(0, control.height())); }

void CMainWnd::RunPlayerCommand(PlayerCommandId id, std::int64_t arg) { center_.GetCommands().Run({id, arg}); }

void CMainWnd::OnTransportButton(ISubject* subject, EventArg, EventArg) {
    FocusSelf();
    if (const auto command = transportButtons_.CommandOf(subject)) RunPlayerCommand(*command);
}

void CMainWnd::OnOpen(ISubject*, EventArg, EventArg) {
    FocusSelf();
    // The open-media-files dialog, as "Open File..." of the main menu.
    OnCommand(menu_cmd::kOpenFile);
}

void CMainWnd::OnMenu(ISubject*, EventArg, EventArg) {
    FocusSelf();
    ShowMainMenu(BelowLeft(*menu_));
}

void CMainWnd::OnMinimize(ISubject*, EventArg, EventArg) { showMinimized(); }

void CMainWnd::OnClose(ISubject*, EventArg, EventArg) { CloseLikeCloseButton(); }

void CMainWnd::OnPlaylistOpen(ISubject*, EventArg, EventArg) {
    FocusSelf();
    ShowPlaylistMenu(21027, BelowLeft(*playlistOpen_));
}

void CMainWnd::OnPlaylistAdd(ISubject*, EventArg, EventArg) {
    FocusSelf();
    ShowPlaylistMenu(21028, BelowLeft(*playlistAdd_));
}

void CMainWnd::OnPlaylistDelete(ISubject*, EventArg, EventArg) {
    FocusSelf();
    ShowPlaylistMenu(21029, BelowLeft(*playlistDelete_));
}

void CMainWnd::OnPlaylistMode(ISubject*, EventArg, EventArg) {
    FocusSelf();
    ShowPlaylistMenu(21030, BelowLeft(*playlistMode_));
}

void CMainWnd::OnPlaylistSort(ISubject*, EventArg, EventArg) {
    FocusSelf();
    ShowPlaylistMenu(21031, BelowLeft(*playlistSort_));
}

void CMainWnd::OnPositionChanged(ISubject*, EventArg value, EventArg) {
    FocusSelf();
    // The bar counts whole seconds.
    RunPlayerCommand(PlayerCommandId::SeekTo, static_cast<std::int64_t>(value) * UNITS);
}

void CMainWnd::OnPositionHovered(ISubject*, EventArg value, EventArg) {
    if (!center_.GetController()->IsLoaded()) return;
    const int duration = static_cast<int>(center_.GetController()->GetDuration());
    progressString_->SetText(CMiscFunc::FormatClock(static_cast<int>(value)) + L"/" + CMiscFunc::FormatClock(duration));
    if (previewHover_) previewHover_->Hovered(*positionBar_, static_cast<int>(value));
    hoverDisplay_ = true;
    timer3_.start();
}

void CMainWnd::OnPositionLeft(ISubject*, EventArg, EventArg) {
    if (previewHover_) previewHover_->Left();
}

void CMainWnd::OnVolumeBarChanged(ISubject*, EventArg value, EventArg) {
    FocusSelf();
    RunPlayerCommand(PlayerCommandId::SetVolume, static_cast<std::int64_t>(value));
}

void CMainWnd::OnSizerPosChanged(ISubject*, EventArg position, EventArg pressX) {
    const int p = static_cast<int>(position), x = static_cast<int>(pressX);
    playlistWidth_ = width() - p - x;
    if (sizer_->IsControlHeldAtRelease()) {
        // Ctrl at the release: the window grows or shrinks instead; the panel keeps its width.
        resize(width() + p - screen_->width() - 10, height());
    } else {
        ApplyPlaylistWidth(playlistWidth_);
    }
    sizer_->SetBoxChecked(x == 0);
    if (x == 0) playlistWidth_ = kInitialPlaylistWidth;
}

void CMainWnd::OnSizerBoxChecked(ISubject*, EventArg checked, EventArg) {
    ApplyPlaylistWidth(checked ? kCollapsedPlaylistWidth : playlistWidth_);
}

int CMainWnd::LoopModeLook(const ILoopMode* mode) {
    const ILoopMode* const looks[] = {CLoopModeSingleFileOnce::Instance(), CLoopModeSingleFileLoop::Instance(),
                                      CLoopModePlaylistOnce::Instance(), CLoopModePlaylistLoop::Instance(),
                                      CLoopModePlaylistShuffle::Instance()};
    for (int i = 0; i < 5; ++i)
        if (looks[i] == mode) return i;
    return 3;  // playlist loop, the mode taken when none is set
}

void CMainWnd::OnLoopModeChanged(ISubject*, EventArg, EventArg mode) {
    playlistMode_->SetLook(LoopModeLook(reinterpret_cast<const ILoopMode*>(mode)));
    playlistMode_->update();
}

void CMainWnd::OnListRightClicked(ISubject*, EventArg, EventArg) { ShowPlaylistContextMenu(QCursor::pos()); }

// ---------------------------------------------------------------------------------------------
// Controller events

void CMainWnd::OnMediaLoaded(CClipInfo& clip) {
    ShowPlayLook();
    // The record is read here only, while the notification that carries it runs; later the
    // window asks the control center, which forgets it when its row goes.
    loadedHasVideo_ = !clip.noVideo;
    CPlaybackController& c = *center_.GetController();
    const int duration = static_cast<int>(clip.duration);
    // A live stream (no duration) cannot be sought: its bar stays disabled.
    positionBar_->setEnabled(duration > 0 || !IsNetworkUrl(clip.path));
    positionBar_->SetMaximum(duration);
    positionBar_->SetPosition(0);
    positionBar_->SetMarks(ChapterStartSeconds(clip.chapters));
    positionBar_->update();
    c.SetMute(c.GetMute());
    volumeBar_->SetPosition(c.GetVolume());
    volumeBar_->update();
    progressString_->SetText(CMiscFunc::FormatClock(0) + L"/" + CMiscFunc::FormatClock(duration));
    progressString_->Show(true);
    const std::wstring title = clip.title.empty() ? CFilePath(clip.path).FileName() : clip.title;
    titleString_->SetText(title);
    titleString_->Show(true);
    geometry_->SetVideoSize({clip.ShownWidth(), clip.ShownHeight()});
    if (GetAppIni().GetString(L"settings::window_resizing_mode") == L"fit_to_source")
        ResizeToVideo(clip.ShownWidth(), clip.ShownHeight());
    const int active = playlist_->GetActive();
    if (active >= 0) playlist_->SetItemText(active, 1, WithLocaleDecimalPoint(CMiscFunc::FormatShortLength(duration)));
    GetAppIni().SetInt(L"settings::current_play_item", active);
    GetAppIni().Save();
    // What plays, for whoever watches the standard output (a player started on a server).
    Print(LogSite("CMainWnd::OnMediaLoaded", LogLevel::Info), "Media loaded: %s (%dx%d, %s)",
          ToThreadAnsi(clip.path).c_str(), clip.width, clip.height,
          ToThreadAnsi(CMiscFunc::FormatClock(duration)).c_str());
}

void CMainWnd::OnMediaState(MediaState state, CClipInfo* clip) {
    switch (state) {
        case MediaState::Playing:
            playpause_->SetPlayState(2);
            playpause_->SetTooltip(TvxTr("SkinControls", "Pause"));
            UpdateScreenSaver();
            break;
        case MediaState::Paused:
            playpause_->SetPlayState(1);
            playpause_->SetTooltip(TvxTr("SkinControls", "Play"));
            UpdateScreenSaver();
            break;
        case MediaState::Stopped:
        case MediaState::Completed:
        case MediaState::Aborted: ResetControls(); break;
        case MediaState::LoadFailed:
            ResetControls();
            if (clip) playlist_->SetActive(playlist_->GetActive());
            if (clip && IsNetworkUrl(clip->path)) {
                const std::string& why = center_.GetController()->LastOpenError();
                ShowOnScreenMessage(TvxFormat(TvxTr("CMainWnd", "Connection failed: %1"),
                                              {why.empty() ? TvxTr("CMainWnd", "unknown error") : FromAnsi(why)}));
            } else if (clip && !clip->failReason.empty()) {
                // Why, for a moment over the video; the row's tooltip keeps saying it.
                ShowOnScreenMessage(clip->failReason);
            }
            break;
        case MediaState::Loading:
            // An address connects on a thread of its own; the window stays usable meanwhile.
            if (clip && IsNetworkUrl(clip->path)) ShowOnScreenMessage(TvxTr("CMainWnd", "Connecting..."));
            break;
    }
}

void CMainWnd::ShowPlayLook() {
    playpause_->SetPlayState(0);
    // The play look says "Play", whatever the last state said.
    playpause_->SetTooltip(TvxTr("SkinControls", "Play"));
}

void CMainWnd::ResetControls() {
    ShowPlayLook();
    positionBar_->setEnabled(center_.GetController()->IsLoaded());
    positionBar_->SetPosition(0);
    positionBar_->SetMarks({});
    positionBar_->update();
    if (previewHover_) previewHover_->Left();
    progressString_->Show(false);
    titleString_->Show(false);
    UpdateScreenSaver();
}

void CMainWnd::OnMediaPosition(const MediaPosition& p) {
    ApplyMediaPosition(static_cast<int>(p.position / UNITS), static_cast<int>(p.duration / UNITS));
}

void CMainWnd::ApplyMediaPosition(int position, int duration) {
    positionBar_->SetMaximum(duration);
    positionBar_->SetPosition(position);
    positionBar_->update();
    if (abMarks_) UpdateABLoopMarks();  // the bar's length may have changed
    if (hoverDisplay_) return;
    progressString_->SetText(CMiscFunc::FormatClock(position) + L"/" + CMiscFunc::FormatClock(duration));
}

void CMainWnd::OnVolumeChanged(ISubject*, EventArg volume, EventArg) {
    volumeBar_->SetPosition(static_cast<int>(volume));
    volumeBar_->update();
    if (seenVolume_ >= 0 && static_cast<int>(volume) != seenVolume_)
        ShowOnScreenMessage(TvxFormat(TvxTr("CMainWnd", "Volume: %1%"), {std::to_wstring(volume)}));
    seenVolume_ = static_cast<int>(volume);
}

void CMainWnd::OnBuffering(ISubject*, EventArg percent, EventArg) {
    ShowOnScreenMessage(TvxFormat(TvxTr("CMainWnd", "Buffering... %1%"), {std::to_wstring(percent)}));
}

void CMainWnd::OnMuteChanged(ISubject*, EventArg muted, EventArg) {
    mute_->SetCheck(muted != 0);
    mute_->update();
    const int flag = muted != 0 ? 1 : 0;
    if (seenMute_ >= 0 && flag != seenMute_)
        ShowOnScreenMessage(flag ? TvxTr("CMainWnd", "Mute: on") : TvxTr("CMainWnd", "Mute: off"));
    seenMute_ = flag;
}

void CMainWnd::OnMediaSeeked(REFERENCE_TIME position) {
    // A quiet seek (the resume seek) has its own message, which must stay.
    if (center_.GetController()->IsQuietSeek()) return;
    // Where the seek landed and how long the item is, as the progress text writes them.
    const int duration = static_cast<int>(center_.GetController()->GetDurationTime() / UNITS);
    std::wstring text =
        CMiscFunc::FormatClock(static_cast<int>(position / UNITS)) + L" / " + CMiscFunc::FormatClock(duration);
    // In an item with chapters, the chapter the seek landed in (so a chapter jump names its title).
    const std::vector<ClipChapter>& chapters = center_.GetController()->GetChapters();
    const std::wstring chapter = ChapterName(chapters, ChapterIndexAt(chapters, position));
    if (!chapter.empty()) text += L" \u2014 " + chapter;
    ShowOnScreenMessage(text);
}

void CMainWnd::OnMediaSeekPastEnd(REFERENCE_TIME fileEnd) {
    // Replaces the seek's own message: the user asked for a time the file does not hold.
    ShowOnScreenMessage(TvxFormat(TvxTr("CMainWnd", "The file ends at %1"),
                                  {CMiscFunc::FormatClock(static_cast<int>(fileEnd / UNITS))}));
}

// The A-B loop drawn over the seek bar: a band from A to B (a mark at A alone), on top of the
// skin's own drawing, taking no mouse input. Positions go through the bar's own mapping, so the
// marks sit where its thumb would be for those times.
class CABLoopMarks final : public QWidget {
public:
    explicit CABLoopMarks(CSkinSlider* bar) : QWidget(bar), bar_(bar) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void SetLoop(REFERENCE_TIME a, REFERENCE_TIME b) {
        a_ = a;
        b_ = b;
        if (geometry() != bar_->rect()) setGeometry(bar_->rect());
        setVisible(a_ >= 0);
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (a_ < 0 || bar_->GetMaximum() <= 0) return;
        QPainter painter(this);
        const int half = bar_->GetThumbSize().width() / 2;
        auto x = [&](REFERENCE_TIME t) { return bar_->PixelOf(static_cast<int>(t / UNITS)) + half; };
        const QColor mark(255, 200, 0);
        const int xa = x(a_);
        if (b_ > a_) {
            const int xb = x(b_);
            QColor band = mark;
            band.setAlpha(90);
            painter.fillRect(QRect(xa, 0, std::max(1, xb - xa), height()), band);
            painter.fillRect(QRect(xb - 1, 0, 2, height()), mark);
        }
        painter.fillRect(QRect(xa - 1, 0, 2, height()), mark);
    }

private:
    CSkinSlider* bar_;
    REFERENCE_TIME a_ = -1;
    REFERENCE_TIME b_ = -1;
};

void CMainWnd::OnMediaABLoop(REFERENCE_TIME, REFERENCE_TIME) { UpdateABLoopMarks(); }

void CMainWnd::UpdateABLoopMarks() {
    if (!positionBar_) return;
    const CPlaybackController::ABLoop& loop = center_.GetController()->GetABLoop();
    if (!abMarks_ || abMarks_->parentWidget() != positionBar_.get()) {
        if (loop.a < 0) return;  // made with the first loop
        delete abMarks_.data();
        abMarks_ = new CABLoopMarks(positionBar_.get());
    }
    abMarks_->SetLoop(loop.a, loop.b);
}

void CMainWnd::ShowOnScreenMessage(const std::wstring& text) {
    if (osd_) osd_->ShowMessage(text);
}

void CMainWnd::OnAppInitial(ISubject*, EventArg, EventArg) {}

void CMainWnd::UpdateScreenSaver() {
    if (!inhibitor_) return;
    // Hold it while an item with video plays; a paused, stopped or audio-only item lets the
    // screen saver and monitor power saving work.
    if (center_.GetController()->GetStatus() == L"Playing" && loadedHasVideo_)
        inhibitor_->Inhibit(L"Playing a video");
    else
        inhibitor_->Release();
}

// ---------------------------------------------------------------------------------------------
// Fitting the window to the video

void CMainWnd::ResizeToVideo(int w, int h) {
    if (w == 0 || h == 0) return;
    // The first fit since "Fixed" remembers the window as the user had it, for RestoreSizeBeforeFit.
    if (!geometryBeforeFit_) geometryBeforeFit_ = geometry();
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect available = s ? s->availableGeometry() : QRect();
    setGeometry(FitWindowToVideo(geometry(), screen_->size(), QSize(w, h), available));
    // The layout follows the resize event; with no window system answering yet, lay out now.
    LayoutControls();
    geometry_->SetVideoSize({w, h});
}

void CMainWnd::RestoreSizeBeforeFit() {
    if (!geometryBeforeFit_) return;
    const QRect before = *geometryBeforeFit_;
    geometryBeforeFit_.reset();
    if (fullScreen_) return;  // leaving full screen restores its own saved placement
    resize(before.size());
    LayoutControls();
}

// ---------------------------------------------------------------------------------------------
// Keyboard, wheel, mouse

void CMainWnd::keyPressEvent(QKeyEvent* event) {
    // The menu key and Shift+F10 open the main menu, as in every desktop program, so the whole
    // menu is reachable without a mouse; not rebindable, like the menu key of the desktop itself.
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        ShowMainMenu(menu_->isVisible() ? BelowLeft(*menu_) : mapToGlobal(rect().center()));
        return;
    }
    // The key table (key_table.h): the built-in keys and the user's [keys] section.
    if (const std::optional<PlayerCommand> command = keys_.Lookup(event->key(), event->modifiers()))
        center_.GetCommands().Run(*command);
    CSkinWnd::keyPressEvent(event);
}

void CMainWnd::wheelEvent(QWheelEvent* event) {
    const int step = event->angleDelta().y() > 0 ? kWheelVolumeStep : -kWheelVolumeStep;
    if (event->angleDelta().y() != 0) {
        // Clamped to the bar's range; the bar follows the controller's "VolumeChanged".
        const int volume = std::clamp(volumeBar_->GetPosition() + step, 0, volumeBar_->GetMaximum());
        RunPlayerCommand(PlayerCommandId::SetVolume, volume);
    }
    CSkinWnd::wheelEvent(event);
}

void CMainWnd::mousePressEvent(QMouseEvent* event) {
    // A click on the window takes the keyboard focus from a control (the reason tells the skinned
    // window not to hand it back).
    if (event->button() == Qt::LeftButton) setFocus(Qt::MouseFocusReason);
    // Outside full screen the skinned window moves or sizes itself from here.
    if (!fullScreen_) CSkinWnd::mousePressEvent(event);
}

void CMainWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        ToggleFullScreen();
        return;
    }
    CSkinWnd::mouseDoubleClickEvent(event);
}

void CMainWnd::mouseReleaseEvent(QMouseEvent* event) {
    CSkinWnd::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton) ShowMainMenu(event->globalPosition().toPoint());
}

void CMainWnd::mouseMoveEvent(QMouseEvent* event) {
    if (fullScreen_) {
        const QPoint pos = event->globalPosition().toPoint();
        if (pos != lastMousePos_) {
            ShowCursorState(true);
            ShowFullScreenToolbar(true, pos.y());
        }
        lastMousePos_ = pos;
    }
    CSkinWnd::mouseMoveEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Full screen

void CMainWnd::ToggleFullScreen() {
    Print(LogSite("CMainWnd::ToggleFullScreen", LogLevel::Info), "Toggle to fullscreen: %d", fullScreen_ ? 0 : 1);
    if (fullScreen_)
        LeaveFullScreen();
    else
        EnterFullScreen();
}

void CMainWnd::EnterFullScreen() {
    if (fullScreen_) return;
    fullScreen_ = true;
    savedGeometry_ = geometry();
    savedStates_ = windowState();
    lastActivity_ = activityClock_.elapsed();
    showFullScreen();
    // The full-screen state is a request to the window manager; on an X server without one (a
    // virtual display, a bare session) nobody honours it. Placing the window over its screen gives
    // the same picture there, and a window manager that honours the state puts it there anyway.
    // A Wayland compositor always answers, and would take that size as the window's normal one.
    if (const QScreen* s = screen(); s && !IsWaylandSession()) setGeometry(s->geometry());
    LayoutControls();
    timer1_.start();
}

void CMainWnd::LeaveFullScreen() {
    if (!fullScreen_) return;
    fullScreen_ = false;
    setWindowState(savedStates_ & ~Qt::WindowFullScreen);
    if (!(savedStates_ & (Qt::WindowMaximized | Qt::WindowMinimized))) setGeometry(savedGeometry_);
    showNormal();
    ApplyPlaylistWidth(sizer_->IsBoxChecked() ? kCollapsedPlaylistWidth : playlistWidth_);
    volumeBar_->SetPosition(center_.GetController()->GetVolume());
    timer1_.stop();
    ShowCursorState(true);
    ShowFullScreenToolbar(false, kPointerNowhere);
    leftFullScreenAt_ = activityClock_.elapsed();
}

void CMainWnd::changeEvent(QEvent* event) {
    CSkinWnd::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || fullScreen_ || leftFullScreenAt_ < 0) return;
    if (activityClock_.elapsed() - leftFullScreenAt_ > kFullScreenEchoMs) return;
    const bool restoreSize = !(savedStates_ & (Qt::WindowMaximized | Qt::WindowMinimized));
    if (windowState() & Qt::WindowFullScreen) {
        // The window system echoed the full-screen state after the player left it: ask again.
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        if (restoreSize) setGeometry(savedGeometry_);
    } else if (restoreSize && !(windowState() & Qt::WindowMaximized) && size() != savedGeometry_.size()) {
        // Out of full screen at last, at the size the echo left: the size from before.
        setGeometry(savedGeometry_);
    }
}

void CMainWnd::ShowCursorState(bool show) {
    if (show) {
        while (cursorCount_ < 0) ++cursorCount_;
        lastActivity_ = activityClock_.elapsed();
        unsetCursor();
    } else {
        while (cursorCount_ >= 0) --cursorCount_;
        setCursor(Qt::BlankCursor);
    }
}

void CMainWnd::ShowFullScreenToolbar(bool show, int pointerY) {
    if (show) {
        if (!HasFullScreenToolbar()) CreateFullScreenToolbar();
        return;
    }
    if (!HasFullScreenToolbar()) return;
    if (pointerY >= FullScreenToolbarTop()) return;  // the pointer is on the toolbar
    DestroyFullScreenToolbar();
}

void CMainWnd::SetMenuOpen(bool open) {
    menuOpen_ = open;
    if (open) ShowCursorState(true);
}

// ---------------------------------------------------------------------------------------------
// Timers

void CMainWnd::OnTimer1() {
    if (!fullScreen_ || menuOpen_) return;
    if (activityClock_.elapsed() - lastActivity_ <= kFullScreenIdleMs) return;
    QScreen* s = screen();
    const int bottom = s ? s->geometry().bottom() : height();
    const bool nearBottom = QCursor::pos().y() >= bottom - kNearBottomPixels;
    ShowCursorState(nearBottom);
    ShowFullScreenToolbar(nearBottom, kPointerNowhere);
}

void CMainWnd::OnTimer2() {
    timer2_.stop();
    if (updateCheckStarter_) updateCheckStarter_();
}

void CMainWnd::OnTimer3() {
    timer3_.stop();
    hoverDisplay_ = false;
}

// ---------------------------------------------------------------------------------------------
// Dropping files, closing

namespace {

// What a drop names: local files (and folders) and http(s) links, in their order; a link dragged
// as plain text (one line) counts as well. Other schemes are left out.
std::vector<std::wstring> DroppedLocations(const QMimeData& data) {
    std::vector<std::wstring> out;
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls()) {
            if (url.isLocalFile()) {
                out.push_back(FromFsPath(QFile::encodeName(url.toLocalFile()).toStdString()));
            } else {
                const std::wstring link = FromAnsi(url.toEncoded().toStdString());
                if (IsNetworkUrl(link)) out.push_back(link);
            }
        }
    } else if (data.hasText()) {
        const QString text = data.text().trimmed();
        const QUrl url(text, QUrl::StrictMode);
        if (!text.contains(QLatin1Char('\n')) && url.isValid() && IsNetworkUrl(text.toStdWString()))
            out.push_back(FromAnsi(url.toEncoded().toStdString()));
    }
    return out;
}

}  // namespace

void CMainWnd::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppedLocations(*event->mimeData()).empty()) {
        event->ignore();
        return;
    }
    event->setDropAction(event->modifiers().testFlag(Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void CMainWnd::dragMoveEvent(QDragMoveEvent* event) {
    if (DroppedLocations(*event->mimeData()).empty()) {
        event->ignore();
        return;
    }
    event->setDropAction(event->modifiers().testFlag(Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void CMainWnd::dropEvent(QDropEvent* event) {
    const std::vector<std::wstring> paths = DroppedLocations(*event->mimeData());
    if (paths.empty()) return;
    // Ctrl held at the drop: copy (append); otherwise move (replace and play).
    const bool append = event->modifiers().testFlag(Qt::ControlModifier);
    event->setDropAction(append ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
    DropFiles(paths, append);
}

void CMainWnd::DropFiles(const std::vector<std::wstring>& dropped, bool append) {
    if (dropped.empty()) return;
    // A dropped folder stands for the files in it (and its subfolders).
    std::vector<std::wstring> paths;
    for (const auto& path : dropped) {
        struct stat st {};
        if (!IsNetworkUrl(path) && ::stat(ToFsPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            std::vector<std::wstring> found;
            FindFiles(path.back() == L'/' ? path : path + L'/', L"*.*", true, found);
            for (auto& f : found)
                if (!f.empty() && f.back() != L'/') paths.push_back(std::move(f));
        } else {
            paths.push_back(path);
        }
    }
    center_.AddFiles(paths, append);
}

void CMainWnd::CloseLikeCloseButton() {
    if (closing_) return;
    closing_ = true;
    SaveWindowState(CurrentWindowState());
    hide();
    center_.StopPlayback();
    center_.SaveDefaultPlaylist();
    center_.ReleaseGraph();
    if (inhibitor_) inhibitor_->Release();
    // Posted, as a close message: the event loop ends once the window has closed.
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
}

void CMainWnd::closeEvent(QCloseEvent* event) {
    // The window manager's close (and Exit) take the close button's way, so the default playlist
    // is saved however the player is closed.
    if (!closing_) {
        event->ignore();
        CloseLikeCloseButton();
        return;
    }
    timer1_.stop();
    timer3_.stop();
    event->accept();
    // The main window's end is the program's end (it was hidden first, so Qt's own "last window
    // closed" rule would not see it close).
    QCoreApplication::quit();
}

// ---------------------------------------------------------------------------------------------
// Menus and commands

void CMainWnd::OnCommand(int command) { commands_->Run(command); }

CClipInfo* CMainWnd::GetCurrentClip() const { return center_.LoadedRecord(); }

void CMainWnd::RunMenu(const MenuModel& model, const QPoint& globalPos, const MenuState* state) {
    QMenu menu(this);
    FillQMenu(menu, model);
    SetMenuOpen(true);
    QAction* chosen = menuRunner_ ? menuRunner_(menu, globalPos) : menu.exec(globalPos);
    const int command = CommandOfAction(chosen);
    SetMenuOpen(false);
    if (!command) return;
    // A skin is handed over by its path, as the menu listed it (no second listing of the folder).
    const int skin = command - menu_cmd::kSkinFirst;
    if (state && skin >= 0 && command <= menu_cmd::kSkinLast && skin < static_cast<int>(state->skinFiles.size())) {
        commands_->ChooseSkin(state->skinFiles[static_cast<std::size_t>(skin)]);
        return;
    }
    OnCommand(command);
}

void CMainWnd::ShowMainMenu(const QPoint& globalPos) {
    const MenuState state = commands_->StateNow(true);
    RunMenu(BuildMainMenu(state), globalPos, &state);
}

void CMainWnd::ShowPlaylistMenu(int resourceId, const QPoint& globalPos) {
    RunMenu(BuildPlaylistMenu(resourceId, commands_->StateNow(false)), globalPos);
}

void CMainWnd::ShowPlaylistContextMenu(const QPoint& globalPos) {
    RunMenu(BuildPlaylistContextMenu(commands_->StateNow(false)), globalPos);
}

// ---------------------------------------------------------------------------------------------
// The full-screen toolbar

void CMainWnd::CreateFullScreenToolbar() {
    if (!toolbar_) {
        toolbar_ = std::make_unique<CFullScreenToolbar>(center_);
        toolbar_->SetMenuHandler([this](const QPoint& globalPos) { ShowMainMenu(globalPos); });
        toolbar_->SetCommandHandler([this](int command) { OnCommand(command); });
        toolbar_->SetSkinSource([this] { return skin_; });
        toolbar_->SetPreviewHover(previewHover_.get());
    }
    toolbar_->Create(this);
}

void CMainWnd::DestroyFullScreenToolbar() {
    if (toolbar_) toolbar_->Destroy();
}

bool CMainWnd::HasFullScreenToolbar() const { return toolbar_ && toolbar_->IsWindowCreated(); }

int CMainWnd::FullScreenToolbarTop() const { return toolbar_ ? toolbar_->geometry().top() : 0; }
