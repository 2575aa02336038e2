// The skinned controls for screen readers and keyboard users: what Qt's accessibility layer
// reports for each kind (name, role, state, value, actions), that its actions act as the mouse
// does, that Tab reaches the controls while a click never takes the focus, and the keys of a
// focused button and slider.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QTest>

#include "support/skin_test_support.h"

namespace {

// Qt caches and owns the interface, so callers must not delete it. A null is recorded as a failure
// but still returned, because ASSERT cannot be used in a function that returns a value; tests that
// must stop there assert on the result themselves.
QAccessibleInterface* Face(QWidget& widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&widget);
    EXPECT_NE(face, nullptr);
    return face;
}

std::wstring Name(QWidget& widget) { return Face(widget)->text(QAccessible::Name).toStdWString(); }

class SkinAccessible : public ::testing::Test {
protected:
    // The tests rely on these values: stop, mute and playpause are named by tooltip alone,
    // volumeBar has both a tooltip and a name of its own, positionBar has just a name, and the
    // volume stands at 40 of 100.
    void SetUp() override {
        window.stop.SetTooltip(L"Stop");
        window.mute.SetTooltip(L"Mute");
        window.playpause.SetTooltip(L"Play");
        window.volumeBar.SetTooltip(L"Volume: 40%");
        window.volumeBar.setAccessibleName(QStringLiteral("Volume"));
        window.positionBar.setAccessibleName(QStringLiteral("Seek"));
        window.titleString.setAccessibleName(QStringLiteral("Title"));
        window.titleString.SetText(L"Big Buck Bunny");
        window.volumeBar.SetMaximum(100);
        window.volumeBar.SetPosition(40);
        window.show();
        window.activateWindow();
        // A widget reports hasFocus() only while its window is active, so the focus tests need
        // this wait. A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    CSkinTestWnd window;
};

// One row of the role and name table. The control is given as a function because the table is
// static while the window is created anew for each test; lambdas without captures convert to this
// pointer type.
struct FaceCase {
    const char* name;
    CSkinCtrl* (*control)(CSkinTestWnd&);
    QAccessible::Role role;
    const wchar_t* accessibleName;
};

// Screen and Sizer expect an empty name because SetUp gives them neither a tooltip nor an
// accessible name.
const FaceCase kFaces[] = {
    {"ButtonByTooltip", [](CSkinTestWnd& w) -> CSkinCtrl* { return &w.stop; }, QAccessible::Button, L"Stop"},
    {"CheckByTooltip", [](CSkinTestWnd& w) -> CSkinCtrl* { return &w.mute; }, QAccessible::Button, L"Mute"},
    {"PlayButton", [](CSkinTestWnd& w) -> CSkinCtrl* { return &w.playpause; }, QAccessible::Button, L"Play"},
    {"SliderByOwnName", [](CSkinTestWnd& w) -> CSkinCtrl* { return &w.volumeBar; }, QAccessible::Slider, L"Volume"},
    {"SeekWithoutTooltip", [](CSkinTestWnd& w) -> CSkinCtrl* { return &w.positionBar; }, QAccessible::Slider,
     L"Seek"},
    {"String", [](CSkinTestWnd& w) -> CSkinCtrl* { return &w.titleString; }, QAccessible::StaticText, L"Title"},
    {"Screen", [](CSkinTestWnd& w) -> CSkinCtrl* { return &w.screen; }, QAccessible::Graphic, L""},
    {"Sizer", [](CSkinTestWnd& w) -> CSkinCtrl* { return &w.sizer; }, QAccessible::Splitter, L""},
};

// Joins the prepared window with a table row, so SetUp has run before the row's function picks its
// control.
class SkinAccessibleFaces : public SkinAccessible, public ::testing::WithParamInterface<FaceCase> {};

TEST_P(SkinAccessibleFaces, RoleAndName) {
    CSkinCtrl& control = *GetParam().control(window);
    QAccessibleInterface* face = Face(control);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), GetParam().role);
    EXPECT_EQ(face->text(QAccessible::Name).toStdWString(), GetParam().accessibleName);
    EXPECT_EQ(face->object(), &control);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Kinds, SkinAccessibleFaces, ::testing::ValuesIn(kFaces),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers both sources of a name: playpause has no name of its own, so a new tooltip renames it,
// while volumeBar was named in SetUp and keeps that name.
TEST_F(SkinAccessible, NameFollowsTheTooltipUnlessTheOwnerNamedIt) {
    window.playpause.SetTooltip(L"Pause");
    EXPECT_EQ(Name(window.playpause), L"Pause");
    // The volume's tooltip carries the value; its name stays, the tooltip is the description.
    window.volumeBar.SetTooltip(L"Volume: 55%");
    EXPECT_EQ(Name(window.volumeBar), L"Volume");
    EXPECT_EQ(Face(window.volumeBar)->text(QAccessible::Description).toStdWString(), L"Volume: 55%");
}

TEST_F(SkinAccessible, StringGivesItsTextAsValue) {
    EXPECT_EQ(Face(window.titleString)->text(QAccessible::Value).toStdWString(), L"Big Buck Bunny");
    window.titleString.SetText(L"Sintel");
    EXPECT_EQ(Face(window.titleString)->text(QAccessible::Value).toStdWString(), L"Sintel");
}

TEST_F(SkinAccessible, CheckReportsItsCheckedState) {
    // The same interface is asked before and after SetCheck, so the state has to be worked out on
    // each call rather than stored when the interface is made.
    QAccessibleInterface* face = Face(window.mute);
    EXPECT_TRUE(face->state().checkable);
    EXPECT_FALSE(face->state().checked);
    window.mute.SetCheck(true);
    EXPECT_TRUE(face->state().checked);
    EXPECT_FALSE(Face(window.stop)->state().checkable);
}

TEST_F(SkinAccessible, SliderValueInterfaceReadsAndRequests) {
    QAccessibleValueInterface* value = Face(window.volumeBar)->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 40);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
    EXPECT_EQ(Face(window.volumeBar)->text(QAccessible::Value), QStringLiteral("40"));
    // A button has no value, so it must offer no value interface.
    EXPECT_EQ(Face(window.stop)->valueInterface(), nullptr);

    CEventRecorder log;
    log.Listen(window.volumeBar, {L"SliderPosChanged"});
    // A request goes to the owner as a drag would; out-of-range values are clamped.
    value->setCurrentValue(70);
    // 250 lies above the maximum of 100, so the owner is asked for 100; the request is not
    // dropped.
    value->setCurrentValue(250);
    ASSERT_EQ(log.Events().size(), 2u);
    EXPECT_EQ(log.Events()[0].name, L"SliderPosChanged");
    EXPECT_EQ(log.Events()[0].arg1, 70);
    EXPECT_EQ(log.Events()[1].arg1, 100);
    // The thumb follows the owner, not the request.
    EXPECT_EQ(window.volumeBar.GetPosition(), 40);
}

// Both controls report to one recorder, so the order is checked across them as well. A press
// action must raise the same three events as a mouse click, placed at the button's centre.
TEST_F(SkinAccessible, ActionsActAsTheMouseDoes) {
    CEventRecorder log;
    log.Listen(window.stop, {L"LeftDown", L"LeftUp", L"LeftClicked"});
    log.Listen(window.volumeBar, {L"SliderPosChanged"});
    QAccessibleActionInterface* stop = Face(window.stop)->actionInterface();
    ASSERT_NE(stop, nullptr);
    ASSERT_TRUE(stop->actionNames().contains(QAccessibleActionInterface::pressAction()));
    stop->doAction(QAccessibleActionInterface::pressAction());
    QAccessibleActionInterface* volume = Face(window.volumeBar)->actionInterface();
    ASSERT_NE(volume, nullptr);
    volume->doAction(QAccessibleActionInterface::increaseAction());
    // Nothing here answers the first request by moving the slider, so both steps start from 40:
    // the increase asks for 41 and the decrease for 39, not 40.
    volume->doAction(QAccessibleActionInterface::decreaseAction());
    const QPoint c = window.stop.rect().center();
    const std::vector<CEventRecorder::Event> expected = {{L"LeftDown", c.x(), c.y()},
                                                         {L"LeftUp", c.x(), c.y()},
                                                         {L"LeftClicked", c.x(), c.y()},
                                                         {L"SliderPosChanged", 41, window.volumeBar.TrackLength()},
                                                         {L"SliderPosChanged", 39, window.volumeBar.TrackLength()}};
    EXPECT_EQ(log.Events(), expected);
    // A disabled control offers nothing to press.
    window.stop.setEnabled(false);
    // This interface was fetched while the button was enabled, so the list of actions must be
    // built when asked for.
    EXPECT_FALSE(stop->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

TEST_F(SkinAccessible, TabReachesControlsAndAClickTakesNoFocus) {
    // Puts the focus on the window first, so a click that wrongly took it would show.
    window.setFocus();
    QTest::mouseClick(&window.stop, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(window.stop.hasFocus());
    // Qt::TabFocus lacks the click bit, which is why the click above leaves the focus alone.
    EXPECT_EQ(window.stop.focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(window.volumeBar.focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(window.titleString.focusPolicy(), Qt::NoFocus);
    // Tab from the window lands on a control that takes the focus.
    QTest::keyClick(&window, Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_NE(focused, &window);
    // Tests the bit instead of the whole policy, since policies such as StrongFocus include
    // TabFocus too. Which control comes first in the tab order is left open.
    EXPECT_NE(focused->focusPolicy() & Qt::TabFocus, 0);
    EXPECT_TRUE(Face(*focused)->state().focused);
}

TEST_F(SkinAccessible, SpaceAndEnterOnAFocusedButtonClick) {
    CEventRecorder log;
    log.Listen(window.stop, {L"LeftClicked"});
    window.stop.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(window.stop.hasFocus());
    QTest::keyClick(&window.stop, Qt::Key_Space);
    QTest::keyClick(&window.stop, Qt::Key_Return);
    // With a modifier the key is the window's, not the button's.
    QTest::keyClick(&window.stop, Qt::Key_Space, Qt::ControlModifier);
    // Three keys were sent and two clicks are expected: Space and Return count, Ctrl+Space does
    // not.
    EXPECT_EQ(log.Events().size(), 2u);
    EXPECT_TRUE(window.stop.hasFocus());
}

// The focused control shows a ring (a keyboard user must see where they are); after Space the
// button looks as it did, not hovered (the pointer is elsewhere).
TEST_F(SkinAccessible, FocusedButtonShowsARingAndNoHoverAfterAKey) {
    // Taken before the focus arrives, as the reference for both later comparisons.
    const QImage before = RenderAt(window.stop, 1.0);
    window.stop.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(window.stop.hasFocus());
    const QImage focused = RenderAt(window.stop, 1.0);
    const QColor ring = window.stop.palette().color(QPalette::Highlight);
    EXPECT_EQ(focused.pixelColor(0, 0), ring);
    // Together with the corner pixel, the middle of the right edge shows that the ring follows the
    // border and is not just a mark in one corner.
    EXPECT_EQ(focused.pixelColor(focused.width() - 1, focused.height() / 2), ring);
    EXPECT_FALSE(SamePixels(before, focused));
    QTest::keyClick(&window.stop, Qt::Key_Space);
    EXPECT_EQ(window.stop.GetVisualState(), 0);
    window.stop.clearFocus();
    // Once the focus is gone the pixels must match the first picture exactly, so neither the ring
    // nor a pressed look may stay behind.
    EXPECT_TRUE(SamePixels(before, RenderAt(window.stop, 1.0)));
}

struct SliderKey {
    const char* name;
    Qt::Key key;
    int expected;  // value requested from a slider at 40 of 100; -1: nothing
};

// From 40, an arrow key moves by 1 and a page key by 10, so PageUp asks for 50 and PageDown for
// 30. Home and End ask for the ends of the range, whatever the position.
const SliderKey kSliderKeys[] = {
    {"RightSteps", Qt::Key_Right, 41},    {"UpSteps", Qt::Key_Up, 41},        {"LeftSteps", Qt::Key_Left, 39},
    {"DownSteps", Qt::Key_Down, 39},      {"PageUp", Qt::Key_PageUp, 50},     {"PageDown", Qt::Key_PageDown, 30},
    {"HomeGoesToZero", Qt::Key_Home, 0},  {"EndGoesToTheMaximum", Qt::Key_End, 100},
    {"OtherKeyIgnored", Qt::Key_A, -1},
};

class SkinSliderKeys : public SkinAccessible, public ::testing::WithParamInterface<SliderKey> {};

TEST_P(SkinSliderKeys, FocusedSliderRequestsTheValue) {
    CEventRecorder log;
    log.Listen(window.volumeBar, {L"SliderPosChanged"});
    window.volumeBar.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&window.volumeBar, GetParam().key);
    // Requests are clamped to 0..100, so a negative number is free to mean that no event is
    // expected.
    if (GetParam().expected < 0) {
        EXPECT_TRUE(log.Events().empty());
    } else {
        // keyClick sends a press and a release; the pair must make one request, not two.
        ASSERT_EQ(log.Events().size(), 1u);
        EXPECT_EQ(log.Events()[0].arg1, GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, SkinSliderKeys, ::testing::ValuesIn(kSliderKeys),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SkinAccessible, PlaylistRowsAreReadable) {
    window.playlist.InsertItem(0, L"first.mkv");
    window.playlist.InsertItem(1, L"second.flac");
    // The view lays its rows out lazily, as it does before it paints them.
    QApplication::processEvents();
    QAccessibleInterface* list = Face(window.playlist.View());
    ASSERT_NE(list, nullptr);
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    // Fatal on purpose: cellAt(1, 0) below is dereferenced and needs the second row to exist.
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->cellAt(1, 0)->text(QAccessible::Name).toStdWString(), L"second.flac");
}

}  // namespace
