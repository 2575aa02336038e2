// Rendering both skins into images: frame pieces and control pieces land where the geometry says,
// at device-pixel ratios 1 and 2 (the 2x artwork of the built-in skin is drawn 1:1), and at 1.25
// and 1.5 every pixel is covered (no gaps or hairlines between pieces). Also writes the
// screenshots of docs/screenshots when TVX_SKIN_SCREENSHOT_DIR names a folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <QApplication>
#include <QDir>

#include "skin/mem_dc.h"
#include "support/skin_test_support.h"

namespace {

// Background handed to the renderer. A pixel that still has this colour afterwards was painted by
// nothing, so a count of zero means full coverage. This holds only while no skin artwork contains
// the same pure green.
const QColor kSentinel(0, 255, 0);

// One skin to run a test with. The flag chooses how it is loaded and also whether a render at
// ratio 2 must match the artwork exactly.
struct SkinCase {
    const char* name;
    bool builtIn;
};
const SkinCase kSkins[] = {{"Default", true}, {"Ember", false}};

// Returns void because the ASSERT macros leave the function with a plain return.
void Load(CSkinTestWnd& window, const SkinCase& skin) {
    if (skin.builtIn)
        window.LoadDefaultSkin();
    else
        ASSERT_TRUE(window.LoadSkin(EmberSkinPath()));
}

// The expected device pixels of a logical area of an image at a ratio: the 2x artwork 1:1 when the
// image has it, else the 1x pixels (scaled smoothly above 1x).
QImage Expected(const CMemDC2& image, const QRect& source, qreal ratio) {
    if (ratio == 1.0) return image.Image().copy(source);
    if (!image.Image2x().isNull() && ratio == 2.0)
        return image.Image2x().copy(QRect(source.topLeft() * 2, source.size() * 2));
    const QImage piece = image.Image().copy(source);
    // Width and height are rounded separately, so the aspect ratio has to be ignored for the
    // result to get exactly that size.
    return piece.scaled(qRound(source.width() * ratio), qRound(source.height() * ratio), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

// Exact for 1:1 copies; for smooth scaling a small mean difference.
void ExpectShows(const QImage& shown, const QImage& expected, bool exact, const std::string& what) {
    // The loop below takes its bounds from one image and reads both, so different sizes must end
    // the check here.
    ASSERT_EQ(shown.size(), expected.size()) << what;
    if (exact) {
        EXPECT_TRUE(SamePixels(shown, expected)) << what;
        return;
    }
    double sum = 0;
    // Bringing both images to one format without alpha leaves only colour differences to be
    // summed.
    const QImage a = shown.convertToFormat(QImage::Format_RGB32);
    const QImage b = expected.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    // The sum covers three channels per pixel, so this is the mean difference per channel on a
    // scale of 0 to 255. A 10 by 10 piece passes while its sum is below 2400.
    EXPECT_LT(sum / (3.0 * a.width() * a.height()), 8.0) << what;
}

// Ignores alpha, so a pixel counts by its colour alone.
int CountColor(const QImage& image, QColor color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) == (color.rgb() & 0xffffff)) ++count;
    return count;
}

// The unfocused state comes from clearing the keyboard focus only; the window is not deactivated.
// The frame test then asserts the state the frame reports.
void Focus(CSkinTestWnd& window, bool focused) {
    if (focused) {
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        window.setFocus();
    } else {
        window.clearFocus();
    }
}

}  // namespace

TEST(SkinRender, FramePiecesLandWhereTheyBelong) {
    for (const SkinCase& skin : kSkins) {
        for (qreal ratio : {1.0, 2.0}) {
            for (bool focused : {true, false}) {
                SCOPED_TRACE(std::string(skin.name) + " at " + std::to_string(ratio) + (focused ? " focused" : ""));
                CSkinTestWnd window(QSize(640, 400));
                Load(window, skin);
                // The controls would cover parts of the frame. With them hidden, the final count
                // also proves that the frame alone paints the whole window.
                for (CSkinCtrl* c : window.Controls()) c->Show(false);
                Focus(window, focused);
                // The choice of piece set below depends on this state, so a wrong one would make
                // each title bar comparison meaningless.
                ASSERT_EQ(window.IsFrameFocused(), focused);
                const QImage shown = RenderAt(window, ratio, kSentinel);
                const int W = 640, H = 400;
                const CMemDC2& image = *window.Frame().Image();
                const bool exact = skin.builtIn || ratio == 1.0;
                auto piece = [&](int i) { return window.Frame().Piece(i); };
                // The piece's own rectangle supplies the size, so the caller gives only the
                // logical position of its top-left corner.
                auto expectAt = [&](int index, QPoint at, const char* what) {
                    const QRect p = piece(index);
                    ExpectShows(DeviceArea(shown, QRect(at, p.size())), Expected(image, p, ratio), exact, what);
                };
                // The title bar has a second set of pieces four indexes further on for the
                // unfocused state. The bottom, side and background pieces have one set and are
                // used without the offset.
                const int off = focused ? 0 : 4;
                expectAt(kTitlebarLeft + off, QPoint(0, 0), "top-left");
                expectAt(kTitlebarRight + off, QPoint(W - piece(kTitlebarRight + off).width(), 0), "top-right");
                expectAt(kTitlebarCenter + off, QPoint((W - piece(kTitlebarCenter + off).width()) / 2, 0),
                         "top-centre");
                const QRect fill = piece(kTitlebarFill + off);
                // Rounds the left corner's width up to a whole number of fill tiles, which gives
                // the first tile that the corner does not overlap. With a corner of 50 and a fill
                // of 20 this is (50 + 19) / 20 * 20 = 60. It relies on the tiles being laid from x
                // = 0.
                const int firstFill =
                    (piece(kTitlebarLeft + off).width() + fill.width() - 1) / fill.width() * fill.width();
                expectAt(kTitlebarFill + off, QPoint(firstFill, 0), "top fill");
                expectAt(kCtrlbarLeft, QPoint(0, H - piece(kCtrlbarLeft).height()), "bottom-left");
                expectAt(kCtrlbarRight, QPoint(W - piece(kCtrlbarRight).width(), H - piece(kCtrlbarRight).height()),
                         "bottom-right");
                const QRect left = piece(kLeftFill);
                // The same rounding downwards: the first side tile that starts at or below the
                // title bar's fill, counted from y = 0.
                const int firstSide = (fill.height() + left.height() - 1) / left.height() * left.height();
                expectAt(kLeftFill, QPoint(0, firstSide), "left fill");
                expectAt(kRightFill, QPoint(W - piece(kRightFill).width(), firstSide), "right fill");
                const QRect back = piece(kBackgroundFill);
                // A whole multiple of the tile size lands on a tile's corner when the tiling
                // starts at (0, 0), so one tile can be compared complete.
                expectAt(kBackgroundFill, QPoint(back.width() * 10, back.height() * 10), "background");
                EXPECT_EQ(CountColor(shown, kSentinel), 0);
            }
        }
    }
}

TEST(SkinRender, ControlsSitAtTheirGeometryAndShowTheirPieces) {
    for (const SkinCase& skin : kSkins) {
        // Two sizes make controls anchored to the right or bottom edge move or stretch, which a
        // single size would not show.
        for (QSize size : {QSize(640, 400), QSize(900, 520)}) {
            for (qreal ratio : {1.0, 2.0}) {
                SCOPED_TRACE(std::string(skin.name) + " at " + std::to_string(ratio) + " in " +
                             std::to_string(size.width()));
                CSkinTestWnd window(size);
                Load(window, skin);
                window.positionBar.SetMaximum(100);
                // Moves the thumb away from the start, so that the check of its place does not
                // depend on position 0.
                window.positionBar.SetPosition(30);
                const QImage shown = RenderAt(window, ratio, kSentinel);
                const bool exact = skin.builtIn || ratio == 1.0;
                for (const SkinSlot& slot : window.Elements()) {
                    CSkinCtrl* control = slot.control;
                    const std::string name = QString::fromWCharArray(slot.builtIn->section).toStdString();
                    // Worked out again from the control's description and the window size, then
                    // compared with where the window has really put the control.
                    const QRect at = ResolveSkinGeometry(control->GetGeometry(), size.width(), size.height());
                    EXPECT_EQ(control->geometry(), at) << name;
                    if (control->GetTypeName() == L"Button" || control->GetTypeName() == L"Check") {
                        // Leaves out only the comparison of pixels; the position of this box has
                        // been checked just above.
                        if (control == &window.sizer.Box()) continue;
                        // The expected pixels start at the image's origin, so the control has to
                        // show the first piece of its artwork here.
                        ExpectShows(DeviceArea(shown, at),
                                    Expected(*control->GetImage(), QRect(QPoint(0, 0), at.size()), ratio), exact, name);
                    }
                }
                // The thumb over the track at its pixel.
                CSkinSlider& bar = window.positionBar;
                const QSize thumb = bar.GetThumbSize();
                // The thumb's position is relative to the bar, so the bar's own corner is added to
                // find it in the window.
                ExpectShows(DeviceArea(shown, QRect(bar.geometry().topLeft() + bar.GetThumbPos(), thumb)),
                            Expected(*bar.GetThumbImage(), QRect(QPoint(0, 0), thumb), ratio), exact, "thumb");
                EXPECT_EQ(CountColor(shown, kSentinel), 0);
            }
        }
    }
}

TEST(SkinRender, SeekBarMarksAreLinesAtTheirValues) {
    // Chapter marks: a white line with dark edges across the track where the thumb's centre would
    // rest on the value; none at 0 or past the maximum; none left once the marks are cleared.
    CSkinTestWnd window(QSize(640, 400));
    window.LoadDefaultSkin();
    CSkinSlider& bar = window.positionBar;
    bar.SetMaximum(30);
    bar.SetPosition(0);
    // Taken with the same maximum and position as the marked render, so that the marks are the
    // only difference between the two.
    const QImage before = RenderAt(window, 1.0, kSentinel);
    bar.SetMarks({0, 10, 20, 31});
    const QImage marked = RenderAt(window, 1.0, kSentinel);
    const int y = bar.geometry().top() + bar.height() / 2;
    // MarkPixel counts from the bar's left edge, while the render covers the whole window.
    auto column = [&](int value) { return bar.geometry().left() + bar.MarkPixel(value); };
    for (int value : {10, 20}) {
        EXPECT_GE(QColor(marked.pixel(column(value), y)).lightness(), 200) << value;
        EXPECT_LT(QColor(marked.pixel(column(value) - 1, y)).lightness(),
                  QColor(marked.pixel(column(value), y)).lightness())
            << value;
    }
    // Nothing else on the row changed: only the columns of the two marks.
    for (int x = 0; x < marked.width(); ++x) {
        // Each mark may change three columns, its line and one edge on either side. A line drawn
        // for 0 or 31 would change other columns and fail here.
        const bool nearMark = std::abs(x - column(10)) <= 1 || std::abs(x - column(20)) <= 1;
        if (!nearMark) ASSERT_EQ(marked.pixel(x, y), before.pixel(x, y)) << x;
    }
    EXPECT_NE(marked.pixel(column(10), y), before.pixel(column(10), y));
    bar.SetMarks({});
    // Compares the whole image and not just the one row, so that nothing of a mark is left above
    // or below it.
    EXPECT_TRUE(SamePixels(RenderAt(window, 1.0, kSentinel), before));
}

TEST(SkinRender, FractionalScalesLeaveNoGapsOrHairlines) {
    for (const SkinCase& skin : kSkins) {
        for (qreal ratio : {1.25, 1.5, 1.75}) {
            SCOPED_TRACE(std::string(skin.name) + " at " + std::to_string(ratio));
            CSkinTestWnd window(QSize(643, 401));  // odd sizes: pieces meet at half device pixels
            Load(window, skin);
            window.ApplyPlaylistWidth(158);
            const QImage shown = RenderAt(window, ratio, kSentinel);
            EXPECT_EQ(CountColor(shown, kSentinel), 0);
            // The frame's fill tiles meet without a seam: the band between the title bar's corners
            // is one colour per row, as the fill piece is.
            const QRect fill = window.Frame().Piece(kTitlebarFill);
            // The middle of the fill in logical pixels, then scaled: a fill 30 high at 1.5 gives
            // 22.5, which rounds to row 23.
            const int y = qRound((fill.height() / 2) * ratio);
            // Read from the 1x artwork at the centre of the fill piece, away from its edges.
            const QColor expected(
                window.Frame().Image()->Image().pixel(fill.x() + fill.width() / 2, fill.y() + fill.height() / 2));
            // The band is given in logical pixels, so it covers the same part of the title bar at
            // each ratio: device columns 100 to 374 at 1.25.
            for (int x = qRound(80 * ratio); x < qRound(300 * ratio); ++x)
                ASSERT_EQ(QColor(shown.pixel(x, y)).rgb() & 0xffffff, expected.rgb() & 0xffffff) << x;
        }
    }
}

TEST(SkinRender, Screenshots) {
    // Null when the variable is not set. The rendering and the coverage check run in either case,
    // and only the saving of files depends on it.
    const char* folder = std::getenv("TVX_SKIN_SCREENSHOT_DIR");
    for (const SkinCase& skin : kSkins) {
        CSkinTestWnd window(QSize(720, 420));
        Load(window, skin);
        window.ApplyPlaylistWidth(200);
        const wchar_t* titles[] = {L"Big Buck Bunny",  L"Sintel (2010)",        L"Tears of Steel", L"Cosmos Laundromat",
                                   L"Elephants Dream", L"Caminandes: Llamigos", L"Spring",         L"Agent 327"};
        const wchar_t* lengths[] = {L"10m", L"15m", L"12m", L"12m", L"11m", L"3m", L"8m", L"4m"};
        for (int i = 0; i < 8; ++i) {
            window.playlist.InsertItem(i, titles[i]);
            window.playlist.SetItemText(i, 1, lengths[i]);
        }
        window.playlist.SetActive(1);
        window.titleString.SetText(L"Sintel (2010)");
        window.progressString.SetText(L"04:12/14:48");
        // Both values are in seconds and agree with the text above: 14:48 is 14 * 60 + 48 = 888,
        // and 04:12 is 4 * 60 + 12 = 252.
        window.positionBar.SetMaximum(888);
        window.positionBar.SetPosition(252);
        window.volumeBar.SetMaximum(100);
        window.volumeBar.SetPosition(80);
        window.playpause.SetPlayState(2);
        Focus(window, true);
        for (qreal ratio : {1.0, 2.0}) {
            const QImage shown = RenderAt(window, ratio, kSentinel);
            EXPECT_EQ(CountColor(shown, kSentinel), 0);
            // The pointer is tested before it is read, and an empty value counts as not set.
            if (folder && *folder) {
                // Creates missing parent folders too and succeeds when the folder already exists,
                // so each pass can call it.
                QDir().mkpath(folder);
                // Skin name and ratio keep the four files apart, for example skin-Default-2x.png.
                // The cast to int loses nothing because the ratios here are whole numbers.
                const QString file = QString("%1/skin-%2-%3x.png").arg(folder, skin.name).arg(int(ratio));
                EXPECT_TRUE(shown.save(file, "PNG")) << file.toStdString();
            }
        }
    }
}
