/*
 * Turns mouse and key input into a visual state (0 idle, 1 hover, 2 pressed) and into named
 * notifications. The Qt event overrides pass left-button input to the OnLeft handlers, which
 * update visualState_, capturing_ and buttonDownMode_, request a repaint and only then notify, so
 * an observer sees the new state. Painting later copies the image piece that belongs to the state.
 * Keys take the same route through Activate. Show, paintEvent and Activate do nothing until Create
 * has succeeded.
 */
#include "skin/skin_ctrl.h"

#include <cstdlib>

#include <QAccessible>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include "events/event_names.h"
#include "skin/mem_dc.h"
#include "skin/skin_accessible.h"

CSkinCtrl::CSkinCtrl() : QWidget(nullptr) {
    // Controls paint every pixel they own: no erase before a paint, no flicker from erasing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, Qt reports moves only while a button is held, and the hover look would not
    // appear.
    setMouseTracking(true);
    InstallSkinAccessibility();
}

CSkinCtrl::~CSkinCtrl() = default;

// A null parent fails before anything is changed. The image is kept as a plain pointer and must
// outlive its use here.
bool CSkinCtrl::Create(QWidget* parent, int x, int y, int width, int height, CMemDC2* image, int normalX, int normalY,
                       int hoverX, int hoverY, int alternateX, int alternateY) {
    if (!parent) return false;
    setParent(parent);
    setGeometry(x, y, std::abs(width), std::abs(height));
    // The signed sizes are kept as given while the widget gets their absolute values: a width of
    // -20 makes a widget 20 wide and stores -20.
    geometry_ = SkinGeometry{x, y, width, height};
    image_ = image;
    normal_ = QPoint(normalX, normalY);
    hover_ = QPoint(hoverX, hoverY);
    // Each coordinate falls back on its own, so an alternate of (-1, 30) with a normal of (10, 0)
    // becomes (10, 30).
    alternate_ = QPoint(alternateX == -1 ? normalX : alternateX, alternateY == -1 ? normalY : alternateY);
    created_ = true;
    show();
    return true;
}

// Only the stored geometry changes; the widget itself is not moved or resized.
void CSkinCtrl::SetGeometry(int x, int y, int width, int height) { geometry_ = SkinGeometry{x, y, width, height}; }

void CSkinCtrl::SetTooltip(const std::wstring& text) {
    if (text == tooltip_) return;
    tooltip_ = text;
    setToolTip(QString::fromStdWString(text));
    // Without an accessible name of its own the tooltip is the control's name ("Play" / "Pause").
    if (QAccessible::isActive() && accessibleName().isEmpty()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

// Plays a click at the centre through the virtual handlers, so observers get the left-down,
// left-up and clicked notifications as from a mouse, and subclass overrides run too.
void CSkinCtrl::Activate() {
    if (!created_ || !isEnabled()) return;
    const bool focused = hasFocus();
    const QPoint centre = rect().center();
    OnLeftDown(centre);
    OnLeftUp(centre);
    // The release leaves the hover look, which only a pointer over the control should show.
    if (!underMouse() && visualState_ == 1) {
        visualState_ = 0;
        update();
    }
    // A handler may have handed the focus to the window (as a mouse click does); a keyboard user
    // stays where they were.
    if (focused && !hasFocus() && isVisible()) setFocus(Qt::OtherFocusReason);
}

bool CSkinCtrl::event(QEvent* event) {
    // Asked now rather than stored, so a value that changed since (the volume) is what shows.
    if (event->type() == QEvent::ToolTip) {
        const std::wstring text = TooltipText();
        if (text.empty()) {
            QToolTip::hideText();
            event->ignore();  // the window behind may have its own
            return false;
        }
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), QString::fromStdWString(text), this);
        return true;
    }
    return QWidget::event(event);
}

void CSkinCtrl::Show(bool show) {
    if (created_) setVisible(show);
}

bool CSkinCtrl::IsShown() const { return created_ && isVisible(); }

// Events with a handler id of -1, or arriving while no dispatch function is set, are dropped.
void CSkinCtrl::Update(ISubject* subject, const std::wstring&, int handlerId, EventArg arg1, EventArg arg2) {
    if (handlerId == -1 || !dispatch_) return;
    dispatch_(this, subject, handlerId, arg1, arg2);
}

// State 2 has no piece of its own here and uses the normal one; CSkinButton paints its pressed
// piece on top. A coordinate of -1 is taken from the normal piece.
QPoint CSkinCtrl::PieceFor(int visualState) const {
    QPoint p = visualState == 3 ? alternate_ : (visualState == 1 ? hover_ : normal_);
    if (p.x() == -1) p.setX(normal_.x());
    if (p.y() == -1) p.setY(normal_.y());
    return p;
}

void CSkinCtrl::CopyPiece(QPainter& painter, QPoint source) const {
    if (!image_) return;
    image_->CopyTo(painter, 0, 0, source.x(), source.y(), width(), height());
}

void CSkinCtrl::Paint(QPainter& painter) {
    if (!image_ || image_->IsEmpty()) return;
    // A normal position of (-1, -1) means that the control has no picture to draw here.
    if (normal_ == QPoint(-1, -1)) return;
    CopyPiece(painter, PieceFor(visualState_));
}

void CSkinCtrl::UpdateCursor() { setCursor(Qt::ArrowCursor); }

void CSkinCtrl::paintEvent(QPaintEvent*) {
    if (!created_ || !isVisible()) return;
    QPainter painter(this);
    Paint(painter);
    if (hasFocus()) {
        // The focus ring: only a keyboard user ever sees it (a click never focuses a control).
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so both
        // shrink by 1: for a 20-wide control the right edge falls on column 19, still inside.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void CSkinCtrl::OnLeftDown(QPoint point) {
    if (!rect().contains(point)) return;
    capturing_ = true;
    visualState_ = 2;
    buttonDownMode_ = 1;
    update();
    Notify(event_names::kLeftDown, point.x(), point.y());
}

// The second press of a double click sends this notification in place of left-down. Its release
// still counts as a click, so a double click on the control gives down, up, clicked,
// double-clicked, up, clicked.
void CSkinCtrl::OnLeftDoubleClick(QPoint point) {
    if (!rect().contains(point)) return;
    capturing_ = true;
    visualState_ = 2;
    buttonDownMode_ = 2;
    update();
    Notify(event_names::kLeftDoubleClicked, 0, 0);
}

// During a press the look follows the pointer, pressed inside and idle outside, and both a
// dragging and a move notification are sent. Without a press, a move means hover.
void CSkinCtrl::OnMouseMove(QPoint point) {
    if (capturing_) {
        visualState_ = rect().contains(point) ? 2 : 0;
        Notify(event_names::kMouseDragging, point.x(), point.y());
    } else {
        visualState_ = 1;
        UpdateCursor();
    }
    update();
    Notify(event_names::kMouseMove, point.x(), point.y());
}

void CSkinCtrl::OnLeftUp(QPoint point) {
    // A release without a press taken by this control is ignored, so it cannot produce a click.
    if (buttonDownMode_ != 1 && buttonDownMode_ != 2) return;
    const bool inside = rect().contains(point);
    visualState_ = inside ? 1 : 0;
    buttonDownMode_ = 0;
    capturing_ = false;
    update();
    Notify(event_names::kLeftUp, point.x(), point.y());
    // A press dragged outside before its release ends without a click, which lets the user back
    // out.
    if (inside) Notify(event_names::kLeftClicked, point.x(), point.y());
}

// Only the look is reset; capturing_ and buttonDownMode_ stay, so a press in progress still ends
// in OnLeftUp.
void CSkinCtrl::OnMouseLeave() {
    visualState_ = 0;
    update();
    Notify(event_names::kMouseLeave, 0, 0);
}

namespace {
QPoint ClientPoint(const QMouseEvent* event) { return event->position().toPoint(); }
}  // namespace

void CSkinCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) OnLeftDown(ClientPoint(event));
    // Other buttons are not the control's: they go on to the window (its menus).
    else
        event->ignore();
}

void CSkinCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnLeftDoubleClick(ClientPoint(event));
    else
        event->ignore();
}

void CSkinCtrl::mouseMoveEvent(QMouseEvent* event) { OnMouseMove(ClientPoint(event)); }

void CSkinCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnLeftUp(ClientPoint(event));
    else
        event->ignore();
}

void CSkinCtrl::leaveEvent(QEvent*) { OnMouseLeave(); }

void CSkinCtrl::keyPressEvent(QKeyEvent* event) {
    // The Enter key of the numeric keypad carries the keypad modifier, so that one is accepted;
    // combinations with Shift, Ctrl or Alt are passed on.
    const bool activates = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (focusPolicy() != Qt::NoFocus && activates &&
        (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        Activate();
        return;
    }
    // Ignoring the event lets it travel to the parent, so the window's own keys work while a
    // control has the focus.
    event->ignore();
}

void CSkinCtrl::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The focus ring is part of the painting, so gaining or losing the focus needs a repaint.
    update();
}

void CSkinCtrl::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}
