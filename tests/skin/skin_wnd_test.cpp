// The skinned window: hit areas, minimum size, moving by hand when no window manager answers, the
// focused title bar, and the committed artwork being what the generator draws.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include "support/skin_test_support.h"

// Points sit either side of each boundary, so a shifted band shows up. In the 300 by 200 window y
// 4 is still Top and y 5 already Caption, which makes the top band five pixels deep. The 8-pixel
// grip begins at x 292, so x 291 at the same height falls back to Caption.
TEST(SkinWnd, HitAreasOfBandsGripAndCaption) {
    CSkinTestWnd window(QSize(300, 200));
    using A = CSkinWnd::HitArea;
    struct Case {
        QPoint at;
        A area;
    } cases[] = {
        {{295, 195}, A::BottomRight},  // grip and bottom band: the grip wins
        {{293, 193}, A::BottomRight},  // grip only (8 x 8)
        {{291, 193}, A::Caption},     {{2, 2}, A::TopLeft},     {{2, 197}, A::BottomLeft}, {{297, 2}, A::TopRight},
        {{2, 100}, A::Left},          {{296, 100}, A::Right},   {{150, 4}, A::Top},        {{150, 196}, A::Bottom},
        {{150, 5}, A::Caption},       {{150, 100}, A::Caption},
    };
    for (const Case& c : cases) EXPECT_EQ(window.HitTest(c.at), c.area) << c.at.x() << "," << c.at.y();
}

TEST(SkinWnd, MinimumTrackSizeIsApplied) {
    CSkinTestWnd window(QSize(300, 200));
    EXPECT_EQ(window.minimumSize(), QSize(200, 150));
    // Asks for less than the minimum in both directions; Qt clamps a resize to minimumSize, so 50
    // by 50 ends as 200 by 150.
    window.resize(50, 50);
    EXPECT_EQ(window.size(), QSize(200, 150));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
}

TEST(SkinWnd, MovesAndSizesByHandWithoutAWindowManager) {
    // The offscreen platform has no window manager: startSystemMove / startSystemResize answer
    // false and the window follows the pointer itself.
    CSkinTestWnd window(QSize(400, 300));
    window.activateWindow();
    // With no window manager to activate the window, the application is told directly; the focus
    // check after the drag relies on it.
    QApplication::setActiveWindow(&window);
    window.move(100, 100);
    const QPoint start = window.pos();
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(&window, QPoint(230, 170));
    // The point is relative to the window, which has already moved, so on screen it lies another
    // (30, 20) further on. The expected total holds only if the release itself moves nothing.
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(230, 170));
    EXPECT_EQ(window.pos(), start + QPoint(30, 20));
    EXPECT_TRUE(window.hasFocus());

    const QSize before = window.size();
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(398, 298));  // the grip
    QTest::mouseMove(&window, QPoint(420, 330));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(420, 330));
    // The pointer went from (398, 298) to (420, 330), so the size grows by the same (22, 32), to
    // 422 by 332.
    EXPECT_EQ(window.size(), before + QSize(22, 32));
    // Controls follow the new size.
    EXPECT_EQ(window.close.geometry().x(), window.width() - 17);
}

TEST(SkinWnd, ControlsTakeTheirOwnInputAndDisabledOnesPassItToTheWindow) {
    CSkinTestWnd window(QSize(400, 300));
    window.move(50, 50);
    CEventRecorder log;
    log.Listen(window.screen, {L"LeftDown"});
    window.screen.setEnabled(false);  // as the main window does
    const QPoint start = window.pos();
    // Kept in window coordinates because the move and the release go to the window; only the press
    // is translated into the control's own coordinates.
    const QPoint inScreen = window.screen.geometry().center();
    QTest::mousePress(&window.screen, Qt::LeftButton, {}, window.screen.mapFrom(&window, inScreen));
    QTest::mouseMove(&window, inScreen + QPoint(10, 0));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, inScreen + QPoint(10, 0));
    EXPECT_TRUE(log.Empty());
    // The window moved by the pointer's 10 pixels, so the press on the disabled control reached it
    // and started a drag.
    EXPECT_EQ(window.pos(), start + QPoint(10, 0));
}

TEST(SkinWnd, TitleBarFollowsTheFocus) {
    CSkinTestWnd window(QSize(300, 200));
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    window.setFocus();
    EXPECT_TRUE(window.IsFrameFocused());
    window.playlist.View().setFocus();  // the focus is on a child, not the window itself
    EXPECT_FALSE(window.IsFrameFocused());
}

TEST(SkinArtwork, CommittedImagesAreWhatTheGeneratorDraws) {
    const QString tool = QString(TVX_BIN_DIR) + "/tvx-skin-art";
    ASSERT_TRUE(QFile::exists(tool));
    const QString out = QString::fromStdWString(MakeTempFolder("art"));
    QProcess run;
    run.start(tool, {out});
    ASSERT_TRUE(run.waitForFinished(120000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    const QString committed = QString(TVX_SOURCE_DIR) + "/resources/";
    int compared = 0;
    for (const QString& folder : {QString("skin"), QString("skins/Ember")}) {
        // Walks what the generator has just drawn, so a new image that was never committed fails
        // at the open below.
        for (const QString& name : QDir(out + folder).entryList(QDir::Files)) {
            QFile fresh(out + folder + "/" + name), kept(committed + folder + "/" + name);
            ASSERT_TRUE(fresh.open(QIODevice::ReadOnly));
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << name.toStdString() << " is not committed";
            // Compares inside EXPECT_TRUE so that a mismatch doesn't print the raw image bytes.
            EXPECT_TRUE(fresh.readAll() == kept.readAll())
                << name.toStdString() << " differs: run tvx-skin-art resources";
            ++compared;
        }
    }
    // A missing output folder lists no files and the loops would pass without comparing anything;
    // this floor of 56 files prevents that.
    EXPECT_GE(compared, 36 + 20);
}
