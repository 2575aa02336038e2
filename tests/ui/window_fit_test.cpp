// Where "fit_to_source" puts the window: the video's size when the window then fits in its
// screen's available area, else scaled down with the aspect kept, and moved back onto the area.
#include <gtest/gtest.h>

#include "ui/window_fit.h"

namespace {

// window and expect are whole-window rectangles; screenClient is the video area inside window.
// Their difference is the frame, which keeps its size while the video area changes. 1080p on
// 1600x1000 leaves 1600 - 173 = 1427 for the video's width, 1427 * 1080 / 1920 = 802 with the
// fraction dropped, and 802 + 65 = 867 for the whole height. The bottom edge would be at 250 + 867
// = 1117, so y moves up to 1000 - 867 = 133.
struct FitCase {
    const char* name;
    QRect window;
    QSize screenClient;
    QSize video;
    QRect available;
    QRect expect;
};

// The frame around the video in these cases: 173 x 65 (an 800 x 500 window around 627 x 435).
const FitCase kCases[] = {
    {"fits as it is: grows by the difference", QRect(100, 100, 800, 500), QSize(627, 435), QSize(640, 360),
     QRect(0, 0, 1600, 1000), QRect(100, 100, 813, 425)},
    {"1080p on 1600x1000: scaled to the width, moved left", QRect(400, 250, 800, 500), QSize(627, 435),
     QSize(1920, 1080), QRect(0, 0, 1600, 1000), QRect(0, 133, 1600, 867)},
    {"tall video: scaled to the height", QRect(0, 0, 800, 500), QSize(627, 435), QSize(1080, 1920),
     QRect(0, 0, 1600, 1000), QRect(0, 0, 173 + 525, 1000)},
    {"area with a panel at the top: stays below it", QRect(50, 0, 800, 500), QSize(627, 435), QSize(1280, 720),
     QRect(0, 30, 1600, 970), QRect(50, 30, 1453, 785)},
    {"second screen to the right", QRect(1700, 100, 800, 500), QSize(627, 435), QSize(1920, 1080),
     QRect(1600, 0, 1280, 1024), QRect(1600, 100, 1280, 687)},
    {"no video size: unchanged", QRect(10, 20, 800, 500), QSize(627, 435), QSize(0, 0), QRect(0, 0, 1600, 1000),
     QRect(10, 20, 800, 500)},
    {"no area known: the video's size", QRect(10, 20, 800, 500), QSize(627, 435), QSize(1920, 1080), QRect(),
     QRect(10, 20, 2093, 1145)},
};

}  // namespace

TEST(WindowFitTest, FitsTheVideoInsideTheAvailableAreaWithItsAspect) {
    for (const FitCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const QRect got = FitWindowToVideo(c.window, c.screenClient, c.video, c.available);
        EXPECT_EQ(got, c.expect) << got.x() << "," << got.y() << " " << got.width() << "x" << got.height();
        // The case without a known area has an empty rectangle here, which can contain no window,
        // so it is left out.
        if (!c.available.isEmpty()) EXPECT_TRUE(c.available.contains(got)) << "the whole window on the screen";
        // A 0x0 video has no aspect, and its ratio below would divide by zero.
        if (!c.video.isEmpty() && !c.available.isEmpty()) {
            // The video area keeps the video's aspect within a pixel of rounding.
            const QSize area(got.width() - (c.window.width() - c.screenClient.width()),
                             got.height() - (c.window.height() - c.screenClient.height()));
            // Dropped fractions shift the ratio a little: 1427 / 802 is 1.7793 against 1.7778, a
            // difference of 0.0015 where 2 / 802 allows 0.0025.
            EXPECT_NEAR(double(area.width()) / area.height(), double(c.video.width()) / c.video.height(),
                        2.0 / area.height());
        }
    }
}

// A saved place whose centre is on no screen is replaced by the middle of the primary: (1600 -
// 900) / 2 = 350 and (1000 - 560) / 2 = 220. The size is kept unless it exceeds the primary, where
// 2400x1400 becomes 1600x1000.
TEST(WindowFitTest, RestoredWindowOpensWhereItWasOnlyOnAScreenThatStillExists) {
    const QRect primary(0, 0, 1600, 1000), right(1600, 0, 1280, 1024);
    struct Case {
        const char* name;
        QRect saved;
        QList<QRect> screens;
        QRect expect;
    } cases[] = {
        {"on the primary screen", QRect(120, 80, 900, 560), {primary, right}, QRect(120, 80, 900, 560)},
        {"on the second screen", QRect(1800, 100, 900, 560), {primary, right}, QRect(1800, 100, 900, 560)},
        {"second screen gone: centred on the primary", QRect(1800, 100, 900, 560), {primary},
         QRect(350, 220, 900, 560)},
        {"centre off every screen", QRect(-2000, -2000, 400, 300), {primary, right}, QRect(600, 350, 400, 300)},
        {"larger than the primary: bounded by it", QRect(3000, 0, 2400, 1400), {primary}, QRect(0, 0, 1600, 1000)},
        {"nothing saved", QRect(), {primary}, QRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect got = RestoredWindowRect(c.saved, c.screens, primary);
        EXPECT_EQ(got, c.expect) << got.x() << "," << got.y() << " " << got.width() << "x" << got.height();
    }
}
