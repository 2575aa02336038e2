#pragma once
// CMainWnd: the player's only top-level window. A skinned window holding the video screen, the
// playlist, the transport buttons, the seek and volume sliders and the two text strings, all
// drawn from the current skin. It turns clicks, keys, wheel turns and drops into the player's
// commands (playlist/player_commands.h, through the control center) and mirrors the media events
// in its controls. Keys go through its key table (key_table.h: the built-in keys, then the
// settings file's [keys] section); the transport buttons, the sliders and the wheel run the
// commands of the same names. It hands the commands its full-screen hooks.
//
// Events it listens to:
//   its controls:     "LeftClicked" (buttons), "SliderPosChanged" / "SliderPosHovered" (sliders),
//                     "SkinSizerPosChanged" / "SkinSizerBoxChecked" (sizer),
//                     "ListItemRightClicked" (playlist)
//   controller:       its media notifications (IMediaListener: loaded, state, position),
//                     "VolumeChanged", "MuteChanged"
//   application:      "AppInitial" (no action)
//
// Timers (one QTimer each, ids as the rest of the player knows them): 1 the full-screen idle
// check (3000 ms, while in full screen), 2 the one-shot start of the update check, 3 the end of
// the seek bar's hover display (3000 ms, once per hover).
//
// Screen saver: while an item with video plays, a D-Bus inhibition is held; pausing, stopping,
// ending, failing and closing release it (nothing happens without a session bus).
//
// Closing: the close button, the window manager's close, the Exit command and the exit signals
// all run CloseLikeCloseButton (hide, stop, save the default playlist, release the graph, close).
// Destroying the object saves the settings and releases the graph again (harmless when done).
//
// Menus and commands: ShowMainMenu, ShowPlaylistMenu and ShowPlaylistContextMenu build their menu
// from the player's state as it is when they open (main_menu.h) and run it; the chosen item's
// number goes to OnCommand, the one dispatcher (CMainCommands, main_commands.h), which the open
// button uses as well; the full-screen toolbar opens the same main menu. A menu is run by
// QMenu::exec unless a test has set a menu runner. The full-screen toolbar plugs in at
// CreateFullScreenToolbar and DestroyFullScreenToolbar. The update check is started through
// SetUpdateCheckStarter, set by the start-up root.
//
// Ownership: created and owned by the application object. Owns every skinned control, the image
// caches (through CSkinWnd), the screen geometry and the screen-saver inhibitor. Borrows the
// control center and the application's subject, which outlive it.
// The full-screen toolbar (made at its first showing, then kept) lives as long as the window; a
// right click on it opens ShowMainMenu.
// Threads: user-interface thread only; no lock.
#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window_state.h"
#include "events/subject.h"
#include "playback/media_listener.h"
#include "playlist/player_commands.h"
#include "skin/skin_wnd.h"
#include "skin/skinning.h"
#include "ui/key_table.h"
#include "ui/on_screen_message.h"

class CControlCenter;
class CClipInfo;
class CMainCommands;
class QAction;
class QMenu;
struct MenuItem;
struct MenuState;
class CFullScreenToolbar;
class CSeekPreviewHover;
class ILoopMode;
class CNowPlayingView;
class CScreenGeometry;
class CScreenSaverInhibitor;
class CSkinButton;
class CSkinButtonPlay;
class CSkinCheck;
class CSkinPlaylist;
class CSkinScreen;
class CSkinSizer;
class CSkinSlider;
class CSkinString;

class CABLoopMarks;

class CMainWnd : public CSkinWnd, public CObserverOf<CMainWnd>, private IMediaListener {
public:
    static constexpr int kInitialPlaylistWidth = 158;
    static constexpr int kCollapsedPlaylistWidth = 5;
    static constexpr int kSizerMinimumPosition = 300;
    static constexpr int kFullScreenIdleMs = 3000;
    static constexpr int kHoverDisplayMs = 3000;
    static constexpr int kNearBottomPixels = 50;
    static constexpr int kWheelVolumeStep = 5;
    static constexpr int kFullScreenEchoMs = 2000;

    CMainWnd(CControlCenter& center, ISubject& application);
    ~CMainWnd() override;
    CMainWnd(const CMainWnd&) = delete;
    CMainWnd& operator=(const CMainWnd&) = delete;

    // Builds the window, the controls, loads the settings, the skin and the default playlist,
    // and wires everything. False when the window cannot be created.
    bool Initialize(QWidget* parent);

    // Skins.
    bool LoadSkin(const std::wstring& path);
    void LoadDefaultSkin();
    bool SetFramePiece(int index, const std::wstring& text);

    void ApplyPlaylistWidth(int width);
    // "fit_to_source": the screen control takes the video's size, scaled down with its aspect kept
    // where the window would not fit in its screen's available area (window_fit.h).
    void ResizeToVideo(int width, int height);
    // "Fixed" again: the window takes back the size it had before the first fit since then.
    void RestoreSizeBeforeFit();
    void ToggleFullScreen();
    void EnterFullScreen();
    void LeaveFullScreen();
    void ShowFullScreenToolbar(bool show, int pointerY);
    void RefreshControls();
    void ShowCursorState(bool show);

    // The close button's action; also the window manager's close, Exit and the exit signals. It
    // first keeps where the window is in the window state file (app/window_state.h), which the
    // next Initialize applies: the place and size (on a screen that still exists, else centred on
    // the primary screen), the playlist's width and shown state, mute and the skin.
    void CloseLikeCloseButton();
    // What CloseLikeCloseButton keeps, as it is now.
    WindowState CurrentWindowState() const;
    // Files dropped (or given otherwise): appended with `append`, else replacing and playing.
    void DropFiles(const std::vector<std::wstring>& paths, bool append);

    void SetUpdateCheckStarter(std::function<void()> starter) { updateCheckStarter_ = std::move(starter); }

    // Carries out a menu command (numbers in main_menu.h); unknown or out-of-range numbers do
    // nothing.
    void OnCommand(int command);
    CMainCommands& Commands() { return *commands_; }
    // How an open menu is tracked: QMenu::exec at the position unless set. The runner returns
    // the chosen action (null: none). Tests look at the menu and pick from it without blocking.
    using MenuRunner = std::function<QAction*(QMenu& menu, const QPoint& globalPos)>;
    void SetMenuRunner(MenuRunner runner) { menuRunner_ = std::move(runner); }

    // State, for the menus, the toolbar and tests.
    bool IsFullScreen() const { return fullScreen_; }
    bool IsHoverDisplay() const { return hoverDisplay_; }
    int GetPlaylistWidth() const { return playlistWidth_; }
    bool IsCursorHidden() const { return cursorCount_ < 0; }
    bool IsTimerRunning(int id) const;
    // The loaded item's record while a row holds it (the control center keeps track of it).
    CClipInfo* GetCurrentClip() const;
    // Null until full screen first shows it; its window exists only while shown.
    CFullScreenToolbar* GetFullScreenToolbar() const { return toolbar_.get(); }
    CControlCenter& GetControlCenter() { return center_; }
    bool IsMenuOpen() const { return menuOpen_; }
    void SetMenuOpen(bool open);

    // A short text over the video for a moment (on_screen_message.h): what a key or a command
    // just did, in the window and in full screen, never part of a picture. Any feature may call
    // it; nothing happens before the window is initialised.
    void ShowOnScreenMessage(const std::wstring& text);
    // Null before the window is initialised.
    COnScreenMessage* OnScreenMessage() const { return osd_.data(); }
    // The seek bars' hover preview (null before Initialize).
    CSeekPreviewHover* SeekPreviewHover() const { return previewHover_.get(); }

    CSkinScreen& Screen() { return *screen_; }
    CSkinSizer& Sizer() { return *sizer_; }
    CSkinPlaylist& Playlist() { return *playlist_; }
    CSkinButtonPlay& PlayPause() { return *playpause_; }
    CSkinCheck& Mute() { return *mute_; }
    CSkinSlider& PositionBar() { return *positionBar_; }
    CSkinSlider& VolumeBar() { return *volumeBar_; }
    CSkinString& ProgressString() { return *progressString_; }
    CSkinString& TitleString() { return *titleString_; }
    CSkinButton* Button(const std::wstring& element) const;
    // The look of the loop-mode button for a mode: 0 one file once, 1 one file looped, 2 the list
    // once, 3 the list looped, 4 shuffled.
    static int LoopModeLook(const ILoopMode* mode);
    CScreenGeometry& Geometry() { return *geometry_; }
    const CScreenSaverInhibitor& Inhibitor() const { return *inhibitor_; }

    // Timer expiries (public so tests can run them without waiting).
    void OnTimer1();
    void OnTimer2();
    void OnTimer3();

protected:
    // CSkinWnd
    bool GetFramePiece(int index, CMemDC2*& image, QRect& piece) override;
    QSize GetMinTrackSize() override;
    void LayoutControls() override;

public:
    // Menus (see the header comment); the full-screen toolbar opens the main menu too.
    virtual void ShowMainMenu(const QPoint& globalPos);
    virtual void ShowPlaylistMenu(int resourceId, const QPoint& globalPos);
    virtual void ShowPlaylistContextMenu(const QPoint& globalPos);

protected:
    // The full-screen toolbar (see the header comment).
    virtual void CreateFullScreenToolbar();
    virtual void DestroyFullScreenToolbar();
    virtual bool HasFullScreenToolbar() const;
    virtual int FullScreenToolbarTop() const;

    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    // The controls with the built-in elements they stand for, in the order of the sections.
    std::vector<SkinSlot> Slots() const;
    void FillDefaultPaths();
    void RestorePlacement(const WindowState& state);
    void SubscribeEvents();
    void SetTooltips();
    void ShowPlayLook();
    void ResetControls();
    void ApplyMediaPosition(int position, int duration);
    void UpdateScreenSaver();
    void FocusSelf();
    void RunPlayerCommand(PlayerCommandId id, std::int64_t arg = 0);
    // Shows the menu at the position with the menu-open flag set, then runs the chosen command.
    // `state` is the snapshot the menu was built from (the skins it listed); null for none.
    void RunMenu(const std::vector<MenuItem>& model, const QPoint& globalPos, const MenuState* state = nullptr);
    QPoint BelowLeft(CSkinCtrl& control) const;

    // Control events.
    void OnTransportButton(ISubject* subject, EventArg, EventArg);
    void OnOpen(ISubject*, EventArg, EventArg);
    void OnMenu(ISubject*, EventArg, EventArg);
    void OnMinimize(ISubject*, EventArg, EventArg);
    void OnClose(ISubject*, EventArg, EventArg);
    void OnPlaylistOpen(ISubject*, EventArg, EventArg);
    void OnPlaylistAdd(ISubject*, EventArg, EventArg);
    void OnPlaylistDelete(ISubject*, EventArg, EventArg);
    void OnPlaylistMode(ISubject*, EventArg, EventArg);
    void OnPlaylistSort(ISubject*, EventArg, EventArg);
    void OnPositionChanged(ISubject*, EventArg value, EventArg);
    void OnPositionHovered(ISubject*, EventArg value, EventArg);
    void OnPositionLeft(ISubject*, EventArg, EventArg);
    void OnVolumeBarChanged(ISubject*, EventArg value, EventArg);
    void OnSizerPosChanged(ISubject*, EventArg position, EventArg pressX);
    void OnSizerBoxChecked(ISubject*, EventArg checked, EventArg);
    void OnListRightClicked(ISubject*, EventArg, EventArg);
    // The loop-mode button shows the current mode (skin_button.h, looks).
    void OnLoopModeChanged(ISubject*, EventArg keyword, EventArg mode);
    // The controller's media notifications (IMediaListener).
    void OnMediaLoaded(CClipInfo& clip) override;
    void OnMediaState(MediaState state, CClipInfo* clip) override;
    void OnMediaPosition(const MediaPosition& position) override;
    void OnMediaSeeked(REFERENCE_TIME position) override;
    void OnMediaSeekPastEnd(REFERENCE_TIME fileEnd) override;
    void OnMediaABLoop(REFERENCE_TIME a, REFERENCE_TIME b) override;
    // Lays the A-B loop's marks over the seek bar as the loop and the bar are now.
    void UpdateABLoopMarks();
    void OnVolumeChanged(ISubject*, EventArg volume, EventArg);
    void OnMuteChanged(ISubject*, EventArg muted, EventArg);
    void OnBuffering(ISubject*, EventArg percent, EventArg);
    void OnAppInitial(ISubject*, EventArg, EventArg);

    CControlCenter& center_;
    ISubject& application_;

    std::unique_ptr<CSkinScreen> screen_;
    std::unique_ptr<CSkinSizer> sizer_;
    std::unique_ptr<CSkinPlaylist> playlist_;
    std::unique_ptr<CSkinButton> stop_, open_, prev_, next_, menu_, minimize_, close_;
    std::unique_ptr<CSkinButton> playlistAdd_, playlistDelete_, playlistMode_, playlistSort_, playlistOpen_;
    std::unique_ptr<CSkinButtonPlay> playpause_;
    std::unique_ptr<CSkinCheck> mute_;
    std::unique_ptr<CSkinSlider> positionBar_, volumeBar_;
    std::unique_ptr<CSkinString> progressString_, titleString_;
    std::unique_ptr<CScreenGeometry> geometry_;
    std::unique_ptr<CScreenSaverInhibitor> inhibitor_;
    std::unique_ptr<CFullScreenToolbar> toolbar_;  // made on first use; its window only while shown
    std::unique_ptr<CNowPlayingView> nowPlaying_;  // title and cover art; before the screen goes

    bool fullScreen_ = false;
    // When LeaveFullScreen last ran (activityClock_ ms, -1 never): a full-screen state reported
    // within kFullScreenEchoMs after it is the window system answering the earlier request late
    // (a compositor on Wayland, a quick toggle), and must not leave the window full screen while
    // the player thinks it is not.
    qint64 leftFullScreenAt_ = -1;
    QRect savedGeometry_;
    std::optional<QRect> geometryBeforeFit_;  // set by the first ResizeToVideo, cleared by "Fixed"
    Qt::WindowStates savedStates_;
    QElapsedTimer activityClock_;  // started at construction; elapsed() is "now"
    qint64 lastActivity_ = 0;
    QPoint lastMousePos_{-1, -1};
    int cursorCount_ = 0;
    int playlistWidth_ = kInitialPlaylistWidth;
    CSkinFrame frame_;  // the fourteen frame pieces and the window image (from the caches)
    CKeyTable keys_;    // the built-in keys, then the settings file's [keys] section
    SkinDescription skin_;  // the skin in use as read (built in at first); the toolbar applies it too
    // The transport buttons and their commands.
    CTransportButtons transportButtons_;
    // The message over the video (a child of the screen control, owned by it).
    QPointer<COnScreenMessage> osd_;
    // Child of the seek bar (made with the first loop; goes with the bar when a skin rebuilds it).
    QPointer<CABLoopMarks> abMarks_;
    std::unique_ptr<CSeekPreviewHover> previewHover_;
    // The volume and mute last seen, so a notification that changes nothing (a load re-applies
    // them) shows no message; -1 before the controller exists.
    int seenVolume_ = -1;
    int seenMute_ = -1;

    bool loadedHasVideo_ = false;  // the loaded item has a picture (for the screen saver)
    bool menuOpen_ = false;
    bool hoverDisplay_ = false;
    bool closing_ = false;

    QTimer timer1_, timer2_, timer3_;
    std::function<void()> updateCheckStarter_;
    class CommandTarget;  // the window as its command dispatcher sees it (main_wnd.cpp)
    std::unique_ptr<CommandTarget> commandTarget_;
    std::unique_ptr<CMainCommands> commands_;
    MenuRunner menuRunner_;
};
