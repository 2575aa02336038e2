/*
 * Builds and tears down a real main window over a real control center for each test. SetUp wipes
 * the stored state first, since the center and the window are created on top of it. The window
 * refers to the center, so TearDown destroys them in the reverse order.
 */
#include "support/main_wnd_fixture.h"

#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>

#include "app/app_ini.h"
#include "app/file_path.h"
#include "app/misc_func.h"
#include "app/window_state.h"
#include "playback/clip_info.h"
#include "skin/playlist/skin_playlist.h"

void MainWndTest::SetUp() {
    TestApp();
    // Every test starts from the default settings and an empty default playlist.
    ::unlink(ToFsPath(CAppIni::SettingsFilePath()).c_str());
    ::unlink(ToFsPath(CControlCenter::DefaultPlaylistPath()).c_str());
    ::unlink(ToFsPath(WindowStateFile()).c_str());
    GetAppIni().Document().Clear();
    center = std::make_unique<CControlCenter>();
    wnd = MakeWindow(*center, app);
    ASSERT_TRUE(wnd->Initialize(nullptr));
    wnd->resize(960, 540);
    SpinFor(50);
}

void MainWndTest::TearDown() {
    // A failed SetUp can leave no center, hence the check.
    if (center) center->StopPlayback();
    wnd.reset();
    center.reset();
    clips.clear();
}

void MainWndTest::AddRows(const std::vector<std::wstring>& paths) {
    for (const auto& p : paths) center->AddFile(p);
}

bool MainWndTest::PlayRow(int index) {
    wnd->Playlist().SetActive(index);
    // The shift state is chosen before ShiftNow, which acts on it. The result is false if the
    // engine never reports "Playing" within the default wait.
    center->SetShiftState(CClipShiftStateJump::Instance());
    center->ShiftNow();
    return SpinUntil([&] { return center->GetController()->GetEngine().GetStatus() == L"Playing"; });
}

CClipInfo* MainWndTest::MakeClip(int width, int height, double duration, const std::wstring& title) {
    auto clip = std::make_unique<CClipInfo>(L"/media/made-up.mp4");
    clip->width = width;
    clip->height = height;
    clip->duration = duration;
    clip->title = title;
    clips.push_back(std::move(clip));
    // The pointer stays valid as clips grows, because the vector moves the owning pointers and not
    // the records.
    return clips.back().get();
}
