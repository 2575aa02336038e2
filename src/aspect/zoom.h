#pragma once
// Zoom strategies: how the screen applies the current aspect-ratio strategy. CZoomFitWindow
// ("FITWINDOW") places the picture within the screen area without changing the area's size.
// Both operations give the empty rectangle while there is no current aspect-ratio strategy.
// Singletons created on first use and never destroyed; user-interface thread only.
#include "aspect/aspect_ratio.h"

class IZoom {
public:
    virtual PixelRect ComputeRect(PixelSize video, PixelSize area) = 0;
    virtual PixelRect Layout(PixelSize video, PixelSize area) = 0;

protected:
    ~IZoom() = default;
};

class CZoom : public IZoom {
public:
    PixelRect ComputeRect(PixelSize video, PixelSize area) override;
    virtual ~CZoom() = default;
};

class CZoomFitWindow final : public CZoom {
public:
    static constexpr const wchar_t* kKeyword = L"FITWINDOW";
    static CZoomFitWindow* Instance();
    PixelRect Layout(PixelSize video, PixelSize area) override;

private:
    CZoomFitWindow() = default;
};
