// A keyboard user on a transport button stays there while what the button asked for happens: the
// next or previous file loads and plays, and the focus is still on the button afterwards.
#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <string>

#include "app/misc_func.h"
#include "playback/clip_info.h"
#include "skin/playlist/skin_playlist.h"
#include "skin/skin_ctrl.h"
#include "support/main_wnd_fixture.h"

namespace {

CSkinCtrl* ControlNamed(CMainWnd& wnd, const QString& name) {
    for (QWidget* child : wnd.findChildren<QWidget*>()) {
        auto* control = dynamic_cast<CSkinCtrl*>(child);
        if (!control || !control->IsShown()) continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        if (face && face->text(QAccessible::Name) == name) return control;
    }
    return nullptr;
}

struct FocusCase {
    const char* button;  // its accessible name
    int startRow;
    int expectedRow;
};

class TransportFocus : public MainWndTest, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(TransportFocus, SpaceOnTheButtonLoadsTheFileAndKeepsTheFocus) {
    AddRows({Fixture("playback/long20.mkv"), Fixture("playlist/short_c.mp4"), Fixture("playback/video_only20.mkv")});
    wnd->show();
    QApplication::setActiveWindow(wnd.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(wnd.get()));
    ASSERT_TRUE(PlayRow(GetParam().startRow));
    CSkinCtrl* button = ControlNamed(*wnd, QString::fromUtf8(GetParam().button));
    ASSERT_NE(button, nullptr);
    // Reached as a keyboard user reaches it: Tab from the window.
    wnd->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 60 && QApplication::focusWidget() != button; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button);

    QTest::keyClick(button, Qt::Key_Space);
    auto& engine = center->GetController()->GetEngine();
    ASSERT_TRUE(SpinUntil([&] {
        return wnd->Playlist().GetActive() == GetParam().expectedRow && engine.GetStatus() == L"Playing";
    })) << ToAnsiCopy(engine.GetStatus());
    // What follows the start of playback (the loaded events, the window's fit, the first picture).
    SpinUntil([] { return false; }, 500);
    EXPECT_EQ(QApplication::focusWidget(), button)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
}

const FocusCase kCases[] = {{"Next File", 0, 1}, {"Previous File", 2, 1}};
INSTANTIATE_TEST_SUITE_P(Table, TransportFocus, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FocusCase>& info) { return info.index == 0 ? "Next" : "Previous"; });

}  // namespace
