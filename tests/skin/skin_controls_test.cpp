// The controls under real (QTest) mouse input in offscreen Qt: the base state machine and its
// events, buttons, check buttons, the play button, the slider and the sizer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTest>

#include "skin/mem_dc.h"
#include "support/skin_test_support.h"

namespace {

// Tests listen to the whole set even when they expect a few of these, so that an unexpected extra
// event breaks the comparison.
const std::vector<std::wstring> kMouseEvents = {L"LeftDown",  L"LeftUp",        L"LeftClicked", L"LeftDoubleClicked",
                                                L"MouseMove", L"MouseDragging", L"MouseLeave"};

// What the control shows now, at 1x.
QImage Shown(CSkinCtrl& control) { return RenderAt(control, 1.0); }

// Piece k of a strip image at the control's size.
QImage Piece(CSkinCtrl& control, int k) {
    // Pieces lie side by side, each as wide as the control: for a 36-pixel button piece 5 starts
    // at x = 180. The control's width must therefore be settled before this is called.
    return control.GetImage()->Image().copy(k * control.width(), 0, control.width(), control.height());
}

// The piece index (0..pieces-1) whose pixels the control shows, -1 when none matches.
int ShownPiece(CSkinCtrl& control, int pieces) {
    // Works because at 1x the piece is drawn without scaling, so an exact match is possible. The
    // search runs upwards, so if two pieces look alike the lower index is returned.
    const QImage shown = Shown(control);
    for (int k = 0; k < pieces; ++k)
        if (SamePixels(shown, Piece(control, k))) return k;
    return -1;
}

// The pointer left the widget (what the window system reports when it moves elsewhere).
void Leave(QWidget& widget) {
    QEvent leave(QEvent::Leave);
    // sendEvent delivers at once, so the control has already handled the leave on return and the
    // event can live on the stack.
    QApplication::sendEvent(&widget, &leave);
}

// A double click as the system delivers it: press, release, double click, release.
void DoubleClick(QWidget& widget, QPoint at) {
    QTest::mousePress(&widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(&widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, at);
}

// Used to drop an event whose presence or place a test does not want to fix, while the order of
// the others is still compared.
std::vector<std::wstring> Without(const std::vector<std::wstring>& names, const std::wstring& dropped) {
    std::vector<std::wstring> kept;
    for (const auto& n : names)
        if (n != dropped) kept.push_back(n);
    return kept;
}

}  // namespace

TEST(SkinButton, ClickInsideRaisesClickedAndEndsInHover) {
    CSkinTestWnd window;
    CEventRecorder log;
    log.Listen(window.stop, kMouseEvents);
    QTest::mousePress(&window.stop, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(window.stop.GetVisualState(), 2);
    EXPECT_EQ(ShownPiece(window.stop, 4), 2);
    // Released at another point than pressed, to show that LeftUp and LeftClicked both carry the
    // release position (11, 9) and not that of the press.
    QTest::mouseRelease(&window.stop, Qt::LeftButton, {}, QPoint(11, 9));
    EXPECT_EQ(window.stop.GetVisualState(), 1);
    // The pointer is still over the button, so it ends on the hover piece rather than on piece 0.
    EXPECT_EQ(ShownPiece(window.stop, 4), 1);
    const std::vector<CEventRecorder::Event> expected = {
        {L"LeftDown", 10, 10}, {L"LeftUp", 11, 9}, {L"LeftClicked", 11, 9}};
    EXPECT_EQ(log.Events(), expected);
}

TEST(SkinButton, ReleasedOutsideMeansNoClick) {
    CSkinTestWnd window;
    CEventRecorder log;
    log.Listen(window.stop, kMouseEvents);
    QTest::mousePress(&window.stop, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(&window.stop, QPoint(15, 15));
    EXPECT_EQ(window.stop.GetVisualState(), 2);
    QTest::mouseMove(&window.stop, QPoint(60, 15));  // held: still the button's
    // The pressed look goes as soon as the pointer is outside, though the button is still held and
    // goes on receiving the moves.
    EXPECT_EQ(window.stop.GetVisualState(), 0);
    QTest::mouseRelease(&window.stop, Qt::LeftButton, {}, QPoint(60, 15));
    EXPECT_EQ(window.stop.GetVisualState(), 0);
    const std::vector<std::wstring> names = Without(log.Names(), L"MouseLeave");
    // Each move with the button held gives MouseDragging followed by MouseMove. The list ends with
    // LeftUp: the release is reported even outside, but no LeftClicked follows it.
    const std::vector<std::wstring> expected = {L"LeftDown",      L"MouseDragging", L"MouseMove",
                                                L"MouseDragging", L"MouseMove",     L"LeftUp"};
    EXPECT_EQ(names, expected);
    // This index counts in the unfiltered log: LeftDown, then the two events of the move to (15,
    // 15), then this one. A MouseLeave can therefore come no earlier than after it.
    EXPECT_EQ(log.Events()[3], (CEventRecorder::Event{L"MouseDragging", 60, 15}));
}

TEST(SkinButton, DoubleClickSequence) {
    CSkinTestWnd window;
    CEventRecorder log;
    log.Listen(window.stop, kMouseEvents);
    DoubleClick(window.stop, QPoint(5, 5));
    const std::vector<std::wstring> names = Without(log.Names(), L"MouseMove");
    // The second press arrives as LeftDoubleClicked in place of a LeftDown, yet its release still
    // counts as a click, so an owner sees LeftClicked twice.
    const std::vector<std::wstring> expected = {L"LeftDown",          L"LeftUp", L"LeftClicked",
                                                L"LeftDoubleClicked", L"LeftUp", L"LeftClicked"};
    EXPECT_EQ(names, expected);
    // No button may still count as held after the last release.
    EXPECT_EQ(window.stop.GetButtonDownMode(), 0);
}

TEST(SkinButton, HoverAndLeave) {
    CSkinTestWnd window;
    CEventRecorder log;
    log.Listen(window.next, kMouseEvents);
    QTest::mouseMove(&window.next, QPoint(4, 4));
    EXPECT_EQ(window.next.GetVisualState(), 1);
    EXPECT_EQ(ShownPiece(window.next, 4), 1);
    EXPECT_EQ(log.Events().back(), (CEventRecorder::Event{L"MouseMove", 4, 4}));
    Leave(window.next);
    EXPECT_EQ(window.next.GetVisualState(), 0);
    EXPECT_EQ(ShownPiece(window.next, 4), 0);
    // Leaving has no meaningful position, so the event carries 0, 0.
    EXPECT_EQ(log.Events().back(), (CEventRecorder::Event{L"MouseLeave", 0, 0}));
}

TEST(SkinButton, StripFollowsTheWidthASkinGives) {
    // 72 x 18 with three pieces for 24-pixel buttons: piece 3 is never needed.
    CSkinTestWnd window;
    EXPECT_EQ(window.playlistAdd.width(), 24);
    EXPECT_EQ(ShownPiece(window.playlistAdd, 3), 0);
    QTest::mousePress(&window.playlistAdd, Qt::LeftButton, {}, QPoint(3, 3));
    // Piece 2 starts at 2 * 24 = 48 and ends at the strip's right edge, 72.
    EXPECT_EQ(ShownPiece(window.playlistAdd, 3), 2);
    QTest::mouseRelease(&window.playlistAdd, Qt::LeftButton, {}, QPoint(3, 3));
}

TEST(SkinCheck, ClickLeavesTheFlagToTheOwnerAndCheckedPiecesShow) {
    CSkinTestWnd window;
    CEventRecorder log;
    log.Listen(window.mute, kMouseEvents);
    QTest::mouseClick(&window.mute, Qt::LeftButton, {}, QPoint(10, 10));
    // The control reports the click and leaves its flag alone; it changes when the owner calls
    // SetCheck.
    EXPECT_FALSE(window.mute.IsChecked());
    EXPECT_EQ(log.Events().back().name, L"LeftClicked");
    // The expected piece is the state, plus 4 when checked: checked and pressed gives 4 + 2 = 6.
    // Pieces 3 and 7 are not expected by any row.
    struct Case {
        bool checked;
        int state;  // 0 rest, 1 hover, 2 pressed
        int piece;
    } cases[] = {{false, 0, 0}, {false, 1, 1}, {false, 2, 2}, {true, 0, 4}, {true, 1, 5}, {true, 2, 6}};
    int x = 4;
    for (const Case& c : cases) {
        window.mute.SetCheck(c.checked);
        // The row before may have left the pointer over the button; without this a rest row would
        // show the hover piece.
        Leave(window.mute);
        const QPoint at(x++, 8);  // a new point each time: a move to where the pointer is is no move
        if (c.state >= 1) QTest::mouseMove(&window.mute, at);
        if (c.state == 2) QTest::mousePress(&window.mute, Qt::LeftButton, {}, at);
        EXPECT_EQ(ShownPiece(window.mute, 8), c.piece) << c.checked << " " << c.state;
        if (c.state == 2) QTest::mouseRelease(&window.mute, Qt::LeftButton, {}, at);
        // Read after the release, so rows with a press also show that a full click leaves a
        // checked button checked.
        EXPECT_EQ(window.mute.IsChecked(), c.checked);
    }
}

TEST(SkinButtonPlay, PlayStateChoosesThePieces) {
    CSkinTestWnd window;
    ASSERT_EQ(window.playpause.width(), 36);
    // 288 = 8 * 36: eight pieces, four for each value of the checked flag.
    ASSERT_EQ(window.playpause.GetImage()->Width(), 288);
    window.playpause.SetPlayState(0);
    EXPECT_FALSE(window.playpause.IsChecked());
    EXPECT_EQ(ShownPiece(window.playpause, 8), 0);
    window.playpause.SetPlayState(2);
    // Play state 2 alone counts as checked here and selects the pieces from 4 on; states 0 and 1
    // both leave the button unchecked.
    EXPECT_TRUE(window.playpause.IsChecked());
    EXPECT_EQ(ShownPiece(window.playpause, 8), 4);
    QTest::mouseMove(&window.playpause, QPoint(18, 10));
    EXPECT_EQ(ShownPiece(window.playpause, 8), 5);
    QTest::mousePress(&window.playpause, Qt::LeftButton, {}, QPoint(18, 10));
    EXPECT_EQ(ShownPiece(window.playpause, 8), 6);
    QTest::mouseRelease(&window.playpause, Qt::LeftButton, {}, QPoint(18, 10));
    window.playpause.SetPlayState(1);
    EXPECT_FALSE(window.playpause.IsChecked());
    EXPECT_EQ(window.playpause.GetPlayState(), 1);
    EXPECT_EQ(window.playpause.GetTypeName(), L"Check");
}

TEST(SkinCtrl, KindsReportTheirTypeNames) {
    CSkinTestWnd window;
    const std::pair<CSkinCtrl*, const wchar_t*> kinds[] = {
        {&window.stop, L"Button"},       {&window.mute, L"Check"},  {&window.playlist, L"List"},
        {&window.screen, L"Screen"},     {&window.sizer, L"Sizer"}, {&window.positionBar, L"Slider"},
        {&window.titleString, L"String"}};
    for (const auto& [control, name] : kinds) EXPECT_EQ(control->GetTypeName(), name);
}

// ---------------------------------------------------------------- slider

namespace {
// Members are built in the order they are declared, so the window exists before the reference to
// its slider is bound. The slider is 212 pixels long with a track of 200, so with a maximum of 100
// one unit takes 2 pixels.
struct SliderFixture {
    CSkinTestWnd window;
    CSkinSlider& slider;
    CEventRecorder log;
    SliderFixture() : slider(window.positionBar) {
        slider.SetGeometry(10, 100, 212, 12);
        // Applies the geometry set above to the widget; the tests read the width and aim the mouse
        // after this.
        window.LayoutControls();
        slider.SetMaximum(100);
        log.Listen(slider, {L"SliderPosChanged", L"SliderPosHovered"});
    }
    // Mouse moves also raise SliderPosHovered, so tests about requested values filter those out
    // here.
    std::vector<CEventRecorder::Event> Changes() const {
        std::vector<CEventRecorder::Event> changes;
        for (const auto& e : log.Events())
            if (e.name == L"SliderPosChanged") changes.push_back(e);
        return changes;
    }
};
}  // namespace

TEST(SkinSlider, ScaleAndPressSnapToWholeUnits) {
    SliderFixture f;
    ASSERT_EQ(f.slider.width(), 212);
    EXPECT_EQ(f.slider.TrackLength(), 200);
    f.slider.SetPosition(50);
    // 50 of 100 on a track of 200 pixels puts the thumb at 50 * 200 / 100 = 100.
    EXPECT_EQ(f.slider.GetThumbPos().x(), 100);
    QTest::mousePress(&f.slider, Qt::LeftButton, {}, QPoint(57, 6));
    // p = 57 - 6 = 51, snapped to 50: value 25.
    EXPECT_EQ(f.slider.GetThumbPos().x(), 50);
    const std::vector<CEventRecorder::Event> expected = {{L"SliderPosChanged", 25, 200}};
    EXPECT_EQ(f.Changes(), expected);
    // The position itself follows the model only.
    EXPECT_EQ(f.slider.GetPosition(), 50);
    QTest::mouseRelease(&f.slider, Qt::LeftButton, {}, QPoint(57, 6));
}

TEST(SkinSlider, DragNeedsThreePixelsAndIsClamped) {
    SliderFixture f;
    QTest::mousePress(&f.slider, Qt::LeftButton, {}, QPoint(57, 6));
    // The press already requested 25; clearing it leaves just what the drag causes.
    f.log.Clear();
    QTest::mouseMove(&f.slider, QPoint(59, 6));  // 2 pixels: no move
    EXPECT_TRUE(f.Changes().empty());
    EXPECT_EQ(f.slider.GetThumbPos().x(), 50);
    // 10 pixels from the press, so past the threshold. 61 pixels are 30.5 units, cut to 30.
    QTest::mouseMove(&f.slider, QPoint(67, 6));    // p = 61 -> 60, value 30
    // p would be 494 and is limited to the track's 200, value 100. The y of 40 is far below the
    // 12-pixel slider and does not stop the drag.
    QTest::mouseMove(&f.slider, QPoint(500, 40));  // far right, outside: clamped to L
    QTest::mouseMove(&f.slider, QPoint(-50, 6));   // far left: 0
    const std::vector<CEventRecorder::Event> expected = {
        {L"SliderPosChanged", 30, 200}, {L"SliderPosChanged", 100, 200}, {L"SliderPosChanged", 0, 200}};
    EXPECT_EQ(f.Changes(), expected);
    QTest::mouseRelease(&f.slider, Qt::LeftButton, {}, QPoint(-50, 6));
}

TEST(SkinSlider, HoverReportsTheValueUnderThePointer) {
    SliderFixture f;
    // 106 - 6 = 100 pixels along the track, which is value 50. No button is held, so the value is
    // reported but not requested.
    QTest::mouseMove(&f.slider, QPoint(106, 6));
    ASSERT_FALSE(f.log.Empty());
    EXPECT_EQ(f.log.Events().back(), (CEventRecorder::Event{L"SliderPosHovered", 50, 200}));
    EXPECT_TRUE(f.Changes().empty());
}

TEST(SkinSlider, NoRangeKeepsTheThumbAtZero) {
    SliderFixture f;
    // With a maximum of 0 there is no scale to convert by: the thumb stays at 0 whatever position
    // is set, and neither a press nor a drag requests anything.
    f.slider.SetMaximum(0);
    f.slider.SetPosition(40);
    EXPECT_EQ(f.slider.GetThumbPos().x(), 0);
    QTest::mousePress(&f.slider, Qt::LeftButton, {}, QPoint(150, 6));
    QTest::mouseMove(&f.slider, QPoint(190, 6));
    EXPECT_EQ(f.slider.GetThumbPos().x(), 0);
    EXPECT_TRUE(f.Changes().empty());
    QTest::mouseRelease(&f.slider, Qt::LeftButton, {}, QPoint(190, 6));
    // Hovering is still reported, with value 0 and the unchanged track length of 200.
    EXPECT_EQ(f.log.Events().back(), (CEventRecorder::Event{L"SliderPosHovered", 0, 200}));
}

TEST(SkinSlider, VerticalSliderFollowsEveryDragEvent) {
    SliderFixture f;
    f.slider.SetHorizontal(false);
    f.slider.SetGeometry(10, 20, 12, 112);
    f.window.LayoutControls();
    // 112 pixels high gives a track of 100, so one pixel is one unit and p equals the value: 46 -
    // 6 = 40.
    EXPECT_EQ(f.slider.TrackLength(), 100);
    QTest::mousePress(&f.slider, Qt::LeftButton, {}, QPoint(6, 46));  // p = 40, value 40
    // The same one-pixel move on the horizontal slider would fall short of its three-pixel
    // threshold.
    QTest::mouseMove(&f.slider, QPoint(6, 47));                       // 1 pixel is enough
    const std::vector<CEventRecorder::Event> expected = {{L"SliderPosChanged", 40, 100},
                                                         {L"SliderPosChanged", 41, 100}};
    EXPECT_EQ(f.Changes(), expected);
    EXPECT_EQ(f.slider.GetThumbPos().y(), 41);
    QTest::mouseRelease(&f.slider, Qt::LeftButton, {}, QPoint(6, 47));
}

TEST(SkinSlider, DisabledSliderIgnoresTheMouse) {
    SliderFixture f;
    f.slider.setEnabled(false);
    // On an enabled slider this click would request (100 - 6) / 2 = 47. The log also listens for
    // hovering, so that has to stay silent too.
    QTest::mouseClick(&f.slider, Qt::LeftButton, {}, QPoint(100, 6));
    EXPECT_TRUE(f.log.Empty());
}

// ---------------------------------------------------------------- sizer

namespace {
// The window's size is fixed at 640 x 400 because the expected sizer positions are worked out from
// it.
struct SizerFixture {
    CSkinTestWnd window{QSize(640, 400)};
    CSkinSizer& sizer;
    CEventRecorder log;
    SizerFixture() : sizer(window.sizer) { log.Listen(sizer, {L"SkinSizerPosChanged", L"SkinSizerBoxChecked"}); }
    // Press at sizer x `pressX`, move to `moveX`, release there (sizer coordinates).
    void Drag(int pressX, int moveX) {
        // y = 20 is well above the check box, which sits at y = 132 on the sizer, so the press
        // starts a drag.
        QTest::mousePress(&sizer, Qt::LeftButton, {}, QPoint(pressX, 20));
        EXPECT_TRUE(sizer.IsLineShown());
        QTest::mouseMove(&sizer, QPoint(moveX, 20));
        QTest::mouseRelease(&sizer, Qt::LeftButton, {}, QPoint(moveX, 20));
        EXPECT_FALSE(sizer.IsLineShown());
        // -1 stands for no line, so the release must reset the position as well as hide the line.
        EXPECT_EQ(sizer.GetLineX(), -1);
    }
};
}  // namespace

// The first argument is the new position in window coordinates, the second the offset of the press
// inside the sizer. Where the position is corrected to a limit, in the second and third rows, the
// offset is reported as 0.
TEST(SkinSizer, DragReportsTheNewLeftEdgeAndClamps) {
    struct Case {
        int pressX, moveX;
        CEventRecorder::Event expected;
    } cases[] = {
        {2, -100, {L"SkinSizerPosChanged", 380, 2}},  // sizer at 480: 480 - 100
        {4, -183, {L"SkinSizerPosChanged", 300, 0}},  // 297 is left of the minimum 300
        {1, 155, {L"SkinSizerPosChanged", 638, 0}},   // beyond 640 - 2 * 5: 640 - 5 / 2
        {3, -300, {L"SkinSizerPosChanged", 482, 3}},  // the line never went left of the minimum
    };
    for (const Case& c : cases) {
        // A new window for each row puts the sizer back at 480.
        SizerFixture f;
        // The numbers in the table hold for a sizer at x = 480 that is 5 wide, so a changed layout
        // stops the test here instead of giving puzzling differences below.
        ASSERT_EQ(f.sizer.geometry(), QRect(480, 45, 5, 315));
        f.Drag(c.pressX, c.moveX);
        ASSERT_EQ(f.log.Events().size(), 1u) << c.moveX;
        EXPECT_EQ(f.log.Events()[0], c.expected) << c.moveX;
    }
}

TEST(SkinSizer, BoxClickTogglesAndCentres) {
    SizerFixture f;
    CSkinCheck& box = f.sizer.Box();
    // Centred in the sizer's height with integer division: (315 - 50) / 2 = 132.
    EXPECT_EQ(box.geometry(), QRect(0, (315 - 50) / 2, 10, 50));
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(2, 10));
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(2, 10));
    // Unlike the mute button, the box changes its own flag on a click, to 1 and then back to 0.
    // The absence of SkinSizerPosChanged shows that a click on the box does not count as a drag.
    const std::vector<CEventRecorder::Event> expected = {{L"SkinSizerBoxChecked", 1, 0},
                                                         {L"SkinSizerBoxChecked", 0, 0}};
    EXPECT_EQ(f.log.Events(), expected);
    f.sizer.SetBoxChecked(true);
    // The clicks left the pointer over the box; without this it would not be at rest.
    Leave(box);
    EXPECT_TRUE(f.sizer.IsBoxChecked());
    // The first checked piece is 3 on this six-piece strip, where the eight-piece strip of mute
    // has it at 4.
    EXPECT_EQ(ShownPiece(box, 6), 3);
}

// ---------------------------------------------------------------- string and screen

TEST(SkinString, LongTextIsCutAtTheRightEdge) {
    CSkinTestWnd window;
    CSkinString& s = window.progressString;
    s.SetGeometry(10, 10, 60, 19);
    window.LayoutControls();
    // 80 wide letters cannot fit into 60 pixels, whatever the font's exact metrics.
    s.SetText(std::wstring(80, L'W'));
    const QImage shown = RenderAt(s, 1.0);
    // Text colour reaches the last column: nothing was elided, the text runs on under the edge.
    bool textAtEdge = false;
    // Looks for one pixel in the last column that differs from the background (65, 65, 65). The
    // mask drops the alpha byte, which says nothing about the colour.
    for (int y = 0; y < shown.height(); ++y)
        if ((shown.pixel(shown.width() - 1, y) & 0xffffff) != (QColor(65, 65, 65).rgb() & 0xffffff)) textAtEdge = true;
    EXPECT_TRUE(textAtEdge);
    s.SetText(L"");
    // An empty text must wipe the old one: what is left is the plain background at the control's
    // 60 x 19 size.
    EXPECT_TRUE(SamePixels(RenderAt(s, 1.0), [&] {
        QImage plain(60, 19, QImage::Format_RGB32);
        plain.fill(QColor(65, 65, 65));
        return plain;
    }()));
}

TEST(SkinScreen, RaisesPointerEventsAndReportsItsSize) {
    CSkinTestWnd window;
    std::vector<QSize> sizes;
    window.screen.SetSizeHandler([&sizes](int w, int h) { sizes.push_back(QSize(w, h)); });
    // Setting the handler calls it at once with the present size, so an owner need not wait for a
    // first resize.
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), window.screen.size());
    window.resize(700, 420);
    // 530 x 355: the width less 165 and the sizer's 5, the height less 40 and 25. The handler has
    // run by the time resize returns.
    EXPECT_EQ(sizes.back(), QSize(700 - 165 - 5, 420 - 40 - 25));
    CEventRecorder log;
    // The screen uses its own event names, not the LeftDown family of the buttons. Listening for
    // the double click as well shows that two quick clicks with different buttons are not taken
    // for one.
    log.Listen(window.screen, {L"LButtonDown", L"LButtonUp", L"LButtonDblClk", L"RButtonDown", L"RButtonUp"});
    QTest::mouseClick(&window.screen, Qt::LeftButton, {}, QPoint(30, 40));
    QTest::mouseClick(&window.screen, Qt::RightButton, {}, QPoint(31, 41));
    const std::vector<CEventRecorder::Event> expected = {
        {L"LButtonDown", 30, 40}, {L"LButtonUp", 30, 40}, {L"RButtonDown", 31, 41}, {L"RButtonUp", 31, 41}};
    EXPECT_EQ(log.Events(), expected);
    // A corner is enough to show that an idle screen paints itself black.
    EXPECT_TRUE(SamePixels(RenderAt(window.screen, 1.0).copy(0, 0, 10, 10), [] {
        QImage black(10, 10, QImage::Format_RGB32);
        black.fill(Qt::black);
        return black;
    }()));
}
