/*
 * Computes the rectangle a picture takes in an area, and the size that holds a video at a given
 * shape. The fit strategies feed their ratio to the shared arithmetic in FitRect and FitSizeFor;
 * the stretch strategy bypasses it. A video with a zero side gives an empty result in both.
 * Choosing a strategy by keyword does not make it current: that takes a separate
 * SetCurrentAspectRatio call.
 */
#include "aspect/aspect_ratio.h"

#include <cwctype>

namespace {
IAspectRatio* g_current = nullptr;

// The cast drops the fraction, so adding 0.5 first turns 2.5 into 3 and 2.4 into 2.
std::int32_t TruncHalfUp(double value) { return static_cast<std::int32_t>(value + 0.5); }

PixelRect FitRect(double ratio, PixelSize video, PixelSize area) {
    if (video.width == 0 || video.height == 0) return {};
    const double areaRatio = static_cast<double>(area.width) / static_cast<double>(area.height);
    // An area of height 0 counts as wider than anything; 0 x 0 (NaN) falls to the narrow branch.
    if (areaRatio > ratio) {
        // Full height, bars left and right: 4:3 in 1920x1080 gives w 1440, left 240 and right
        // 1680.
        const std::int32_t w = TruncHalfUp(ratio * area.height);
        const std::int32_t left = (area.width - w) / 2;
        return {left, 0, left + w, area.height};
    }
    // Full width, bars above and below: 16:9 in 1024x768 gives h 576, top 96 and bottom 672. Equal
    // ratios also come here and fill the area.
    const std::int32_t h = TruncHalfUp(area.width / ratio);
    const std::int32_t top = (area.height - h) / 2;
    return {0, top, area.width, top + h};
}

PixelSize FitSizeFor(double ratio, PixelSize video) {
    if (video.width == 0 || video.height == 0) return {};
    const double videoRatio = static_cast<double>(video.width) / video.height;
    // Only one side grows, so the video still fits: 1920x1080 at 4:3 becomes 1920x1440, and
    // 720x576 at 16:9 becomes 1024x576.
    if (ratio < videoRatio) return {video.width, TruncHalfUp(video.width / ratio)};
    return {TruncHalfUp(ratio * video.height), video.height};
}
}  // namespace

PixelRect CAspectRatioFit::ComputeRect(PixelSize video, PixelSize area) { return FitRect(GetRatio(), video, area); }
PixelSize CAspectRatioFit::FitSize(PixelSize video) { return FitSizeFor(GetRatio(), video); }

CAspectRatioFitSource* CAspectRatioFitSource::Instance() {
    static CAspectRatioFitSource* instance = new CAspectRatioFitSource;
    return instance;
}
void CAspectRatioFitSource::Remember(PixelSize video) {
    // An empty size keeps the previous ratio and avoids dividing by zero.
    if (video.width != 0 && video.height != 0) ratio_ = static_cast<double>(video.width) / video.height;
}
PixelRect CAspectRatioFitSource::ComputeRect(PixelSize video, PixelSize area) {
    // Must come first: the base class reads the stored ratio back through GetRatio().
    Remember(video);
    return CAspectRatioFit::ComputeRect(video, area);
}
PixelSize CAspectRatioFitSource::FitSize(PixelSize video) {
    Remember(video);
    return CAspectRatioFit::FitSize(video);
}

CAspectRatioFit4_3* CAspectRatioFit4_3::Instance() {
    static CAspectRatioFit4_3* instance = new CAspectRatioFit4_3;
    return instance;
}
CAspectRatioFit16_9* CAspectRatioFit16_9::Instance() {
    static CAspectRatioFit16_9* instance = new CAspectRatioFit16_9;
    return instance;
}
CAspectRatioFitCustom* CAspectRatioFitCustom::Instance() {
    static CAspectRatioFitCustom* instance = new CAspectRatioFitCustom;
    return instance;
}
CAspectRatioDistort* CAspectRatioDistort::Instance() {
    static CAspectRatioDistort* instance = new CAspectRatioDistort;
    return instance;
}

PixelRect CAspectRatioDistort::ComputeRect(PixelSize video, PixelSize area) {
    if (video.width == 0 || video.height == 0) return {};
    return {0, 0, area.width, area.height};
}
PixelSize CAspectRatioDistort::FitSize(PixelSize video) {
    if (video.width == 0 || video.height == 0) return {};
    return video;
}

IAspectRatio* AspectRatioFromKeyword(const std::wstring& keyword) {
    std::wstring lower = keyword;
    for (auto& c : lower) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    if (lower == L"4:3") return CAspectRatioFit4_3::Instance();
    if (lower == L"16:9") return CAspectRatioFit16_9::Instance();
    if (lower == L"stretch") return CAspectRatioDistort::Instance();
    if (lower == L"custom") return CAspectRatioFitCustom::Instance();
    return CAspectRatioFitSource::Instance();
}

IAspectRatio* GetCurrentAspectRatio() { return g_current; }
void SetCurrentAspectRatio(IAspectRatio* strategy) { g_current = strategy; }
