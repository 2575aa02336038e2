#pragma once
// A main window over a real control center under offscreen Qt with SDL's dummy audio: what every
// main-window test starts from. The window is built as the player builds it (Initialize), so the
// settings and the default playlist of this test's own profile folder are read.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "events/subject.h"
#include "playlist/control_center.h"
#include "ui/main_wnd.h"

#include "support/fixture_paths.h"
#include "support/test_app.h"
#include "support/wait.h"

class CClipInfo;

// Spins the event loop until `done` or `timeoutMs` (returns as soon as it holds).
inline bool SpinUntil(const std::function<bool()>& done, int timeoutMs = kDefaultWaitMs) {
    return WaitUntil(done, timeoutMs);
}
inline std::wstring Fixture(const std::string& relative) { return FixturePathW(relative); }
// The controller, with the control center's playlist logic taken off it: a test that tells the
// windows an item ended or failed sees their reaction alone (the logic would load the next row).
inline CPlaybackController& WithoutPlaylistLogic(CControlCenter& center) {
    center.GetController()->SetPlaylistListener(nullptr);
    return *center.GetController();
}

class MainWndTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The window SetUp builds; a test may give a subclass that watches the hooks.
    virtual std::unique_ptr<CMainWnd> MakeWindow(CControlCenter& c, ISubject& a) {
        return std::make_unique<CMainWnd>(c, a);
    }

    // Adds rows for the paths (nothing plays).
    void AddRows(const std::vector<std::wstring>& paths);
    // Plays row `index` as a double click does and waits until it plays.
    bool PlayRow(int index);
    // A record the window gets with "MediaLoaded" (not in any row; freed by the fixture).
    CClipInfo* MakeClip(int width, int height, double duration, const std::wstring& title);

    std::unique_ptr<CControlCenter> center;
    ISubject app;
    std::unique_ptr<CMainWnd> wnd;
    std::vector<std::unique_ptr<CClipInfo>> clips;
};
