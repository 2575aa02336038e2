#pragma once
// CSeekPreviewHover: the picture above the pointer while it hovers a seek bar (the main window's
// and the full-screen toolbar's). It asks the playback controller for the preview of the hovered
// second and shows it in a small frameless popup (the picture and its time) centred above the
// hovered spot; a cached picture shows at once, another when the worker's answer arrives, if the
// pointer is still on that second. Nothing shows for an item without video, and the popup hides
// when the pointer leaves the bar, when the item ends and when the window goes.
//
// Ownership: a value held by the main window; the popup is a top-level widget it owns. The
// controller is borrowed (the control center outlives the window).
// Threads: user-interface thread only.
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "platform/hresult.h"

class CPlaybackController;
class CSkinSlider;

// The popup itself: the picture with a thin border and the time under it.
class CSeekPreviewPopup : public QWidget {
public:
    CSeekPreviewPopup();
    // Shows `picture` and `time` with its bottom centre at `anchor` (global), kept on the screen.
    void ShowAt(const QImage& picture, const QString& time, QPoint anchor);
    const QImage& Picture() const { return picture_; }
    const QString& TimeText() const { return time_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    QString time_;
};

class CSeekPreviewHover {
public:
    explicit CSeekPreviewHover(CPlaybackController& controller);
    ~CSeekPreviewHover();
    CSeekPreviewHover(const CSeekPreviewHover&) = delete;
    CSeekPreviewHover& operator=(const CSeekPreviewHover&) = delete;

    // The pointer is over `bar` at `value` (whole seconds of the bar).
    void Hovered(CSkinSlider& bar, int value);
    // The pointer left the bar (or the bar goes away): the popup hides.
    void Left();
    // The popup, for tests; it exists once a preview was first shown.
    CSeekPreviewPopup* Popup() const { return popup_.get(); }
    bool IsShowing() const { return popup_ && popup_->isVisible(); }

private:
    void OnReady(REFERENCE_TIME position, const QImage& picture);
    void Show(const QImage& picture);

    CPlaybackController& controller_;
    std::unique_ptr<CSeekPreviewPopup> popup_;
    QPointer<CSkinSlider> bar_;  // hovered now; null when none
    int value_ = -1;
};
