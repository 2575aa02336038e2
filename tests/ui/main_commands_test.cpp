// Every menu command's effect on the control center, the controller, the settings and the window,
// through the main window's real menus (a menu runner picks the item instead of the user) and
// through OnCommand.
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <QWindow>
#include <filesystem>
#include <fstream>

#include "app/app_folder.h"
#include "app/app_ini.h"
#include "app/file_path.h"
#include "app/misc_func.h"
#include "display/screen_geometry.h"
#include "playback/clip_info.h"
#include "playlist/loop_mode.h"
#include "playlist/playlist_file.h"
#include "skin/playlist/skin_playlist.h"
#include "skin/skin_button.h"
#include "skin/skin_screen.h"
#include "skin/skin_sizer.h"
#include "skin/skin_string.h"
#include "skin/list_ctrl_app.h"
#include "skin/skinning.h"
#include <ass/ass.h>

#include "subtitle/subtitle_file.h"
#include "subtitle/subtitle_internal.h"
#include "subtitle/subtitle_text.h"
#include "support/dialogs_test_support.h"
#include "support/main_wnd_fixture.h"
#include "platform/graph/video_renderer.h"
#include "ui/dlg_about.h"
#include "ui/dlg_media_info.h"
#include "ui/main_commands.h"
#include "ui/on_screen_message.h"
#include "ui/main_menu.h"
#include "ui/on_screen_message.h"
#include "ui/playlist_dialogs.h"
#include "ui/psheet_option.h"
#include "ui/web_links.h"

namespace {

namespace fs = std::filesystem;

// Stands in for the platform's file dialogs: records what was asked and answers from a script.
class FakeHost : public IFileDialogHost {
public:
    explicit FakeHost(CMainWnd& wnd) : wnd_(wnd) {}
    bool RunFileDialog(const FileDialogRequest& request, std::vector<std::wstring>& chosen) override {
        requests.push_back(request);
        menuOpenDuringDialog = wnd_.IsMenuOpen();
        chosen = answer;
        return !answer.empty();
    }
    bool BrowseForFolder(std::wstring& f) override {
        ++folderBrowses;
        f = folder;
        return !folder.empty();
    }
    void ShowMessage(const std::wstring& text) override { messages.push_back(text); }

    std::vector<std::wstring> answer;
    std::wstring folder;
    std::vector<FileDialogRequest> requests;
    std::vector<std::wstring> messages;
    int folderBrowses = 0;
    bool menuOpenDuringDialog = false;

private:
    CMainWnd& wnd_;
};

QAction* FindAction(QMenu& menu, const std::function<bool(QAction*)>& match) {
    for (QAction* a : menu.actions()) {
        if (a->menu()) {
            if (QAction* found = FindAction(*a->menu(), match)) return found;
        } else if (match(a)) {
            return a;
        }
    }
    return nullptr;
}

class MainCommandsTest : public MainWndTest {
protected:
    void SetUp() override {
        MainWndTest::SetUp();
        unsetenv("TVX_WEB_SITE");
        tvx_ui::SetWebPageOpener(nullptr);
        CSkinning::SetCurrentSkin(kDefaultSkinName);
        CControlCenter::CurrentPlaylistPath().clear();
        std::error_code ec;
        for (const std::wstring& folder : {CAppFolder().Playlists(), CAppFolder().Skins()})
            for (const auto& entry : fs::directory_iterator(ToFsPath(folder), ec)) fs::remove_all(entry.path(), ec);
    }
    void TearDown() override {
        unsetenv("TVX_WEB_SITE");
        tvx_ui::SetWebPageOpener(nullptr);
        if (wnd) wnd->Commands().SetFileDialogHost(nullptr);
        MainWndTest::TearDown();
    }

    std::vector<std::wstring> RowPaths() {
        std::vector<std::wstring> out;
        for (int i = 0; i < wnd->Playlist().GetCount(); ++i) out.push_back(wnd->Playlist().GetItemData(i)->path);
        return out;
    }
    std::wstring WritePlaylist(const std::wstring& name, const std::vector<std::wstring>& rows) {
        const std::wstring path = CAppFolder().Playlists() + name + L".mpl";
        EXPECT_TRUE(WritePlaylistFile(path, rows));
        return path;
    }
    // Opens a menu through the window's own hook; the runner picks the first enabled action that
    // `match` accepts (none: the menu is dismissed). Returns whether one was picked.
    bool Pick(const std::function<void()>& open, const std::function<bool(QAction*)>& match) {
        bool picked = false;
        wnd->SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
            menuOpenWhileShown = wnd->IsMenuOpen();
            QAction* a = FindAction(menu, [&](QAction* x) { return x->isEnabled() && match(x); });
            picked = a != nullptr;
            return a;
        });
        open();
        wnd->SetMenuRunner(nullptr);
        return picked;
    }
    // What the menu opened by `open` shows for `command` (nothing is chosen).
    struct Shown {
        bool found = false;
        bool enabled = false;
        bool checked = false;
    };
    Shown Look(const std::function<void()>& open, int command) {
        Shown shown;
        wnd->SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
            if (QAction* a = FindAction(menu, [command](QAction* x) { return CommandOfAction(x) == command; })) {
                shown.found = true;
                shown.enabled = a->isEnabled();
                shown.checked = a->isChecked();
            }
            return nullptr;
        });
        open();
        wnd->SetMenuRunner(nullptr);
        return shown;
    }
    bool PickCommand(const std::function<void()>& open, int command) {
        return Pick(open, [command](QAction* a) { return CommandOfAction(a) == command; });
    }
    void OpenMainMenu() { wnd->ShowMainMenu(QPoint(10, 10)); }
    CEngineDS& Engine() { return center->GetController()->GetEngine(); }
    bool PlayFixture(const std::string& relative) {
        AddRows({Fixture(relative)});
        return PlayRow(wnd->Playlist().GetCount() - 1);
    }

    // The first event of the external subtitle's loaded track (empty when none is loaded).
    static std::string ExternalEventText() {
        std::lock_guard<std::recursive_mutex> lock(SubtitleLock());
        auto* file = static_cast<CSubtitleFile*>(FindSubtitle(kSubtitleExternalFile, 0));
        if (file == nullptr || file->Track() == nullptr || file->Track()->n_events < 1) return {};
        return file->Track()->events[0].Text;
    }

    bool menuOpenWhileShown = false;
};

// ---------------------------------------------------------------------------------------------
// Saved playlists

TEST_F(MainCommandsTest, ThreeSavedPlaylistsEachOpenTheirOwnFileIncludingTheLast) {
    WritePlaylist(L"__default", {L"/nowhere/default.mp4"});
    const std::pair<std::wstring, std::vector<std::wstring>> lists[] = {
        {L"alpha", {L"/nowhere/a1.mp4", L"/nowhere/a2.mp4"}},
        {L"beta", {L"/nowhere/b1.mp4"}},
        {L"gamma", {L"/nowhere/g1.mp4", L"/nowhere/g2.mp4", L"/nowhere/g3.mp4"}}};
    for (const auto& [name, rows] : lists) WritePlaylist(name, rows);

    // The playlist button's menu lists the three, and not the default one.
    int saved = 0;
    Pick([&] { wnd->ShowPlaylistMenu(kMenuPlaylist, QPoint()); },
         [&](QAction* a) {
             if (SavedPlaylistIndex(CommandOfAction(a)) >= 0) {
                 ++saved;
                 EXPECT_NE(a->text(), QStringLiteral("__default"));
             }
             return false;
         });
    EXPECT_EQ(saved, 3);

    for (const auto& [name, rows] : lists) {
        ASSERT_TRUE(Pick([&] { wnd->ShowPlaylistMenu(kMenuPlaylist, QPoint()); },
                         [&](QAction* a) { return a->text().toStdWString() == name; }))
            << name;
        ASSERT_TRUE(WaitUntil([&] { return !wnd->GetControlCenter().PlaylistWorkPending(); }));
        EXPECT_EQ(RowPaths(), rows) << name;
        EXPECT_EQ(CControlCenter::CurrentPlaylistPath(), CAppFolder().Playlists() + name + L".mpl");
    }
    EXPECT_TRUE(menuOpenWhileShown);
    EXPECT_FALSE(wnd->IsMenuOpen());
}

TEST_F(MainCommandsTest, DefaultPlaylistNeedsAPlaylistFile) {
    AddRows({L"/nowhere/x.mp4"});
    EXPECT_FALSE(wnd->Commands().Run(menu_cmd::kDefaultPlaylist));
    EXPECT_EQ(RowPaths(), std::vector<std::wstring>{L"/nowhere/x.mp4"});

    WritePlaylist(L"__default", {L"/nowhere/d1.mp4", L"/nowhere/d2.mp4"});
    ASSERT_TRUE(PickCommand([&] { wnd->ShowPlaylistMenu(kMenuPlaylist, QPoint()); }, menu_cmd::kDefaultPlaylist));
    ASSERT_TRUE(WaitUntil([&] { return !wnd->GetControlCenter().PlaylistWorkPending(); }));
    EXPECT_EQ(RowPaths(), (std::vector<std::wstring>{L"/nowhere/d1.mp4", L"/nowhere/d2.mp4"}));
}

// ---------------------------------------------------------------------------------------------
// Numbers that name nothing now

TEST_F(MainCommandsTest, OutOfRangeNumbersDoNothing) {
    WritePlaylist(L"only", {L"/nowhere/o.mp4"});
    AddRows({L"/nowhere/r1.mp4", L"/nowhere/r2.mp4"});
    fs::create_directories(ToFsPath(CAppFolder().Skins() + L"one/"));
    {
        std::FILE* f = std::fopen(ToFsPath(CAppFolder().Skins() + L"one/one.ini").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("[window]\n", f);
        std::fclose(f);
    }
    GetAppIni().Save();
    const std::wstring settingsBefore = dlgtest::SettingsFileText();
    const QRect geometryBefore = wnd->geometry();
    const std::vector<std::wstring> rowsBefore = RowPaths();

    const int numbers[] = {-1,    0,     14999,
                           15002,         // one saved playlist: 15001 is the last
                           15500, 15056,  // saved playlist numbers past the one there is
                           16001, 16099,  // nothing loaded: no embedded subtitle stream
                           16101, 16196,  // nothing loaded: no candidates
                           16400, 16495,  // nothing loaded: no audio stream
                           16903, 16996,  // one skin of the user's and the shipped one: 16902 is the last
                           16997, 57663, 57666, 99999};
    for (int number : numbers) {
        EXPECT_FALSE(wnd->Commands().Run(number)) << number;
        wnd->OnCommand(number);
    }
    EXPECT_EQ(RowPaths(), rowsBefore);
    EXPECT_EQ(dlgtest::SettingsFileText(), settingsBefore);
    EXPECT_EQ(wnd->geometry(), geometryBefore);
    EXPECT_FALSE(wnd->IsFullScreen());
    EXPECT_FALSE(wnd->Commands().IsStayOnTop());
    EXPECT_EQ(CSkinning::CurrentSkin(), kDefaultSkinName);
    EXPECT_TRUE(CControlCenter::CurrentPlaylistPath().empty());
    EXPECT_FALSE(CMainCommands::IsCommand(16497));
    EXPECT_FALSE(CMainCommands::IsCommand(16303));
    EXPECT_TRUE(CMainCommands::IsCommand(16495));
}

// The Speed popup: a step sets that rate, "Normal speed" goes back to 1, the menu marks the rate
// in use, and each choice is told on the video ("Speed: 2.5x"), with nothing loaded too.
TEST_F(MainCommandsTest, SpeedItemsSetTheRateAndAreToldOnTheVideo) {
    COnScreenMessage* message = wnd->OnScreenMessage();
    ASSERT_NE(message, nullptr);
    const struct {
        int command;
        double rate;
        const wchar_t* told;
    } steps[] = {{menu_cmd::kSpeedFirst + 8, 2.5, L"Speed: 2.5x"},
                 {menu_cmd::kSpeedFirst, 0.25, L"Speed: 0.25x"},
                 {menu_cmd::kSpeedLast, 4.0, L"Speed: 4x"},
                 {menu_cmd::kSpeedNormal, 1.0, L"Speed: 1x"}};
    for (const auto& step : steps) {
        message->ShowMessage(L"");
        EXPECT_TRUE(wnd->Commands().Run(step.command)) << step.command;
        EXPECT_DOUBLE_EQ(center->GetController()->GetRate(), step.rate) << step.command;
        EXPECT_DOUBLE_EQ(wnd->Commands().StateNow(false).playbackRate, step.rate) << step.command;
        EXPECT_EQ(message->Text(), step.told) << step.command;
    }
    EXPECT_FALSE(CMainCommands::IsCommand(menu_cmd::kSpeedNormal + 1));
}

// ---------------------------------------------------------------------------------------------
// Playlist rows, loop modes, sorting

TEST_F(MainCommandsTest, LoopModeCommandsStoreAndSelectTheMode) {
    const std::pair<int, const wchar_t*> modes[] = {{15049, L"single_file_no_loop"},
                                                    {15050, L"single_file_loop"},
                                                    {15051, L"playlist_no_loop"},
                                                    {15052, L"playlist_loop"},
                                                    {15053, L"playlist_shuffle"}};
    for (const auto& [command, keyword] : modes) {
        ASSERT_TRUE(PickCommand([&] { wnd->ShowPlaylistMenu(kMenuPlaylistMode, QPoint()); }, command)) << command;
        EXPECT_EQ(center->GetOperator()->GetLoopMode()->GetName(), keyword);
        GetAppIni().Reload();  // what was saved
        EXPECT_EQ(GetAppIni().GetString(L"settings::loop_mode"), keyword);
        // The menus mark it.
        const MenuState state = wnd->Commands().StateNow(false);
        for (const MenuItem& item : BuildPlaylistContextMenu(state))
            if (LoopModeKeyword(item.command)) {
                EXPECT_EQ(item.checked, item.command == command) << command;
            }
    }
}

TEST_F(MainCommandsTest, SortCommandsSortTheRowsAndAreMarked) {
    AddRows({L"/nowhere/b.mp4", L"/nowhere/c.mp4", L"/nowhere/a.mp4"});
    ASSERT_TRUE(PickCommand([&] { wnd->ShowPlaylistContextMenu(QPoint()); }, menu_cmd::kSortByTitle));
    EXPECT_EQ(RowPaths(), (std::vector<std::wstring>{L"/nowhere/a.mp4", L"/nowhere/b.mp4", L"/nowhere/c.mp4"}));
    wnd->OnCommand(menu_cmd::kSortByTitle);  // the same key again reverses
    EXPECT_EQ(RowPaths(), (std::vector<std::wstring>{L"/nowhere/c.mp4", L"/nowhere/b.mp4", L"/nowhere/a.mp4"}));
    const MenuModel sortMenu = BuildPlaylistMenu(kMenuPlaylistSort, wnd->Commands().StateNow(false));
    for (const MenuItem& item : sortMenu) EXPECT_EQ(item.checked, item.command == menu_cmd::kSortByTitle);
}

TEST_F(MainCommandsTest, DeleteSelectedDeleteAllAndNewPlaylist) {
    AddRows({L"/nowhere/1.mp4", L"/nowhere/2.mp4", L"/nowhere/3.mp4"});
    wnd->Playlist().View().SetRowSelected(1, true);
    ASSERT_TRUE(PickCommand([&] { wnd->ShowPlaylistMenu(kMenuPlaylistDelete, QPoint()); }, menu_cmd::kDeleteSelected));
    EXPECT_EQ(RowPaths(), (std::vector<std::wstring>{L"/nowhere/1.mp4", L"/nowhere/3.mp4"}));
    ASSERT_TRUE(PickCommand([&] { wnd->ShowPlaylistContextMenu(QPoint()); }, menu_cmd::kDeleteAll));
    EXPECT_TRUE(RowPaths().empty());
    AddRows({L"/nowhere/4.mp4"});
    ASSERT_TRUE(PickCommand([&] { wnd->ShowPlaylistMenu(kMenuPlaylist, QPoint()); }, menu_cmd::kNewPlaylist));
    EXPECT_TRUE(RowPaths().empty());
}

// ---------------------------------------------------------------------------------------------
// The file dialogs go through the dialog seam

TEST_F(MainCommandsTest, FileDialogCommandsRunTheirDialogs) {
    FakeHost host(*wnd);
    wnd->Commands().SetFileDialogHost(&host);
    const std::wstring movie = Fixture("h264_aac.mp4");

    struct Case {
        int command;
        FileDialogRequest expected;
    };
    const Case cases[] = {{menu_cmd::kAddFiles, CPlaylistDialogs::AddFilesRequest()},
                          {menu_cmd::kAddPlaylists, CPlaylistDialogs::PlaylistsRequest()},
                          {menu_cmd::kOpenPlaylist, CPlaylistDialogs::PlaylistsRequest()},
                          {menu_cmd::kLoadExternalSubtitle, CPlaylistDialogs::SubtitleRequest()},
                          {menu_cmd::kOpenFile, CPlaylistDialogs::OpenMediaRequest()}};
    for (const Case& c : cases) {
        host.requests.clear();
        host.answer.clear();  // dismissed: nothing changes
        AddRows({L"/nowhere/keep.mp4"});
        const std::vector<std::wstring> before = RowPaths();
        wnd->OnCommand(c.command);
        ASSERT_EQ(host.requests.size(), 1u) << c.command;
        EXPECT_EQ(host.requests[0].open, c.expected.open) << c.command;
        EXPECT_EQ(host.requests[0].filter, c.expected.filter) << c.command;
        EXPECT_EQ(host.requests[0].flags, c.expected.flags) << c.command;
        EXPECT_TRUE(host.menuOpenDuringDialog) << c.command;
        EXPECT_FALSE(wnd->IsMenuOpen()) << c.command;
        EXPECT_EQ(RowPaths(), before) << c.command;
    }

    // Confirmed: "Add Files" appends, "Open File..." replaces the playlist and plays.
    center->Clear();
    AddRows({L"/nowhere/first.mp4"});
    host.answer = {movie};
    wnd->OnCommand(menu_cmd::kAddFiles);
    EXPECT_EQ(RowPaths(), (std::vector<std::wstring>{L"/nowhere/first.mp4", movie}));
    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kOpenFile));
    EXPECT_EQ(RowPaths(), std::vector<std::wstring>{movie});
    EXPECT_TRUE(SpinUntil([&] { return Engine().GetStatus() == L"Playing"; }));

    // The save dialog proposes and writes; the folder browser adds a folder.
    host.requests.clear();
    const std::wstring saved = CAppFolder().Playlists() + L"saved.mpl";
    host.answer = {saved};
    wnd->OnCommand(menu_cmd::kSavePlaylistAs);
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_FALSE(host.requests[0].open);
    EXPECT_TRUE(CFilePath(saved).Exists());
    host.folder = CFilePath(Fixture("menus/tracks/film.mkv")).Folder();
    wnd->OnCommand(menu_cmd::kAddFolder);
    EXPECT_EQ(host.folderBrowses, 1);
    EXPECT_GT(RowPaths().size(), 1u);

    // The open button takes the same way as "Open File...".
    host.requests.clear();
    host.answer.clear();
    wnd->Button(L"open")->Notify(L"LeftClicked", 0, 0);
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_EQ(host.requests[0].filter, CPlaylistDialogs::OpenMediaRequest().filter);
}

// ---------------------------------------------------------------------------------------------
// Window: aspect ratio, window size, full screen, stay on top

TEST_F(MainCommandsTest, AspectCommandsStoreTheKeywordAndPlaceThePicture) {
    wnd->Geometry().SetVideoSize({400, 300});  // 4:3 picture
    SpinFor(20);
    const PixelSize area = wnd->Geometry().GetAreaSize();
    ASSERT_GT(area.width, 0);
    struct Case {
        int command;
        const wchar_t* keyword;
        int ratioW, ratioH;  // 0: fills the area
    };
    const Case cases[] = {
        {16601, L"4:3", 4, 3}, {16602, L"16:9", 16, 9}, {16690, L"stretch", 0, 0}, {16600, L"default", 4, 3}};
    for (const Case& c : cases) {
        ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, c.command)) << c.command;
        GetAppIni().Reload();
        EXPECT_EQ(GetAppIni().GetString(L"settings::aspect_ratio"), c.keyword);
        const PixelRect r = wnd->Geometry().GetDisplayRect();
        if (c.ratioW == 0) {
            EXPECT_EQ(r.Width(), area.width) << c.command;
            EXPECT_EQ(r.Height(), area.height) << c.command;
        } else {
            EXPECT_NEAR(static_cast<double>(r.Width()) / r.Height(), static_cast<double>(c.ratioW) / c.ratioH, 0.02)
                << c.command;
        }
        const MenuModel menu = BuildMainMenu(wnd->Commands().StateNow(false));
        for (const MenuItem& popup : menu)
            for (const MenuItem& item : popup.children)
                if (AspectRatioKeyword(item.command)) {
                    EXPECT_EQ(item.checked, item.command == c.command);
                }
    }
}

TEST_F(MainCommandsTest, FitToSourceWhileNothingLoadedOnlyChangesTheSetting) {
    wnd->Geometry().SetVideoSize({640, 360});  // a size from before: not a loaded item
    const QSize before = wnd->size();
    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kWindowSizeFitToSource));
    SpinFor(20);
    EXPECT_EQ(wnd->size(), before);
    GetAppIni().Reload();
    EXPECT_EQ(GetAppIni().GetString(L"settings::window_resizing_mode"), L"fit_to_source");
    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kWindowSizeFixed));
    GetAppIni().Reload();
    EXPECT_EQ(GetAppIni().GetString(L"settings::window_resizing_mode"), L"fixed");
    EXPECT_EQ(wnd->size(), before);
}

TEST_F(MainCommandsTest, FitToSourceWithALoadedItemFitsTheScreenToTheVideo) {
    ASSERT_TRUE(PlayFixture("h264_aac.mp4"));  // 320 x 240
    ASSERT_NE(wnd->Screen().width(), 320);
    wnd->OnCommand(menu_cmd::kWindowSizeFitToSource);
    EXPECT_TRUE(SpinUntil([&] { return wnd->Screen().width() == 320 && wnd->Screen().height() == 240; }))
        << wnd->Screen().width() << "x" << wnd->Screen().height();
}

TEST_F(MainCommandsTest, FullScreenAndBack) {
    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kFullScreen));
    EXPECT_TRUE(wnd->IsFullScreen());
    // In full screen the menu offers the way back, and not the window sizes.
    EXPECT_FALSE(Look([&] { OpenMainMenu(); }, menu_cmd::kFullScreen).found);
    const Shown fixed = Look([&] { OpenMainMenu(); }, menu_cmd::kWindowSizeFixed);
    EXPECT_TRUE(fixed.found);
    EXPECT_FALSE(fixed.enabled);
    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kNormalWindow));
    EXPECT_FALSE(wnd->IsFullScreen());
}

TEST_F(MainCommandsTest, StayOnTopTwiceRestoresTheNormalOrder) {
    SpinUntil([&] { return wnd->windowHandle() != nullptr; });
    ASSERT_NE(wnd->windowHandle(), nullptr);
    QWindow* native = wnd->windowHandle();
    const QRect geometry = wnd->geometry();
    const Qt::WindowFlags flags = wnd->windowFlags();
    const Qt::WindowFlags nativeFlags = native->flags();
    ASSERT_FALSE(flags.testFlag(Qt::WindowStaysOnTopHint));

    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kStayOnTop));
    EXPECT_TRUE(wnd->Commands().IsStayOnTop());
    EXPECT_TRUE(wnd->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(native->flags().testFlag(Qt::WindowStaysOnTopHint));
    // The same native window, where it was, still shown.
    EXPECT_EQ(wnd->windowHandle(), native);
    EXPECT_EQ(wnd->geometry(), geometry);
    EXPECT_TRUE(wnd->isVisible());
    EXPECT_TRUE(Look([&] { OpenMainMenu(); }, menu_cmd::kStayOnTop).checked);

    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kStayOnTop));
    EXPECT_FALSE(wnd->Commands().IsStayOnTop());
    EXPECT_EQ(wnd->windowFlags(), flags);
    EXPECT_EQ(native->flags(), nativeFlags);
    EXPECT_EQ(wnd->windowHandle(), native);
    EXPECT_EQ(wnd->geometry(), geometry);
    EXPECT_TRUE(wnd->isVisible());
}

// ---------------------------------------------------------------------------------------------
// Skins

TEST_F(MainCommandsTest, SkinCommandsChooseAndRestore) {
    const fs::path ember = fs::path(TVX_SOURCE_DIR) / "resources/skins/Ember";
    const std::string skins = ToFsPath(CAppFolder().Skins());
    fs::copy(ember, skins + "Ember", fs::copy_options::recursive);
    std::vector<std::wstring> listed;
    CSkinning::ListSkinFiles(listed);
    ASSERT_EQ(listed.size(), 1u);
    const QRect builtInStop = wnd->Button(L"stop")->geometry();

    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kSkinFirst));
    EXPECT_EQ(CSkinning::CurrentSkin(), listed[0]);
    EXPECT_TRUE(Look([&] { OpenMainMenu(); }, menu_cmd::kSkinFirst).checked);
    EXPECT_FALSE(Look([&] { OpenMainMenu(); }, menu_cmd::kDefaultSkin).checked);

    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kDefaultSkin));
    EXPECT_EQ(CSkinning::CurrentSkin(), kDefaultSkinName);
    EXPECT_EQ(wnd->Button(L"stop")->geometry(), builtInStop);

    // A listed description that cannot be read leaves the skin in use as it is: the built-in one,
    // and a skin from a file just as well.
    ASSERT_EQ(::symlink("/nowhere/gone.ini", (skins + "broken.ini").c_str()), 0);
    listed.clear();
    CSkinning::ListSkinFiles(listed);
    const auto broken = std::find(listed.begin(), listed.end(), CAppFolder().Skins() + L"broken.ini");
    ASSERT_NE(broken, listed.end());
    const int brokenCommand = menu_cmd::kSkinFirst + static_cast<int>(broken - listed.begin());
    EXPECT_FALSE(wnd->Commands().Run(brokenCommand));
    EXPECT_EQ(CSkinning::CurrentSkin(), kDefaultSkinName);
    EXPECT_EQ(wnd->Button(L"stop")->geometry(), builtInStop);
    const std::wstring emberSkin = listed[broken == listed.begin() ? 1 : 0];
    ASSERT_TRUE(wnd->Commands().ChooseSkin(emberSkin));
    const QRect emberStop = wnd->Button(L"stop")->geometry();
    ASSERT_NE(emberStop, builtInStop);
    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, brokenCommand));  // the menu hands over its path
    EXPECT_EQ(CSkinning::CurrentSkin(), emberSkin);
    EXPECT_EQ(wnd->Button(L"stop")->geometry(), emberStop);
}

// The skins installed with the program are listed without the user copying them, after the
// user's own; a skin of the user's with the same file name wins.
TEST_F(MainCommandsTest, ShippedSkinsAreListedBesideTheUsersOwn) {
    const std::wstring shipped = CSkinning::SystemSkinsFolder();
    ASSERT_FALSE(shipped.empty()) << "no share/tvx/skins beside the programs";
    EXPECT_EQ(shipped.substr(shipped.size() - std::wstring(L"/share/tvx/skins/").size()), L"/share/tvx/skins/");
    const std::wstring emberShipped = shipped + L"Ember/Ember.ini";
    std::vector<std::wstring> listed;
    CSkinning::ListSkinFiles(listed);
    ASSERT_EQ(listed, (std::vector<std::wstring>{emberShipped}));

    // Chosen from the Skins menu like any other.
    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kSkinFirst));
    EXPECT_EQ(CSkinning::CurrentSkin(), emberShipped);
    EXPECT_EQ(wnd->ProgressString().GetTextColor(), SkinRgb(255, 176, 112)) << "Ember's look was not applied";
    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kDefaultSkin));

    // The user's own skins come first; their Ember replaces the shipped one in the list.
    const std::string skins = ToFsPath(CAppFolder().Skins());
    const fs::path ember = fs::path(TVX_SOURCE_DIR) / "resources/skins/Ember";
    fs::copy(ember, skins + "Night", fs::copy_options::recursive);
    fs::rename(skins + "Night/Ember.ini", skins + "Night/Night.ini");
    listed.clear();
    CSkinning::ListSkinFiles(listed);
    EXPECT_EQ(listed, (std::vector<std::wstring>{CAppFolder().Skins() + L"Night/Night.ini", emberShipped}));
    fs::copy(ember, skins + "Ember", fs::copy_options::recursive);
    listed.clear();
    CSkinning::ListSkinFiles(listed);
    EXPECT_EQ(listed.size(), 2u);
    EXPECT_EQ(std::find(listed.begin(), listed.end(), emberShipped), listed.end());
}

// A skin replaced by another leaves nothing behind: Ember's dark boxes, orange texts and dark list
// go when the built-in skin, or a skin that sets no colours, comes after it.
TEST_F(MainCommandsTest, ChangingSkinsLeavesNothingOfThePreviousOne) {
    auto looks = [&] {
        CListCtrlApp& list = wnd->Playlist().View();
        return std::vector<SkinColor>{wnd->TitleString().GetTextColor(),
                                      wnd->TitleString().GetBackgroundColor(),
                                      wnd->TitleString().GetTextFocusColor(),
                                      wnd->ProgressString().GetTextColor(),
                                      wnd->ProgressString().GetBackgroundColor(),
                                      static_cast<SkinColor>(wnd->TitleString().GetFontHeight()),
                                      list.GetTextColor(),
                                      list.GetBackgroundColor(),
                                      list.GetErrorColor(),
                                      list.GetHighlightColor(),
                                      list.GetHighlightBackgroundColor(),
                                      wnd->Sizer().GetBackgroundColor()};
    };
    const std::vector<SkinColor> builtIn = looks();
    const std::wstring ember = CSkinning::SystemSkinsFolder() + L"Ember/Ember.ini";
    // A skin with Ember's pictures and places but no colours or fonts of its own.
    const std::string skins = ToFsPath(CAppFolder().Skins());
    fs::copy(fs::path(TVX_SOURCE_DIR) / "resources/skins/Ember", skins + "Bare", fs::copy_options::recursive);
    {
        std::ifstream in(skins + "Bare/Ember.ini");
        std::ofstream out(skins + "Bare/Bare.ini");
        for (std::string line; std::getline(in, line);)
            if (line.find("color") == std::string::npos && line.find("font_") == std::string::npos) out << line << "\n";
    }
    fs::remove(skins + "Bare/Ember.ini");
    const std::wstring bare = CAppFolder().Skins() + L"Bare/Bare.ini";

    for (const std::wstring& next : {std::wstring(kDefaultSkinName), bare}) {
        SCOPED_TRACE(ToAnsiCopy(next));
        ASSERT_TRUE(wnd->Commands().ChooseSkin(ember));
        const std::vector<SkinColor> withEmber = looks();
        EXPECT_EQ(withEmber[3], SkinRgb(255, 176, 112));
        EXPECT_NE(withEmber, builtIn);
        if (next == kDefaultSkinName)
            ASSERT_TRUE(wnd->Commands().Run(menu_cmd::kDefaultSkin));
        else
            ASSERT_TRUE(wnd->Commands().ChooseSkin(next));
        EXPECT_EQ(looks(), builtIn) << "the previous skin's looks stayed";
    }
}

// ---------------------------------------------------------------------------------------------
// Web pages

TEST_F(MainCommandsTest, WebPagesOpenOnlyWhenTheDeploymentNamesASite) {
    std::vector<QUrl> opened;
    tvx_ui::SetWebPageOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_FALSE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kOnlineFeedback));  // greyed
    EXPECT_FALSE(wnd->Commands().Run(menu_cmd::kOnlineManual));
    EXPECT_TRUE(opened.empty());

    setenv("TVX_WEB_SITE", "https://www.example.com", 1);
    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kOnlineFeedback));
    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kOnlineManual));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("https://www.example.com/media-player/feedback.htm"));
    EXPECT_EQ(opened[1].toString(), QStringLiteral("https://www.example.com/media-player/manual.htm"));
}

// ---------------------------------------------------------------------------------------------
// Dialogs (closed from their own modal loop)

TEST_F(MainCommandsTest, DialogCommandsOpenTheirDialogs) {
    bool aboutSeen = false, optionsSeen = false, menuOpenInOptions = false;
    dlgtest::OnModalOf<CDlgAbout>([&](CDlgAbout* d) { d->reject(); }, &aboutSeen);
    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kAbout));
    EXPECT_TRUE(aboutSeen);

    dlgtest::OnModalOf<CPSheetOption>(
        [&](CPSheetOption* d) {
            menuOpenInOptions = wnd->IsMenuOpen();
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Option"));
            d->reject();
        },
        &optionsSeen);
    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kOption));
    EXPECT_TRUE(optionsSeen);
    EXPECT_TRUE(menuOpenInOptions);
    EXPECT_FALSE(wnd->IsMenuOpen());

    // Media information: greyed and nothing shown while nothing is loaded.
    EXPECT_FALSE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kMediaInfo));
    EXPECT_FALSE(wnd->Commands().Run(menu_cmd::kMediaInfo));
    ASSERT_TRUE(PlayFixture("menus/one_track.mkv"));
    bool infoSeen = false;
    dlgtest::OnModalOf<CDlgMediaInfo>([&](CDlgMediaInfo* d) { d->reject(); }, &infoSeen);
    ASSERT_TRUE(PickCommand([&] { wnd->ShowPlaylistContextMenu(QPoint()); }, menu_cmd::kMediaInfo));
    EXPECT_TRUE(infoSeen);
}

// ---------------------------------------------------------------------------------------------
// Streams and subtitles of a real file: two audio tracks, two embedded subtitle streams and two
// subtitle files that go with it

TEST_F(MainCommandsTest, StreamAndSubtitleCommandsOnALoadedFile) {
    ASSERT_TRUE(PlayFixture("menus/tracks/film.mkv"));
    MenuState state = wnd->Commands().StateNow(true);
    ASSERT_EQ(state.audioStreams.size(), 2u);
    ASSERT_EQ(state.subtitleStreams.size(), 2u);
    ASSERT_EQ(state.externalSubtitles.size(), 2u);
    EXPECT_EQ(state.currentAudio, state.audioStreams[0]);

    // Dubbings: the second track.
    const int second = state.audioStreams[1];
    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kDubbingFirst + second));
    std::vector<int> list;
    int current = -1;
    ASSERT_TRUE(Engine().AudioStreams(list, current));
    EXPECT_EQ(current, second);
    EXPECT_TRUE(SpinUntil([&] { return Engine().GetStatus() == L"Playing"; }));

    // Embedded subtitles: the second stream, then off.
    const int sub = state.subtitleStreams[1];
    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kInternalSubtitleFirst + sub));
    ASSERT_TRUE(Engine().SubtitleStreams(list, current));
    EXPECT_EQ(current, sub);
    state = wnd->Commands().StateNow(true);
    for (const MenuItem& popup : BuildMainMenu(state))
        for (const MenuItem& item : popup.children)
            if (item.command == menu_cmd::kInternalSubtitleFirst + sub) {
                EXPECT_TRUE(item.checked);
            }
    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kNoInternalSubtitle));
    ASSERT_TRUE(Engine().SubtitleStreams(list, current));
    EXPECT_EQ(current, -1);

    // External subtitles: the first candidate, then none.
    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kExternalSubtitleFirst));
    WaitForSubtitleLoads();  // the file is read on the subtitle loader's thread
    EXPECT_EQ(CurrentSubtitleFile(), state.externalSubtitles[0]);
    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kNoExternalSubtitle));
    EXPECT_TRUE(CurrentSubtitleFile().empty());

    // Numbers past the lists as they are now do nothing.
    const int unused = std::max(state.audioStreams[0], state.audioStreams[1]) + 10;
    EXPECT_FALSE(wnd->Commands().Run(menu_cmd::kDubbingFirst + unused));
    EXPECT_FALSE(wnd->Commands().Run(menu_cmd::kInternalSubtitleFirst + unused));
    EXPECT_FALSE(wnd->Commands().Run(menu_cmd::kExternalSubtitleFirst + 2));
    ASSERT_TRUE(Engine().AudioStreams(list, current));
    EXPECT_EQ(current, second);
    EXPECT_TRUE(CurrentSubtitleFile().empty());
}

// The delays from their keys and menus: each step says the new delay over the video, the resets
// go back to 0; a subtitle delay changed while paused redraws the picture on screen at once (the
// embedded line of h264_aac.mkv at 0.5-2.5 s leaves the picture at 1 s with +2 s), quietly.
TEST_F(MainCommandsTest, DelayKeysAndMenusStepResetAndRedrawThePausedPicture) {
    ASSERT_TRUE(PlayFixture("h264_aac.mkv"));
    CPlaybackController& c = *center->GetController();
    COnScreenMessage* message = wnd->OnScreenMessage();
    ASSERT_NE(message, nullptr);
    const struct {
        std::function<void()> act;
        REFERENCE_TIME audio, subtitle;
        const wchar_t* said;
    } steps[] = {
        {[&] { QTest::keyClick(wnd->windowHandle(), Qt::Key_X); }, 0, UNITS / 10, L"Subtitle delay: +100 ms"},
        {[&] { QTest::keyClick(wnd->windowHandle(), Qt::Key_Z); }, 0, 0, L"Subtitle delay: 0 ms"},
        {[&] { QTest::keyClick(wnd->windowHandle(), Qt::Key_Z); }, 0, -UNITS / 10, L"Subtitle delay: -100 ms"},
        {[&] { QTest::keyClick(wnd->windowHandle(), Qt::Key_Minus, Qt::ControlModifier); }, -UNITS / 10, -UNITS / 10,
         L"Audio delay: -100 ms (sound earlier)"},
        {[&] { QTest::keyClick(wnd->windowHandle(), Qt::Key_Equal, Qt::ControlModifier); }, 0, -UNITS / 10,
         L"Audio delay: 0 ms"},
        {[&] { ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kAudioDelayLater)); }, UNITS / 10,
         -UNITS / 10, L"Audio delay: +100 ms (sound later)"},
        {[&] { ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kAudioDelayLater)); }, 2 * UNITS / 10,
         -UNITS / 10, L"Audio delay: +200 ms (sound later)"},
        {[&] { ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kSubtitleDelayEarlier)); }, 2 * UNITS / 10,
         -2 * UNITS / 10, L"Subtitle delay: -200 ms"},
        {[&] { ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kAudioDelayReset)); }, 0, -2 * UNITS / 10,
         L"Audio delay: 0 ms"},
        {[&] { ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kSubtitleDelayReset)); }, 0, 0,
         L"Subtitle delay: 0 ms"},
    };
    for (const auto& step : steps) {
        message->ShowMessage(L"");
        step.act();
        EXPECT_EQ(c.GetAudioDelay(), step.audio) << ToThreadAnsi(step.said);
        EXPECT_EQ(c.GetSubtitleDelay(), step.subtitle) << ToThreadAnsi(step.said);
        EXPECT_EQ(Engine().GetVideoRenderer()->GetAudioDelay(), step.audio) << ToThreadAnsi(step.said);
        EXPECT_EQ(message->Text(), std::wstring(step.said));
    }
    // At 0 the resets are greyed.
    const Shown reset = Look([&] { OpenMainMenu(); }, menu_cmd::kSubtitleDelayReset);
    EXPECT_TRUE(reset.found);
    EXPECT_FALSE(reset.enabled);

    // Paused at 1 s on the first line: +2 s moves it off the picture at once, back again with 0.
    ASSERT_TRUE(center->GetCommands().Run(L"pause"));
    ASSERT_TRUE(SpinUntil([&] { return c.GetStateName() == L"Paused"; }));
    c.SeekTo(UNITS);
    ASSERT_TRUE(SpinUntil([&] { return !c.HasPendingSeek() && c.GetPositionTime() == UNITS; }));
    auto picture = [&] {
        CVideoRenderer::NativePicture shown;
        EXPECT_TRUE(Engine().GetVideoRenderer()->CopyLastPicture(shown));
        return shown.data;
    };
    SpinFor(200);
    const std::vector<std::uint8_t> withLine = picture();
    ASSERT_TRUE(center->GetCommands().Run(L"set-sub-delay 2"));
    EXPECT_TRUE(c.HasPendingSeek()) << "the paused picture is decoded again";
    ASSERT_TRUE(SpinUntil([&] { return !c.HasPendingSeek() && picture() != withLine; }));
    EXPECT_EQ(c.GetStateName(), L"Paused");
    EXPECT_EQ(c.GetPositionTime(), UNITS);
    SpinFor(100);
    EXPECT_EQ(message->Text(), L"Subtitle delay: +2000 ms") << "no seek message for the redraw";
    ASSERT_TRUE(center->GetCommands().Run(L"set-sub-delay 0"));
    ASSERT_TRUE(SpinUntil([&] { return !c.HasPendingSeek() && picture() == withLine; }));
}

// The external subtitle chosen in the menu is the one loaded, not the one a search around its
// name would prefer (movie.srt, not movie.en.ass), and it stays chosen when the item plays again.
// The menu lists the candidates the load's search found; a file added later shows at the next
// opening, after the loader has walked the folders again.
TEST_F(MainCommandsTest, ChosenExternalSubtitleIsLoadedAndKeptWhenTheItemPlaysAgain) {
    const std::string folder = std::string(TVX_TEST_HOME) + "/tmp/pair/";
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    for (const char* name : {"movie.mkv", "movie.srt", "movie.en.ass"})
        fs::copy_file(ToFsPath(Fixture(std::string("menus/pair/") + name)), folder + name);
    const std::wstring srt = FromAnsi(folder + "movie.srt"), ass = FromAnsi(folder + "movie.en.ass");

    AddRows({FromAnsi(folder + "movie.mkv")});
    const int row = wnd->Playlist().GetCount() - 1;
    ASSERT_TRUE(PlayRow(row));
    WaitForSubtitleLoads();
    EXPECT_EQ(CurrentSubtitleFile(), ass) << "the first choice by extension";
    MenuState state = wnd->Commands().StateNow(true);
    ASSERT_EQ(state.externalSubtitles, (std::vector<std::wstring>{ass, srt}));

    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kExternalSubtitleFirst + 1));
    WaitForSubtitleLoads();
    EXPECT_EQ(CurrentSubtitleFile(), srt);
    EXPECT_NE(ExternalEventText().find("Pair SRT line"), std::string::npos) << ExternalEventText();
    EXPECT_TRUE(Look([&] { OpenMainMenu(); }, menu_cmd::kExternalSubtitleFirst + 1).checked);

    // Played again (as a loop or a double click does: the media closes and loads anew).
    for (int again = 0; again < 2; ++again) {
        ASSERT_TRUE(PlayRow(row));
        WaitForSubtitleLoads();
        EXPECT_EQ(CurrentSubtitleFile(), srt) << "the choice was forgotten when the item played again";
        EXPECT_NE(ExternalEventText().find("Pair SRT line"), std::string::npos) << ExternalEventText();
    }

    // A chosen file that has gone no longer wins: the choice by extension again.
    fs::remove(folder + "movie.srt");
    ASSERT_TRUE(PlayRow(row));
    WaitForSubtitleLoads();
    EXPECT_EQ(CurrentSubtitleFile(), ass);

    // A new file beside the media: the menu that opens now lists what the load found; the
    // folders are walked again off the user-interface thread for the next one.
    WaitForSubtitleLoads();
    fs::copy_file(ToFsPath(Fixture("menus/pair/movie.srt")), folder + "movie.fr.srt");
    state = wnd->Commands().StateNow(true);
    EXPECT_EQ(state.externalSubtitles, (std::vector<std::wstring>{ass}));
    WaitForSubtitleLoads();
    state = wnd->Commands().StateNow(true);
    EXPECT_EQ(state.externalSubtitles, (std::vector<std::wstring>{ass, FromAnsi(folder + "movie.fr.srt")}));
}

// The subtitle in use read again in the encoding the menu chooses: a Windows-1251 SRT without a
// mark is detected; forcing Windows-1252 makes it mojibake, choosing 1251 makes it right again,
// Auto detects again and forgets the choice. The menu checks the choice in force.
TEST_F(MainCommandsTest, SubtitleEncodingCommandsReadTheFileAgainInTheChosenEncoding) {
    const std::string russian = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // "Привет"
    auto commandOf = [](const std::string& encoding) {
        const std::vector<std::string>& choices = SubtitleEncodingChoices();
        const auto at = std::find(choices.begin(), choices.end(), encoding);
        EXPECT_NE(at, choices.end()) << encoding;
        return menu_cmd::kSubtitleEncodingFirst + static_cast<int>(at - choices.begin());
    };
    ASSERT_TRUE(PlayFixture("languages/ru_1251/clip.mp4"));
    WaitForSubtitleLoads();
    const std::wstring subtitle = CurrentSubtitleFile();
    ASSERT_EQ(CFilePath(subtitle).FileName(), L"clip.srt");
    RememberSubtitleEncoding(subtitle, {});  // an earlier run's choice would hide the detection
    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kSubtitleEncodingAuto));
    WaitForSubtitleLoads();
    ASSERT_EQ(CurrentSubtitleEncoding(), "WINDOWS-1251");
    ASSERT_NE(ExternalEventText().find(russian), std::string::npos) << ExternalEventText();

    struct Case {
        int command;
        const char* used;  // the encoding the file is then read in
        bool russian;      // whether the text reads as Russian
        const char* remembered;
    };
    const Case cases[] = {
        {commandOf("WINDOWS-1252"), "WINDOWS-1252", false, "WINDOWS-1252"},
        {commandOf("WINDOWS-1251"), "WINDOWS-1251", true, "WINDOWS-1251"},
        // Bytes the chosen encoding cannot read: the detection reads them (the choice stays).
        {commandOf("SHIFT_JIS"), "WINDOWS-1251", true, "SHIFT_JIS"},
        {menu_cmd::kSubtitleEncodingAuto, "WINDOWS-1251", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, c.command));
        WaitForSubtitleLoads();
        EXPECT_EQ(CurrentSubtitleEncoding(), c.used);
        EXPECT_EQ(ExternalEventText().find(russian) != std::string::npos, c.russian) << ExternalEventText();
        EXPECT_EQ(RememberedSubtitleEncoding(subtitle), c.remembered);
        // The menu marks the choice in force, and only it.
        EXPECT_TRUE(Look([&] { OpenMainMenu(); }, c.command).checked);
        const int other = c.command == menu_cmd::kSubtitleEncodingAuto ? commandOf("UTF-8") : menu_cmd::kSubtitleEncodingAuto;
        EXPECT_FALSE(Look([&] { OpenMainMenu(); }, other).checked);
    }
    // Past the list, and with the subtitle hidden, the commands do nothing.
    EXPECT_FALSE(wnd->Commands().Run(menu_cmd::kSubtitleEncodingFirst +
                                     static_cast<int>(SubtitleEncodingChoices().size())));
    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kNoExternalSubtitle));
    EXPECT_FALSE(Look([&] { OpenMainMenu(); }, menu_cmd::kSubtitleEncodingAuto).found);
    EXPECT_FALSE(wnd->Commands().Run(commandOf("WINDOWS-1252")));
    EXPECT_EQ(RememberedSubtitleEncoding(subtitle), "");
}

TEST_F(MainCommandsTest, DubbingsAreGreyedForOneTrack) {
    ASSERT_TRUE(PlayFixture("menus/one_track.mkv"));
    bool found = false, enabled = true;
    wnd->SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
        for (QAction* a : menu.actions())
            if (a->text() == QStringLiteral("&Dubbings")) {
                found = true;
                enabled = a->isEnabled();
                EXPECT_EQ(a->menu()->actions().size(), 1);
            }
        return nullptr;
    });
    OpenMainMenu();
    wnd->SetMenuRunner(nullptr);
    EXPECT_TRUE(found);
    EXPECT_FALSE(enabled);
    const Shown dubbing = Look([&] { OpenMainMenu(); }, menu_cmd::kDubbingFirst + 1);  // stream 1: the audio
    EXPECT_TRUE(dubbing.found);
    EXPECT_TRUE(dubbing.checked);
}

// Deleting the rows while their item plays frees its record: the window must not keep it.
TEST_F(MainCommandsTest, DeleteAllWhilePlayingForgetsThePlayingRecord) {
    ASSERT_TRUE(PlayFixture("menus/one_track.mkv"));
    ASSERT_NE(wnd->GetCurrentClip(), nullptr);
    wnd->OnCommand(menu_cmd::kDeleteAll);
    EXPECT_EQ(wnd->GetCurrentClip(), nullptr);
    center->Play();  // pause: the window's handlers run without the record
    EXPECT_TRUE(SpinUntil([&] { return Engine().GetStatus() == L"Paused"; }));
}

// ---------------------------------------------------------------------------------------------
// Exit

TEST_F(MainCommandsTest, ExitClosesLikeTheCloseButtonAfterTheMenu) {
    AddRows({L"/nowhere/kept.mp4"});
    ASSERT_TRUE(PickCommand([&] { OpenMainMenu(); }, menu_cmd::kExit));
    EXPECT_TRUE(wnd->isVisible());  // posted: the menu has finished first
    EXPECT_TRUE(SpinUntil([&] { return !wnd->isVisible(); }));
    std::vector<std::wstring> saved;
    ASSERT_TRUE(ReadPlaylistFile(CControlCenter::DefaultPlaylistPath(), saved));
    EXPECT_EQ(saved, std::vector<std::wstring>{L"/nowhere/kept.mp4"});
}

}  // namespace
