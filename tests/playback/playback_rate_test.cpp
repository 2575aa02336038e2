// The playback rate steps of the faster and slower commands, the range and the rate's text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "playback/playback_rate.h"

namespace {

TEST(PlaybackRate, FasterAndSlowerWalkTheStepsAndStayAtTheEnds) {
    const struct {
        double from;
        double faster;
        double slower;
    } cases[] = {
        {0.25, 0.5, 0.25},  // the lowest step stays
        {0.5, 0.75, 0.25},  {0.75, 1.0, 0.5},   {1.0, 1.25, 0.75}, {1.25, 1.5, 1.0},
        {1.5, 1.75, 1.25},  {1.75, 2.0, 1.5},   {2.0, 2.5, 1.75},  {2.5, 3.0, 2.0},
        {3.0, 4.0, 2.5},
        {4.0, 4.0, 3.0},  // the highest step stays
        // Between steps (a rate a remote control set): to the neighbouring steps.
        {1.1, 1.25, 1.0},   {3.5, 4.0, 3.0},    {0.3, 0.5, 0.25},
        // A rate that came through a double a hair off a step counts as that step.
        {1.5000000001, 1.75, 1.25}, {1.4999999999, 1.75, 1.25},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(FasterPlaybackRate(c.from), c.faster) << c.from;
        EXPECT_DOUBLE_EQ(SlowerPlaybackRate(c.from), c.slower) << c.from;
    }
    // Every step is reached from 1 and the walk ends on the limits.
    double r = 1.0;
    int ups = 0;
    while (r < kMaxPlaybackRate && ups < 20) r = FasterPlaybackRate(r), ++ups;
    EXPECT_EQ(ups, 7);
    r = 1.0;
    int downs = 0;
    while (r > kMinPlaybackRate && downs < 20) r = SlowerPlaybackRate(r), ++downs;
    EXPECT_EQ(downs, 3);
}

TEST(PlaybackRate, ClampKeepsTheRangeAndTheTextDropsTrailingZeros) {
    const struct {
        double in, out;
    } clamps[] = {{1.0, 1.0}, {0.1, 0.25}, {-2.0, 0.25}, {0.0, 0.25}, {10.0, 4.0}, {4.0, 4.0}, {1.337, 1.337}};
    for (const auto& c : clamps) EXPECT_DOUBLE_EQ(ClampPlaybackRate(c.in), c.out) << c.in;
    EXPECT_DOUBLE_EQ(ClampPlaybackRate(std::numeric_limits<double>::quiet_NaN()), 1.0);
    EXPECT_DOUBLE_EQ(ClampPlaybackRate(std::numeric_limits<double>::infinity()), 4.0);

    const struct {
        double rate;
        const wchar_t* text;
    } texts[] = {{1.0, L"1"}, {1.5, L"1.5"}, {0.25, L"0.25"}, {4.0, L"4"}, {1.337, L"1.337"}, {0.75, L"0.75"}};
    for (const auto& t : texts) EXPECT_EQ(FormatPlaybackRate(t.rate), t.text) << t.rate;
}

}  // namespace
