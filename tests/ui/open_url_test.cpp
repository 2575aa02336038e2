// "Open URL...": the address box offers OK only for an http(s) address; Ctrl+U and the menu row
// open it; the address is appended and plays through a server the test runs on 127.0.0.1; while
// it connects the video says "Connecting..." (Escape gives up), and a refused connection says why
// and marks its row failed.
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "app/file_path.h"
#include "playback/clip_info.h"
#include "skin/playlist/skin_playlist.h"
#include "support/dialogs_test_support.h"
#include "support/http_test_server.h"
#include "support/main_wnd_fixture.h"
#include "ui/dlg_open_url.h"
#include "ui/main_menu.h"
#include "ui/on_screen_message.h"

namespace {

TEST(OpenUrlDialog, OkOnlyForAnHttpOrHttpsAddress) {
    dlgtest::App();
    COpenUrlDialog dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Open URL");
    QPushButton* ok = dialog.Buttons()->button(QDialogButtonBox::Ok);
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"", false},
        {"https://", false},
        {"http://example.invalid/a.mkv", true},
        {"  https://example.invalid/live.m3u8  ", true},
        {"HTTP://example.invalid/a.mkv", true},
        {"ftp://example.invalid/a.mkv", false},
        {"file:///etc/passwd", false},
        {"/home/user/a.mkv", false},
        {"example.invalid/a.mkv", false},
    };
    for (const auto& c : cases) {
        dialog.Edit()->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(ok->isEnabled(), c.ok) << c.text;
    }
    dialog.Edit()->setText("  https://example.invalid/live.m3u8 ");
    EXPECT_EQ(dialog.Url(), L"https://example.invalid/live.m3u8");
}

void PressCtrlU(CMainWnd& w) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_U, Qt::ControlModifier);
    QCoreApplication::sendEvent(&w, &down);
}

// Answers the next "Open URL" box with `url` (OK) or cancels it (empty).
void AnswerOpenUrl(const std::string& url, bool* seen) {
    dlgtest::OnModalOf<COpenUrlDialog>(
        [url](COpenUrlDialog* d) {
            if (url.empty()) {
                d->Buttons()->button(QDialogButtonBox::Cancel)->click();
                return;
            }
            d->Edit()->setText(QString::fromStdString(url));
            d->Buttons()->button(QDialogButtonBox::Ok)->click();
        },
        seen);
}

TEST_F(MainWndTest, CtrlUOpensTheBoxAndTheAddressPlays) {
    CHttpTestServer server;
    server.Serve("/clip.mkv", ReadWholeFile(FixturePath("playback/long20.mkv")), "video/x-matroska");
    AddRows({Fixture("playback/video_only20.mkv")});
    bool seen = false;
    AnswerOpenUrl("", &seen);
    PressCtrlU(*wnd);
    EXPECT_TRUE(seen);
    EXPECT_EQ(wnd->Playlist().GetCount(), 1) << "Cancel adds nothing";

    seen = false;
    AnswerOpenUrl(server.Url("/clip.mkv"), &seen);
    PressCtrlU(*wnd);
    EXPECT_TRUE(seen);
    ASSERT_EQ(wnd->Playlist().GetCount(), 2);
    EXPECT_EQ(wnd->Playlist().GetItemData(1)->path, FromFsPath(server.Url("/clip.mkv")));
    EXPECT_EQ(wnd->Playlist().GetActive(), 1);
    ASSERT_TRUE(SpinUntil([&] { return center->GetController()->GetStatus() == L"Playing"; }));
    EXPECT_GE(server.Requests("/clip.mkv"), 1);
    EXPECT_EQ(center->GetController()->LoadedMediaPath(), FromFsPath(server.Url("/clip.mkv")));

    // The menu row runs the same box.
    seen = false;
    AnswerOpenUrl("", &seen);
    wnd->OnCommand(menu_cmd::kOpenUrl);
    EXPECT_TRUE(seen);
}

TEST_F(MainWndTest, ConnectingShowsAMessageEscapeGivesUpAndARefusalSaysWhy) {
    CHttpTestServer server;
    server.Stall("/stall.mkv");
    COnScreenMessage* message = wnd->OnScreenMessage();
    ASSERT_NE(message, nullptr);
    bool seen = false;
    AnswerOpenUrl(server.Url("/stall.mkv"), &seen);
    PressCtrlU(*wnd);
    ASSERT_TRUE(seen);
    ASSERT_TRUE(center->GetController()->IsOpening());
    EXPECT_TRUE(message->IsShowing());
    EXPECT_EQ(message->Text(), L"Connecting...");
    ASSERT_TRUE(SpinUntil([&] { return server.Requests("/stall.mkv") >= 1; }));
    // The window answers while the server says nothing; Escape ends the wait.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(wnd.get(), &escape);
    EXPECT_FALSE(center->GetController()->IsOpening());
    EXPECT_EQ(center->GetController()->GetStateName(), L"Stopped");
    EXPECT_EQ(wnd->Playlist().GetItemData(0)->loadFailed, 0);
    // Alone in the list, the failed address is not followed by another row's "Connecting...".
    center->Clear();

    const std::string refused = "http://127.0.0.1:" + std::to_string(CHttpTestServer::RefusingPort()) + "/clip.mkv";
    seen = false;
    AnswerOpenUrl(refused, &seen);
    PressCtrlU(*wnd);
    ASSERT_TRUE(seen);
    ASSERT_EQ(wnd->Playlist().GetCount(), 1);
    ASSERT_TRUE(SpinUntil([&] { return wnd->Playlist().GetItemData(0)->loadFailed == 1; }));
    ASSERT_TRUE(SpinUntil([&] { return message->Text().rfind(L"Connection failed: ", 0) == 0; }));
    EXPECT_NE(message->Text().find(L"refused"), std::wstring::npos) << ToFsPath(message->Text());
}

// Rows that go while their address still connects take the opening with them: the engine would
// otherwise write the freed record when the server answers.
TEST_F(MainWndTest, ClearingTheListStopsAnOpeningAddress) {
    CHttpTestServer server;
    server.Stall("/stall.mkv");
    center->AppendAndPlay({FromFsPath(server.Url("/stall.mkv"))});
    ASSERT_TRUE(SpinUntil([&] { return server.Requests("/stall.mkv") >= 1; }));
    ASSERT_TRUE(center->GetController()->IsOpening());
    center->Clear();
    EXPECT_FALSE(center->GetController()->IsOpening());
    EXPECT_EQ(center->GetController()->GetStateName(), L"Stopped");

    center->AppendAndPlay({FromFsPath(server.Url("/stall.mkv"))});
    ASSERT_TRUE(SpinUntil([&] { return server.Requests("/stall.mkv") >= 2; }));
    ASSERT_TRUE(center->GetController()->IsOpening());
    wnd->Playlist().View().SetRowSelected(0, true);
    center->DeleteSelected();
    EXPECT_EQ(wnd->Playlist().GetCount(), 0);
    EXPECT_FALSE(center->GetController()->IsOpening());
}

}  // namespace
