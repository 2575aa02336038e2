#pragma once
// CScreenGeometry: the placement of the video picture inside the video screen control. The screen
// control (skinned, later) owns one and calls SetAspectRatio / SetVideoSize / OnSize; this class
// computes the picture rectangle through the zoom strategy and the current aspect-ratio strategy,
// raises "DisplayRectChanged" (arg1 = const PixelRect*, valid during the call; arg2 = 0) on its
// own subject, and moves and sizes the engine window to that rectangle (z-order unchanged).
//
// The engine is reached through the playback controller given at construction (may be null: then
// only the event is raised). Constructing the first CScreenGeometry makes the source-fit strategy
// current when none is yet, so that by the time anything is laid out "default" applies.
//
// Ownership: owned by the screen control; borrows the controller (which must outlive it).
// Threads: user-interface thread only; no lock.
#include <string>

#include "aspect/aspect_ratio.h"
#include "events/subject.h"

class CPlaybackController;
class IZoom;

class CScreenGeometry : public ISubject {
public:
    explicit CScreenGeometry(CPlaybackController* controller = nullptr);

    // The keyword (any case) picks the strategy; an unknown one gives "default". Then lays out
    // again with the stored video size.
    void SetAspectRatio(const std::wstring& keyword);
    // Stores the size; when both dimensions are non-zero lays out in the current area.
    void SetVideoSize(PixelSize video);
    // The screen control's client area was resized: lay out in it.
    void OnSize(PixelSize area);

    PixelSize GetVideoSize() const { return video_; }
    PixelSize GetAreaSize() const { return area_; }
    // The rectangle of the last layout.
    PixelRect GetDisplayRect() const { return rect_; }

private:
    void LayOut(PixelSize area);

    CPlaybackController* controller_;
    IZoom* zoom_ = nullptr;  // taken on first layout
    PixelSize video_;
    PixelSize area_;
    PixelRect rect_;
};

// "fit_to_source": the new outer size of the main window that makes the screen control's client
// area exactly the native video size (not the aspect-corrected one). Returns the window size
// unchanged when the video has no size.
PixelSize FitToSourceWindowSize(PixelSize window, PixelSize screenClient, PixelSize video);
