// What the main window shows of the item that plays: the title with its tags, and on the screen
// the cover art of music (fitted, aspect kept) or a placeholder, never a black box.
#include "ui/now_playing.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QWidget>
#include <memory>

#include "playback/clip_info.h"
#include "playback/playback_controller.h"
#include "skin/skin_screen.h"
#include "support/dialogs_test_support.h"

namespace {

// A new QImage of a given size holds uninitialised pixels, so the fill is needed before use.
QImage Solid(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Each channel may differ by up to 39, which leaves room for scaling and painting. Black still
// fails against (220, 40, 30), because red alone is 220 apart.
bool Near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

// Pixels of the screen as it paints itself.
QImage Shot(CSkinScreen& screen) { return screen.grab().toImage(); }

// Exact, unlike Near: one pixel of (1, 0, 0) fails it. An image without pixels passes, so the
// screen must have a size.
bool AllBlack(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != QColor(Qt::black)) return false;
    return true;
}

class NowPlayingTest : public ::testing::Test {
protected:
    // Qt needs the application object before the first widget, and the fixture's members are
    // constructed before SetUp runs. That is why the parent is a pointer filled here.
    void SetUp() override {
        dlgtest::App();
        parent_ = std::make_unique<QWidget>();
        parent_->resize(400, 300);
        parent_->show();
    }
    std::unique_ptr<QWidget> parent_;  // made once the application exists
};

}  // namespace

TEST_F(NowPlayingTest, TheCoverIsFittedWithItsAspectOnTheBlack) {
    // A local with a parent that outlives it: the screen is destroyed at the end of the test body
    // and leaves parent_ then, so parent_ does not delete it a second time.
    CSkinScreen screen;
    ASSERT_TRUE(screen.Create(parent_.get(), 0, 0, 400, 100));
    screen.show();
    const QImage cover = Solid({64, 48}, QColor(220, 40, 30));  // 4:3
    // The green icon is passed along with the cover, so painting the placeholder by mistake would
    // fail the red checks below.
    screen.ShowArtwork(cover, Solid({16, 16}, Qt::green), QStringLiteral("caption"));
    ASSERT_TRUE(screen.ShowsCover());
    // 4:3 in 400 x 100: 133 x 100, centred.
    EXPECT_EQ(screen.CoverRect(), QRect(133, 0, 133, 100));
    QImage shot = Shot(screen);
    EXPECT_TRUE(Near(shot.pixelColor(200, 50), QColor(220, 40, 30)));
    // Just inside the cover's top left corner, which is at (133, 0); this catches a picture
    // painted smaller than CoverRect says.
    EXPECT_TRUE(Near(shot.pixelColor(135, 2), QColor(220, 40, 30)));
    EXPECT_EQ(shot.pixelColor(20, 50), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(380, 50), QColor(Qt::black));

    // A tall screen: full width, bars above and below; the scaled picture follows the size.
    screen.resize(200, 300);
    // 200 wide at 4:3 gives 150 high, and (300 - 150) / 2 leaves 75 above.
    EXPECT_EQ(screen.CoverRect(), QRect(0, 75, 200, 150));
    shot = Shot(screen);
    EXPECT_TRUE(Near(shot.pixelColor(100, 150), QColor(220, 40, 30)));
    EXPECT_TRUE(Near(shot.pixelColor(2, 77), QColor(220, 40, 30)));
    EXPECT_EQ(shot.pixelColor(100, 20), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(100, 280), QColor(Qt::black));

    screen.HideArtwork();
    EXPECT_FALSE(screen.ShowsArtwork());
    EXPECT_TRUE(AllBlack(Shot(screen)));
}

TEST_F(NowPlayingTest, WithoutACoverThePlaceholderShowsIconAndCaption) {
    CSkinScreen screen;
    ASSERT_TRUE(screen.Create(parent_.get(), 0, 0, 300, 240));
    screen.show();
    EXPECT_TRUE(AllBlack(Shot(screen)));
    screen.ShowArtwork(QImage(), Solid({32, 32}, Qt::green), QStringLiteral("Some Song"));
    EXPECT_TRUE(screen.ShowsArtwork());
    EXPECT_FALSE(screen.ShowsCover());
    EXPECT_TRUE(screen.CoverRect().isNull());
    const QImage shot = Shot(screen);
    // The icon, dimmed, about the middle; the caption's grey below it.
    const QColor middle = shot.pixelColor(150, 110);
    // Pure green would be 255; the low limit allows for the dimming, and the red limit below rules
    // out a grey or white pixel.
    EXPECT_GT(middle.green(), 60) << middle.name().toStdString();
    EXPECT_LT(middle.red(), 30);
    bool captionDrawn = false;
    for (int y = 125; y < 240 && !captionDrawn; ++y)
        for (int x = 0; x < 300 && !captionDrawn; ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Grey means three channels within 10 of each other, and red above 60 excludes the
            // black ground. The green icon has almost no red, so its pixels cannot pass for the
            // caption.
            captionDrawn = c.red() > 60 && std::abs(c.red() - c.green()) < 10 && std::abs(c.red() - c.blue()) < 10;
        }
    EXPECT_TRUE(captionDrawn);
}

TEST_F(NowPlayingTest, TitleAndScreenFollowTheLoadedItem) {
    QWidget window;
    window.resize(400, 300);
    CSkinScreen screen;
    ASSERT_TRUE(screen.Create(&window, 0, 0, 400, 300));
    window.show();
    CPlaybackController controller;
    ASSERT_TRUE(controller.Init(&screen));
    // Locals are destroyed in reverse order, so the view goes before the window, screen and
    // controller it was given.
    CNowPlayingView view(window, screen, controller);
    const QString product = QStringLiteral("Tavix Media Player");

    CClipInfo tagged(dlgtest::FixtureW("music/tagged_cover.mp3"));
    ASSERT_TRUE(controller.Load(&tagged));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Blue Orchid \u2014 The Testers - ") + product);
    EXPECT_TRUE(screen.ShowsCover());
    EXPECT_EQ(screen.CoverRect(), QRect(0, 0, 400, 300));  // the 64x48 cover fills a 4:3 screen
    // The video window has to stay hidden for music, or it would cover the artwork.
    EXPECT_FALSE(controller.GetVideoWindow()->isVisible());
    controller.TogglePlay();
    EXPECT_TRUE(screen.ShowsCover());
    controller.Stop();
    EXPECT_FALSE(screen.ShowsArtwork());

    CClipInfo plain(dlgtest::FixtureW("music/untagged.mp3"));
    ASSERT_TRUE(controller.Load(&plain));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("untagged.mp3 - ") + product);
    // ShowsArtwork is true for a cover and for the placeholder alike; ShowsCover tells the two
    // apart.
    EXPECT_TRUE(screen.ShowsArtwork());
    EXPECT_FALSE(screen.ShowsCover());

    CClipInfo film(dlgtest::FixtureW("dialogs/av_sub.mkv"));
    // Loaded without a Stop in between, so the load itself has to take the placeholder away and
    // bring the video window back.
    ASSERT_TRUE(controller.Load(&film));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("av_sub.mkv - ") + product);
    EXPECT_FALSE(screen.ShowsArtwork());
    EXPECT_TRUE(controller.GetVideoWindow()->isVisible());
    // The film's record is declared after the controller and is destroyed before it, so playback
    // is stopped while the record still exists.
    controller.GetEngine().Stop();
}

TEST(NowPlayingCover, DecodedAndBoundedInSize) {
    QFile png(QString::fromStdString(dlgtest::Fixture("music/cover.png")));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    const QByteArray bytes = png.readAll();
    // The size is given explicitly because PNG data contains zero bytes, at which a plain C string
    // would end.
    const std::string data(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    EXPECT_EQ(CNowPlayingView::DecodeCover(data).size(), QSize(64, 48));
    // The limit applies to the longer side and the aspect is kept: 64 x 48 is halved to 32 x 24.
    EXPECT_EQ(CNowPlayingView::DecodeCover(data, 32).size(), QSize(32, 24));
    EXPECT_TRUE(CNowPlayingView::DecodeCover("not a picture").isNull());
    EXPECT_TRUE(CNowPlayingView::DecodeCover("").isNull());
}
