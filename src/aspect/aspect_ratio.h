#pragma once
// Aspect-ratio strategies: from the native video size and the size of the screen area they compute
// the rectangle of the picture ("fit" keeps a shape and centres it, "stretch" fills the area).
//
//   keyword   class                   ratio
//   "default" CAspectRatioFitSource   the video's own width / height (stored by each call)
//   "4:3"     CAspectRatioFit4_3      4 / 3
//   "16:9"    CAspectRatioFit16_9     16 / 9
//   "custom"  CAspectRatioFitCustom   held by the strategy; starts at 2.35 (the cinemascope
//                                     shape, the usual reason to hand-edit this setting)
//   "stretch" CAspectRatioDistort     none
//
// Every strategy is a process-wide singleton created on first use by Instance() and never
// destroyed. The current strategy is one process-wide pointer (null until set).
// Threads: user-interface thread only; no lock. (CAspectRatioFitSource stores the ratio of the
// last video it was asked about, so it is not reentrant across threads.)
#include <cstdint>
#include <string>

struct PixelSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

// (left, top, right, bottom), right and bottom exclusive, relative to the screen area.
struct PixelRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
    bool operator==(const PixelRect&) const = default;
};

class IAspectRatio {
public:
    virtual PixelRect ComputeRect(PixelSize video, PixelSize area) = 0;
    // The smallest size with the strategy's proportions that contains the video size.
    virtual PixelSize FitSize(PixelSize video) = 0;

protected:
    ~IAspectRatio() = default;
};

class CAspectRatioFit : public IAspectRatio {
public:
    PixelRect ComputeRect(PixelSize video, PixelSize area) override;
    PixelSize FitSize(PixelSize video) override;
    virtual double GetRatio() = 0;
    virtual ~CAspectRatioFit() = default;
};

class CAspectRatioFitSource final : public CAspectRatioFit {
public:
    static CAspectRatioFitSource* Instance();
    PixelRect ComputeRect(PixelSize video, PixelSize area) override;
    PixelSize FitSize(PixelSize video) override;
    double GetRatio() override { return ratio_; }

private:
    CAspectRatioFitSource() = default;
    void Remember(PixelSize video);
    double ratio_ = 4.0 / 3.0;  // until the first non-empty video
};

class CAspectRatioFit4_3 final : public CAspectRatioFit {
public:
    static CAspectRatioFit4_3* Instance();
    double GetRatio() override { return 4.0 / 3.0; }

private:
    CAspectRatioFit4_3() = default;
};

class CAspectRatioFit16_9 final : public CAspectRatioFit {
public:
    static CAspectRatioFit16_9* Instance();
    double GetRatio() override { return 16.0 / 9.0; }

private:
    CAspectRatioFit16_9() = default;
};

class CAspectRatioFitCustom final : public CAspectRatioFit {
public:
    static constexpr double kDefaultRatio = 2.35;
    static CAspectRatioFitCustom* Instance();
    double GetRatio() override { return ratio_; }

private:
    CAspectRatioFitCustom() = default;
    double ratio_ = kDefaultRatio;
};

class CAspectRatioDistort final : public IAspectRatio {
public:
    static CAspectRatioDistort* Instance();
    PixelRect ComputeRect(PixelSize video, PixelSize area) override;
    PixelSize FitSize(PixelSize video) override;
    virtual ~CAspectRatioDistort() = default;

private:
    CAspectRatioDistort() = default;
};

// The keyword (compared ignoring case) -> its strategy; any other keyword gives the source fit.
IAspectRatio* AspectRatioFromKeyword(const std::wstring& keyword);

// The process-wide current strategy; null until set.
IAspectRatio* GetCurrentAspectRatio();
void SetCurrentAspectRatio(IAspectRatio* strategy);
