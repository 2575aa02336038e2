// Every dialog without a mouse: the focus starts inside it, Tab and Shift+Tab each walk a chain
// that reaches every enabled input and button and comes back to where it started (no trap),
// each label's mnemonic (Alt+letter) moves the focus to its input, Enter does what the default
// button does and Escape cancels.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "playback/media_facts.h"
#include "support/dialogs_test_support.h"
#include "ui/dlg_about.h"
#include "ui/dlg_media_info.h"
#include "ui/dlg_open_url.h"
#include "ui/dlg_upgrading.h"
#include "ui/file_dlg_pro.h"
#include "ui/psheet_option.h"

namespace {

struct DialogCase {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> make;
    // What Enter does with the focus where the dialog put it: accept (the default button) or
    // nothing (no default button can act yet).
    bool enterAccepts;
    // Walk the Tab chain (Qt's own file dialog is only checked for Enter and Escape).
    bool ownChain = true;
};

std::unique_ptr<QDialog> OpenUrl(const char* text) {
    auto d = std::make_unique<COpenUrlDialog>();
    if (auto* edit = d->findChild<QLineEdit*>()) edit->setText(QString::fromUtf8(text));
    return d;
}

std::unique_ptr<QDialog> OptionsOnPage(int page) {
    auto d = std::make_unique<CPSheetOption>();
    d->findChild<QTabWidget*>()->setCurrentIndex(page);
    return d;
}

std::unique_ptr<QDialog> MediaInfo() {
    MediaInfoFacts f;
    f.path = L"/media/film.mkv";
    f.fileSize = 1 << 20;
    f.durationSeconds = 65;
    f.width = 640;
    f.height = 480;
    return std::make_unique<CDlgMediaInfo>(nullptr, f);
}

std::unique_ptr<QDialog> Upgrading() {
    auto d = std::make_unique<CDlgUpgrading>(L"2.8.0");
    d->SetInstallerFileName(L"tvx-setup.exe");
    return d;
}

const DialogCase kDialogs[] = {
    {"OpenUrlWithAnAddress", [] { return OpenUrl("https://example.org/live.m3u8"); }, true},
    {"OpenUrlEmpty", [] { return OpenUrl(""); }, false},
    {"OptionsSubtitlePage", [] { return OptionsOnPage(0); }, true},
    {"OptionsPlaybackPage", [] { return OptionsOnPage(1); }, true},
    {"MediaInformation", MediaInfo, true},
    {"About", [] { return std::make_unique<CDlgAbout>(nullptr, L"2.8.0"); }, true},
    {"Upgrading", Upgrading, true},
    {"FileDialog",
     [] {
         auto d = std::make_unique<CFileDlgPro>(true, L"", L"", 0u, L"All Media|*.mkv;*.mp4|", nullptr);
         d->setOption(QFileDialog::DontUseNativeDialog, true);
         return d;
     },
     false, false},
};

class DialogKeys : public ::testing::TestWithParam<DialogCase> {
protected:
    void SetUp() override {
        dlgtest::App();
        dlgtest::ResetSettings();
        // The web links show (About's change log, the notice's "What's New"): they take the focus too.
        setenv("TVX_WEB_SITE", "https://example.org", 1);
        dialog = GetParam().make();
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }
    void TearDown() override {
        dialog.reset();
        unsetenv("TVX_WEB_SITE");
    }
    // What the keyboard must reach: every shown, enabled widget that takes the focus by Tab.
    std::set<QWidget*> Reachable() const {
        std::set<QWidget*> out;
        for (QWidget* w : dialog->findChildren<QWidget*>())
            // A widget with a focus proxy (the tab widget: its tab bar) is reached through the proxy.
            if (w->isVisibleTo(dialog.get()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
                !w->focusProxy())
                out.insert(w);
        return out;
    }
    QWidget* Focus() const { return QApplication::focusWidget(); }
    // Presses `key` until the focus is back at the start; returns the widgets passed through.
    std::set<QWidget*> Walk(Qt::KeyboardModifiers modifiers, bool& cameBack) {
        std::set<QWidget*> seen;
        QWidget* start = Focus();
        cameBack = false;
        for (int i = 0; i < 200 && !cameBack; ++i) {
            QTest::keyClick(Focus(), Qt::Key_Tab, modifiers);
            seen.insert(Focus());
            cameBack = Focus() == start;
        }
        return seen;
    }
    std::unique_ptr<QDialog> dialog;
};

TEST_P(DialogKeys, FocusStartsInsideAndTabReachesEveryInputAndButtonBothWays) {
    QWidget* start = Focus();
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(dialog->isAncestorOf(start)) << start->metaObject()->className();
    if (!GetParam().ownChain) return;
    const std::set<QWidget*> reachable = Reachable();
    EXPECT_FALSE(reachable.empty());
    for (Qt::KeyboardModifiers direction : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        bool cameBack = false;
        const std::set<QWidget*> seen = Walk(direction, cameBack);
        EXPECT_TRUE(cameBack) << (direction == Qt::NoModifier ? "Tab" : "Shift+Tab") << " never returned";
        for (QWidget* w : reachable)
            EXPECT_TRUE(seen.count(w)) << (direction == Qt::NoModifier ? "Tab" : "Shift+Tab") << " misses a "
                                       << w->metaObject()->className() << " \"" << w->objectName().toStdString()
                                       << "\"";
        for (QWidget* w : seen) EXPECT_TRUE(dialog->isAncestorOf(w)) << "the focus left the dialog";
    }
}

TEST_P(DialogKeys, EveryLabelMnemonicReachesItsInput) {
    int labels = 0;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        QWidget* buddy = label->buddy();
        if (!buddy || !label->isVisibleTo(dialog.get())) continue;
        ++labels;
        const QString text = label->text();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        ASSERT_GE(amp, 0) << "no mnemonic on \"" << text.toStdString() << "\"";
        ASSERT_LT(amp + 1, text.size());
        // Somewhere else first, then the label's Alt+letter.
        dialog->findChildren<QAbstractButton*>().constLast()->setFocus();
        QTest::keyClick(Focus(), text[amp + 1].toLower().toLatin1(), Qt::AltModifier);
        EXPECT_EQ(Focus(), buddy) << text.toStdString();
    }
    if (std::string(GetParam().name).rfind("OpenUrl", 0) == 0 || std::string(GetParam().name) == "OptionsSubtitlePage")
        EXPECT_GT(labels, 0);
}

TEST_P(DialogKeys, EnterDoesWhatTheDefaultButtonDoes) {
    QTest::keyClick(Focus(), Qt::Key_Return);
    if (GetParam().enterAccepts) {
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    } else {
        EXPECT_TRUE(dialog->isVisible());
    }
}

TEST_P(DialogKeys, EscapeCancels) {
    QTest::keyClick(Focus(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

INSTANTIATE_TEST_SUITE_P(Table, DialogKeys, ::testing::ValuesIn(kDialogs),
                         [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

}  // namespace
