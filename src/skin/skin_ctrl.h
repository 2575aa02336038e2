#pragma once
// CSkinCtrl: the base of every skinned control. A child widget of a skinned window that paints
// one piece of its image strip for its visual state and reports mouse activity as named events.
//
// Using a control (the owner is a CSkinWnd, usually the main window):
//   CSkinButton stop;                                    // a member of the window
//   stop.Create(this, 43, -24, 20, 20, LoadImageResource(20012), 0, 1, 2, 3);
//   AddControl(&stop);                                   // the window lays it out
//   Subscribe(stop, L"LeftClicked", &CMainWnd::OnStop);  // the owner observes it
// Geometry values are the description's: negative ones anchor to the parent's far edges and are
// resolved by the window's LayoutControls (ResolveSkinGeometry). SetGeometry and SetImage only
// store; the window lays out and the control repaints at the next layout or update().
//
// Events raised (two integer arguments each):
//   "LeftDown" (x, y)          left press inside the control
//   "LeftUp" (x, y)            release after a press on the control, wherever it is released
//   "LeftClicked" (x, y)       as "LeftUp", when released inside the control
//   "LeftDoubleClicked" (0, 0) double click inside the control
//   "MouseDragging" (x, y)     move while the control holds the mouse (raised before "MouseMove")
//   "MouseMove" (x, y)         any move over the control, and during a drag
//   "MouseLeave" (0, 0)        the pointer left the control
// x, y are in the control's client coordinates (logical pixels). A double click gives "LeftDown",
// "LeftUp", "LeftClicked", "LeftDoubleClicked", "LeftUp", "LeftClicked".
//
// Visual states: 0 normal, 1 hover, 2 pressed, 3 alternate (set by kinds only). Moves without a
// press give 1; a press or a held move inside gives 2, a held move outside 0; a release gives 1
// inside and 0 outside ("released outside means no click"); leaving gives 0.
//
// Keyboard and screen readers: buttons, checks and sliders take the focus with Tab (never with a
// click, so the window's keys keep working for mouse users); Space or Enter on a focused button
// acts as a click (Activate), and each control answers Qt's accessibility interface
// (skin_accessible.h) with its name (the accessible name set by the owner, else the tooltip),
// role, state and value.
//
// Ownership: the control is a member of its window (the window's control list only points to
// it); its image belongs to the window's image cache. The control observes only itself or its
// own children, so no subscription outlives either side.
// Threads: user-interface thread only; no lock.
#include <string>

#include <QWidget>

#include "events/subject.h"
#include "skin/skin_geometry.h"

class CMemDC2;
class QPainter;

class CSkinCtrl : public QWidget, public ISubject, public IObserver {
public:
    // All fields zero; the widget exists (hidden, without parent) but counts as created only
    // after Create.
    CSkinCtrl();
    ~CSkinCtrl() override;
    CSkinCtrl(const CSkinCtrl&) = delete;
    CSkinCtrl& operator=(const CSkinCtrl&) = delete;

    // Makes the control a visible child of `parent` at (x, y) with size (|width|, |height|) and
    // stores the geometry, the image and the source positions of the normal, hover and alternate
    // pieces (an alternate coordinate of -1 takes the normal one). False without a parent.
    bool Create(QWidget* parent, int x, int y, int width, int height, CMemDC2* image, int normalX, int normalY,
                int hoverX, int hoverY, int alternateX = -1, int alternateY = -1);
    bool IsCreated() const { return created_; }

    // "Button", "Check", "List", "Screen", "Sizer", "Slider" or "String".
    virtual std::wstring GetTypeName() const = 0;
    // Draws the control for its visual state. Base: the piece for the state from the image, at
    // (0, 0), at the control's size; nothing without an image or with the normal piece (-1, -1).
    virtual void Paint(QPainter& painter);
    // The cursor shown while the pointer hovers the control; base: the arrow.
    virtual void UpdateCursor();

    void SetGeometry(int x, int y, int width, int height);
    void SetGeometry(const SkinGeometry& geometry) { geometry_ = geometry; }
    const SkinGeometry& GetGeometry() const { return geometry_; }
    void SetImage(CMemDC2* image) { image_ = image; }
    CMemDC2* GetImage() const { return image_; }
    void SetTooltip(const std::wstring& text);
    std::wstring GetTooltip() const { return tooltip_; }
    // The text the tooltip shows when the pointer rests on the control, taken at that moment
    // (empty: none; the window behind may show its own). Base: the text of SetTooltip; kinds add
    // what only they know (a slider's value, a cut-off string's whole text).
    virtual std::wstring TooltipText() const { return tooltip_; }

    // What a click does, for the keyboard and for assistive tools: a press and a release at the
    // centre, raising the same events; a control that had the focus keeps it.
    void Activate();

    // Shows or hides the control (when created). IsShown: created and visible.
    void Show(bool show);
    bool IsShown() const;

    int GetVisualState() const { return visualState_; }
    // 0 none, 1 pressed by a single click, 2 pressed by a double click.
    int GetButtonDownMode() const { return buttonDownMode_; }

    // Dispatches the events a kind subscribed to (SubscribeHandler) to its member operations.
    void Update(ISubject* subject, const std::wstring& eventName, int handlerId, EventArg arg1, EventArg arg2) override;

protected:
    // Source position of the piece drawn in a visual state (the alternate one for 3, the hover one
    // for 1, else the normal one; a coordinate of -1 falls back to the normal piece's).
    virtual QPoint PieceFor(int visualState) const;
    void SetVisualState(int state) { visualState_ = state; }
    QPoint NormalPiece() const { return normal_; }

    // Copies a w x h area of the image at `source` to (0, 0): the one drawing primitive kinds use.
    void CopyPiece(QPainter& painter, QPoint source) const;

    // Registers a member operation of kind T for an event of `subject` (the handler-table pattern
    // of CObserverOf, kept per kind because the control already is an IObserver).
    template <class T>
    void SubscribeHandler(ISubject& subject, const std::wstring& eventName,
                          void (T::*handler)(ISubject*, EventArg, EventArg)) {
        subject.Attach(this, eventName, HandlerTableOf<T>().Register(handler));
        dispatch_ = [](CSkinCtrl* self, ISubject* s, int id, EventArg a1, EventArg a2) {
            if (auto h = HandlerTableOf<T>().Find(id)) (static_cast<T*>(self)->*h)(s, a1, a2);
        };
    }

    // Mouse handling of the base (the kinds call them around their own work).
    virtual void OnLeftDown(QPoint point);
    virtual void OnLeftDoubleClick(QPoint point);
    virtual void OnMouseMove(QPoint point);
    virtual void OnLeftUp(QPoint point);
    virtual void OnMouseLeave();
    bool IsCapturing() const { return capturing_; }
    void SetCapturing(bool capturing) { capturing_ = capturing; }

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Space, Enter and Return activate a focused control that takes the focus; other keys go on
    // to the window (its key table).
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    template <class T>
    static CHandlerTable<T>& HandlerTableOf() {
        static CHandlerTable<T> table;
        return table;
    }

    CMemDC2* image_ = nullptr;
    SkinGeometry geometry_;
    QPoint normal_{0, 0};
    QPoint hover_{0, 0};
    QPoint alternate_{0, 0};
    int visualState_ = 0;
    int buttonDownMode_ = 0;
    bool capturing_ = false;
    bool created_ = false;
    std::wstring tooltip_;
    void (*dispatch_)(CSkinCtrl*, ISubject*, int, EventArg, EventArg) = nullptr;
};
