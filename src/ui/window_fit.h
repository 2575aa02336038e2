#pragma once
// Where "fit_to_source" puts the main window: the screen control's client area becomes the video's
// size, unless the window (the controls' frame around the video included) would then not fit in
// the available area of its screen; then the video area is scaled down with its aspect kept until
// the whole window fits. The window then moves, if it must, so that all of it lies inside that
// area (its close button and controls stay in reach).
//
// Pure geometry, no window: the main window calls it with its own figures.
#include <QList>
#include <QRect>
#include <QSize>

// `window`: the window's outer rectangle now; `screenClient`: the screen control's client size
// now (the rest of the window is the frame that keeps its size); `video`: the video's size
// (nothing changes when it is empty); `available`: the screen's available area (an empty one
// bounds nothing).
QRect FitWindowToVideo(const QRect& window, QSize screenClient, QSize video, const QRect& available);

// Where a window saved at `saved` opens again: there when its centre lies on one of the screens
// there are now (`screens`: their geometries), else at its size (no larger than the primary
// screen's available area `primary`) centred on that area. An empty `saved` gives an empty result.
QRect RestoredWindowRect(const QRect& saved, const QList<QRect>& screens, const QRect& primary);
