// The bitmap and ASS renderers through the module functions: placement, stacking, the hold,
// seeks, size tags, bitmaps, RGB24 output and the lock against concurrent set-up.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <atomic>
#include <thread>

#include "app/app_ini.h"
#include "app/misc_func.h"
#include "subtitle/subtitle.h"
#include "subtitle/subtitle_blend.h"
#include "subtitle/subtitle_file.h"
#include "subtitle/subtitle_internal.h"
#include "subtitle/subtitle_text.h"
#include "support/subtitle_test_support.h"

namespace {

constexpr int kW = 320, kH = 240;

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        GetAppIni().SetInt(L"subtitle::font_size", 0);
        GetAppIni().SetInt(L"subtitle::font_border_size", 0);
        BeginSubtitleTest(kW, kH);
    }
    void TearDown() override { EndSubtitleTest(); }

    // Renders into a fresh black picture; returns it.
    std::vector<std::uint8_t> Draw(std::int64_t t, int* base_out = nullptr, int width = kW, int height = kH) {
        auto pic = MakeYv12(width, height);
        int base = height - 32;
        RenderSubtitles(pic.data(), width, height, t, base, width);
        if (base_out) *base_out = base;
        return pic;
    }
    static CSubtitleAss* Ass(int slot) {
        std::lock_guard<std::recursive_mutex> lock(SubtitleLock());
        return static_cast<CSubtitleAss*>(FindSubtitle(kSubtitleAss, slot));
    }
};

const char* kLine = "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hello there";

}  // namespace

// The picture-level check: one line at 1.5 s changes luma only inside its placement, which sits
// centred with its bottom on the base line; chroma only in the matching chroma rows.
TEST_F(RendererTest, AssLineChangesOnlyItsBand) {
    SubmitSubtitle(kSubtitleAss, 0, kLine);
    const auto blank = MakeYv12(kW, kH);
    // Before the line's start nothing is drawn.
    EXPECT_EQ(Draw(500), blank);
    int base = 0;
    const auto pic = Draw(1500, &base);
    const CSubtitleAss::Placement p = Ass(0)->LastPlacement();
    ASSERT_FALSE(p.Empty());
    EXPECT_EQ(p.bottom, kH - 32);
    EXPECT_EQ(base, p.top - 5);
    EXPECT_NEAR((p.left + p.right) / 2.0, kW / 2.0, 1.0);
    Box box;
    ASSERT_TRUE(ChangedLuma(blank, pic, kW, kH, box));
    EXPECT_GE(box.left, p.left);
    EXPECT_LE(box.right, p.right);
    EXPECT_GE(box.top, p.top & ~1);
    EXPECT_LE(box.bottom, p.bottom);
    EXPECT_GT(box.bottom - box.top, 5) << "text too small to be a line of glyphs";
    // Chroma: only rows of the band changed.
    const std::size_t luma = static_cast<std::size_t>(kW) * kH;
    for (int cy = 0; cy < kH / 2; ++cy)
        for (int cx = 0; cx < kW / 2; ++cx) {
            const std::size_t at = luma + static_cast<std::size_t>(cy) * (kW / 2) + cx;
            if (pic[at] != 128 || pic[at + luma / 4] != 128) {
                ASSERT_GE(cy, (p.top & ~1) / 2);
                ASSERT_LT(cy, (p.bottom + 1) / 2);
            }
        }
}

TEST_F(RendererTest, TwoLinesStackFivePixelsApart) {
    SubmitSubtitle(kSubtitleAss, 0, "Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,First line");
    SubmitSubtitle(kSubtitleAss, 1, "Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,Second line");
    int base = 0;
    Draw(2000, &base);
    const auto p0 = Ass(0)->LastPlacement();
    const auto p1 = Ass(1)->LastPlacement();
    ASSERT_FALSE(p0.Empty());
    ASSERT_FALSE(p1.Empty());
    EXPECT_EQ(p0.bottom, kH - 32);
    EXPECT_EQ(p1.bottom, p0.top - 5);
    EXPECT_EQ(base, p1.top - 5);
}

// A line libass shows for 1 s stays 2.5 s after it first appeared (wall ticks), then goes.
TEST_F(RendererTest, HoldKeepsALineTwoAndAHalfSeconds) {
    SubmitSubtitle(kSubtitleAss, 0, kLine);
    const auto blank = MakeYv12(kW, kH);
    g_test_ticks = 1000;
    const auto shown = Draw(1000);
    ASSERT_NE(shown, blank);
    struct Step {
        std::int64_t tick;
        bool drawn;
    };
    const Step steps[] = {{2100, true}, {3499, true}, {3500, false}, {3600, false}};
    for (const Step& s : steps) {
        g_test_ticks = s.tick;
        const auto pic = Draw(2500);  // after the line's end
        if (s.drawn)
            EXPECT_EQ(pic, shown) << "tick " << s.tick;
        else
            EXPECT_EQ(pic, blank) << "tick " << s.tick;
    }
    // A line shown longer than the hold disappears with its end.
    SubmitSubtitle(kSubtitleAss, 0, "Dialogue: 0,0:00:01.00,0:00:05.00,Default,,0,0,0,,Long line");
    g_test_ticks = 10000;
    ASSERT_NE(Draw(1000), blank);
    g_test_ticks = 14000;
    ASSERT_NE(Draw(4900), blank);
    EXPECT_EQ(Draw(5100), blank);
}

TEST_F(RendererTest, SeekEndsTheHold) {
    SubmitSubtitle(kSubtitleAss, 0, kLine);
    const auto blank = MakeYv12(kW, kH);
    ASSERT_NE(Draw(1000), blank);
    SeekSubtitles(0);
    g_test_ticks = 1100;
    EXPECT_EQ(Draw(2500), blank);
    EXPECT_FALSE(Ass(0)->Holding());
}

TEST_F(RendererTest, ResetStopsDrawingText) {
    SubmitSubtitle(kSubtitleAss, 0, kLine);
    ResetSubtitles(kSubtitleAss);
    EXPECT_EQ(Draw(1500), MakeYv12(kW, kH));
}

// Inline size tags may enlarge but never shrink the configured size (45.36 at 720 lines).
TEST_F(RendererTest, SmallSizeTagsAreDroppedLargeOnesKept) {
    CSubtitle::Setup(1280, 720);
    auto height_of = [&](const char* text) {
        ResetSubtitles(kSubtitleAss);  // each line on its own (overlapping lines would all show)
        SubmitSubtitle(kSubtitleAss, 0, text);
        Draw(1500, nullptr, 1280, 720);
        const auto p = Ass(0)->LastPlacement();
        return p.bottom - p.top;
    };
    const int plain = height_of("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hello");
    const int small = height_of("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\fs12}Hello");
    const int large = height_of("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\fs60}Hello");
    EXPECT_GT(plain, 20);
    EXPECT_EQ(small, plain);
    EXPECT_GT(large, plain);
}

TEST_F(RendererTest, RgbOutputDrawsIntoBottomUpRows) {
    SetSubtitleRgbOutput(true);
    SubmitSubtitle(kSubtitleAss, 0, kLine);
    const auto blank = MakeRgb24(kW, kH, 0);
    auto pic = blank;
    int base = kH - 32;
    RenderSubtitles(pic.data(), kW, kH, 1500, base, kW);
    const auto p = Ass(0)->LastPlacement();
    ASSERT_FALSE(p.Empty());
    const int stride = Rgb24Stride(kW);
    bool any = false;
    for (int row = 0; row < kH; ++row)
        for (int b = 0; b < stride; ++b) {
            if (pic[row * stride + b] == 0) continue;
            any = true;
            const int top_down = kH - 1 - row;
            ASSERT_GE(top_down, p.top);
            ASSERT_LT(top_down, p.bottom);
            ASSERT_GE(b / 3, p.left);
            ASSERT_LT(b / 3, p.right);
        }
    EXPECT_TRUE(any);
    // A bottom-up picture may come with a negative height: the renderers get it made positive.
    auto negative = blank;
    base = kH - 32;
    RenderSubtitles(negative.data(), kW, -kH, 1500, base, kW);
    EXPECT_EQ(negative, pic);
}

// The shutdown at every close deletes the renderers: what they held is no longer drawn. (The
// libass library and renderer stay for the next media; the next line draws again.)
TEST_F(RendererTest, NothingLeftAfterShutdown) {
    SubmitSubtitle(kSubtitleAss, 0, kLine);
    ASSERT_NE(Draw(1500), MakeYv12(kW, kH));
    ShutdownSubtitles();
    EXPECT_EQ(Draw(1500), MakeYv12(kW, kH));
    {
        std::lock_guard<std::recursive_mutex> lock(SubtitleLock());
        EXPECT_TRUE(SubtitleState().renderers.empty());
    }
    SubmitSubtitle(kSubtitleAss, 0, kLine);
    SubmitSubtitle(static_cast<SubtitleKind>(99), 0, kLine);  // unknown kind: nothing created
    std::lock_guard<std::recursive_mutex> lock(SubtitleLock());
    EXPECT_EQ(SubtitleState().renderers.size(), 1u);
}

TEST_F(RendererTest, BitmapStaysUntilReplacedAndGoesOnSeek) {
    const int W = 16, H = 12;
    AVSubtitle sub = MakeBitmap(2, 2, 4, 2, 0xFFFF0000u);  // opaque red
    SubmitSubtitle(kSubtitleBitmap, 0, &sub);
    EXPECT_EQ(sub.num_rects, 0u) << "the renderer takes the rectangles over";
    avsubtitle_free(&sub);  // harmless on the emptied record

    auto draw = [&](std::int64_t t) {
        auto pic = MakeYv12(W, H);
        int base = H - 32;
        RenderSubtitles(pic.data(), W, H, t, base, W);
        return pic;
    };
    for (std::int64_t t : {0, 100000, 99999999}) {  // display times are not used
        auto pic = draw(t);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool covered = x >= 2 && x < 6 && y >= 2 && y < 4 && !(x == 2 && y == 2);
                ASSERT_EQ(pic[y * W + x], covered ? 82 : 16) << x << "," << y << " t " << t;
            }
    }
    AVSubtitle next = MakeBitmap(8, 6, 2, 2, 0xFFFFFFFFu);
    SubmitSubtitle(kSubtitleBitmap, 0, &next);
    auto pic = draw(0);
    EXPECT_EQ(pic[3 * W + 3], 16) << "the old rectangle was replaced";
    EXPECT_EQ(pic[7 * W + 9], 235);
    SeekSubtitles(0);
    EXPECT_EQ(draw(0), MakeYv12(W, H));
}

TEST_F(RendererTest, BitmapIntoRgbIsAnOpaqueCopy) {
    SetSubtitleRgbOutput(true);
    const int W = 7, H = 5;                                // stride 24
    AVSubtitle sub = MakeBitmap(1, 1, 3, 2, 0x80102030u);  // half alpha: still copied opaque
    SubmitSubtitle(kSubtitleBitmap, 0, &sub);
    auto pic = MakeRgb24(W, H, 0xAA);
    int base = 0;
    RenderSubtitles(pic.data(), W, H, 0, base, W);
    const int stride = Rgb24Stride(W);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::uint8_t* d = &pic[(H - y - 1) * stride + x * 3];
            const bool covered = x >= 1 && x < 4 && y >= 1 && y < 3 && !(x == 1 && y == 1);
            if (covered) {
                EXPECT_EQ(d[0], 0x30);
                EXPECT_EQ(d[1], 0x20);
                EXPECT_EQ(d[2], 0x10);
            } else {
                EXPECT_EQ(d[0], 0xAA) << x << "," << y;
            }
        }
    // A rectangle partly outside the picture is clipped, not written past the buffer.
    AVSubtitle outside = MakeBitmap(5, 4, 6, 6, 0xFFFFFFFFu);
    SubmitSubtitle(kSubtitleBitmap, 0, &outside);
    RenderSubtitles(pic.data(), W, H, 0, base, W);
    SetSubtitleRgbOutput(false);
    auto yv12 = MakeYv12(W, H);
    RenderSubtitles(yv12.data(), W, H, 0, base, W);
}

// Set-up, reload, reset, shutdown and new subtitles on one thread while another draws: the module
// lock keeps every handle alive for the Render that uses it (ASan/TSan runs check this).
TEST_F(RendererTest, ConcurrentSetupAndRenderDoNotOverlap) {
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread painter([&] {
        auto pic = MakeYv12(kW, kH);
        while (!stop.load()) {
            int base = kH - 32;
            RenderSubtitles(pic.data(), kW, kH, 1500, base, kW);
            frames.fetch_add(1);
        }
    });
    for (int i = 0; i < 20; ++i) {
        CSubtitle::Setup(kW, kH);
        SubmitSubtitle(kSubtitleAss, 0, kLine);
        SubmitSubtitle(kSubtitleAss, 1, kLine);
        AVSubtitle sub = MakeBitmap(1, 1, 8, 8, 0xFFFFFFFFu);
        SubmitSubtitle(kSubtitleBitmap, 0, &sub);
        ReloadSubtitleFonts();
        ResetSubtitles(kSubtitleAss);
        SeekSubtitles(0);
        ShutdownSubtitles();
    }
    // Let the painter run at least once more after the last shutdown.
    const int seen = frames.load();
    for (int wait = 0; wait < 10000 && frames.load() == seen; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop.store(true);
    painter.join();
    EXPECT_GT(frames.load(), seen);
}

namespace {

// The script header FFmpeg hands with an ASS stream: a bottom style and a red top style, at the
// frame's own resolution.
const char kStyledHeader[] =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n"
    "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
    "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
    "MarginL, MarginR, MarginV, Encoding\n"
    "Style: Default,DejaVu Sans,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,1\n"
    "Style: Top,DejaVu Sans,20,&H000000FF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,8,10,10,10,1\n\n"
    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

// Rows of the luma plane that differ, and the largest V (red difference) sample in the picture.
struct Change {
    bool any = false;
    int top = 0, bottom = 0;  // [top, bottom) of the changed rows
    int max_v = 0;
    long luma_sum = 0;  // sum of the luma increase
};
Change ChangeOf(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after) {
    Change c;
    Box box{};
    c.any = ChangedLuma(before, after, kW, kH, box);
    c.top = box.top;
    c.bottom = box.bottom;
    for (int i = 0; i < kW * kH; ++i) c.luma_sum += std::max(0, after[i] - before[i]);
    const std::size_t v = static_cast<std::size_t>(kW) * kH;
    for (std::size_t i = 0; i < v / 4; ++i) c.max_v = std::max<int>(c.max_v, after[v + i]);
    return c;
}

}  // namespace

// Lines of one stream that overlap in time all show: a line that starts while another is showing
// stacks above it instead of replacing it, and each goes at its own end.
TEST_F(RendererTest, OverlappingLinesAllShow) {
    SubmitSubtitle(kSubtitleAss, 0, "Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,First line");
    Draw(1500);
    const int one = Ass(0)->LastPlacement().bottom - Ass(0)->LastPlacement().top;
    ASSERT_GT(one, 5);
    SubmitSubtitle(kSubtitleAss, 0, "Dialogue: 0,0:00:02.00,0:00:04.00,Default,,0,0,0,,Second line");
    Draw(2500);
    const int both = Ass(0)->LastPlacement().bottom - Ass(0)->LastPlacement().top;
    EXPECT_GT(both, one * 3 / 2) << "the second line replaced the first";
    Draw(3500);
    EXPECT_EQ(Ass(0)->LastPlacement().bottom - Ass(0)->LastPlacement().top, one);
    // A line that starts after the others ended lets them go.
    SubmitSubtitle(kSubtitleAss, 0, "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,Third line");
    EXPECT_EQ(Ass(0)->HeldLines(), 1u);
    // A flood of overlapping lines is held to the cap.
    for (int i = 0; i < 200; ++i) {
        const std::string line = "Dialogue: 0,0:00:05.00,0:09:00.00,Default,,0,0,0,,Line " + std::to_string(i);
        SubmitSubtitle(kSubtitleAss, 0, line.c_str());
    }
    EXPECT_EQ(Ass(0)->HeldLines(), CSubtitleAss::kMaxHeldLines);
}

// A styled stream keeps its typesetting: at 30.5 s a line fading out at the bottom and a red line
// styled for the top are both drawn, each where the script puts it, the top one red. With the
// user's style applied to styled subtitles too, the lines go to the base line in the user's
// colour.
TEST_F(RendererTest, StyledStreamKeepsItsPlacesColoursAndFades) {
    SetSubtitleScriptHeader(0, kStyledHeader, true);
    SubmitSubtitle(kSubtitleAss, 0, "Dialogue: 0,0:00:29.00,0:00:31.00,Default,,0,0,0,,{\\fad(0,1000)}Fading below");
    SubmitSubtitle(kSubtitleAss, 0, "Dialogue: 0,0:00:30.00,0:00:33.00,Top,,0,0,0,,Styled above");
    ASSERT_TRUE(Ass(0)->KeepsOwnStyle());
    const auto blank = MakeYv12(kW, kH);
    int base = 0;
    const auto both = Draw(30500, &base);
    EXPECT_EQ(base, kH - 32) << "a styled script does not move the base line";
    const auto p = Ass(0)->LastPlacement();
    EXPECT_LT(p.top, kH / 4) << "the top line is not at the top";
    EXPECT_GT(p.bottom, kH * 3 / 4) << "the bottom line is not at the bottom";
    // The top band alone: red (V well above neutral).
    auto top_only = both;
    std::fill(top_only.begin() + kW * (kH / 2), top_only.begin() + kW * kH, 16);
    std::fill(top_only.begin() + kW * kH + (kW / 2) * (kH / 4), top_only.begin() + kW * kH + (kW / 2) * (kH / 2), 128);
    EXPECT_GT(ChangeOf(blank, top_only).max_v, 180) << "the top line lost its colour";
    // The fade: the bottom line is lighter at the start of its fade than near its end.
    SubmitSubtitle(kSubtitleAss, 0, "Dialogue: 0,0:00:29.00,0:00:31.00,Default,,0,0,0,,{\\fad(0,1000)}Fading below");
    auto bottom_sum = [&](std::int64_t t) {
        auto pic = Draw(t);
        std::fill(pic.begin(), pic.begin() + kW * (kH / 2), 16);
        return ChangeOf(blank, pic).luma_sum;
    };
    const long early = bottom_sum(30050), late = bottom_sum(30900);
    EXPECT_GT(early, 0);
    EXPECT_GT(early, late * 2) << "the fade was not drawn";

    // The user's style on styled subtitles too.
    ASSERT_TRUE(SetApplyStyleToStyledSubtitles(true));
    ReloadSubtitleFonts();
    EXPECT_FALSE(Ass(0)->KeepsOwnStyle());
    const auto restyled = Draw(30500, &base);
    const auto q = Ass(0)->LastPlacement();
    EXPECT_EQ(q.bottom, kH - 32);
    EXPECT_LT(ChangeOf(blank, restyled).max_v, 160) << "the user's colour did not apply";
    ASSERT_TRUE(SetApplyStyleToStyledSubtitles(false));
    ReloadSubtitleOptionsState();
    EXPECT_FALSE(ApplyStyleToStyledSubtitles()) << "the choice was not saved";
    ReloadSubtitleFonts();
    EXPECT_TRUE(Ass(0)->KeepsOwnStyle());
}

// An ASS file keeps its own top placement and colour; a converted SRT gets the user's style on
// the base line.
TEST_F(RendererTest, StyledFileKeepsItsStyleConvertedOneTakesTheUsers) {
    const std::string folder = FreshFolder("styled_file");
    std::string script = kStyledHeader;
    script += "Dialogue: 0,0:00:01.00,0:00:03.00,Top,,0,0,0,,Styled above\n";
    WriteBytes(folder + "top.ass", script);
    WriteBytes(folder + "plain.srt", "1\n00:00:01,000 --> 00:00:03,000\n{\\an8}Plain text\n\n");
    const auto blank = MakeYv12(kW, kH);
    struct Case {
        const char* file;
        bool own;
    };
    for (const Case& c : {Case{"top.ass", true}, Case{"plain.srt", false}}) {
        SCOPED_TRACE(c.file);
        SubmitExternalAndWait(FromAnsi(folder + c.file).c_str());
        int base = 0;
        const auto pic = Draw(2000, &base);
        std::lock_guard<std::recursive_mutex> lock(SubtitleLock());
        auto* file = static_cast<CSubtitleFile*>(FindSubtitle(kSubtitleExternalFile, 0));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->KeepsOwnStyle(), c.own);
        const auto p = file->LastPlacement();
        ASSERT_FALSE(p.Empty());
        if (c.own) {
            EXPECT_LT(p.bottom, kH / 3);
            EXPECT_GT(ChangeOf(blank, pic).max_v, 180);
        } else {
            EXPECT_EQ(p.bottom, kH - 32);
            EXPECT_LT(ChangeOf(blank, pic).max_v, 160);
        }
    }
}
