#pragma once
// CMainCommands: the one command dispatcher of the main window. Menus, the open button and the
// full-screen toolbar hand it a command number (main_menu.h lists them); a table maps each number
// or numeric range to its handler, so no menu item has a slot of its own.
//
// Numbered ranges (saved playlists, embedded and external subtitles, subtitle encodings, dubbings,
// skins) are checked
// against the list as it is when the command arrives, not as it was when the menu was built: a
// number that no longer names an entry does nothing.
//
// Where a command goes:
//   playlist files, rows, loop mode, sort  the control center and its playlist operator
//   file dialogs                           CPlaylistDialogs over an IFileDialogHost (the real
//                                          dialogs unless a test gives its own host)
//   streams and subtitles                  the playback controller (it holds the loaded item)
//   chapters, screenshot, speed, delays    the player's "chapter", "screenshot", speed,
//                                          "audio-delay", "sub-delay" and their "set-" forms
//   aspect ratio, window size, full screen the main window, its screen geometry and the settings
//   stay on top                            the main window's native window (stay_on_top.h)
//   skins                                  the main window's LoadSkin / LoadDefaultSkin
//   dialogs and web pages                  the dialog entry points and OpenWebPage
// Modal dialogs run with the main window's menu-open flag set, so the full-screen cursor stays
// visible over them.
//
// Ownership: owned by the main window, which it reaches through IMainCommandTarget (borrowed;
// the window outlives it).
// Threads: user-interface thread only; no lock.
#include <string>
#include <vector>

#include "ui/main_menu.h"

class CControlCenter;
class CScreenGeometry;
class IFileDialogHost;
class QWidget;

// What the commands need of the main window (it implements this for its dispatcher).
class IMainCommandTarget {
public:
    // The window itself: owner of the dialogs, the window kept on top, the one Exit closes.
    virtual QWidget& CommandWindow() = 0;
    virtual CControlCenter& GetControlCenter() = 0;
    virtual CScreenGeometry& Geometry() = 0;
    virtual bool IsFullScreen() const = 0;
    virtual void EnterFullScreen() = 0;
    virtual void LeaveFullScreen() = 0;
    virtual void ResizeToVideo(int width, int height) = 0;
    // Back to the window size from before the first fit to the video (nothing when none was made).
    virtual void RestoreSizeBeforeFit() = 0;
    // False when the description could not be read (the skin in use stays).
    virtual bool LoadSkin(const std::wstring& path) = 0;
    virtual void LoadDefaultSkin() = 0;
    // After a skin change: controls refreshed and laid out, window repainted.
    virtual void RefreshAfterSkin() = 0;
    virtual void SetMenuOpen(bool open) = 0;

protected:
    ~IMainCommandTarget() = default;
};

class CMainCommands {
public:
    explicit CMainCommands(IMainCommandTarget& wnd) : wnd_(wnd) {}
    CMainCommands(const CMainCommands&) = delete;
    CMainCommands& operator=(const CMainCommands&) = delete;

    // Carries out the command. False when the number names no command, lies outside the current
    // list of its range, or the command cannot act now (nothing happened then).
    bool Run(int command);
    // True when some handler takes this number (its range checked against nothing).
    static bool IsCommand(int command);

    // The state the menus are built from, taken now. `withMedia` adds the loaded item's streams
    // and external subtitle candidates (the candidate search walks folders: only the main menu
    // needs it).
    MenuState StateNow(bool withMedia) const;

    bool IsStayOnTop() const { return stayOnTop_; }

    // Chooses the skin whose description is at `path` (the menu hands over the path it listed).
    // False when it cannot be read: the skin in use stays.
    bool ChooseSkin(const std::wstring& path);

    // The file dialogs' host; null (the default) uses the real dialogs over the main window.
    // Tests give their own. Borrowed.
    void SetFileDialogHost(IFileDialogHost* host) { dialogHost_ = host; }

private:
    using Handler = bool (CMainCommands::*)(int command);
    struct Entry {
        int first;
        int last;
        Handler handler;
    };
    static const Entry kTable[];

    bool DefaultPlaylist(int);
    bool SavedPlaylist(int command);
    bool FileDialog(int command);
    bool DeleteSelected(int);
    bool ClearPlaylist(int);
    bool LoopMode(int command);
    bool Sort(int command);
    bool NoInternalSubtitle(int);
    bool InternalSubtitle(int command);
    bool NoExternalSubtitle(int);
    bool ExternalSubtitle(int command);
    bool SubtitleEncoding(int command);
    bool MediaInfo(int);
    bool OpenUrl(int);  // "Open URL...": the address box, then append and play
    bool Option(int);
    bool Dubbing(int command);
    bool AudioDevice(int command);
    bool FullScreen(int);
    bool FrameStep(int command);  // the Playback popup: frame steps and the A-B loop
    bool Speed(int command);      // the Speed popup: a rate step, normal speed
    bool NormalWindow(int);
    bool StayOnTop(int);
    bool AspectRatio(int command);
    bool WindowSizeFixed(int);
    bool WindowSizeFitToSource(int);
    bool WebPage(int command);
    bool DefaultSkin(int);
    bool Skin(int command);
    bool Chapter(int command);
    bool Screenshot(int);
    bool Delay(int command);  // the Audio Delay and Subtitle Delay popups
    bool About(int);
    bool Exit(int);

    // Opens the audio (else embedded subtitle) stream with identifier `id` when the loaded item
    // lists one now.
    bool OpenListedStream(bool audio, int id);
    // The file of the loaded item; empty when the engine holds none.
    std::wstring LoadedMediaPath() const;

    IMainCommandTarget& wnd_;
    IFileDialogHost* dialogHost_ = nullptr;
    bool stayOnTop_ = false;  // starts off, never saved
};
