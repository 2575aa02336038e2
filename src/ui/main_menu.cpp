/*
 * Turns a snapshot of the player's state (MenuState) into menus, first as plain MenuModel data and
 * then as Qt actions. The builders read only the snapshot and the fixed tables below, so a model
 * can be built and inspected without a QMenu; FillQMenu then copies it into a real one, storing
 * each command number as the action's data, and CommandOfAction reads that number back from the
 * chosen action. Rows made from lists get a range's first number plus a list position or a stream
 * identifier, so whoever handles the number must undo the same arithmetic on a list in the same
 * order. Saved playlists are the exception: their range is shared with other commands, and
 * SavedPlaylistCommand and SavedPlaylistIndex convert between position and number.
 */
#include "ui/main_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QLocale>
#include <QMenu>
#include <algorithm>
#include <cmath>
#include <cwchar>
#include <functional>

#include "app/app_folder.h"
#include "app/file_path.h"
#include "app/misc_func.h"
#include "app/translation.h"
#include "playback/playback_rate.h"
#include "skin/skinning.h"

namespace {

using Kind = MenuItem::Kind;
using Mark = MenuItem::Mark;

// Texts that come from file names: "&" doubled so it shows rather than marks a mnemonic.
std::wstring Literal(const std::wstring& text) {
    // For example "Rock & Roll" becomes "Rock && Roll", which Qt draws with one "&". Apply it once
    // and only to raw names: translated texts carry deliberate mnemonics that doubling would
    // destroy.
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        out += c;
        if (c == L'&') out += L'&';
    }
    return out;
}

// A row of a one-of-many choice. Nothing here makes the choice exclusive: the builder passes the
// right `checked` for each row, and FillItems groups neighbouring radio rows.
MenuItem Radio(std::wstring text, int command, bool checked) {
    MenuItem item = MenuItem::Command(std::move(text), command);
    item.mark = Mark::Radio;
    item.checked = checked;
    return item;
}

void Append(MenuModel& to, const MenuModel& items) { to.insert(to.end(), items.begin(), items.end()); }

// Pairs a loop command with the text that MenuState::loopMode holds for it. LoopModeKeyword and
// CheckLoopMode both go through this table, so a mode added to the menu needs a row here or it is
// never marked.
struct LoopModeCommand {
    int command;
    const wchar_t* keyword;
};
constexpr LoopModeCommand kLoopModes[] = {{menu_cmd::kLoopSingleFileOnce, L"single_file_no_loop"},
                                          {menu_cmd::kLoopSingleFileLoop, L"single_file_loop"},
                                          {menu_cmd::kLoopPlaylistOnce, L"playlist_no_loop"},
                                          {menu_cmd::kLoopPlaylistLoop, L"playlist_loop"},
                                          {menu_cmd::kLoopPlaylistShuffle, L"playlist_shuffle"}};

// The text goes through TvxTr only when the popup is built; QT_TRANSLATE_NOOP just lets the
// translation tools find it, and its context must stay the "CMainMenu" used in that call.
struct AspectCommand {
    int command;
    const wchar_t* keyword;
    const char* text;  // marked for translation
};
constexpr AspectCommand kAspects[] = {
    {menu_cmd::kAspectDefault, L"default", QT_TRANSLATE_NOOP("CMainMenu", "&Default Aspect Ratio")},
    {menu_cmd::kAspect4x3, L"4:3", "4 : 3"},
    {menu_cmd::kAspect16x9, L"16:9", "16 : 9"},
    {menu_cmd::kAspectStretch, L"stretch", QT_TRANSLATE_NOOP("CMainMenu", "&Stretch to Fit Window")}};

// "Default" first, then each device SDL lists; the chosen one marked ("Default" when the chosen
// one is not listed: the sound plays there then).
MenuModel AudioDevicePopup(const MenuState& s) {
    MenuModel items;
    // Worked out before any row is added, because the first row, "Default", already depends on
    // whether the chosen device is among the later ones.
    const bool listed =
        std::find(s.audioDevices.begin(), s.audioDevices.end(), s.currentAudioDevice) != s.audioDevices.end();
    items.push_back(
        Radio(TvxTr("CMainMenu", "Default"), menu_cmd::kAudioDeviceDefault, s.currentAudioDevice.empty() || !listed));
    // The number carries the position in audioDevices, not the name: the third device gets
    // kAudioDeviceFirst + 2. Devices past the end of the range get no row, since their numbers
    // would run into other commands.
    for (std::size_t n = 0; n < s.audioDevices.size(); ++n) {
        const int command = menu_cmd::kAudioDeviceFirst + static_cast<int>(n);
        if (command > menu_cmd::kAudioDeviceLast) break;
        items.push_back(
            Radio(Literal(s.audioDevices[n]), command, listed && s.audioDevices[n] == s.currentAudioDevice));
    }
    return items;
}

// One item per chapter, "name<Tab>start" (Qt puts the start in the shortcut column); the chapter
// playing marked. Chapters past the range are left out.
MenuModel ChaptersPopup(const MenuState& s) {
    MenuModel items;
    for (std::size_t n = 0; n < s.chapterNames.size(); ++n) {
        const int command = menu_cmd::kChapterFirst + static_cast<int>(n);
        if (command > menu_cmd::kChapterLast) break;
        // The two lists may differ in length; a chapter without a start time shows as starting at
        // 0 rather than reading past the end.
        const int seconds = n < s.chapterSeconds.size() ? s.chapterSeconds[n] : 0;
        items.push_back(Radio(Literal(s.chapterNames[n]) + L"\t" + CMiscFunc::FormatClock(seconds), command,
                              static_cast<int>(n) == s.currentChapter));
    }
    return items;
}

// "+200 ms" (the sign written unless 0).
std::wstring DelayText(long long ms) { return (ms > 0 ? L"+" : L"") + std::to_wstring(ms) + L" ms"; }

// Later, earlier (the keys after the tab) and a reset that names the delay now, greyed at 0.
MenuModel DelayPopup(long long ms, const std::wstring& later, const std::wstring& earlier, const std::wstring& reset,
                     int laterCommand) {
    // The three commands must be consecutive numbers in the order later, earlier, reset, because
    // only the first is passed in. With ms = 200 the last row reads the reset text plus " (+200
    // ms)"; with ms = -100 the minus comes from to_wstring, and with 0 the brackets are left out.
    MenuModel items{MenuItem::Command(later, laterCommand), MenuItem::Command(earlier, laterCommand + 1),
                    MenuItem::Command(ms != 0 ? reset + L" (" + DelayText(ms) + L")" : reset, laterCommand + 2)};
    items[2].greyed = ms == 0;
    return items;
}

MenuModel AudioDelayPopup(const MenuState& s) {
    return DelayPopup(s.audioDelayMs, TvxTr("CMainMenu", "Sound &Later (+100 ms)\tCtrl++"),
                      TvxTr("CMainMenu", "Sound &Earlier (-100 ms)\tCtrl+-"), TvxTr("CMainMenu", "&Reset Audio Delay"),
                      menu_cmd::kAudioDelayLater);
}

MenuModel SubtitleDelayPopup(const MenuState& s) {
    return DelayPopup(s.subtitleDelayMs, TvxTr("CMainMenu", "Subtitles &Later (+100 ms)\tX"),
                      TvxTr("CMainMenu", "Subtitles &Earlier (-100 ms)\tZ"),
                      TvxTr("CMainMenu", "&Reset Subtitle Delay"), menu_cmd::kSubtitleDelayLater);
}

MenuModel VideoPopup(const MenuState& s) {
    // "default" also stands for every keyword the menu does not offer ("custom", unknown text).
    int aspect = menu_cmd::kAspectDefault;
    // Compares text, not pointers, as aspectRatio is a std::wstring. Without a match the value set
    // above stays, so exactly one row is marked whatever the setting holds.
    for (const auto& a : kAspects)
        if (s.aspectRatio == a.keyword) aspect = a.command;
    MenuModel items;
    for (const auto& a : kAspects) items.push_back(Radio(TvxTr("CMainMenu", a.text), a.command, a.command == aspect));
    // The greying further down uses fixed indexes: the four aspect rows are 0 to 3, this separator
    // is 4 and the two window size rows are 5 and 6. Adding a row to kAspects or here shifts them,
    // and those indexes must move along.
    items.push_back(MenuItem::Separator());
    // Anything other than "fit_to_source", an empty setting included, counts as a fixed window
    // size, so one of the two rows is always marked.
    const bool fit = s.windowResizing == L"fit_to_source";
    items.push_back(Radio(TvxTr("CMainMenu", "Window Size &Fixed"), menu_cmd::kWindowSizeFixed, !fit));
    items.push_back(Radio(TvxTr("CMainMenu", "Window Size Fit To &Source"), menu_cmd::kWindowSizeFitToSource, fit));
    // The window cannot change its size while it covers the screen.
    items[5].greyed = items[6].greyed = s.fullScreen;
    return items;
}

// Commands on the loaded item; the text after the tab is the default key.
MenuModel PlaybackPopup() {
    return {MenuItem::Command(TvxTr("CMainMenu", "Next &Frame\t."), menu_cmd::kFrameStep),
            MenuItem::Command(TvxTr("CMainMenu", "Pre&vious Frame\t,"), menu_cmd::kFrameBackStep),
            MenuItem::Command(TvxTr("CMainMenu", "A-B &Loop\tL"), menu_cmd::kABLoop)};
}

// One item per rate step ("1.5x"), the rate in use marked (none when it lies between steps), then
// normal speed with its key.
MenuModel SpeedPopup(const MenuState& s) {
    MenuModel items;
    int n = 0;
    // The number encodes the position in kPlaybackRateSteps, so reordering the steps changes which
    // rate a number means. The rate is compared with a small tolerance because equal-looking
    // doubles can differ in their last bits.
    for (double step : kPlaybackRateSteps) {
        const int command = menu_cmd::kSpeedFirst + n++;
        if (command > menu_cmd::kSpeedLast) break;
        items.push_back(Radio(WithLocaleDecimalPoint(FormatPlaybackRate(step)) + L"x", command,
                              std::abs(step - s.playbackRate) < 1e-6));
    }
    items.push_back(MenuItem::Separator());
    items.push_back(MenuItem::Command(TvxTr("CMainMenu", "&Normal speed\tBackspace"), menu_cmd::kSpeedNormal));
    return items;
}

// The n-th (from 0) track's name from the metadata, or the numbered text.
std::wstring TrackItemText(const std::vector<std::wstring>& names, std::size_t n, const std::wstring& numbered) {
    // An empty name counts as no name. For n = 0 without a name, "Dubbing %1" becomes "Dubbing 1":
    // positions count from 0, the shown numbers from 1.
    if (n < names.size() && !names[n].empty()) return Literal(names[n]);
    return TvxFormat(numbered, {std::to_wstring(n + 1)});
}

// Here the command carries the stream identifier, not the row position, while names and shown
// numbers go by position. With streams {1, 2} the first row reads "Dubbing 1" and has the command
// kDubbingFirst + 1.
MenuModel DubbingsPopup(const MenuState& s) {
    MenuModel items;
    std::size_t n = 0;
    for (int id : s.audioStreams) {
        const int command = menu_cmd::kDubbingFirst + id;
        if (id >= 0 && command <= menu_cmd::kDubbingLast)
            items.push_back(Radio(TrackItemText(s.audioStreamNames, n, TvxTr("CMainMenu", "Dubbing %1")), command,
                                  id == s.currentAudio));
        // Counts skipped streams too; otherwise every name after a stream without a row would move
        // to the wrong track.
        ++n;
    }
    return items;
}

// Up to three parts: embedded streams, external files and, when a listed external file is in use,
// its encodings. The separator after the embedded part also ends its radio group in FillItems, so
// an embedded and an external choice can each keep their own mark.
MenuModel SubtitlePopup(const MenuState& s) {
    MenuModel items;
    if (!s.subtitleStreams.empty()) {
        // A negative currentSubtitle means that no embedded stream is chosen, and since rows need
        // an identifier of at least 0, no stream row is marked along with this one.
        items.push_back(
            Radio(TvxTr("CMainMenu", "&No Internal Subtitle"), menu_cmd::kNoInternalSubtitle, s.currentSubtitle < 0));
        std::size_t n = 0;
        for (int id : s.subtitleStreams) {
            const int command = menu_cmd::kInternalSubtitleFirst + id;
            if (id >= 0 && command <= menu_cmd::kInternalSubtitleLast)
                items.push_back(Radio(TrackItemText(s.subtitleStreamNames, n, TvxTr("CMainMenu", "Subtitle %1")),
                                      command, id == s.currentSubtitle));
            // As for the dubbings, the position advances even for a stream that gets no row, which
            // keeps subtitleStreamNames in step with the identifiers.
            ++n;
        }
        items.push_back(MenuItem::Separator());
    }
    // The external rows are collected apart because "No External Subtitle" stands above them but
    // can be marked correctly only after all of them have been looked at.
    bool externalInUse = false;
    MenuModel external;
    for (std::size_t n = 0; n < s.externalSubtitles.size(); ++n) {
        const int command = menu_cmd::kExternalSubtitleFirst + static_cast<int>(n);
        if (command > menu_cmd::kExternalSubtitleLast) break;
        // Matches the whole path, so two files with the same name in different folders are not
        // confused. The test for an empty path keeps "none in use" from matching an empty entry.
        const bool inUse = !s.currentExternalSubtitle.empty() && s.externalSubtitles[n] == s.currentExternalSubtitle;
        externalInUse = externalInUse || inUse;
        // The file in use names the encoding it was read in.
        std::wstring text = Literal(MenuNameOfPath(s.externalSubtitles[n]));
        if (inUse && !s.currentExternalEncoding.empty()) text += L" (" + s.currentExternalEncoding + L")";
        external.push_back(Radio(std::move(text), command, inUse));
    }
    items.push_back(Radio(TvxTr("CMainMenu", "&No External Subtitle"), menu_cmd::kNoExternalSubtitle, !externalInUse));
    Append(items, external);
    if (externalInUse) {
        // The file in use can be read again in another encoding; Auto detects it again.
        MenuModel encodings;
        // The mark follows the encoding the user chose, not the one the file was read in: when an
        // encoding was detected, the file's row names it in brackets while Auto stays marked here.
        encodings.push_back(
            Radio(TvxTr("CMainMenu", "&Auto"), menu_cmd::kSubtitleEncodingAuto, s.chosenExternalEncoding.empty()));
        for (std::size_t n = 0; n < s.encodingChoices.size(); ++n) {
            const int command = menu_cmd::kSubtitleEncodingFirst + static_cast<int>(n);
            if (command > menu_cmd::kSubtitleEncodingLast) break;
            encodings.push_back(
                Radio(Literal(s.encodingChoices[n]), command, s.encodingChoices[n] == s.chosenExternalEncoding));
        }
        items.push_back(MenuItem::Popup(TvxTr("CMainMenu", "&Encoding"), std::move(encodings)));
    }
    items.push_back(
        MenuItem::Command(TvxTr("CMainMenu", "&Load External Subtitle..."), menu_cmd::kLoadExternalSubtitle));
    return items;
}

}  // namespace

std::wstring TrackName(const std::wstring& language, const std::wstring& title) {
    std::wstring name;
    if (!language.empty()) {
        const QString code = QString::fromStdWString(language);
        const QLocale::Language known = QLocale::codeToLanguage(code);
        // codeToLanguage answers AnyLanguage for an unknown code. C is the neutral locale and no
        // spoken language, so it too falls back to the raw code. languageToString gives the
        // English name whatever language the interface uses.
        name = known != QLocale::AnyLanguage && known != QLocale::C ? QLocale::languageToString(known).toStdWString()
                                                                    : language;
    }
    if (!title.empty()) name += (name.empty() ? L"" : L" \u2014 ") + title;
    return name;
}

namespace {

// currentSkin holds either kDefaultSkinName or a full description path, so the first row is
// compared with the constant and the others with their paths, though they show only the names.
MenuModel SkinsPopup(const MenuState& s) {
    MenuModel items;
    items.push_back(Radio(TvxTr("CMainMenu", "Default"), menu_cmd::kDefaultSkin, s.currentSkin == kDefaultSkinName));
    items.push_back(MenuItem::Separator());
    for (std::size_t n = 0; n < s.skinFiles.size(); ++n) {
        const int command = menu_cmd::kSkinFirst + static_cast<int>(n);
        if (command > menu_cmd::kSkinLast) break;
        items.push_back(Radio(Literal(MenuNameOfPath(s.skinFiles[n])), command, s.skinFiles[n] == s.currentSkin));
    }
    return items;
}

// The greying below addresses the two web rows by index, 1 and 2, so a row inserted before them
// means changing those indexes.
MenuModel HelpPopup(const MenuState& s) {
    std::wstring about = TvxFormat(TvxTr("CMainMenu", "A&bout %1"), {s.productAbbreviation});
    MenuModel items{MenuItem::Command(std::move(about), menu_cmd::kAbout),
                    MenuItem::Command(TvxTr("CMainMenu", "Online F&eedback"), menu_cmd::kOnlineFeedback),
                    MenuItem::Command(TvxTr("CMainMenu", "Online &Manual"), menu_cmd::kOnlineManual)};
    // The deployment may name no web site: nothing to open then.
    items[1].greyed = items[2].greyed = !s.webLinksAvailable;
    return items;
}

// Shared by the main menu and the playlist's context menu, so that both grey it by the same rule.
MenuItem MediaInfoItem(const MenuState& s) {
    MenuItem item = MenuItem::Command(TvxTr("CMainMenu", "Media &Info"), menu_cmd::kMediaInfo);
    item.greyed = !s.mediaLoaded;
    return item;
}

// Visits command rows at any depth, in menu order, and lets the visitor change them in place.
// Popup titles and separators are not passed on, so a visitor can rely on `command` being
// meaningful.
void ForEachCommand(MenuModel& menu, const std::function<void(MenuItem&)>& visit) {
    for (MenuItem& item : menu) {
        if (item.kind == Kind::Popup)
            ForEachCommand(item.children, visit);
        else if (item.kind == Kind::Command)
            visit(item);
    }
}

}  // namespace

// Sets neither kind nor mark and relies on the defaults of MenuItem for both; changing those
// defaults changes every row made here.
MenuItem MenuItem::Command(std::wstring text, int command) {
    MenuItem item;
    item.text = std::move(text);
    item.command = command;
    return item;
}

MenuItem MenuItem::Separator() {
    MenuItem item;
    item.kind = Kind::Separator;
    return item;
}

// `greyed` concerns the popup as a whole and is not copied into the children; FillItems applies it
// to the submenu and to the row that opens it.
MenuItem MenuItem::Popup(std::wstring text, std::vector<MenuItem> children, bool greyed) {
    MenuItem item;
    item.kind = Kind::Popup;
    item.text = std::move(text);
    item.children = std::move(children);
    item.greyed = greyed;
    return item;
}

// The fixed part of each playlist menu, independent of any state. Radio rows come out unmarked and
// the callers mark them afterwards with CheckLoopMode or CheckSortKey. An unknown identifier gives
// an empty menu.
MenuModel MenuResource(int resourceId) {
    using C = MenuItem;
    switch (resourceId) {
        case kMenuPlaylist:
            return {C::Command(TvxTr("CMainMenu", "&New Playlist"), menu_cmd::kNewPlaylist),
                    C::Command(TvxTr("CMainMenu", "&Open Playlist"), menu_cmd::kOpenPlaylist),
                    C::Command(TvxTr("CMainMenu", "&Save Playlist As..."), menu_cmd::kSavePlaylistAs), C::Separator(),
                    C::Command(TvxTr("CMainMenu", "&Default Playlist"), menu_cmd::kDefaultPlaylist)};
        case kMenuPlaylistAdd:
            return {C::Command(TvxTr("CMainMenu", "Add &Files"), menu_cmd::kAddFiles),
                    C::Command(TvxTr("CMainMenu", "Add &Playlists"), menu_cmd::kAddPlaylists),
                    C::Command(TvxTr("CMainMenu", "Add Fol&der"), menu_cmd::kAddFolder)};
        case kMenuPlaylistDelete:
            return {C::Command(TvxTr("CMainMenu", "Delete &Selected"), menu_cmd::kDeleteSelected),
                    C::Command(TvxTr("CMainMenu", "Delete &All(Clear)"), menu_cmd::kDeleteAll)};
        case kMenuPlaylistMode:
            return {Radio(TvxTr("CMainMenu", "Single File Once"), menu_cmd::kLoopSingleFileOnce, false),
                    Radio(TvxTr("CMainMenu", "Single File Loop"), menu_cmd::kLoopSingleFileLoop, false),
                    Radio(TvxTr("CMainMenu", "Playlist Once"), menu_cmd::kLoopPlaylistOnce, false),
                    Radio(TvxTr("CMainMenu", "Playlist Loop"), menu_cmd::kLoopPlaylistLoop, false),
                    Radio(TvxTr("CMainMenu", "Playlist Shuffle"), menu_cmd::kLoopPlaylistShuffle, false)};
        case kMenuPlaylistSort:
            return {Radio(TvxTr("CMainMenu", "Sort by &Title"), menu_cmd::kSortByTitle, false),
                    Radio(TvxTr("CMainMenu", "Sort by File &Size"), menu_cmd::kSortByFileSize, false),
                    Radio(TvxTr("CMainMenu", "Sort by &Create Time"), menu_cmd::kSortByCreateTime, false),
                    Radio(TvxTr("CMainMenu", "Sort by &Add Time"), menu_cmd::kSortByAddTime, false),
                    Radio(TvxTr("CMainMenu", "Sort by &Last Access Time"), menu_cmd::kSortByLastAccessTime, false),
                    Radio(TvxTr("CMainMenu", "&Shuffle"), menu_cmd::kSortShuffle, false)};
        default: return {};
    }
}

MenuModel BuildMainMenu(const MenuState& s) {
    MenuModel menu;
    menu.push_back(MenuItem::Command(TvxTr("CMainMenu", "Open &File..."), menu_cmd::kOpenFile));
    menu.push_back(MenuItem::Command(TvxTr("CMainMenu", "Open &URL..."), menu_cmd::kOpenUrl));
    menu.push_back(MenuItem::Separator());
    MenuItem top = MenuItem::Command(TvxTr("CMainMenu", "S&tay on Top"), menu_cmd::kStayOnTop);
    top.mark = Mark::Check;
    top.checked = s.stayOnTop;
    menu.push_back(top);
    // One row or the other, never both: the command offered is the one that leaves the present
    // mode.
    menu.push_back(s.fullScreen ? MenuItem::Command(TvxTr("CMainMenu", "N&ormal Window"), menu_cmd::kNormalWindow)
                                : MenuItem::Command(TvxTr("CMainMenu", "F&ull Screen"), menu_cmd::kFullScreen));
    menu.push_back(MenuItem::Popup(TvxTr("CMainMenu", "&Video"), VideoPopup(s)));
    menu.push_back(MenuItem::Popup(TvxTr("CMainMenu", "Play&back"), PlaybackPopup(), !s.mediaLoaded));
    menu.push_back(MenuItem::Popup(TvxTr("CMainMenu", "Sp&eed"), SpeedPopup(s)));
    menu.push_back(MenuItem::Popup(TvxTr("CMainMenu", "&Chapters"), ChaptersPopup(s), s.chapterNames.empty()));
    MenuItem screenshot = MenuItem::Command(TvxTr("CMainMenu", "Screens&hot"), menu_cmd::kScreenshot);
    screenshot.greyed = !s.mediaLoaded;
    menu.push_back(screenshot);
    menu.push_back(MenuItem::Separator());
    // With fewer than two audio streams there is nothing to switch between, so the popup is greyed
    // even if its single row was built.
    menu.push_back(MenuItem::Popup(TvxTr("CMainMenu", "&Dubbings"), DubbingsPopup(s), s.audioStreams.size() < 2));
    menu.push_back(MenuItem::Popup(TvxTr("CMainMenu", "Audio Device"), AudioDevicePopup(s)));
    menu.push_back(MenuItem::Popup(TvxTr("CMainMenu", "Audio De&lay"), AudioDelayPopup(s), !s.mediaLoaded));
    menu.push_back(MenuItem::Separator());
    // Loaded media alone keeps the popup open, even with no stream and no candidate file, because
    // "Load External Subtitle..." is still of use then. It is greyed only when all three are
    // missing.
    const bool noSubtitle = s.subtitleStreams.empty() && s.externalSubtitles.empty() && !s.mediaLoaded;
    menu.push_back(MenuItem::Popup(TvxTr("CMainMenu", "&Subtitle"), SubtitlePopup(s), noSubtitle));
    menu.push_back(MenuItem::Popup(TvxTr("CMainMenu", "Subtitle Dela&y"), SubtitleDelayPopup(s), !s.mediaLoaded));
    // Without skin files the popup is left out together with its separator, which would otherwise
    // stand directly next to the following one.
    if (!s.skinFiles.empty()) {
        menu.push_back(MenuItem::Separator());
        menu.push_back(MenuItem::Popup(TvxTr("CMainMenu", "&Skins"), SkinsPopup(s)));
    }
    menu.push_back(MenuItem::Separator());
    menu.push_back(MenuItem::Popup(TvxTr("CMainMenu", "&Help"), HelpPopup(s)));
    menu.push_back(MediaInfoItem(s));
    menu.push_back(MenuItem::Separator());
    menu.push_back(MenuItem::Command(TvxTr("CMainMenu", "&Option"), menu_cmd::kOption));
    menu.push_back(MenuItem::Command(TvxTr("CMainMenu", "&Exit"), menu_cmd::kExit));
    return menu;
}

MenuModel BuildPlaylistContextMenu(const MenuState& s) {
    MenuModel menu = MenuResource(kMenuPlaylistAdd);
    menu.push_back(MenuItem::Separator());
    Append(menu, MenuResource(kMenuPlaylistDelete));
    // The separators around the loop modes also matter to the marks: without the one before the
    // sort rows, FillItems would put modes and sort keys into a single exclusive group.
    menu.push_back(MenuItem::Separator());
    MenuModel modes = MenuResource(kMenuPlaylistMode);
    CheckLoopMode(modes, s.loopMode);
    Append(menu, modes);
    menu.push_back(MenuItem::Separator());
    Append(menu, MenuResource(kMenuPlaylistSort));
    menu.push_back(MenuItem::Separator());
    menu.push_back(MediaInfoItem(s));
    return menu;
}

// The fixed rows plus whatever the state adds for this one menu. Other identifiers, such as the
// add and delete menus, come back unchanged.
MenuModel BuildPlaylistMenu(int resourceId, const MenuState& s) {
    MenuModel menu = MenuResource(resourceId);
    if (resourceId == kMenuPlaylist) AddSavedPlaylists(menu, s.playlistFiles);
    if (resourceId == kMenuPlaylistMode) CheckLoopMode(menu, s.loopMode);
    if (resourceId == kMenuPlaylistSort) CheckSortKey(menu, s.sortKey);
    return menu;
}

namespace {
// The playlist commands inside the saved playlists' range (their numbers are theirs).
bool IsPlaylistCommandNumber(int number) {
    // The whole span from kAddFiles to kSavePlaylistAs counts as taken except for the three
    // numbers listed, which are free for saved playlists. A new playlist command given one of
    // those numbers must be removed from the exceptions, or a saved playlist would share its
    // number.
    return (number >= menu_cmd::kAddFiles && number <= menu_cmd::kSavePlaylistAs && number != 15043 &&
            number != 15045 && number != 15056);
}
}  // namespace

// Gives the index-th free number of the range, or 0 when the index is negative or the range is
// used up. If the range began at 100 and 102 were taken, the indexes 0, 1 and 2 would give 100,
// 101 and 103.
int SavedPlaylistCommand(int index) {
    if (index < 0) return 0;
    int number = menu_cmd::kSavedPlaylistFirst;
    for (int free = 0;; ++number) {
        if (number > menu_cmd::kSavedPlaylistLast) return 0;
        if (IsPlaylistCommandNumber(number)) continue;
        // The count goes up only on free numbers, since taken ones have already been skipped
        // above; it is compared before it is raised, so index 0 gets the first free number.
        if (free++ == index) return number;
    }
}

// The inverse of SavedPlaylistCommand: it counts the free numbers below `command`. In the example
// there, 103 has 100 and 101 below it and gives 2. A number outside the range or owned by a
// playlist command gives -1. Both functions must use the same test for taken numbers to stay
// inverse.
int SavedPlaylistIndex(int command) {
    if (command < menu_cmd::kSavedPlaylistFirst || command > menu_cmd::kSavedPlaylistLast ||
        IsPlaylistCommandNumber(command))
        return -1;
    int index = 0;
    for (int number = menu_cmd::kSavedPlaylistFirst; number < command; ++number)
        if (!IsPlaylistCommandNumber(number)) ++index;
    return index;
}

void AddSavedPlaylists(MenuModel& menu, const std::vector<std::wstring>& playlistFiles) {
    for (std::size_t n = 0; n < playlistFiles.size(); ++n) {
        // The index is the position in the full list, including entries that get no row. For {a,
        // __default, b}, b gets the number for index 2, so SavedPlaylistIndex leads back to b in
        // the same list.
        const int command = SavedPlaylistCommand(static_cast<int>(n));
        // No free number is left for this entry, and so none for the later ones either.
        if (command == 0) break;
        const std::wstring name = MenuNameOfPath(playlistFiles[n]);
        if (name == L"__default") continue;  // reached through "Default Playlist"
        menu.push_back(MenuItem::Command(Literal(name), command));
    }
}

// Rows that are not loop modes have no keyword and keep their mark, so a mixed menu may be passed.
// A mode text missing from the table clears all the mode rows.
void CheckLoopMode(MenuModel& menu, const std::wstring& loopMode) {
    ForEachCommand(menu, [&](MenuItem& item) {
        if (const wchar_t* keyword = LoopModeKeyword(item.command)) item.checked = loopMode == keyword;
    });
}

// The sort key is itself a command number, with 0 for no sorting, which clears every sort row. The
// sort commands must stay one unbroken range from kSortByTitle to kSortShuffle, as any other
// command numbered between them would have its mark overwritten here.
void CheckSortKey(MenuModel& menu, int sortKey) {
    ForEachCommand(menu, [&](MenuItem& item) {
        if (item.command >= menu_cmd::kSortByTitle && item.command <= menu_cmd::kSortShuffle)
            item.checked = sortKey != 0 && item.command == sortKey;
    });
}

// Null tells the caller that the command is no loop mode, so test it before comparing. The text
// returned is a literal and stays valid.
const wchar_t* LoopModeKeyword(int command) {
    for (const auto& m : kLoopModes)
        if (m.command == command) return m.keyword;
    return nullptr;
}

// Null for any command outside kAspects. The table serves both directions: VideoPopup goes from
// keyword to row, this from command to keyword.
const wchar_t* AspectRatioKeyword(int command) {
    for (const auto& a : kAspects)
        if (a.command == command) return a.keyword;
    return nullptr;
}

// Gives the shown name for playlists, skins and external subtitles alike. AddSavedPlaylists also
// compares the result with "__default", so a change in what is returned here can make that
// playlist appear twice in the menu.
std::wstring MenuNameOfPath(const std::wstring& path) { return CFilePath(path).Name(); }

// Reads the folder anew on each call. The order returned matters: when the list becomes
// MenuState::playlistFiles, positions in it decide the command numbers, so files added or removed
// in between can shift what a number refers to.
std::vector<std::wstring> ListSavedPlaylistFiles() {
    CAppFolder folders;
    std::vector<std::wstring> found;
    folders.FilesWithExtension(folders.Playlists(), L"mpl", found);
    std::vector<std::wstring> files;
    // Entries ending in "/" are dropped, so what remains are paths that do not have the form of a
    // folder.
    for (auto& path : found)
        if (!path.empty() && path.back() != L'/') files.push_back(std::move(path));
    return files;
}

// ---------------------------------------------------------------------------------------------
// QMenu

namespace {

void FillItems(QMenu& menu, const MenuModel& model) {
    QActionGroup* group = nullptr;  // the radio group being filled; ends at any other item
    for (const MenuItem& item : model) {
        // Radio rows belong together only while they follow each other directly. A separator, a
        // popup or a plain command ends the group, and the next radio row starts a new one.
        if (item.kind != Kind::Command || item.mark != Mark::Radio) group = nullptr;
        switch (item.kind) {
            case Kind::Separator: menu.addSeparator(); break;
            case Kind::Popup: {
                QMenu* sub = menu.addMenu(QString::fromStdWString(item.text));
                // The parent menu owns the submenu made by addMenu. The recursion starts with no
                // group of its own, so radio rows inside a popup never join those outside it.
                FillItems(*sub, item.children);
                sub->setEnabled(!item.greyed);
                sub->menuAction()->setEnabled(!item.greyed);
                break;
            }
            case Kind::Command: {
                QAction* action = menu.addAction(QString::fromStdWString(item.text));
                // This is the link back to the command: CommandOfAction reads it from the chosen
                // action. Separators and submenu titles get no data.
                action->setData(item.command);
                action->setEnabled(!item.greyed);
                if (item.mark != Mark::None) {
                    action->setCheckable(true);
                    action->setChecked(item.checked);
                }
                if (item.mark == Mark::Radio) {
                    if (!group) {
                        // Created at the first radio row of a run, with the menu as parent, so the
                        // group lives as long as the menu.
                        group = new QActionGroup(&menu);
                        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
                    }
                    group->addAction(action);
                }
                break;
            }
        }
    }
}

}  // namespace

// Clears first, so one QMenu can be filled again with a fresh model. Actions the menu owned are
// deleted by that, so read the command of a chosen action before refilling.
void FillQMenu(QMenu& menu, const MenuModel& model) {
    menu.clear();
    FillItems(menu, model);
}

// 0 means that no command was chosen. It covers a null action, which QMenu::exec returns when the
// menu is dismissed, and an action whose data is missing or no number.
int CommandOfAction(const QAction* action) {
    if (!action) return 0;
    bool ok = false;
    const int command = action->data().toInt(&ok);
    return ok ? command : 0;
}
