/*
 * Keeps the area and video size, and sends each new layout through LayOut, which computes the
 * rectangle, tells the observers and then moves the engine's window.
 */
#include "display/screen_geometry.h"

#include <QRect>
#include <QWidget>

#include "aspect/zoom.h"
#include "events/event_names.h"
#include "playback/playback_controller.h"

CScreenGeometry::CScreenGeometry(CPlaybackController* controller) : controller_(controller) {
    if (!GetCurrentAspectRatio()) SetCurrentAspectRatio(CAspectRatioFitSource::Instance());
}

void CScreenGeometry::SetAspectRatio(const std::wstring& keyword) {
    SetCurrentAspectRatio(AspectRatioFromKeyword(keyword));
    SetVideoSize(video_);
}

void CScreenGeometry::SetVideoSize(PixelSize video) {
    video_ = video;
    // An empty size is stored but leaves the last rectangle standing; the next OnSize lays out
    // with it and gets an empty one.
    if (video.width == 0 || video.height == 0) return;
    LayOut(area_);
}

void CScreenGeometry::OnSize(PixelSize area) {
    area_ = area;
    LayOut(area);
}

void CScreenGeometry::LayOut(PixelSize area) {
    if (!zoom_) zoom_ = CZoomFitWindow::Instance();
    rect_ = zoom_->Layout(video_, area);
    const PixelRect rect = rect_;  // handlers may lay out again; keep this call's rectangle alive
    Notify(event_names::kDisplayRectChanged, reinterpret_cast<EventArg>(&rect), 0);
    if (!controller_) return;
    if (QWidget* window = controller_->GetVideoWindow())
        window->setGeometry(QRect(rect.left, rect.top, rect.Width(), rect.Height()));
}

PixelSize FitToSourceWindowSize(PixelSize window, PixelSize screenClient, PixelSize video) {
    if (video.width == 0 || video.height == 0) return window;
    // What surrounds the client area keeps its pixels: window 1000x700, client 800x500 and video
    // 1280x720 give 1480x920.
    return {window.width + (video.width - screenClient.width), window.height + (video.height - screenClient.height)};
}
