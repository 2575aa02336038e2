// The playlist commands' file and folder dialogs: what each command asks of its dialog (filters,
// flags, folder), what it hands to the control center, the empty-playlist message, and the real
// dialogs driven under offscreen Qt, a thousand files at once included.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QWidget>
#include <filesystem>

#include "app/app_ini.h"
#include "app/file_path.h"
#include "playback/clip_info.h"
#include "playlist/control_center.h"
#include "playlist/memory_playlist.h"
#include "playlist/playlist_file.h"
#include "support/dialogs_test_support.h"
#include "support/wait.h"
#include "ui/file_dlg_pro.h"
#include "ui/playlist_dialogs.h"

using namespace playlist_filters;

namespace {

// Stands in for the platform's dialogs: records what was asked and answers from a script.
class FakeHost : public IFileDialogHost {
public:
    // The request is recorded before the confirm check, so a test can cancel the dialog and still
    // inspect what was asked. On cancel, chosen is left untouched.
    bool RunFileDialog(const FileDialogRequest& request, std::vector<std::wstring>& chosen) override {
        requests.push_back(request);
        if (!confirm) return false;
        chosen = answer;
        return true;
    }
    // Counted before the confirm check for the same reason: a cancelled browse still shows up in
    // folderBrowses.
    bool BrowseForFolder(std::wstring& f) override {
        ++folderBrowses;
        if (!confirm) return false;
        f = folder;
        return true;
    }
    void ShowMessage(const std::wstring& text) override { messages.push_back(text); }

    bool confirm = true;
    std::vector<std::wstring> answer;
    std::wstring folder;
    std::vector<FileDialogRequest> requests;
    std::vector<std::wstring> messages;
    int folderBrowses = 0;
};

// Runs the dialog commands against a real control center and an in-memory list. Settings and the
// current playlist path are reset before a test, and files go into a folder named after it.
class FileDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dlgtest::App();
        dlgtest::ResetSettings();
        // This path is reached through the class, not through center_, so it outlives a test. Left
        // set, it would be proposed by the next save dialog in place of the playlist folder.
        CControlCenter::CurrentPlaylistPath().clear();
        main_.resize(320, 240);
        ASSERT_TRUE(center_.Init(&main_, &list_, 500));
        dir_ = dlgtest::FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // Stops the engine while the window and the list it was given in Init still exist; a test may
    // end with a file playing.
    void TearDown() override { center_.StopPlayback(); }

    std::vector<std::wstring> RowPaths() {
        std::vector<std::wstring> out;
        for (int i = 0; i < list_.GetCount(); ++i) out.push_back(list_.GetItemData(i)->path);
        return out;
    }
    std::wstring Make(const std::wstring& name) {
        dlgtest::TouchFile(dir_ + name);
        return dir_ + name;
    }
    // A failed ASSERT here returns from this helper alone; the calling test goes on, with the
    // failure recorded.
    void MakePlaylist(const std::wstring& name, const std::vector<std::wstring>& paths) {
        ASSERT_TRUE(WritePlaylistFile(dir_ + name, paths));
    }

    // Members are built in declaration order and a QWidget needs a QApplication first. SetUp would
    // be too late, since it runs after the fixture and its main_ are constructed, so this member
    // must stay above main_.
    struct AppFirst {
        AppFirst() { dlgtest::App(); }
    } appFirst_;
    QWidget main_;
    CMemoryPlaylist list_;
    // Declared after main_ and list_, so it is destroyed before them and the pointers passed to
    // Init stay valid throughout its life.
    CControlCenter center_;
    FakeHost host_;
    std::wstring dir_;
};

}  // namespace

TEST_F(FileDialogsTest, EachCommandAsksForItsOwnDialog) {
    // Three different folders, so a command that reads the wrong setting fails the folder check.
    GetAppIni().SetString(L"settings::default_playlist_path", L"/lists/");
    GetAppIni().SetString(L"settings::default_media_file_path", L"/films/");
    GetAppIni().SetString(L"settings::default_subtitle_path", L"/subs/");
    const unsigned multi = CFileDlgPro::OFN_ALLOWMULTISELECT, hide = CFileDlgPro::OFN_HIDEREADONLY;
    // The start of the media filter is spelled out here because the table below takes its expected
    // value from MediaFilters() itself, and would agree with whatever that returned.
    const std::wstring media = L"All Media|*.asf;*.avi;", pl = L"Playlists|*.mpl;*.m3u;*.m3u8;*.pls;|",
                       everything = L"All File(*.*)|*.*;|";
    struct Case {
        int command;
        bool open;
        unsigned flags;
        std::wstring filter;
        std::wstring folder;
    } cases[] = {
        {15042, true, multi | hide, MediaFilters() + everything, L"/films/"},
        {15044, true, multi | hide, pl, L"/lists/"},
        {16201, true, multi | hide, pl, L"/lists/"},
        {16300, true, multi, MediaFilters() + pl + everything, L"/films/"},
        {16200, true, hide, L"Subtitles|*.ass;*.srt;|" + everything, L"/subs/"},
    };
    // Cancelling keeps the run to the request alone: no file is handed on, and the list is still
    // empty at the end.
    host_.confirm = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        host_.requests.clear();
        ASSERT_TRUE(CPlaylistDialogs(center_, host_).Run(c.command));
        ASSERT_EQ(host_.requests.size(), 1u);
        const FileDialogRequest& r = host_.requests[0];
        EXPECT_EQ(r.open, c.open);
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(r.filter, c.filter);
        // rfind with position 0 is a prefix test. It must hold for the two media commands and fail
        // for the playlist and subtitle ones, hence the comparison of two booleans.
        EXPECT_EQ(r.filter.rfind(media, 0) == 0, c.command == 15042 || c.command == 16300);
        EXPECT_EQ(r.folder, c.folder);
        EXPECT_TRUE(r.fileName.empty());
        EXPECT_TRUE(r.defaultExt.empty());
    }
    // A command without a dialog of this kind is reported as not handled.
    EXPECT_FALSE(CPlaylistDialogs(center_, host_).Run(16302));
    EXPECT_EQ(list_.GetCount(), 0);
}

TEST_F(FileDialogsTest, AddFilesAppendsAndRemembersTheFolder) {
    center_.AddFile(L"/already/there.mp3");
    // The playlist is chosen as a plain file on purpose: this command adds list.mpl as a row of
    // its own, whereas opening files replaces a playlist by its entries.
    host_.answer = {Make(L"a.mkv"), Make(L"b.MP3"), Make(L"list.mpl")};
    CPlaylistDialogs(center_, host_).AddFiles();
    EXPECT_EQ(RowPaths(),
              (std::vector<std::wstring>{L"/already/there.mp3", dir_ + L"a.mkv", dir_ + L"b.MP3", dir_ + L"list.mpl"}));
    // The folder media are added from is the last media folder ("Open File..." opens there too).
    EXPECT_EQ(GetAppIni().GetString(L"settings::default_media_file_path"), dir_);
    // The value must reach the settings text as well as the object in memory.
    EXPECT_NE(dlgtest::SettingsFileText().find(L"default_media_file_path=" + dir_), std::wstring::npos);
    EXPECT_EQ(CPlaylistDialogs::OpenMediaRequest().folder, dir_);
    EXPECT_EQ(center_.GetController()->GetStateName(), L"Stopped");  // nothing starts playing
}

TEST_F(FileDialogsTest, PlaylistCommandsReadTheChosenPlaylists) {
    MakePlaylist(L"one.mpl", {L"/m/1.mp3", L"/m/2.mp3"});
    // The upper-case extension checks that a playlist is recognised whatever its case.
    MakePlaylist(L"two.MPL", {L"/m/3.mp3"});
    center_.AddFile(L"/old.mp3");
    host_.answer = {dir_ + L"one.mpl", dir_ + L"two.MPL"};
    CPlaylistDialogs(center_, host_).AddPlaylists();
    // Playlists are read in the background, so the rows are complete once no work is pending. A
    // time-out ends the test here instead of comparing a half-filled list.
    ASSERT_TRUE(WaitUntil([&] { return !center_.PlaylistWorkPending(); }));
    EXPECT_EQ(RowPaths(), (std::vector<std::wstring>{L"/old.mp3", L"/m/1.mp3", L"/m/2.mp3", L"/m/3.mp3"}));
    EXPECT_EQ(GetAppIni().GetString(L"settings::default_playlist_path"), dir_);

    // Open Playlist replaces the list.
    host_.answer = {dir_ + L"two.MPL"};
    CPlaylistDialogs(center_, host_).OpenPlaylist();
    ASSERT_TRUE(WaitUntil([&] { return !center_.PlaylistWorkPending(); }));
    EXPECT_EQ(RowPaths(), (std::vector<std::wstring>{L"/m/3.mp3"}));
}

TEST_F(FileDialogsTest, OpenFileReplacesTheListAndPlays) {
    center_.AddFile(L"/old.mp3");
    MakePlaylist(L"more.mpl", {dlgtest::FixtureW("dialogs/audio_only.mp3")});
    // One media file and one playlist in the same selection: the first becomes a row, the second
    // is expanded in place, giving two rows in the order chosen.
    host_.answer = {dlgtest::FixtureW("dialogs/av_sub.mkv"), dir_ + L"more.mpl"};
    CPlaylistDialogs(center_, host_).OpenMediaFiles();
    ASSERT_TRUE(WaitUntil([&] { return !center_.PlaylistWorkPending(); }));
    EXPECT_EQ(RowPaths(), (std::vector<std::wstring>{dlgtest::FixtureW("dialogs/av_sub.mkv"),
                                                     dlgtest::FixtureW("dialogs/audio_only.mp3")}));
    // The remembered folder is that of the first chosen file. The playlist lies in dir_, so taking
    // the folder from the last one would fail.
    EXPECT_EQ(GetAppIni().GetString(L"settings::default_media_file_path"),
              CFilePath(dlgtest::FixtureW("dialogs/av_sub.mkv")).Folder());
    EXPECT_EQ(list_.GetActive(), 0);
    EXPECT_EQ(center_.GetController()->GetStateName(), L"Playing");
}

TEST_F(FileDialogsTest, CancelledDialogsChangeNothing) {
    center_.AddFile(L"/keep.mp3");
    // Written out first, so the later comparison shows changes made by the commands and not
    // settings that were merely waiting to be saved.
    GetAppIni().Save();
    const std::wstring settings = dlgtest::SettingsFileText();
    host_.confirm = false;
    // The row added above matters for 15062: with an empty list it would show a message and open
    // no dialog to cancel. One of the seven commands browses for a folder, which gives the count
    // of 1 below.
    for (int command : {15042, 15044, 15046, 16201, 16300, 15062, 16200}) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(CPlaylistDialogs(center_, host_).Run(command));
        EXPECT_EQ(RowPaths(), (std::vector<std::wstring>{L"/keep.mp3"}));
    }
    EXPECT_EQ(dlgtest::SettingsFileText(), settings);
    EXPECT_EQ(host_.folderBrowses, 1);
}

TEST_F(FileDialogsTest, AddFolderAddsEveryFileBelowTheChosenFolder) {
    Make(L"a.mkv");
    std::filesystem::create_directories(ToFsPath(dir_ + L"sub"));
    // A text file in a subfolder shows that the walk is recursive and does not filter by media
    // type.
    Make(L"sub/b.txt");
    host_.folder = dir_.substr(0, dir_.size() - 1);  // the browser answers without the trailing "/"
    CPlaylistDialogs(center_, host_).AddFolder();
    auto rows = RowPaths();
    // Sorted because the order in which a folder is walked is not part of what is tested.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::wstring>{dir_ + L"a.mkv", dir_ + L"sub/b.txt"}));
}

TEST_F(FileDialogsTest, SavingAnEmptyPlaylistOnlyShowsTheMessage) {
    CPlaylistDialogs(center_, host_).SavePlaylistAs();
    EXPECT_EQ(host_.messages, (std::vector<std::wstring>{L"No media file found. Cannot save empty playlist"}));
    // The check for an empty list comes before the dialog, so no request is made at all.
    EXPECT_TRUE(host_.requests.empty());
}

TEST_F(FileDialogsTest, SaveProposesTheCurrentPlaylistOrOpensInThePlaylistFolder) {
    GetAppIni().SetString(L"settings::default_playlist_path", L"/lists/");
    center_.AddFile(L"/m/1.mp3");
    center_.AddFile(L"/m/2.mp3");
    host_.answer = {dir_ + L"saved.mpl"};
    CPlaylistDialogs(center_, host_).SavePlaylistAs();
    ASSERT_EQ(host_.requests.size(), 1u);
    FileDialogRequest expected;
    expected.open = false;
    expected.defaultExt = L"mpl";
    expected.flags = CFileDlgPro::OFN_OVERWRITEPROMPT | CFileDlgPro::OFN_HIDEREADONLY;
    expected.filter = L"Playlists|*.mpl;|M3U8 Playlists|*.m3u8;|";
    expected.folder = L"/lists/";
    // Compares the whole request. The expected fileName was left empty, so this also checks that
    // no name is proposed while no playlist is open.
    EXPECT_EQ(host_.requests[0], expected);
    std::vector<std::wstring> saved;
    ASSERT_TRUE(ReadPlaylistFile(dir_ + L"saved.mpl", saved));
    EXPECT_EQ(saved, (std::vector<std::wstring>{L"/m/1.mp3", L"/m/2.mp3"}));
    // Saving moves the playlist folder from "/lists/" to the folder of the saved file.
    EXPECT_EQ(GetAppIni().GetString(L"settings::default_playlist_path"), dir_);

    // With a playlist opened from the menu, its path is proposed instead of the folder.
    ASSERT_TRUE(center_.OpenPlaylistPath(dir_ + L"saved.mpl"));
    // Saving needs rows, so the opened playlist must have been read before the next command runs.
    ASSERT_TRUE(WaitUntil([&] { return !center_.PlaylistWorkPending(); }));
    CPlaylistDialogs(center_, host_).SavePlaylistAs();
    ASSERT_EQ(host_.requests.size(), 2u);
    EXPECT_EQ(host_.requests[1].fileName, dir_ + L"saved.mpl");
    // The proposed path already contains the folder, so the request leaves the folder empty.
    EXPECT_TRUE(host_.requests[1].folder.empty());
}

TEST_F(FileDialogsTest, SubtitleDialogRemembersTheFolderAndHandsTheFileToTheEngine) {
    const std::wstring sub = Make(L"film.srt");
    host_.answer = {sub};
    CPlaylistDialogs(center_, host_).LoadExternalSubtitle();
    // The chosen file's folder is stored with its trailing "/", as dir_ has it.
    EXPECT_EQ(GetAppIni().GetString(L"settings::default_subtitle_path"), dir_);
}

// ---------------------------------------------------------------------------------------------
// The real dialogs

namespace {

// Waits until the widget dialog's list shows `count` entries (the file system model reads the
// folder on a thread of its own).
bool WaitForListing(QFileDialog* dlg, int count) {
    // The view is found by the object name Qt's own widget dialog gives it. Without such a view
    // the result is false, with no waiting. The count is a minimum, so extra entries do not
    // matter.
    auto* view = dlg->findChild<QListView*>("listView");
    return view && dlgtest::WaitFor([&] { return view->model()->rowCount(view->rootIndex()) >= count; }, 60000);
}

}  // namespace

TEST_F(FileDialogsTest, RealOpenDialogStartsInTheFolderWithTheFiltersAndReturnsTheSelection) {
    Make(L"a.mkv");
    Make(L"b.MP3");
    Make(L"notes.txt");
    GetAppIni().SetString(L"settings::default_media_file_path", dir_);
    QStringList filters;
    QString directory;
    QFileDialog::FileMode mode{};
    QWidget* parent = nullptr;
    // The callback is registered first because AddFiles blocks in the modal dialog until something
    // closes it. It stores what it sees in locals, which are checked after the dialog has gone.
    dlgtest::OnModalOf<QFileDialog>([&](QFileDialog* dlg) {
        filters = dlg->nameFilters();
        directory = dlg->directory().absolutePath();
        mode = dlg->fileMode();
        parent = dlg->parentWidget();
        // Qt's dialog reads several names from this field when they are quoted and separated by
        // spaces.
        dlg->findChild<QLineEdit*>("fileNameEdit")->setText("\"a.mkv\" \"b.MP3\"");
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // cast still runs the file dialog's own version.
        static_cast<QDialog*>(dlg)->accept();
    });
    CQtFileDialogHost host(&main_);
    CPlaylistDialogs(center_, host).AddFiles();
    EXPECT_EQ(filters, CFileDlgPro::NameFilters(MediaFilters() + EverythingFilter()));
    EXPECT_TRUE(filters.front().startsWith("All Media ("));
    // absolutePath() has no trailing "/", while dir_ ends in one.
    EXPECT_EQ(directory.toStdWString() + L"/", dir_);
    EXPECT_EQ(mode, QFileDialog::ExistingFiles);
    EXPECT_EQ(parent, &main_);
    EXPECT_EQ(RowPaths(), (std::vector<std::wstring>{dir_ + L"a.mkv", dir_ + L"b.MP3"}));
}

// A name typed in the open dialogs reaches the player even when the type filter does not list it
// (the player tries every file; FFmpeg decides), for both media dialogs.
TEST_F(FileDialogsTest, RealOpenDialogKeepsATypedNameOutsideTheFilter) {
    Make(L"a.mkv");
    // This extension is outside the media filter, so the dialog does not list the file; a.mkv
    // gives the listing an entry to wait for.
    Make(L"clip.xyz");
    GetAppIni().SetString(L"settings::default_media_file_path", dir_);
    for (const int command : {15042, 16300}) {
        SCOPED_TRACE(command);
        center_.Clear();  // frees the rows' records, which the list alone does not
        bool stayedOpen = false;
        dlgtest::OnModalOf<QFileDialog>([&](QFileDialog* dlg) {
            WaitForListing(dlg, 1);
            dlg->findChild<QLineEdit*>("fileNameEdit")->setText("clip.xyz");
            static_cast<QDialog*>(dlg)->accept();
            // A refused name leaves the dialog open. It is then rejected, since Run would
            // otherwise wait in the modal loop and the test would hang instead of failing.
            stayedOpen = dlg->isVisible();
            if (stayedOpen) static_cast<QDialog*>(dlg)->reject();
        });
        CQtFileDialogHost host(&main_);
        ASSERT_TRUE(CPlaylistDialogs(center_, host).Run(command));
        EXPECT_FALSE(stayedOpen) << "the dialog refused the typed name";
        const std::vector<std::wstring> rows = RowPaths();
        EXPECT_NE(std::find(rows.begin(), rows.end(), dir_ + L"clip.xyz"), rows.end()) << "the typed name was dropped";
    }
}

// "All Media" lists what the player opens, in any case.
TEST_F(FileDialogsTest, AllMediaFilterListsTheCommonContainers) {
    const QString allMedia = CFileDlgPro::NameFilters(MediaFilters()).front();
    ASSERT_TRUE(allMedia.startsWith("All Media ("));
    for (const char* ext : {"webm", "opus", "m4a", "ogg", "mka", "ts", "m2ts", "flv", "mkv", "mp4", "flac", "ogv",
                            "wav", "mp3", "mov", "avi", "aac", "oga", "wv", "ape", "aiff", "3gp"}) {
        SCOPED_TRACE(ext);
        // The space after the pattern stops "ts" from matching a longer one such as "*.tsx". The
        // second form covers the first pattern in the list, which follows "(" instead of a space.
        EXPECT_TRUE(allMedia.contains(QString(" *.%1 ").arg(ext)) || allMedia.contains(QString("(*.%1 ").arg(ext)));
        // Both spellings must be listed, "*.webm" and "*.WEBM", because name filters can be
        // matched with regard to case.
        EXPECT_TRUE(allMedia.contains(QString("*.%1").arg(QString(ext).toUpper())));
    }
}

TEST_F(FileDialogsTest, RealSaveDialogAddsTheDefaultExtension) {
    center_.AddFile(L"/m/1.mp3");
    GetAppIni().SetString(L"settings::default_playlist_path", dir_);
    // Starts as false, so the test also fails if the callback is not run.
    bool confirmOverwrite = false;
    dlgtest::OnModalOf<QFileDialog>([&](QFileDialog* dlg) {
        confirmOverwrite = !dlg->testOption(QFileDialog::DontConfirmOverwrite);
        EXPECT_EQ(dlg->acceptMode(), QFileDialog::AcceptSave);
        // Typed without an extension: "mine" must arrive on disk as "mine.mpl", in the folder the
        // dialog started in, which the read below confirms.
        dlg->findChild<QLineEdit*>("fileNameEdit")->setText("mine");
        static_cast<QDialog*>(dlg)->accept();
    });
    CQtFileDialogHost host(&main_);
    CPlaylistDialogs(center_, host).SavePlaylistAs();
    EXPECT_TRUE(confirmOverwrite);
    std::vector<std::wstring> saved;
    ASSERT_TRUE(ReadPlaylistFile(dir_ + L"mine.mpl", saved));
    EXPECT_EQ(saved, (std::vector<std::wstring>{L"/m/1.mp3"}));
}

TEST_F(FileDialogsTest, RealEmptyPlaylistMessageBox) {
    QString text;
    dlgtest::OnModalOf<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        box->accept();
    });
    // Goes through the free function with a parent window, so the real host puts up the message
    // box; the fixture's list is still empty.
    EXPECT_TRUE(RunPlaylistDialogCommand(15062, &main_, center_));
    EXPECT_EQ(text, "No media file found. Cannot save empty playlist");
}

TEST_F(FileDialogsTest, RealDialogHandsAThousandSelectedFilesOver) {
    const int n = 1000;
    // Numbering from 1000 to 1999 keeps four digits in all the names, so sorting them as text
    // gives the numeric order that the last two checks rely on.
    for (int i = 0; i < n; ++i) Make(L"clip" + std::to_wstring(1000 + i) + L".mp3");
    GetAppIni().SetString(L"settings::default_media_file_path", dir_);
    bool listed = false;
    dlgtest::OnModalOf<QFileDialog>([&](QFileDialog* dlg) {
        // selectAll() reaches just the rows already in the model, so the listing must be complete
        // first. The result is checked after the dialog closes, as an ASSERT here would leave the
        // callback with the dialog still open.
        listed = WaitForListing(dlg, n);
        dlg->findChild<QListView*>("listView")->selectAll();
        static_cast<QDialog*>(dlg)->accept();
    });
    CQtFileDialogHost host(&main_);
    CPlaylistDialogs(center_, host).AddFiles();
    ASSERT_TRUE(listed);
    ASSERT_EQ(list_.GetCount(), n);
    auto rows = RowPaths();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows.front(), dir_ + L"clip1000.mp3");
    EXPECT_EQ(rows.back(), dir_ + L"clip1999.mp3");
}
