// The window icon: the artwork built into the program, at every size the theme folders get.
#include <gtest/gtest.h>

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "platform/desktop/application_icon.h"

TEST(ApplicationIcon, CarriesTheArtworkAtEverySize) {
    const QIcon icon = ApplicationIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QPixmap pixmap = icon.pixmap(QSize(size, size));
        EXPECT_EQ(pixmap.size(), QSize(size, size)) << size;
    }
    // The drawing itself: transparent outside the rounded square, a dark body, a bright blue
    // play triangle in the middle.
    const QImage image = icon.pixmap(QSize(256, 256)).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
    const QColor body = image.pixelColor(40, 220);
    EXPECT_EQ(body.alpha(), 255);
    EXPECT_LT(body.lightness(), 60);
    const QColor play = image.pixelColor(130, 128);
    EXPECT_GT(play.blue(), 200);
    EXPECT_GT(play.lightness(), 120);
}
