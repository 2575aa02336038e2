/*
 * Passes layout requests to whichever aspect-ratio strategy is current at the moment of the call,
 * so a switch needs no notice here.
 */
#include "aspect/zoom.h"

PixelRect CZoom::ComputeRect(PixelSize video, PixelSize area) {
    IAspectRatio* ratio = GetCurrentAspectRatio();
    return ratio ? ratio->ComputeRect(video, area) : PixelRect{};
}

CZoomFitWindow* CZoomFitWindow::Instance() {
    static CZoomFitWindow* instance = new CZoomFitWindow;
    return instance;
}

PixelRect CZoomFitWindow::Layout(PixelSize video, PixelSize area) { return ComputeRect(video, area); }
