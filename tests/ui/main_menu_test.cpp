// The menus as data: what each menu offers, marks and greys for a table of player states, and
// the QMenu made from a model.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <string>

#include "app/misc_func.h"
#include "pipeline/playback_info.h"
#include "skin/skinning.h"
#include "support/test_app.h"
#include "ui/main_menu.h"

namespace {

// One line per item, children indented by two blanks:
//   "text = command" for commands, "-" for separators, "[text]" for popups;
//   a prefix "(*) " / "( ) " for radio items with and without the mark, "[x] " / "[ ] " for
//   toggles, and a suffix " ~" for greyed items.
void Render(const MenuModel& menu, std::wstring& out, int depth) {
    // The text is appended to a shared string, so the recursion for a popup writes its children
    // straight after the popup's own line. Each level adds two blanks.
    for (const MenuItem& item : menu) {
        out += std::wstring(static_cast<std::size_t>(depth * 2), L' ');
        // The tick is read only when the item has a mark. A checked item without a mark looks here
        // like a plain command, and ExpectSameMenu is where such an item would show up, because it
        // compares checked for every command.
        if (item.mark == MenuItem::Mark::Radio) out += item.checked ? L"(*) " : L"( ) ";
        if (item.mark == MenuItem::Mark::Check) out += item.checked ? L"[x] " : L"[ ] ";
        // Popups and separators print no command number, so a number set on one of them does not
        // show in the expected texts.
        switch (item.kind) {
            case MenuItem::Kind::Separator: out += L"-"; break;
            case MenuItem::Kind::Popup: out += L"[" + item.text + L"]"; break;
            case MenuItem::Kind::Command: out += item.text + L" = " + std::to_wstring(item.command); break;
        }
        // Each line shows the item's own flag. A greyed popup does not grey its children in the
        // model: "[Play&back] ~" is followed by "Next &Frame" without the suffix.
        if (item.greyed) out += L" ~";
        out += L"\n";
        if (item.kind == MenuItem::Kind::Popup) Render(item.children, out, depth + 1);
    }
}

// Starts the recursive overload at depth 0 with an empty string, and so gives the text the tests
// compare.
std::wstring Render(const MenuModel& menu) {
    std::wstring out;
    Render(menu, out, 0);
    return out;
}

// Looks at one level only and returns the first popup whose text matches exactly, mnemonic
// ampersands included. The pointer leads into the menu passed in, so that menu has to outlive it
// and stay unchanged.
const MenuItem* FindPopup(const MenuModel& menu, const std::wstring& text) {
    for (const MenuItem& item : menu)
        if (item.kind == MenuItem::Kind::Popup && item.text == text) return &item;
    return nullptr;
}

// Wraps a copy of the popup in a menu of one item, so its own line, with a possible " ~", is
// compared along with its children. The popup stands at depth 0 and its children at depth 1, just
// as in the whole menu.
std::wstring RenderPopup(const MenuModel& menu, const std::wstring& text) {
    const MenuItem* popup = FindPopup(menu, text);
    // A missing popup turns into a text that names it, so the comparison fails with a readable
    // message instead of reading through null.
    if (!popup) return L"(no popup " + text + L")";
    return Render({*popup});
}

// The one test that spells out the whole main menu, so a new, moved or renumbered item has to be
// entered here too. With no skins installed there is no Skins popup at all, and each delay reset
// is greyed on its own besides its greyed popup.
TEST(MainMenu, NothingLoadedNoSkinsNoWebSite) {
    MenuState s;  // defaults: nothing loaded, built-in skin, no skins installed, normal window
    s.currentSkin = kDefaultSkinName;
    EXPECT_EQ(Render(BuildMainMenu(s)),
              L"Open &File... = 16300\n"
              L"Open &URL... = 16301\n"
              L"-\n"
              L"[ ] S&tay on Top = 16502\n"
              L"F&ull Screen = 16500\n"
              L"[&Video]\n"
              L"  (*) &Default Aspect Ratio = 16600\n"
              L"  ( ) 4 : 3 = 16601\n"
              L"  ( ) 16 : 9 = 16602\n"
              L"  ( ) &Stretch to Fit Window = 16690\n"
              L"  -\n"
              L"  (*) Window Size &Fixed = 16700\n"
              L"  ( ) Window Size Fit To &Source = 16701\n"
              L"[Play&back] ~\n"
              L"  Next &Frame\t. = 16320\n"
              L"  Pre&vious Frame\t, = 16321\n"
              L"  A-B &Loop\tL = 16322\n"
              L"[Sp&eed]\n"
              L"  ( ) 0.25x = 16330\n"
              L"  ( ) 0.5x = 16331\n"
              L"  ( ) 0.75x = 16332\n"
              L"  (*) 1x = 16333\n"
              L"  ( ) 1.25x = 16334\n"
              L"  ( ) 1.5x = 16335\n"
              L"  ( ) 1.75x = 16336\n"
              L"  ( ) 2x = 16337\n"
              L"  ( ) 2.5x = 16338\n"
              L"  ( ) 3x = 16339\n"
              L"  ( ) 4x = 16340\n"
              L"  -\n"
              L"  &Normal speed\tBackspace = 16341\n"
              L"[&Chapters] ~\n"
              L"Screens&hot = 17100 ~\n"
              L"-\n"
              L"[&Dubbings] ~\n"
              L"[Audio Device]\n"
              L"  (*) Default = 16720\n"
              L"[Audio De&lay] ~\n"
              L"  Sound &Later (+100 ms)\tCtrl++ = 17310\n"
              L"  Sound &Earlier (-100 ms)\tCtrl+- = 17311\n"
              L"  &Reset Audio Delay = 17312 ~\n"
              L"-\n"
              L"[&Subtitle] ~\n"
              L"  (*) &No External Subtitle = 16100\n"
              L"  &Load External Subtitle... = 16200\n"
              L"[Subtitle Dela&y] ~\n"
              L"  Subtitles &Later (+100 ms)\tX = 17313\n"
              L"  Subtitles &Earlier (-100 ms)\tZ = 17314\n"
              L"  &Reset Subtitle Delay = 17315 ~\n"
              L"-\n"
              L"[&Help]\n"
              L"  A&bout TVX = 57664\n"
              L"  Online F&eedback = 16810 ~\n"
              L"  Online &Manual = 16811 ~\n"
              L"Media &Info = 16302 ~\n"
              L"-\n"
              L"&Option = 16310\n"
              L"&Exit = 57665\n");
}

// A state and what one popup (or the whole menu's top level) shows for it.
struct PopupCase {
    // Becomes part of the test's name through the generator in INSTANTIATE_TEST_SUITE_P.
    // GoogleTest accepts only letters, digits and underscores there, and no name twice.
    const char* name;
    // Receives a default state and changes just the fields the case is about. A plain function
    // pointer is enough because the lambdas in the table capture nothing.
    void (*set)(MenuState&);
    const wchar_t* popup;  // popup text; null: the top-level items only
    const wchar_t* expected;
};

class MainMenuStates : public ::testing::TestWithParam<PopupCase> {};

// Works on a copy, because the children are cleared to keep the recursion from printing them. The
// popups' own lines stay, so their order and greying can still be compared.
std::wstring TopLevel(const MenuModel& menu) {
    MenuModel flat = menu;
    for (MenuItem& item : flat) item.children.clear();
    return Render(flat);
}

TEST_P(MainMenuStates, PopupShowsTheState) {
    MenuState s;
    // Set before the case's own setter, so that a case can replace it. The name has to match for
    // "Default" to get its mark: a current skin that is neither this name nor a listed file leaves
    // the whole list unmarked.
    s.currentSkin = kDefaultSkinName;
    GetParam().set(s);
    const MenuModel menu = BuildMainMenu(s);
    // Both branches give a std::wstring, so the comparison with the expected pointer goes by
    // content and not by address.
    EXPECT_EQ(GetParam().popup ? RenderPopup(menu, GetParam().popup) : TopLevel(menu), GetParam().expected);
}

const PopupCase kPopupCases[] = {
    {"OneAudioStreamIsGreyed",
     [](MenuState& s) {
         // A single stream leaves nothing to switch to: the popup is greyed, yet it still lists
         // the stream with its mark. The command is 16400 plus the stream identifier, here 16401.
         s.mediaLoaded = true;
         s.audioStreams = {1};
         s.currentAudio = 1;
     },
     L"&Dubbings", L"[&Dubbings] ~\n  (*) Dubbing 1 = 16401\n"},
    {"ChaptersWithTitlesAndStartsTheOnePlayingMarked",
     [](MenuState& s) {
         s.mediaLoaded = true;
         // A single ampersand in a menu text marks the mnemonic letter, so one that belongs to a
         // name has to be doubled: "Tom & Jerry" becomes "Tom && Jerry".
         s.chapterNames = {L"Opening", L"Tom & Jerry", L"Chapter 3"};
         // Starts run parallel to the names. 75 seconds give 01:15, and 3725 seconds are 1 hour, 2
         // minutes and 5 seconds, shown as 01:02:05; the hours are absent below one hour.
         s.chapterSeconds = {0, 75, 3725};
         // The chapter index counts from 0, while the commands start at 17001, so index 1 marks
         // 17002.
         s.currentChapter = 1;
     },
     L"&Chapters",
     L"[&Chapters]\n  ( ) Opening\t00:00 = 17001\n  (*) Tom && Jerry\t01:15 = 17002\n"
     L"  ( ) Chapter 3\t01:02:05 = 17003\n"},
    {"TwoAudioStreamsSecondCurrent",
     [](MenuState& s) {
         s.mediaLoaded = true;
         s.audioStreams = {1, 2};
         s.currentAudio = 2;
     },
     L"&Dubbings", L"[&Dubbings]\n  ( ) Dubbing 1 = 16401\n  (*) Dubbing 2 = 16402\n"},
    {"StreamIdentifierOutsideTheRangeIsLeftOut",
     [](MenuState& s) {
         s.mediaLoaded = true;
         // The popup is expected to stay enabled here although one item is left, unlike in the
         // case with a single stream.
         s.audioStreams = {1, 96, 100};  // 16496 and 16500 (Full Screen) are no dubbings
         s.currentAudio = 1;
     },
     L"&Dubbings", L"[&Dubbings]\n  (*) Dubbing 1 = 16401\n"},
    {"TracksNamedFromTheirMetadata",
     [](MenuState& s) {
         s.mediaLoaded = true;
         s.audioStreams = {1, 2, 3};
         // Names are matched to streams by position. The empty second name falls back to the
         // numbered "Dubbing 2", so an unnamed track never shows as a blank item.
         s.audioStreamNames = {L"English \u2014 Commentary", L"", L"Tom & Jerry"};
         s.currentAudio = 1;
     },
     L"&Dubbings",
     L"[&Dubbings]\n  (*) English \u2014 Commentary = 16401\n  ( ) Dubbing 2 = 16402\n  ( ) Tom && Jerry = 16403\n"},
    {"EmbeddedSubtitlesNamedFromTheirMetadata",
     [](MenuState& s) {
         s.mediaLoaded = true;
         // The command follows the stream identifier and the fallback label follows the position:
         // stream 5 is second in the list, so it is "Subtitle 2" with command 16001 + 5 = 16006.
         s.subtitleStreams = {4, 5};
         // One name for two streams: the list of names may be shorter than the list of streams,
         // and the rest get numbered labels.
         s.subtitleStreamNames = {L"Signs only"};
         s.currentSubtitle = 5;
     },
     L"&Subtitle",
     L"[&Subtitle]\n  ( ) &No Internal Subtitle = 16000\n  ( ) Signs only = 16005\n  (*) Subtitle 2 = 16006\n  -\n"
     L"  (*) &No External Subtitle = 16100\n  &Load External Subtitle... = 16200\n"},
    {"EmbeddedSubtitleSelected",
     [](MenuState& s) {
         s.mediaLoaded = true;
         s.subtitleStreams = {3, 4};
         // This is a stream identifier and not a position. 4 is the second entry and marks 16005.
         s.currentSubtitle = 4;
     },
     L"&Subtitle",
     L"[&Subtitle]\n  ( ) &No Internal Subtitle = 16000\n  ( ) Subtitle 1 = 16004\n  (*) Subtitle 2 = 16005\n  -\n"
     L"  (*) &No External Subtitle = 16100\n  &Load External Subtitle... = 16200\n"},
    {"EmbeddedSubtitlesOff",
     [](MenuState& s) {
         s.mediaLoaded = true;
         s.subtitleStreams = {2};
         // -1 stands for embedded subtitles switched off and moves the mark to "&No Internal
         // Subtitle". The external group keeps a mark of its own.
         s.currentSubtitle = -1;
     },
     L"&Subtitle",
     L"[&Subtitle]\n  (*) &No Internal Subtitle = 16000\n  ( ) Subtitle 1 = 16003\n  -\n"
     L"  (*) &No External Subtitle = 16100\n  &Load External Subtitle... = 16200\n"},
    {"ExternalCandidateInUse",
     [](MenuState& s) {
         s.mediaLoaded = true;
         // Labels are file names without folder and last extension, so "film.en.ass" keeps its
         // language part and reads "film.en". Commands count positions from 16101, which makes the
         // third file 16103.
         s.externalSubtitles = {L"/films/Subs/film.en.ass", L"/films/film.srt", L"/other/Tom & Jerry.srt"};
         // The file in use is found by its full path. With one in use, the mark leaves "&No
         // External Subtitle" and the Encoding popup appears.
         s.currentExternalSubtitle = L"/films/film.srt";
     },
     L"&Subtitle",
     L"[&Subtitle]\n  ( ) &No External Subtitle = 16100\n  ( ) film.en = 16101\n  (*) film = 16102\n"
     L"  ( ) Tom && Jerry = 16103\n  [&Encoding]\n    (*) &Auto = 16250\n  &Load External Subtitle... = 16200\n"},
    {"ExternalCandidateInUseNamesItsEncoding",
     [](MenuState& s) {
         s.mediaLoaded = true;
         s.externalSubtitles = {L"/films/film.ru.srt", L"/films/film.srt"};
         s.currentExternalSubtitle = L"/films/film.ru.srt";
         // The encoding is added to the label of the file in use and to no other, so "film" stays
         // without one. No encoding was chosen by hand in this case, so "&Auto" keeps the mark.
         s.currentExternalEncoding = L"WINDOWS-1251";
     },
     L"&Subtitle",
     L"[&Subtitle]\n  ( ) &No External Subtitle = 16100\n  (*) film.ru (WINDOWS-1251) = 16101\n  ( ) film = 16102\n"
     L"  [&Encoding]\n    (*) &Auto = 16250\n  &Load External Subtitle... = 16200\n"},
    // The encodings offered for the file in use, the one chosen for it checked.
    {"ExternalEncodingChosen",
     [](MenuState& s) {
         s.mediaLoaded = true;
         s.externalSubtitles = {L"/films/film.ru.srt"};
         s.currentExternalSubtitle = L"/films/film.ru.srt";
         // This field feeds the label in parentheses, while chosenExternalEncoding below sets the
         // mark in the Encoding popup. Both are set because the two are read separately.
         s.currentExternalEncoding = L"WINDOWS-1252";
         // Choices are numbered from 16251 by position after "&Auto" at 16250, so the third one,
         // WINDOWS-1252, is 16253.
         s.encodingChoices = {L"UTF-8", L"WINDOWS-1251", L"WINDOWS-1252"};
         s.chosenExternalEncoding = L"WINDOWS-1252";
     },
     L"&Subtitle",
     L"[&Subtitle]\n  ( ) &No External Subtitle = 16100\n  (*) film.ru (WINDOWS-1252) = 16101\n"
     L"  [&Encoding]\n    ( ) &Auto = 16250\n    ( ) UTF-8 = 16251\n    ( ) WINDOWS-1251 = 16252\n"
     L"    (*) WINDOWS-1252 = 16253\n  &Load External Subtitle... = 16200\n"},
    // No file in use: nothing to read again.
    {"NoEncodingsWithoutAFileInUse",
     [](MenuState& s) {
         s.mediaLoaded = true;
         s.externalSubtitles = {L"/films/film.srt"};
         // Choices alone do not bring up the Encoding popup, so it is absent from the expected
         // text.
         s.encodingChoices = {L"UTF-8"};
     },
     L"&Subtitle",
     L"[&Subtitle]\n  (*) &No External Subtitle = 16100\n  ( ) film = 16101\n  &Load External Subtitle... = 16200\n"},
    {"LoadedWithoutAnySubtitleIsNotGreyed", [](MenuState& s) { s.mediaLoaded = true; }, L"&Subtitle",
     L"[&Subtitle]\n  (*) &No External Subtitle = 16100\n  &Load External Subtitle... = 16200\n"},
    {"SkinsWithTheBuiltInCurrent",
     [](MenuState& s) {
         // The label comes from the file and not from its folder: "/skins/Ember/ember.ini" shows
         // as "ember". Commands are 16901 plus the position, as 16900 is the built-in skin.
         s.skinFiles = {L"/skins/Ember/ember.ini", L"/skins/Night/night.ini"};
     },
     L"&Skins", L"[&Skins]\n  (*) Default = 16900\n  -\n  ( ) ember = 16901\n  ( ) night = 16902\n"},
    {"SkinsWithAnInstalledOneCurrent",
     [](MenuState& s) {
         s.skinFiles = {L"/skins/Ember/ember.ini", L"/skins/Night/night.ini"};
         s.currentSkin = L"/skins/Night/night.ini";
     },
     L"&Skins", L"[&Skins]\n  ( ) Default = 16900\n  -\n  ( ) ember = 16901\n  (*) night = 16902\n"},
    {"CurrentSkinNoLongerListed",
     [](MenuState& s) {
         s.skinFiles = {L"/skins/Ember/ember.ini"};
         // Nothing is marked in this case, not even "Default", because the current skin is neither
         // the built-in one nor in the list. A missing audio device is treated differently and
         // falls back to "Default".
         s.currentSkin = L"/skins/Gone/gone.ini";
     },
     L"&Skins", L"[&Skins]\n  ( ) Default = 16900\n  -\n  ( ) ember = 16901\n"},
    {"FullScreenGreysTheWindowSizes", [](MenuState& s) { s.fullScreen = true; }, L"&Video",
     L"[&Video]\n  (*) &Default Aspect Ratio = 16600\n  ( ) 4 : 3 = 16601\n  ( ) 16 : 9 = 16602\n"
     L"  ( ) &Stretch to Fit Window = 16690\n  -\n  (*) Window Size &Fixed = 16700 ~\n"
     L"  ( ) Window Size Fit To &Source = 16701 ~\n"},
    {"AspectAndFitFromTheSettings",
     [](MenuState& s) {
         // The settings' keyword "16:9" is not the label "16 : 9", so the mark depends on a
         // mapping and not on equal texts.
         s.aspectRatio = L"16:9";
         s.windowResizing = L"fit_to_source";
     },
     L"&Video",
     L"[&Video]\n  ( ) &Default Aspect Ratio = 16600\n  ( ) 4 : 3 = 16601\n  (*) 16 : 9 = 16602\n"
     L"  ( ) &Stretch to Fit Window = 16690\n  -\n  ( ) Window Size &Fixed = 16700\n"
     L"  (*) Window Size Fit To &Source = 16701\n"},
    {"UnofferedAspectMarksTheDefault", [](MenuState& s) { s.aspectRatio = L"custom"; }, L"&Video",
     L"[&Video]\n  (*) &Default Aspect Ratio = 16600\n  ( ) 4 : 3 = 16601\n  ( ) 16 : 9 = 16602\n"
     L"  ( ) &Stretch to Fit Window = 16690\n  -\n  (*) Window Size &Fixed = 16700\n"
     L"  ( ) Window Size Fit To &Source = 16701\n"},
    {"AudioDevicesDefaultFirst",
     [](MenuState& s) {
         // Devices are numbered by position from 16721, after "Default" at 16720. Their names come
         // from outside the program's own texts, so an ampersand in them is doubled as well.
         s.audioDevices = {L"Speakers", L"Head & Phones"};
     },
     L"Audio Device", L"[Audio Device]\n  (*) Default = 16720\n  ( ) Speakers = 16721\n  ( ) Head && Phones = 16722\n"},
    {"AudioDeviceChosen",
     [](MenuState& s) {
         s.audioDevices = {L"Speakers", L"Headphones"};
         s.currentAudioDevice = L"Headphones";
     },
     L"Audio Device", L"[Audio Device]\n  ( ) Default = 16720\n  ( ) Speakers = 16721\n  (*) Headphones = 16722\n"},
    {"AudioDeviceChosenButGonePlaysOnTheDefault",
     [](MenuState& s) {
         s.audioDevices = {L"Speakers"};
         // The chosen device is matched by name. One that is not in the list marks "Default", and
         // the missing device gets no item.
         s.currentAudioDevice = L"USB Headset";
     },
     L"Audio Device", L"[Audio Device]\n  (*) Default = 16720\n  ( ) Speakers = 16721\n"},
    {"SpeedMarksTheRateInUse", [](MenuState& s) { s.playbackRate = 2.5; }, L"Sp&eed",
     L"[Sp&eed]\n  ( ) 0.25x = 16330\n  ( ) 0.5x = 16331\n  ( ) 0.75x = 16332\n  ( ) 1x = 16333\n"
     L"  ( ) 1.25x = 16334\n  ( ) 1.5x = 16335\n  ( ) 1.75x = 16336\n  ( ) 2x = 16337\n  (*) 2.5x = 16338\n"
     L"  ( ) 3x = 16339\n  ( ) 4x = 16340\n  -\n  &Normal speed\tBackspace = 16341\n"},
    {"SpeedBetweenTheStepsMarksNone", [](MenuState& s) { s.playbackRate = 1.1; }, L"Sp&eed",
     L"[Sp&eed]\n  ( ) 0.25x = 16330\n  ( ) 0.5x = 16331\n  ( ) 0.75x = 16332\n  ( ) 1x = 16333\n"
     L"  ( ) 1.25x = 16334\n  ( ) 1.5x = 16335\n  ( ) 1.75x = 16336\n  ( ) 2x = 16337\n  ( ) 2.5x = 16338\n"
     L"  ( ) 3x = 16339\n  ( ) 4x = 16340\n  -\n  &Normal speed\tBackspace = 16341\n"},
    // The delays of the loaded item: the resets name them and are offered only when not 0.
    {"AudioDelaySetOffersItsReset",
     [](MenuState& s) {
         s.mediaLoaded = true;
         // The reset's label carries the value with its sign, so a positive delay reads "(+200
         // ms)". At 0 the parentheses disappear and the item is greyed.
         s.audioDelayMs = 200;
     },
     L"Audio De&lay",
     L"[Audio De&lay]\n  Sound &Later (+100 ms)\tCtrl++ = 17310\n  Sound &Earlier (-100 ms)\tCtrl+- = 17311\n"
     L"  &Reset Audio Delay (+200 ms) = 17312\n"},
    {"SubtitleDelaySetOffersItsReset",
     [](MenuState& s) {
         s.mediaLoaded = true;
         // The audio delay is set as well, and to another value, to show that the subtitle reset
         // names its own delay: the label must read -1500 and not +300.
         s.audioDelayMs = 300;
         s.subtitleDelayMs = -1500;
     },
     L"Subtitle Dela&y",
     L"[Subtitle Dela&y]\n  Subtitles &Later (+100 ms)\tX = 17313\n  Subtitles &Earlier (-100 ms)\tZ = 17314\n"
     L"  &Reset Subtitle Delay (-1500 ms) = 17315\n"},
    {"NoSubtitleDelayNothingToReset", [](MenuState& s) { s.mediaLoaded = true; }, L"Subtitle Dela&y",
     L"[Subtitle Dela&y]\n  Subtitles &Later (+100 ms)\tX = 17313\n  Subtitles &Earlier (-100 ms)\tZ = 17314\n"
     L"  &Reset Subtitle Delay = 17315 ~\n"},
    {"WebSiteOffersTheLinks", [](MenuState& s) { s.webLinksAvailable = true; }, L"&Help",
     L"[&Help]\n  A&bout TVX = 57664\n  Online F&eedback = 16810\n  Online &Manual = 16811\n"},
    {"FullScreenOnTopLoaded",
     [](MenuState& s) {
         // Full screen swaps "F&ull Screen" (16500) for "N&ormal Window" (16501) in the same
         // place. Chapters and Dubbings stay greyed although an item is loaded, since this state
         // has neither chapters nor a choice of streams.
         s.fullScreen = true;
         s.stayOnTop = true;
         s.mediaLoaded = true;
         s.skinFiles = {L"/skins/a.ini"};
     },
     nullptr,
     L"Open &File... = 16300\nOpen &URL... = 16301\n-\n[x] S&tay on Top = 16502\nN&ormal Window = 16501\n[&Video]\n[Play&back]\n[Sp&eed]\n[&Chapters] "
     L"~\nScreens&hot = 17100\n-\n[&Dubbings] ~\n[Audio "
     L"Device]\n[Audio De&lay]\n-\n"
     L"[&Subtitle]\n[Subtitle Dela&y]\n-\n[&Skins]\n-\n[&Help]\nMedia &Info = 16302\n-\n&Option = 16310\n&Exit = 57665\n"},
};

// The generator replaces GoogleTest's default running numbers by the names of the cases, so a
// failure can be found in the table by its name.
INSTANTIATE_TEST_SUITE_P(Table, MainMenuStates, ::testing::ValuesIn(kPopupCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The playlist menus

TEST(PlaylistMenus, ButtonMenusWithTheirMarks) {
    MenuState s;
    s.loopMode = L"single_file_loop";
    // The sort key is the command number of the sort item itself, so 15059 marks "Sort by &Create
    // Time". The items are not in numeric order, as 15059 stands before 15057.
    s.sortKey = 15059;
    // "__default.mpl" gets no line of its own, as "&Default Playlist" stands for it, but it keeps
    // its number: it is at position 1, so 15002 is skipped and "three" at position 2 is 15003. A
    // command therefore still leads back to a position in the unfiltered list.
    s.playlistFiles = {L"/pl/one.mpl", L"/pl/__default.mpl", L"/pl/sub/three.mpl"};
    EXPECT_EQ(Render(BuildPlaylistMenu(kMenuPlaylist, s)),
              L"&New Playlist = 15061\n&Open Playlist = 16201\n&Save Playlist As... = 15062\n-\n"
              L"&Default Playlist = 15000\none = 15001\nthree = 15003\n");
    EXPECT_EQ(Render(BuildPlaylistMenu(kMenuPlaylistAdd, s)),
              L"Add &Files = 15042\nAdd &Playlists = 15044\nAdd Fol&der = 15046\n");
    EXPECT_EQ(Render(BuildPlaylistMenu(kMenuPlaylistDelete, s)),
              L"Delete &Selected = 15047\nDelete &All(Clear) = 15048\n");
    EXPECT_EQ(Render(BuildPlaylistMenu(kMenuPlaylistMode, s)),
              L"( ) Single File Once = 15049\n(*) Single File Loop = 15050\n( ) Playlist Once = 15051\n"
              L"( ) Playlist Loop = 15052\n( ) Playlist Shuffle = 15053\n");
    EXPECT_EQ(Render(BuildPlaylistMenu(kMenuPlaylistSort, s)),
              L"( ) Sort by &Title = 15054\n( ) Sort by File &Size = 15055\n(*) Sort by &Create Time = 15059\n"
              L"( ) Sort by &Add Time = 15057\n( ) Sort by &Last Access Time = 15058\n( ) &Shuffle = 15060\n");
    // A number that is none of the playlist menus gives an empty menu.
    EXPECT_TRUE(BuildPlaylistMenu(21032, s).empty());
}

// A default state has a sort key that matches no command, so every item of the group stays
// unmarked.
TEST(PlaylistMenus, NoSortYetMarksNoSortItem) {
    MenuState s;
    const MenuModel menu = BuildPlaylistMenu(kMenuPlaylistSort, s);
    for (const MenuItem& item : menu) EXPECT_FALSE(item.checked) << item.command;
}

TEST(PlaylistMenus, EachLoopModeMarksItsOwnItem) {
    const std::pair<const wchar_t*, int> modes[] = {{L"single_file_no_loop", 15049},
                                                    {L"single_file_loop", 15050},
                                                    {L"playlist_no_loop", 15051},
                                                    {L"playlist_loop", 15052},
                                                    {L"playlist_shuffle", 15053}};
    for (const auto& [keyword, command] : modes) {
        // Built anew for each mode, because CheckLoopMode changes the menu it is given and a mark
        // left by the mode before would upset the count.
        MenuModel menu = MenuResource(kMenuPlaylistMode);
        CheckLoopMode(menu, keyword);
        // The count is needed besides the check of the command: with no item marked at all, the
        // loop below would compare nothing and pass.
        int marked = 0;
        for (const MenuItem& item : menu) {
            if (item.checked) {
                ++marked;
                EXPECT_EQ(item.command, command) << keyword;
            }
        }
        EXPECT_EQ(marked, 1) << keyword;
        // The way back from command to keyword, so that a mode picked in the menu is stored under
        // the keyword that marks it again. EXPECT_STREQ compares the characters and not the
        // pointers.
        EXPECT_STREQ(LoopModeKeyword(command), keyword);
    }
}

TEST(PlaylistMenus, ContextMenu) {
    MenuState s;
    s.loopMode = L"playlist_shuffle";
    s.sortKey = 15054;  // the context menu marks no sort key
    EXPECT_EQ(Render(BuildPlaylistContextMenu(s)),
              L"Add &Files = 15042\nAdd &Playlists = 15044\nAdd Fol&der = 15046\n-\n"
              L"Delete &Selected = 15047\nDelete &All(Clear) = 15048\n-\n"
              L"( ) Single File Once = 15049\n( ) Single File Loop = 15050\n( ) Playlist Once = 15051\n"
              L"( ) Playlist Loop = 15052\n(*) Playlist Shuffle = 15053\n-\n"
              L"( ) Sort by &Title = 15054\n( ) Sort by File &Size = 15055\n( ) Sort by &Create Time = 15059\n"
              L"( ) Sort by &Add Time = 15057\n( ) Sort by &Last Access Time = 15058\n( ) &Shuffle = 15060\n-\n"
              L"Media &Info = 16302 ~\n");
    // Media Info is read with back(), so it has to remain the last item of the context menu. It is
    // greyed as long as nothing is loaded.
    s.mediaLoaded = true;
    EXPECT_FALSE(BuildPlaylistContextMenu(s).back().greyed);
}

TEST(PlaylistMenus, SavedPlaylistsStayInsideTheirRangeAndOffTheCommands) {
    std::vector<std::wstring> files;
    // More files than there are numbers, so both the gaps inside the range and its end are
    // reached.
    for (int i = 0; i < 600; ++i) files.push_back(L"/pl/list" + std::to_wstring(i) + L".mpl");
    MenuModel menu;
    AddSavedPlaylists(menu, files);
    // 500 numbers less the 18 playlist commands among them.
    ASSERT_EQ(menu.size(), 482u);
    EXPECT_EQ(menu.front().command, 15001);
    EXPECT_EQ(menu.front().text, L"list0");
    // Up to here the numbers have no gap: position 40 is 15001 + 40 = 15041. From the next item
    // on, position and number drift apart.
    EXPECT_EQ(menu[40].command, 15041);
    EXPECT_EQ(menu[41].command, 15043);  // 15042 is "Add Files"
    EXPECT_EQ(menu[42].command, 15045);
    EXPECT_EQ(menu[43].command, 15056);  // 15046-15055 are playlist commands
    EXPECT_EQ(menu[44].command, 15063);  // and 15057-15062
    EXPECT_EQ(menu.back().command, 15500);
    // 482 items hold positions 0 to 481, so the files from list482 to list599 get no item.
    EXPECT_EQ(menu.back().text, L"list481");
    for (std::size_t n = 0; n < menu.size(); ++n) {
        // SavedPlaylistIndex and SavedPlaylistCommand must skip the same numbers as
        // AddSavedPlaylists. If one of the three differed, a click would open another playlist
        // than the one shown.
        EXPECT_EQ(SavedPlaylistIndex(menu[n].command), static_cast<int>(n));
        EXPECT_EQ(SavedPlaylistCommand(static_cast<int>(n)), menu[n].command);
    }
    // Numbers from each reserved stretch, then both neighbours of the range: 15000 is the default
    // playlist and 15501 lies just past the end.
    for (int command : {15042, 15044, 15046, 15050, 15055, 15057, 15060, 15061, 15062, 15000, 15501})
        EXPECT_EQ(SavedPlaylistIndex(command), -1) << command;
    // 482 is the first position without a number. Positions outside the list give 0, the value
    // CommandOfAction also gives for no action.
    EXPECT_EQ(SavedPlaylistCommand(482), 0);
    EXPECT_EQ(SavedPlaylistCommand(-1), 0);
}

TEST(PlaylistMenus, NumberedListsStayInsideTheirRanges) {
    MenuState s;
    s.mediaLoaded = true;
    // 120 entries are more than any of the three ranges holds, so each list has to be cut off.
    for (int i = 0; i < 120; ++i) {
        s.skinFiles.push_back(L"/skins/s" + std::to_wstring(i) + L".ini");
        s.externalSubtitles.push_back(L"/subs/f" + std::to_wstring(i) + L".srt");
        s.subtitleStreams.push_back(i);
    }
    const MenuModel menu = BuildMainMenu(s);
    // Counts a popup's direct children whose command lies between the two bounds, both included.
    auto range = [&](const wchar_t* popup, int low, int high, std::size_t expected) {
        std::size_t count = 0;
        for (const MenuItem& item : FindPopup(menu, popup)->children)
            if (item.command >= low && item.command <= high) ++count;
        EXPECT_EQ(count, expected) << popup;
    };
    // Every item is one of the fixed ones or inside its range: nothing spills into a neighbour.
    const std::pair<int, int> allowed[] = {{16000, 16000}, {16001, 16099}, {16100, 16100}, {16101, 16196},
                                           {16200, 16200}, {16900, 16900}, {16901, 16996}};
    for (const wchar_t* popup : {L"&Skins", L"&Subtitle"})
        for (const MenuItem& item : FindPopup(menu, popup)->children) {
            // Separators carry no command to check.
            if (item.kind != MenuItem::Kind::Command) continue;
            bool inside = false;
            for (const auto& [low, high] : allowed) inside = inside || (item.command >= low && item.command <= high);
            EXPECT_TRUE(inside) << item.command;
        }
    // The loop above catches numbers that go too far, and these counts catch lists that stop too
    // early: 16901 to 16996 are 96 numbers, and 16001 to 16099 are 99, for stream identifiers 0 to
    // 98.
    range(L"&Skins", 16901, 16996, 96);
    range(L"&Subtitle", 16001, 16099, 99);
    range(L"&Subtitle", 16101, 16196, 96);
}

// ---------------------------------------------------------------------------------------------
// The QMenu made from a model

// Walks a model and the QMenu made from it side by side.
void ExpectSameMenu(const MenuModel& model, const QMenu& menu, const std::wstring& where) {
    // ASSERT_ macros return from this function alone, so after a fatal mismatch in a popup the
    // caller still goes on with its next item.
    const QList<QAction*> actions = menu.actions();
    // Has to be fatal, because the loop uses the model's positions to index the actions.
    ASSERT_EQ(static_cast<std::size_t>(actions.size()), model.size()) << where;
    for (std::size_t i = 0; i < model.size(); ++i) {
        const MenuItem& item = model[i];
        const QAction* action = actions[static_cast<qsizetype>(i)];
        // The path grows with each level, so a failure message tells the popup, the position and
        // the text of the item.
        const std::wstring at = where + L"/" + std::to_wstring(i) + L" " + item.text;
        switch (item.kind) {
            case MenuItem::Kind::Separator: EXPECT_TRUE(action->isSeparator()) << at; break;
            case MenuItem::Kind::Popup:
                // Fatal because the submenu is dereferenced for the recursion below.
                ASSERT_NE(action->menu(), nullptr) << at;
                EXPECT_EQ(action->text().toStdWString(), item.text) << at;
                EXPECT_EQ(action->isEnabled(), !item.greyed) << at;
                ExpectSameMenu(item.children, *action->menu(), at);
                break;
            case MenuItem::Kind::Command:
                EXPECT_EQ(action->menu(), nullptr) << at;
                EXPECT_EQ(action->text().toStdWString(), item.text) << at;
                EXPECT_EQ(CommandOfAction(action), item.command) << at;
                EXPECT_EQ(action->isEnabled(), !item.greyed) << at;
                EXPECT_EQ(action->isCheckable(), item.mark != MenuItem::Mark::None) << at;
                // An action that is not checkable reports unchecked, so a model item that is
                // checked but has no mark fails here.
                EXPECT_EQ(action->isChecked(), item.checked) << at;
                if (item.mark == MenuItem::Mark::Radio) {
                    ASSERT_NE(action->actionGroup(), nullptr) << at;
                    // Exclusive makes Qt clear the old mark when another item of the group is
                    // checked. Toggles must have no group, or checking one could clear another.
                    EXPECT_EQ(action->actionGroup()->exclusionPolicy(), QActionGroup::ExclusionPolicy::Exclusive) << at;
                } else {
                    EXPECT_EQ(action->actionGroup(), nullptr) << at;
                }
                break;
        }
    }
}

TEST(MainMenuQt, QMenuMirrorsTheModel) {
    // QMenu is a widget and needs the application object first, so this call stands before any
    // menu is made.
    TestApp();
    MenuState s;
    s.mediaLoaded = true;
    s.stayOnTop = true;
    s.audioStreams = {1, 2};
    s.currentAudio = 1;
    s.subtitleStreams = {3, 4};
    s.currentSubtitle = 3;
    s.externalSubtitles = {L"/m/film.srt"};
    s.skinFiles = {L"/skins/ember.ini"};
    s.currentSkin = L"/skins/ember.ini";
    const MenuModel model = BuildMainMenu(s);
    QMenu menu;
    FillQMenu(menu, model);
    // A fatal failure inside the walk does not end this test, so the checks below run in any case.
    ExpectSameMenu(model, menu, L"");

    // Radio groups end at separators: the embedded and external subtitle items are two groups.
    QMenu* subtitle = nullptr;
    // The action's text still holds the mnemonic ampersand, so the search has to include it.
    for (QAction* a : menu.actions())
        if (a->text() == QStringLiteral("&Subtitle")) subtitle = a->menu();
    ASSERT_NE(subtitle, nullptr);
    QActionGroup* internal = nullptr;
    QActionGroup* external = nullptr;
    for (QAction* a : subtitle->actions()) {
        if (CommandOfAction(a) == 16000) internal = a->actionGroup();
        if (CommandOfAction(a) == 16100) external = a->actionGroup();
    }
    ASSERT_NE(internal, nullptr);
    ASSERT_NE(external, nullptr);
    EXPECT_NE(internal, external);
    // Three are "&No Internal Subtitle" and the two streams; two are "&No External Subtitle" and
    // the one file. "&Load External Subtitle..." has no mark and belongs to neither group.
    EXPECT_EQ(internal->actions().size(), 3);
    EXPECT_EQ(external->actions().size(), 2);

    // Filling again replaces the items.
    MenuState none;
    // The pointers to the submenu and its groups taken above are not used after this call, because
    // the items they belong to are replaced.
    FillQMenu(menu, BuildPlaylistMenu(kMenuPlaylistDelete, none));
    ExpectSameMenu(BuildPlaylistMenu(kMenuPlaylistDelete, none), menu, L"again");
    EXPECT_EQ(CommandOfAction(nullptr), 0);
}

}  // namespace

// A track's name: the language as QLocale names it, then the title; nothing without either.
TEST(TrackNames, LanguageAndTitle) {
    struct Case {
        const wchar_t* language;
        const wchar_t* title;
        const wchar_t* name;
    };
    // Three-letter and two-letter codes both give the language's name. A code without a known
    // language, "qqq", is kept as it is, so the track still has a label.
    const Case cases[] = {
        {L"eng", L"Commentary", L"English \u2014 Commentary"},
        {L"jpn", L"", L"Japanese"},
        {L"ru", L"", L"Russian"},
        {L"", L"Signs only", L"Signs only"},
        {L"", L"", L""},
        {L"qqq", L"", L"qqq"},
    };
    for (const Case& c : cases) EXPECT_EQ(TrackName(c.language, c.title), c.name) << c.language << "/" << c.title;
}

// The names come from the container: a generated Matroska file with named and unnamed tracks.
TEST(TrackNames, FromTheContainersMetadata) {
    CPlaybackInfo probe;
    // Fatal because the stream lists and names below are read from the file parsed here.
    ASSERT_EQ(probe.ParseMediaContext(FromAnsi(std::string(TVX_FIXTURES_DIR) + "/languages/tracks.mkv")), S_OK);
    std::vector<int> audio, subtitles;
    probe.AudioStreams(audio);
    probe.SubtitleStreams(subtitles);
    auto names = [&](const std::vector<int>& ids) {
        std::vector<std::wstring> out;
        std::wstring language, title;
        // "?" marks a failed lookup, so it cannot be mistaken for a track that was found but has
        // no name. The two strings are reused for each stream: the empty name expected after
        // "Japanese" shows that nothing is carried over.
        for (int id : ids) out.push_back(probe.StreamNaming(id, language, title) ? TrackName(language, title) : L"?");
        return out;
    };
    EXPECT_EQ(names(audio), (std::vector<std::wstring>{L"English \u2014 Commentary", L"Japanese", L""}));
    EXPECT_EQ(names(subtitles), (std::vector<std::wstring>{L"Signs only", L"Russian"}));
    std::wstring language, title;
    // An identifier the file does not have is reported by the return value.
    EXPECT_FALSE(probe.StreamNaming(99, language, title));
}
