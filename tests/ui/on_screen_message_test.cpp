// The on-screen message: drawn over the video (a sibling made before it) in the subtitles' look,
// gone after its time, replaced by the next one, never taking the mouse; and its size rule.
#include "ui/on_screen_message.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>
#include <QRect>
#include <QWidget>

#include "support/test_app.h"
#include "support/wait.h"

namespace {

struct SizeCase {
    int height;
    double percent;
    int expected;
};

TEST(OnScreenMessage, TheTextIsTheSubtitlesShareOfTheHeightNeverBelowTwelvePixels) {
    const SizeCase cases[] = {{600, 5.0, 30}, {1080, 4.5, 49}, {240, 2.0, 12}, {100, 5.0, 12}, {0, 4.5, 12}};
    for (const SizeCase& c : cases)
        EXPECT_EQ(COnScreenMessage::FontPixelSize(c.height, c.percent), c.expected) << c.height << " " << c.percent;
}

// Pixels of the region that are neither the black video nor close to it.
int LitPixels(const QImage& image, const QRect& region) {
    int lit = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (qGray(image.pixel(x, y)) > 96) ++lit;
    return lit;
}

class OnScreenMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen_.resize(320, 240);
        // The engine's video window: a black child made before the message.
        video_ = new QWidget(&screen_);
        QPalette palette = video_->palette();
        palette.setColor(QPalette::Window, Qt::black);
        video_->setPalette(palette);
        video_->setAutoFillBackground(true);
        video_->setGeometry(screen_.rect());
        message_ = new COnScreenMessage(&screen_);
        screen_.show();
    }
    QImage Shot() { return screen_.grab().toImage(); }

    // The application must exist before the first widget member is made.
    struct AppFirst {
        AppFirst() { TestApp(); }
    } appFirst_;
    QWidget screen_;
    QWidget* video_ = nullptr;
    COnScreenMessage* message_ = nullptr;
};

TEST_F(OnScreenMessageTest, TheTextIsDrawnOverTheVideoAndGoesAfterItsTime) {
    const QRect textArea(0, 0, 200, 60), farCorner(200, 120, 120, 120);
    EXPECT_EQ(LitPixels(Shot(), textArea), 0) << "nothing before a message";

    message_->ShowMessage(L"Volume: 80%");
    EXPECT_TRUE(message_->IsShowing());
    EXPECT_EQ(message_->geometry(), screen_.rect());
    EXPECT_TRUE(message_->testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks must reach the video";
    const QImage shown = Shot();
    EXPECT_GT(LitPixels(shown, textArea), 50) << "the text is drawn above the video window";
    EXPECT_EQ(LitPixels(shown, farCorner), 0) << "the rest of the video stays visible";

    // Gone by itself after its time.
    ASSERT_TRUE(WaitUntil([&] { return !message_->IsShowing(); }, 10 * COnScreenMessage::kShowMs));
    EXPECT_EQ(LitPixels(Shot(), textArea), 0);
}

TEST_F(OnScreenMessageTest, ANewMessageReplacesTheShownOneAndAnEmptyOneHidesIt) {
    message_->ShowMessage(L"00:10 / 01:15");
    message_->ShowMessage(L"00:20 / 01:15");
    EXPECT_EQ(message_->Text(), L"00:20 / 01:15");
    EXPECT_TRUE(message_->IsShowing());
    message_->ShowMessage(L"");
    EXPECT_FALSE(message_->IsShowing());

    // It follows the screen's size while shown (full screen entered or left).
    message_->ShowMessage(L"Volume: 10%");
    screen_.resize(400, 300);
    EXPECT_TRUE(WaitUntil([&] { return message_->geometry() == screen_.rect(); }, 5000));
}

}  // namespace
