// A button strip holding several looks: the loop-mode button of both skins shows five, three pieces
// each, at 1x and 2x; a strip too short for a look keeps showing the first one.
#include <gtest/gtest.h>

#include <QTest>

#include "skin/mem_dc.h"
#include "support/skin_test_support.h"

namespace {

// The pixels piece `index` of the control's strip would show at `ratio`: the 2x artwork 1:1 where
// the image has it, else the 1x piece scaled as the engine scales disk images.
QImage PieceAt(const CSkinButton& button, int index, qreal ratio) {
    const CMemDC2& image = *button.GetImage();
    const QRect source(index * button.width(), 0, button.width(), button.height());
    if (ratio == 2.0 && !image.Image2x().isNull())
        return image.Image2x().copy(QRect(source.topLeft() * 2, source.size() * 2));
    const QImage piece = image.Image().copy(source);
    if (ratio == 1.0) return piece;
    return piece.scaled(source.size() * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

double MeanDifference(const QImage& a0, const QImage& b0) {
    const QImage a = a0.convertToFormat(QImage::Format_RGB32), b = b0.convertToFormat(QImage::Format_RGB32);
    if (a.size() != b.size()) return 1e9;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

}  // namespace

TEST(SkinButtonLooks, LoopModeButtonShowsFiveDistinctLooksInBothSkins) {
    for (const bool builtIn : {true, false}) {
        for (const qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(::testing::Message() << (builtIn ? "Default" : "Ember") << " at " << ratio << "x");
            CSkinTestWnd window;
            if (builtIn)
                window.LoadDefaultSkin();
            else
                ASSERT_TRUE(window.LoadSkin(EmberSkinPath()));
            CSkinButton& mode = window.playlistMode;
            ASSERT_GE(mode.GetImage()->Width(), 15 * mode.width()) << "five looks of three pieces";
            std::vector<QImage> looks;
            for (int look = 0; look < 5; ++look) {
                mode.SetLook(look);
                EXPECT_EQ(mode.ShownLook(), look);
                const QImage shown = RenderAt(mode, ratio);
                // The normal piece of the look: piece 3 * look of the strip.
                EXPECT_LT(MeanDifference(shown, PieceAt(mode, 3 * look, ratio)), ratio == 1.0 ? 0.01 : 8.0)
                    << "look " << look;
                for (std::size_t other = 0; other < looks.size(); ++other)
                    EXPECT_GT(MeanDifference(shown, looks[other]), 2.0) << "looks " << look << " and " << other;
                looks.push_back(shown);
            }
            // Hovered, the look's own hover piece shows.
            mode.SetLook(4);
            QTest::mouseMove(&mode, QPoint(2 + static_cast<int>(ratio), 3));
            ASSERT_EQ(mode.GetVisualState(), 1);
            EXPECT_LT(MeanDifference(RenderAt(mode, ratio), PieceAt(mode, 3 * 4 + 1, ratio)), ratio == 1.0 ? 0.01 : 8.0);
        }
    }
}

TEST(SkinButtonLooks, StripTooShortForALookShowsTheFirst) {
    CSkinTestWnd window;
    window.LoadDefaultSkin();
    CSkinButton& add = window.playlistAdd;  // three pieces: one look
    const QImage first = RenderAt(add, 1.0);
    for (int look : {1, 2, 4, -3}) {
        add.SetLook(look);
        EXPECT_EQ(add.ShownLook(), 0) << look;
        EXPECT_TRUE(SamePixels(RenderAt(add, 1.0), first)) << look;
    }
}
