#pragma once
// The player's menus as plain data. Every menu is built from an explicit snapshot of the player's
// state (MenuState) into a tree of MenuItem, and only then turned into a QMenu (BuildQMenu). So
// what a menu offers, marks and greys is a pure function of the snapshot, and the tests compare
// trees instead of driving popups.
//
// The menus:
//   the main menu             BuildMainMenu: open, stay on top, full screen, Video, Playback
//                             (frame steps, A-B loop; greyed while nothing is loaded), Speed
//                             (the rate steps, the rate in use marked, and normal speed), Chapters,
//                             Screenshot, Dubbings,
//                             Audio Device, Audio Delay, Subtitle, Subtitle Delay (both greyed
//                             while nothing is loaded; the reset items name the delay now and
//                             are greyed while it is 0), Skins, Help, media info, options, exit
//   the playlist context menu BuildPlaylistContextMenu (right click on a row)
//   the playlist button menus BuildPlaylistMenu (21027 to 21031; 21027 with the saved playlists)
// Every item that does something carries its command number (main_commands.h handles them).
//
// Saved playlists are numbered from 15001 up to 15500, but that range also holds the playlist
// commands 15042-15062: a saved playlist never takes one of those numbers (the n-th saved playlist
// takes the n-th free number; up to the 41st this is 15000 + n), so "Add Files" stays "Add Files"
// however many playlists there are. SavedPlaylistCommand and SavedPlaylistIndex convert.
//
// Numbered items stay inside their command ranges: saved playlists 15001-15500, embedded
// subtitles 16001-16099, external subtitles 16101-16196, subtitle encodings 16251-16290 (16250 is
// Auto), dubbings 16400-16495, sound devices 16721-16799 (16720 is the default device), skins
// 16901-16996, chapters 17001-17099.
// An item whose number would fall outside its range (a stream identifier of 100 would make
// "Dubbing" send 16500, Full Screen) is left out of the menu.
//
// Texts keep "&" as the mnemonic marker (Qt reads it the same way). Names that come from files
// (playlists, skins, subtitle files) have their "&" doubled so they show as written.
//
// Threads: the builders are pure (any thread); BuildQMenu and the state snapshot of the main
// window (CMainWnd::MenuStateNow) on the user-interface thread only.
#include <string>
#include <vector>

class QMenu;
class QWidget;

// Command numbers of the menus.
namespace menu_cmd {
inline constexpr int kDefaultPlaylist = 15000;
inline constexpr int kSavedPlaylistFirst = 15001, kSavedPlaylistLast = 15500;
inline constexpr int kAddFiles = 15042, kAddPlaylists = 15044, kAddFolder = 15046;
inline constexpr int kDeleteSelected = 15047, kDeleteAll = 15048;
inline constexpr int kLoopSingleFileOnce = 15049, kLoopSingleFileLoop = 15050, kLoopPlaylistOnce = 15051,
                     kLoopPlaylistLoop = 15052, kLoopPlaylistShuffle = 15053;
inline constexpr int kSortByTitle = 15054, kSortByFileSize = 15055, kSortByAddTime = 15057,
                     kSortByLastAccessTime = 15058, kSortByCreateTime = 15059, kSortShuffle = 15060;
inline constexpr int kNewPlaylist = 15061, kSavePlaylistAs = 15062;
inline constexpr int kNoInternalSubtitle = 16000;
inline constexpr int kInternalSubtitleFirst = 16001, kInternalSubtitleLast = 16099;
inline constexpr int kNoExternalSubtitle = 16100;
inline constexpr int kExternalSubtitleFirst = 16101, kExternalSubtitleLast = 16196;
inline constexpr int kLoadExternalSubtitle = 16200, kOpenPlaylist = 16201;
// The encoding the external subtitle in use is read in: Auto (detection), then the n-th choice.
inline constexpr int kSubtitleEncodingAuto = 16250;
inline constexpr int kSubtitleEncodingFirst = 16251, kSubtitleEncodingLast = 16290;
inline constexpr int kOpenFile = 16300, kOpenUrl = 16301, kMediaInfo = 16302, kOption = 16310;
inline constexpr int kFrameStep = 16320, kFrameBackStep = 16321, kABLoop = 16322;
// The Speed popup: the n-th rate step (from 0, playback/playback_rate.h) as kSpeedFirst + n, and
// "Normal speed".
inline constexpr int kSpeedFirst = 16330, kSpeedLast = 16340, kSpeedNormal = 16341;
inline constexpr int kDubbingFirst = 16400, kDubbingLast = 16495;
inline constexpr int kFullScreen = 16500, kNormalWindow = 16501, kStayOnTop = 16502;
inline constexpr int kAspectDefault = 16600, kAspect4x3 = 16601, kAspect16x9 = 16602, kAspectStretch = 16690;
inline constexpr int kWindowSizeFixed = 16700, kWindowSizeFitToSource = 16701;
inline constexpr int kAudioDeviceDefault = 16720;
inline constexpr int kAudioDeviceFirst = 16721, kAudioDeviceLast = 16799;
inline constexpr int kOnlineFeedback = 16810, kOnlineManual = 16811;
inline constexpr int kDefaultSkin = 16900;
inline constexpr int kSkinFirst = 16901, kSkinLast = 16996;
// The loaded item's chapters, the n-th (from 0) as kChapterFirst + n.
inline constexpr int kChapterFirst = 17001, kChapterLast = 17099;
inline constexpr int kScreenshot = 17100;
// Audio and subtitle delays, 100 ms a step (the player's audio-delay and sub-delay commands).
inline constexpr int kAudioDelayLater = 17310, kAudioDelayEarlier = 17311, kAudioDelayReset = 17312;
inline constexpr int kSubtitleDelayLater = 17313, kSubtitleDelayEarlier = 17314, kSubtitleDelayReset = 17315;
inline constexpr int kAbout = 57664, kExit = 57665;
}  // namespace menu_cmd

// The popups of the playlist buttons (menu resources of the player).
inline constexpr int kMenuPlaylist = 21027;  // open / new / save / default playlist
inline constexpr int kMenuPlaylistAdd = 21028;
inline constexpr int kMenuPlaylistDelete = 21029;
inline constexpr int kMenuPlaylistMode = 21030;
inline constexpr int kMenuPlaylistSort = 21031;

struct MenuItem {
    enum class Kind { Command, Separator, Popup };
    // How the item can be marked: not at all, as a toggle of its own, or as one of a group of
    // which at most one carries the mark (consecutive Radio items of one popup form a group).
    enum class Mark { None, Check, Radio };

    Kind kind = Kind::Command;
    std::wstring text;
    int command = 0;
    Mark mark = Mark::None;
    bool checked = false;
    bool greyed = false;
    std::vector<MenuItem> children;  // Popup only

    static MenuItem Command(std::wstring text, int command);
    static MenuItem Separator();
    static MenuItem Popup(std::wstring text, std::vector<MenuItem> children, bool greyed = false);

    bool operator==(const MenuItem&) const = default;
};
using MenuModel = std::vector<MenuItem>;

// What the menus are built from: the player's state at the moment a menu opens.
struct MenuState {
    bool mediaLoaded = false;       // the engine holds a loaded item
    std::vector<int> audioStreams;  // stream identifiers, in stream order
    // Names from the tracks' metadata (TrackName), parallel to the stream lists; an empty or
    // missing name keeps the numbered text ("Dubbing N", "Subtitle N").
    std::vector<std::wstring> audioStreamNames;
    std::vector<std::wstring> subtitleStreamNames;
    int currentAudio = -1;
    std::vector<int> subtitleStreams;             // embedded subtitle stream identifiers
    int currentSubtitle = -1;                     // -1: embedded subtitles off
    std::vector<std::wstring> externalSubtitles;  // candidates of the loaded media, then opened files
    std::wstring currentExternalSubtitle;         // empty: none in use
    std::wstring currentExternalEncoding;         // the encoding it was read in ("WINDOWS-1251")
    // The encodings the user may choose for it, and the one chosen for that file (empty: Auto).
    std::vector<std::wstring> encodingChoices;
    std::wstring chosenExternalEncoding;
    std::vector<std::wstring> audioDevices;       // SDL's sound devices by name, as listed
    std::wstring currentAudioDevice;              // the chosen one; empty: the default
    // The loaded item's delays in milliseconds (positive: the sound, the subtitles later).
    long long audioDelayMs = 0;
    long long subtitleDelayMs = 0;
    // The loaded item's chapters: their names (ChapterName) and starts in whole seconds, and the
    // one playing (-1: none).
    std::vector<std::wstring> chapterNames;
    std::vector<int> chapterSeconds;
    int currentChapter = -1;
    std::vector<std::wstring> skinFiles;          // installed skin descriptions, as listed
    std::wstring currentSkin;                     // path, or kDefaultSkinName for the built-in one
    std::vector<std::wstring> playlistFiles;      // "*.mpl" of the playlists folder, as listed
    double playbackRate = 1.0;                    // the rate in use (playback/playback_rate.h)
    bool fullScreen = false;
    bool stayOnTop = false;
    std::wstring loopMode = L"playlist_loop";  // keyword of the current loop mode
    int sortKey = 0;                           // last sort key; 0 before any sort
    std::wstring aspectRatio = L"default";     // settings::aspect_ratio
    std::wstring windowResizing = L"fixed";    // settings::window_resizing_mode
    bool webLinksAvailable = false;
    std::wstring productAbbreviation = L"TVX";
};

// The five playlist menu resources, as they stand (no marks, no saved playlists). Empty for an
// unknown resource.
MenuModel MenuResource(int resourceId);

MenuModel BuildMainMenu(const MenuState& state);
MenuModel BuildPlaylistContextMenu(const MenuState& state);
// The popup of a playlist button: 21027 with the saved playlists, 21030 with the loop mode
// marked, 21031 with the last sort key marked; 21028 and 21029 as they stand.
MenuModel BuildPlaylistMenu(int resourceId, const MenuState& state);

// The command of the saved playlist with index n (from 0, counting "__default" too); 0 when it
// is past the range. SavedPlaylistIndex is the reverse: -1 for a number that is no saved playlist.
int SavedPlaylistCommand(int index);
int SavedPlaylistIndex(int command);
// Appends one item per saved playlist: the n-th file (from 0) whose name without folder and
// extension is not "__default" gets SavedPlaylistCommand(n); "__default" keeps its place in the
// count.
void AddSavedPlaylists(MenuModel& menu, const std::vector<std::wstring>& playlistFiles);
// Radio mark on the loop-mode item (15049-15053) whose keyword is `loopMode`; the others cleared.
void CheckLoopMode(MenuModel& menu, const std::wstring& loopMode);
// Radio mark on the sort item whose command is `sortKey` (none for 0); the others cleared.
void CheckSortKey(MenuModel& menu, int sortKey);

// The loop-mode keyword of a command 15049-15053; null for any other number.
const wchar_t* LoopModeKeyword(int command);
// The aspect-ratio keyword of 16600, 16601, 16602 or 16690; null for any other number.
const wchar_t* AspectRatioKeyword(int command);
// The file name without folder and extension.
std::wstring MenuNameOfPath(const std::wstring& path);
// A track's name from its metadata: the language (an ISO 639 code) as QLocale names it, and the
// title: "English \u2014 Commentary", "English", "Commentary"; empty when it has neither. A code
// QLocale does not know is shown as it stands.
std::wstring TrackName(const std::wstring& language, const std::wstring& title);
// The saved playlists of the playlists folder as the menu and the commands count them: every
// "*.mpl" file (folders and subfolders searched, folders themselves left out), in the order found.
std::vector<std::wstring> ListSavedPlaylistFiles();

// Turns a model into `menu` (emptied first): one QAction per command item with its number as
// the action's data, checkable actions for marked items (Radio groups exclusive), disabled
// actions and popups for greyed ones, submenus owned by `menu`.
void FillQMenu(QMenu& menu, const MenuModel& model);
// The command number an action of such a menu carries; 0 for none.
int CommandOfAction(const class QAction* action);
