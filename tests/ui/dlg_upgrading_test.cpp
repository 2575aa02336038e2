// The update notice: caption, text, placement on the screen, the link, and the answer it returns.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <cstdlib>

#include "app/tvx_names.h"
#include "support/dialogs_test_support.h"
#include "ui/dialog_support.h"
#include "ui/dlg_upgrading.h"
#include "ui/web_links.h"

namespace {

// Runs the update notice as a real modal dialog and checks what it shows, where it opens and what
// it answers. Each modal test first hands dlgtest::OnModalOf a callback, then starts the dialog;
// the callback inspects the running dialog and closes it, which lets the modal call return. The
// web site variable and the page opener are process-wide, so the fixture resets both after each
// test, even one cut short by a failed ASSERT.
class UpgradingTest : public ::testing::Test {
protected:
    void SetUp() override { dlgtest::App(); }
    void TearDown() override {
        unsetenv("TVX_WEB_SITE");
        tvx_ui::SetWebPageOpener(nullptr);
    }
};

}  // namespace

TEST_F(UpgradingTest, CaptionAndTextNameTheProductAndTheInstaller) {
    CDlgUpgrading dlg(L"2.8.5");
    dlg.SetInstallerFileName(L"TVX_Setup_2.9.0.exe");
    // Guards against a silent pass: the expectations inside the callback count for nothing if it
    // never runs.
    bool seen = false;
    dlgtest::OnModalOf<CDlgUpgrading>(
        [&](CDlgUpgrading* d) {
            EXPECT_EQ(d->windowTitle(), "Tavix Media Player 2.8.5");
            EXPECT_EQ(d->TextLabel()->text(), "TVX new revision availabled!\n\nTVX_Setup_2.9.0.exe");
            EXPECT_EQ(d->InstallButton()->text(), "Install");
            EXPECT_TRUE(d->InstallButton()->isDefault());
            d->reject();
        },
        &seen);
    dlg.DoModal();
    EXPECT_TRUE(seen);
    // An empty version still leaves the trailing space after the product name.
    EXPECT_EQ(CDlgUpgrading::Caption(L""), L"Tavix Media Player ");
    EXPECT_EQ(CDlgUpgrading::NoticeText(L"a.run"), L"TVX new revision availabled!\n\na.run");
}

TEST_F(UpgradingTest, PlacementIsAHundredPixelsFromTheRightAndBottomEdges) {
    struct Case {
        QRect screen;
        QSize client;
        QPoint expected;
    } cases[] = {
        {QRect(0, 0, 1920, 1080), QSize(400, 200), QPoint(1420, 780)},
        {QRect(0, 0, 800, 600), QSize(300, 150), QPoint(400, 350)},
        // A primary screen that does not start at the origin (a second monitor on the left).
        {QRect(1280, 0, 1920, 1200), QSize(400, 200), QPoint(2700, 900)},
    };
    // Third case: x = 1280 + 1920 - 400 - 100 = 2700 and y = 0 + 1200 - 200 - 100 = 900, so the
    // screen's own origin must be added.
    for (const auto& c : cases) EXPECT_EQ(CDlgUpgrading::Placement(c.screen, c.client), c.expected);
}

TEST_F(UpgradingTest, OpensAtItsPlaceWithoutOwner) {
    CDlgUpgrading dlg(L"2.8.5");
    dlg.SetInstallerFileName(L"TVX_Setup_2.9.0.exe");
    QPoint pos;
    QSize size;
    dlgtest::OnModalOf<CDlgUpgrading>([&](CDlgUpgrading* d) {
        // Taken while the dialog is open, since these are the values the user sees.
        pos = d->pos();
        size = d->size();
        d->reject();
    });
    dlg.DoModal();
    EXPECT_EQ(dlg.parentWidget(), nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(pos, CDlgUpgrading::Placement(screen, size));
    // QRect::right() is left + width - 1, so the 1 is added back to get the true edge before
    // taking off the margin.
    EXPECT_EQ(pos.x() + size.width(), screen.right() + 1 - 100);
}

TEST_F(UpgradingTest, InstallAnswersIdOkAndEveryOtherCloseIdCancel) {
    struct Case {
        const char* how;
        std::function<void(CDlgUpgrading*)> act;
        int expected;
    } cases[] = {
        {"Install", [](CDlgUpgrading* d) { d->InstallButton()->click(); }, IDOK},
        {"close box", [](CDlgUpgrading* d) { d->close(); }, IDCANCEL},
        {"Escape",
         [](CDlgUpgrading* d) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(d, &esc);
         },
         IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // ShowUpgradingDialog gives no access to its dialog, so the callback must be set before
        // each call.
        dlgtest::OnModalOf<CDlgUpgrading>(c.act);
        EXPECT_EQ(ShowUpgradingDialog(L"TVX_Setup_2.9.0.exe"), c.expected);
    }
}

TEST_F(UpgradingTest, WhatsNewOpensTheChangeLogMarkedAsFromTheUpdate) {
    std::vector<QUrl> opened;
    tvx_ui::SetWebPageOpener([&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    {
        unsetenv("TVX_WEB_SITE");
        CDlgUpgrading dlg(L"2.8.5");
        EXPECT_EQ(dlg.WhatsNewLink(), nullptr);
    }
    // Must come before the constructor: the dialog built without the variable has no link.
    setenv("TVX_WEB_SITE", "https://updates.example.net", 1);
    CDlgUpgrading dlg(L"2.8.5");
    ASSERT_NE(dlg.WhatsNewLink(), nullptr);
    EXPECT_TRUE(dlg.WhatsNewLink()->text().contains(">What's New</a>"));
    // Emitting the signal replaces a mouse click; the recording opener then receives the address,
    // with the constructor's version in v.
    emit dlg.WhatsNewLink()->linkActivated("changelog");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), "https://updates.example.net/media-player/changelog.htm?v=2.8.5&u=1");
}
