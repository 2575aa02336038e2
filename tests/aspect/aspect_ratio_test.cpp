/*
 * Checks the picture-placement arithmetic with tables: a keyword picks a strategy, and the
 * strategy turns a video size and an area into a rectangle, or a video size alone into the size of
 * its frame. Strategies are shared objects compared by address, so nothing here creates or frees
 * one. Two pieces of state outlast a single call: the current strategy, which the zoom test saves
 * and restores, and the ratio that the source fit keeps from its last non-empty video.
 */
#include "aspect/aspect_ratio.h"
#include "aspect/zoom.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

// The expected rectangle holds left, top, right and bottom edges, not a width and height: {100, 0,
// 700, 450} is a picture 600 wide.
struct RectCase {
    const wchar_t* keyword;
    PixelSize video;
    PixelSize area;
    PixelRect expected;
};

TEST(AspectRatio, RectanglesByKeyword) {
    // 640 x 480 is narrower in shape than 800 x 450, so it takes the full height: 450 * 4 / 3 =
    // 600 wide, leaving 100 on either side. 1920 x 800 is wider in shape than 800 x 600: 800 / 2.4
    // gives 333 rows, top (600 - 333) / 2 = 133 and bottom 133 + 333 = 466.
    const RectCase cases[] = {
        {L"default", {640, 480}, {800, 450}, {100, 0, 700, 450}},
        {L"default", {1920, 800}, {800, 600}, {0, 133, 800, 466}},
        {L"16:9", {720, 576}, {800, 600}, {0, 75, 800, 525}},
        {L"4:3", {720, 576}, {800, 600}, {0, 0, 800, 600}},
        {L"4:3", {1920, 1080}, {800, 600}, {0, 0, 800, 600}},
        {L"4:3", {1, 1}, {800, 600}, {0, 0, 800, 600}},
        {L"stretch", {640, 480}, {800, 450}, {0, 0, 800, 450}},
        {L"stretch", {1920, 80}, {300, 900}, {0, 0, 300, 900}},
        // Exactly as wide as the picture: the "narrower or equal" branch fills the width.
        {L"default", {1280, 720}, {1280, 720}, {0, 0, 1280, 720}},
        // Narrow area: full width, centred vertically.
        {L"default", {640, 480}, {400, 600}, {0, 150, 400, 450}},
        // custom (2.35): 800 x 600 -> height trunc(800 / 2.35 + 0.5) = 340, top 130.
        {L"custom", {640, 480}, {800, 600}, {0, 130, 800, 470}},
        // No picture: empty rectangle for every strategy.
        {L"default", {0, 480}, {800, 600}, {0, 0, 0, 0}},
        {L"16:9", {640, 0}, {800, 600}, {0, 0, 0, 0}},
        {L"stretch", {0, 0}, {800, 600}, {0, 0, 0, 0}},
        // Degenerate areas do not divide by zero into garbage.
        {L"16:9", {640, 360}, {0, 0}, {0, 0, 0, 0}},
        {L"16:9", {640, 360}, {800, 0}, {400, 0, 400, 0}},
    };
    for (const RectCase& c : cases) {
        IAspectRatio* strategy = AspectRatioFromKeyword(c.keyword);
        EXPECT_EQ(strategy->ComputeRect(c.video, c.area), c.expected)
            << "keyword " << std::string(c.keyword, c.keyword + std::wcslen(c.keyword)) << " video " << c.video.width
            << "x" << c.video.height << " area " << c.area.width << "x" << c.area.height;
    }
}

TEST(AspectRatio, KeywordsPickStrategiesIgnoringCase) {
    // An unknown keyword such as 21:9 falls back to the source fit, so the lookup still yields a
    // usable strategy.
    struct {
        const wchar_t* keyword;
        IAspectRatio* expected;
    } cases[] = {
        {L"default", CAspectRatioFitSource::Instance()}, {L"4:3", CAspectRatioFit4_3::Instance()},
        {L"16:9", CAspectRatioFit16_9::Instance()},      {L"stretch", CAspectRatioDistort::Instance()},
        {L"Stretch", CAspectRatioDistort::Instance()},   {L"STRETCH", CAspectRatioDistort::Instance()},
        {L"custom", CAspectRatioFitCustom::Instance()},  {L"Custom", CAspectRatioFitCustom::Instance()},
        {L"21:9", CAspectRatioFitSource::Instance()},    {L"", CAspectRatioFitSource::Instance()},
    };
    for (const auto& c : cases) EXPECT_EQ(AspectRatioFromKeyword(c.keyword), c.expected);
}

TEST(AspectRatio, SingletonsAreStable) {
    EXPECT_EQ(CAspectRatioFitSource::Instance(), CAspectRatioFitSource::Instance());
    EXPECT_EQ(CAspectRatioDistort::Instance(), CAspectRatioDistort::Instance());
    EXPECT_EQ(CZoomFitWindow::Instance(), CZoomFitWindow::Instance());
    // A fit divides by the ratio when the width is fixed, so the ratio has to be above zero.
    EXPECT_GT(CAspectRatioFitCustom::Instance()->GetRatio(), 0.0);
    EXPECT_DOUBLE_EQ(CAspectRatioFit4_3::Instance()->GetRatio(), 1.3333333333333333);
    EXPECT_DOUBLE_EQ(CAspectRatioFit16_9::Instance()->GetRatio(), 1.7777777777777777);
}

TEST(AspectRatio, FitSizeTable) {
    // 480 * 16 / 9 = 853.33 becomes 853. A video lacking either dimension gives {0, 0}, even for
    // stretch, which otherwise returns the size unchanged.
    struct {
        const wchar_t* keyword;
        PixelSize video;
        PixelSize expected;
    } cases[] = {
        // 4:3 around a 16:9 picture: keep the width, grow the height.
        {L"4:3", {1280, 720}, {1280, 960}},
        // 16:9 around a 4:3 picture: keep the height, grow the width.
        {L"16:9", {640, 480}, {853, 480}},
        {L"16:9", {1920, 1080}, {1920, 1080}},
        {L"default", {720, 576}, {720, 576}},
        {L"stretch", {720, 576}, {720, 576}},
        {L"4:3", {0, 576}, {0, 0}},
        {L"stretch", {720, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AspectRatioFromKeyword(c.keyword)->FitSize(c.video), c.expected)
            << c.video.width << "x" << c.video.height;
    }
}

TEST(AspectRatio, SourceFitRemembersTheLastRealRatio) {
    auto* source = CAspectRatioFitSource::Instance();
    source->ComputeRect({1600, 900}, {100, 100});
    EXPECT_DOUBLE_EQ(source->GetRatio(), 1600.0 / 900.0);
    source->ComputeRect({0, 0}, {100, 100});  // an empty video does not replace it
    EXPECT_DOUBLE_EQ(source->GetRatio(), 1600.0 / 900.0);
}

TEST(Zoom, FollowsTheCurrentStrategyAndIsEmptyWithoutOne) {
    // The current strategy is global to the process. The checks below are EXPECTs, which carry on
    // after a failure, so the restore at the end is still reached.
    IAspectRatio* saved = GetCurrentAspectRatio();
    SetCurrentAspectRatio(nullptr);
    EXPECT_EQ(CZoomFitWindow::Instance()->Layout({640, 480}, {800, 450}), PixelRect{});
    SetCurrentAspectRatio(CAspectRatioDistort::Instance());
    EXPECT_EQ(CZoomFitWindow::Instance()->Layout({640, 480}, {800, 450}), (PixelRect{0, 0, 800, 450}));
    SetCurrentAspectRatio(CAspectRatioFitSource::Instance());
    EXPECT_EQ(CZoomFitWindow::Instance()->ComputeRect({640, 480}, {800, 450}), (PixelRect{100, 0, 700, 450}));
    SetCurrentAspectRatio(saved);
}

}  // namespace
