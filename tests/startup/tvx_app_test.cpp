// CTvxApp's start-up with a command line, in process (offscreen Qt, SDL's dummy audio): in the
// default loop mode two existing files and a missing path are appended to the current playlist in
// order, the missing one is skipped, and the second file plays at once.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/file_path.h"
#include "app/misc_func.h"
#include "platform/sys/instance_checker.h"
#include "playback/clip_info.h"
#include "playlist/control_center.h"
#include "skin/playlist/skin_playlist.h"
#include "startup/tvx_app.h"
#include "subtitle/subtitle_file.h"
#include "support/wait.h"
#include "ui/main_wnd.h"

namespace {

TEST(TvxApp, CommandLineAppendsExistingPathsInOrderAndPlaysTheLast) {
    const std::string fixtures = TVX_FIXTURES_DIR;
    const std::string earlier = fixtures + "/playlist/short_a.wav";
    const std::string first = fixtures + "/playback/long20.mkv";
    const std::string second = fixtures + "/playback/video_only20.mkv";
    const std::string missing = fixtures + "/no/such/file.mp4";

    // The current playlist already holds one row (the default playlist of the last run).
    const std::wstring playlist = CControlCenter::DefaultPlaylistPath();
    CreateFolders(CFilePath(playlist).Folder());
    std::ofstream(ToFsPath(playlist), std::ios::binary) << "\xff\xfe" << ToUtf16Le(FromAnsi(earlier) + L"\r\n");

    std::vector<std::string> args = {"tvx", first, missing, second};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());

    // A script an earlier run converted and left behind (it crashed before the media closed).
    const std::wstring stale = ConvertedSubtitleFolder() + L"earlier-run.ass";
    std::ofstream(ToFsPath(stale), std::ios::binary) << "[Script Info]\n";
    ASSERT_TRUE(CFilePath(stale).Exists());

    CInstanceGuardHolder guard;
    CTvxApp app(argc, argv.data());
    ASSERT_TRUE(app.InitInstance());
    // Removed at start-up, on the subtitle loader's thread.
    WaitForSubtitleLoads();
    EXPECT_FALSE(CFilePath(stale).Exists()) << "a converted script of an earlier run survived the start";
    CMainWnd* wnd = app.GetMainWnd();
    ASSERT_NE(wnd, nullptr);
    // The window carries the player's icon (the task bar and window switcher show it).
    EXPECT_FALSE(wnd->windowIcon().isNull());
    EXPECT_FALSE(wnd->windowIcon().pixmap(32, 32).isNull());

    auto& list = wnd->Playlist();
    // The default playlist is read on a worker; the command line's rows and its play wait behind it.
    ASSERT_TRUE(WaitUntil([&] { return !app.GetControlCenter().PlaylistWorkPending(); }));
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetItemData(0)->path, FromAnsi(earlier));
    EXPECT_EQ(list.GetItemData(1)->path, FromAnsi(first));
    EXPECT_EQ(list.GetItemData(2)->path, FromAnsi(second));
    // The last one given plays (at once: no shift delay is waited for at start-up).
    CEngineDS& engine = app.GetControlCenter().GetController()->GetEngine();
    EXPECT_EQ(list.GetActive(), 2);
    EXPECT_TRUE(WaitUntil([&] { return engine.GetStatus() == L"Playing"; }, 30000));
    EXPECT_EQ(list.GetActive(), 2);

    // Closing like the close button saves the three rows as the default playlist.
    wnd->CloseLikeCloseButton();
    EXPECT_TRUE(WaitUntil([&] { return !wnd->isVisible(); }, 30000));
    std::ifstream in(ToFsPath(playlist), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 2u);
    EXPECT_EQ(FromUtf16Le(bytes.substr(2)),
              FromAnsi(earlier) + L"\r\n" + FromAnsi(first) + L"\r\n" + FromAnsi(second) + L"\r\n");
}

}  // namespace
