// Placement of the picture in the screen area: the event, the engine window's geometry, and the
// rules for aspect-ratio changes, empty videos and resizes.
#include "display/screen_geometry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "aspect/aspect_ratio.h"
#include "playback/playback_controller.h"
#include "support/test_app.h"

namespace {

class CRectRecorder : public IObserver {
public:
    // a1 carries the address of a PixelRect, which is copied at once so that the recorder does not
    // depend on the sender keeping it. A failed ASSERT returns from this method only: the test is
    // marked failed and the rectangle is not recorded.
    void Update(ISubject*, const std::wstring& name, int, EventArg a1, EventArg a2) override {
        ASSERT_EQ(name, L"DisplayRectChanged");
        ASSERT_EQ(a2, 0);
        rects.push_back(*reinterpret_cast<const PixelRect*>(a1));
    }
    std::vector<PixelRect> rects;
};

class ScreenGeometryTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        parent_.resize(800, 450);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so geometry_ is not used
        // while still null.
        ASSERT_TRUE(controller_.Init(&parent_));
        geometry_ = std::make_unique<CScreenGeometry>(&controller_);
        geometry_->Attach(&recorder_, L"DisplayRectChanged", 0);
        // The strategy is process-wide and the constructor keeps one that is already set, so
        // without this line a test would inherit the previous test's choice.
        SetCurrentAspectRatio(CAspectRatioFitSource::Instance());
    }
    QRect EngineRect() { return controller_.GetEngine().GetWindowHandle()->geometry(); }

    // The application must exist before the first widget member is constructed.
    struct AppFirst {
        AppFirst() { TestApp(); }
    } appFirst_;
    QWidget parent_;
    // Members are destroyed in reverse order, so geometry_ goes before the controller whose
    // address it was given.
    CPlaybackController controller_;
    std::unique_ptr<CScreenGeometry> geometry_;
    CRectRecorder recorder_;
};

TEST_F(ScreenGeometryTest, ConstructionMakesTheSourceFitCurrentWhenNoneIs) {
    SetCurrentAspectRatio(nullptr);
    CScreenGeometry other(nullptr);
    EXPECT_EQ(GetCurrentAspectRatio(), static_cast<IAspectRatio*>(CAspectRatioFitSource::Instance()));
    SetCurrentAspectRatio(CAspectRatioFit16_9::Instance());
    CScreenGeometry third(nullptr);
    EXPECT_EQ(GetCurrentAspectRatio(), static_cast<IAspectRatio*>(CAspectRatioFit16_9::Instance()));
}

TEST_F(ScreenGeometryTest, ResizeThenVideoSizePlacesEngineWindow) {
    geometry_->OnSize({800, 450});
    ASSERT_EQ(recorder_.rects.size(), 1u);
    EXPECT_EQ(recorder_.rects[0], PixelRect{});  // no video yet: empty
    geometry_->SetVideoSize({640, 480});
    ASSERT_EQ(recorder_.rects.size(), 2u);
    EXPECT_EQ(recorder_.rects[1], (PixelRect{100, 0, 700, 450}));
    // QRect takes a width and height, so the right edge 700 becomes 700 - 100 = 600.
    EXPECT_EQ(EngineRect(), QRect(100, 0, 600, 450));
    EXPECT_EQ(geometry_->GetDisplayRect(), (PixelRect{100, 0, 700, 450}));
}

TEST_F(ScreenGeometryTest, AspectRatioCommandsRelayout) {
    geometry_->OnSize({800, 600});
    geometry_->SetVideoSize({720, 576});
    // 720 x 576 has the ratio 1.25: 600 * 1.25 = 750 wide, so 25 is left on either side. 16:9
    // gives 800 * 9 / 16 = 450 high, hence top 75 and bottom 525.
    struct {
        const wchar_t* keyword;
        PixelRect expected;
    } cases[] = {
        {L"16:9", {0, 75, 800, 525}},    {L"4:3", {0, 0, 800, 600}},
        {L"Stretch", {0, 0, 800, 600}},  {L"21:9", {25, 0, 775, 600}},  // unknown: the source's own 5:4 shape
        {L"default", {25, 0, 775, 600}},
    };
    for (const auto& c : cases) {
        recorder_.rects.clear();
        geometry_->SetAspectRatio(c.keyword);
        // 4:3 and Stretch give the same rectangle one after the other, yet each command must send
        // its one event.
        ASSERT_EQ(recorder_.rects.size(), 1u);
        EXPECT_EQ(recorder_.rects[0], c.expected);
        EXPECT_EQ(EngineRect(), QRect(c.expected.left, c.expected.top, c.expected.Width(), c.expected.Height()));
    }
}

TEST_F(ScreenGeometryTest, AudioOnlySizeChangesNothingAndNextResizeGivesEmptyRect) {
    geometry_->OnSize({800, 600});
    geometry_->SetVideoSize({1280, 720});  // 16:9 in 4:3: a band above and below
    ASSERT_EQ(EngineRect(), QRect(0, 75, 800, 450));
    recorder_.rects.clear();
    geometry_->SetVideoSize({0, 0});
    EXPECT_TRUE(recorder_.rects.empty());
    EXPECT_EQ(EngineRect(), QRect(0, 75, 800, 450));  // unchanged by the empty size
    geometry_->OnSize({640, 360});
    ASSERT_EQ(recorder_.rects.size(), 1u);
    // Shows that the empty size was stored though not laid out: with 1280 x 720 still in force,
    // 640 x 360 would be filled completely.
    EXPECT_EQ(recorder_.rects[0], PixelRect{});
    EXPECT_EQ(EngineRect().width(), 0);
    EXPECT_EQ(EngineRect().height(), 0);
}

TEST_F(ScreenGeometryTest, WithoutCurrentStrategyNoRectangleIsComputed) {
    geometry_->OnSize({800, 600});
    SetCurrentAspectRatio(nullptr);
    recorder_.rects.clear();
    geometry_->SetVideoSize({640, 480});
    // The event still goes out without a strategy; its rectangle is simply empty.
    ASSERT_EQ(recorder_.rects.size(), 1u);
    EXPECT_EQ(recorder_.rects[0], PixelRect{});
    SetCurrentAspectRatio(CAspectRatioFitSource::Instance());
}

TEST(FitToSource, ClientBecomesTheNativeSize) {
    // The frame around the client is kept: 1000 - 800 = 200 and 700 - 450 = 250, so 1280 x 720
    // needs 1480 x 970. A video lacking either dimension leaves the window size as it was.
    struct {
        PixelSize window, client, video, expected;
    } cases[] = {
        {{1000, 700}, {800, 450}, {1280, 720}, {1480, 970}},
        {{1000, 700}, {800, 450}, {320, 240}, {520, 490}},
        {{1000, 700}, {800, 450}, {0, 0}, {1000, 700}},
        {{1000, 700}, {800, 450}, {1280, 0}, {1000, 700}},
    };
    for (const auto& c : cases) EXPECT_EQ(FitToSourceWindowSize(c.window, c.client, c.video), c.expected);
}

}  // namespace
