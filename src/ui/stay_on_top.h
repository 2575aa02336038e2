#pragma once
// Keeping a top-level window above the others without moving, sizing or activating it.
//
// QWidget::setWindowFlags would hide the window and create a new native window (it moves, loses
// its place and is activated when shown again), so the hint goes to the existing native window
// instead: the widget's flags are updated without re-creating it and the same flags are handed to
// its QWindow. On X11 Qt's window then asks the window manager to add or remove
// _NET_WM_STATE_ABOVE (a client message to the root window, nothing else); where the desktop
// offers no such state (Wayland shells without it, offscreen) the request is simply ignored and
// the window stays where and as it was.
//
// Threads: user-interface thread only.
class QWidget;

// True on a Wayland session: there a client can neither keep its window above the others nor
// place its top-level windows by coordinates (the compositor does both).
bool IsWaylandSession();

// Sets or clears the stay-on-top hint of `window` (a top-level widget). True when the native
// window took the new flags (it exists); false when the widget has no native window yet, in
// which case only the widget's flags change and apply when it is first shown.
bool ApplyStayOnTop(QWidget& window, bool onTop);
