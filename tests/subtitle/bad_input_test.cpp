// Bad input of every kind: broken SRT and ASS files, odd encodings, huge lines, NUL bytes, broken
// embedded lines and bitmaps out of the frame. Nothing may crash, nothing may be written outside
// the picture, and what can still be read must come out right.
#include <gtest/gtest.h>

#include <ass/ass.h>

extern "C" {
#include <libavutil/mem.h>
}

#include <climits>
#include <cstdarg>
#include <functional>
#include <random>

#include "app/app_ini.h"
#include "app/misc_func.h"
#include "subtitle/subtitle.h"
#include "subtitle/subtitle_blend.h"
#include "subtitle/subtitle_file.h"
#include "subtitle/subtitle_internal.h"
#include "support/subtitle_test_support.h"

namespace {

constexpr int kW = 64, kH = 48;
constexpr std::size_t kGuard = 64;
constexpr std::uint8_t kGuardByte = 0xA5;

const std::string kTimes = "0:00:01.00,0:00:02.00";
std::string Line(const std::string& text) { return "Dialogue: 0," + kTimes + ",Default,,0,0,0,," + text; }

// A picture of width x height in the current output format with a guard zone behind it.
struct GuardedPicture {
    std::vector<std::uint8_t> bytes;
    std::size_t size = 0;
    GuardedPicture(int width, int height, bool rgb) {
        bytes = rgb ? MakeRgb24(width, height, 40) : MakeYv12(width, height, 40, 128);
        size = bytes.size();
        bytes.resize(size + kGuard, kGuardByte);
    }
    bool GuardIntact() const {
        for (std::size_t i = size; i < bytes.size(); ++i)
            if (bytes[i] != kGuardByte) return false;
        return true;
    }
    std::vector<std::uint8_t> Picture() const {
        return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)};
    }
};

class BadInputTest : public ::testing::Test {
protected:
    void SetUp() override { BeginSubtitleTest(kW, kH); }
    void TearDown() override { EndSubtitleTest(); }

    // Renders at time t into a fresh picture of the frame size and into a smaller odd one (a
    // placement computed for the frame must still be clipped to the picture it is drawn into), in
    // YV12 and RGB24. Returns whether the frame-size YV12 picture changed.
    static bool DrawEverywhere(std::int64_t t, const std::string& what) {
        bool changed = false;
        for (bool rgb : {false, true}) {
            SetSubtitleRgbOutput(rgb);
            for (const auto& size : {std::pair{kW, kH}, std::pair{7, 5}}) {
                GuardedPicture pic(size.first, size.second, rgb);
                const auto before = pic.Picture();
                int base = size.second - 32;
                RenderSubtitles(pic.bytes.data(), size.first, size.second, t, base, size.first);
                EXPECT_TRUE(pic.GuardIntact()) << what << ": wrote past the picture, t " << t
                                               << (rgb ? " rgb" : " yv12") << " " << size.first << "x" << size.second;
                if (!rgb && size.first == kW && pic.Picture() != before) changed = true;
            }
        }
        SetSubtitleRgbOutput(false);
        return changed;
    }
};

}  // namespace

// The inline size-tag rule as a table: removed only when the first tag asks for less than the
// style's size, and then every tag goes. Long digit runs must not exhaust the stack.
TEST(SizeTags, RemovedOnlyWhenTheFirstShrinks) {
    const std::string many_digits(200000, '7');
    const std::string leading_zeros = std::string(200000, '0') + "1";
    struct Case {
        std::string text;
        double size;
        std::string expected;
    };
    const Case cases[] = {
        {"{\\fs12}Hello", 45.36, "Hello"},
        {"{\\fs60}Hello", 45.36, "{\\fs60}Hello"},
        {"{\\fs45}Hello", 45.36, "Hello"},
        {"{\\fs12}a{\\fs60}b", 45.36, "ab"},
        {"{\\fs60}a{\\fs12}b", 45.36, "{\\fs60}a{\\fs12}b"},
        {"{\\fs}x{\\fs12}y", 45.36, "{\\fs}xy"},
        {"{\\fs{\\fs10}}", 20, "{\\fs}"},
        {"{\\fs12.5}x", 45.36, "{\\fs12.5}x"},
        {"{\\b1\\fs12}x", 45.36, "{\\b1\\fs12}x"},
        {"{\\fs12", 45.36, "{\\fs12"},
        {"no tags", 45.36, "no tags"},
        {"", 45.36, ""},
        {"{\\fs" + many_digits + "}x", 45.36, "{\\fs" + many_digits + "}x"},
        {"{\\fs" + leading_zeros + "}x", 45.36, "x"},
        {"{\\fs" + many_digits, 45.36, "{\\fs" + many_digits},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        const bool removed = RemoveShrinkingSizeTags(text, c.size);
        EXPECT_EQ(text, c.expected) << c.text.substr(0, 40);
        EXPECT_EQ(removed, c.text != c.expected) << c.text.substr(0, 40);
    }
}

// Broken, odd and huge embedded lines: no crash, no write outside the picture; lines with text
// that libass can place still show.
TEST_F(BadInputTest, BrokenEmbeddedLines) {
    std::string long_words;
    for (int i = 0; i < 3000; ++i) long_words += "word ";
    std::string breaks;
    for (int i = 0; i < 2000; ++i) breaks += "a\\N";
    struct Case {
        const char* what;
        std::string line;
        int drawn;
    };  // drawn: -1 any, 0 no, 1 yes
    const Case cases[] = {
        {"empty", "", 0},
        {"prefix only", "Dialogue:", -1},
        {"commas only", "Dialogue: ,,,,,,,,,", -1},
        {"not a dialogue line", "just some text", -1},
        {"many commas", "Dialogue: 0," + kTimes + ",Default" + std::string(5000, ',') + "x", -1},
        {"absurd times", "Dialogue: 0,99999999:00:00.00,-1:-1:-1.-1,Default,,0,0,0,,x", -1},
        {"invalid UTF-8", Line("ok \xff\xfe\xc3 \xe2\x82 ok"), 1},
        {"size tag of 200000 digits", Line("{\\fs" + std::string(200000, '9') + "}x"), -1},
        {"small size tag of 200000 digits", Line("{\\fs" + std::string(200000, '0') + "1}Small"), 1},
        {"position far right", Line("{\\pos(2147483647,2147483647)}far"), -1},
        {"position far left", Line("{\\pos(-100000,-100000)}far"), -1},
        {"huge drawing", Line("{\\p1}m 0 0 l 100000 0 100000 100000 0 100000{\\p0}"), -1},
        {"huge font", Line("{\\fs10000000}W"), -1},
        {"huge blur", Line("{\\blur100000}W"), -1},
        {"unclosed override", Line("{\\b1\\fs"), -1},
        {"starred style", "Dialogue: 0," + kTimes + ",***,,0,0,0,,Starred", 1},
        {"long line", Line(long_words), 1},
        {"many line breaks", Line(breaks), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SubmitSubtitle(kSubtitleAss, 0, c.line.c_str());
        SeekSubtitles(0);
        const bool drawn = DrawEverywhere(1500, c.what);
        if (c.drawn >= 0) {
            EXPECT_EQ(drawn, c.drawn == 1) << c.what;
        }
        for (std::int64_t t : {0LL, 3000LL, -5000LL, LLONG_MAX / 2}) DrawEverywhere(t, c.what);
        ResetSubtitles(kSubtitleAss);
    }
}

// Bitmap rectangles anywhere, of any size, with broken fields: refused when unusable, otherwise
// drawn only where they overlap the picture.
TEST_F(BadInputTest, BitmapsOutOfFrameAndBroken) {
    using Spoil = std::function<void(AVSubtitle&)>;
    const Spoil none = [](AVSubtitle&) {};
    struct Case {
        const char* what;
        int x, y, w, h;
        Spoil spoil;
        bool kept;
    };
    const Case cases[] = {
        {"inside", 2, 2, 6, 4, none, true},
        {"partly left and above", -3, -3, 8, 8, none, true},
        {"partly right and below", kW - 4, kH - 3, 10, 10, none, true},
        {"larger than the picture", -10, -10, kW + 30, kH + 30, none, true},
        {"far right and below", INT_MAX - 1, INT_MAX - 1, 6, 6, none, true},
        {"far left and above", INT_MIN, INT_MIN, 6, 6, none, true},
        {"mixed extremes", INT_MIN + 3, INT_MAX - 3, 6, 6, none, true},
        {"larger than any picture", 0, 0, 9000, 2, none, false},
        {"zero width", 0, 0, 0, 4, none, false},
        {"negative height", 0, 0, 4, -4, none, false},
        {"line size below width", 0, 0, 6, 4, [](AVSubtitle& s) { s.rects[0]->linesize[0] = 5; }, false},
        {"no palette", 0, 0, 6, 4, [](AVSubtitle& s) { av_freep(&s.rects[0]->data[1]); }, false},
        {"no indices", 0, 0, 6, 4, [](AVSubtitle& s) { av_freep(&s.rects[0]->data[0]); }, false},
        {"text rectangle", 0, 0, 6, 4, [](AVSubtitle& s) { s.rects[0]->type = SUBTITLE_ASS; }, false},
        {"no rectangles", 0, 0, 6, 4, [](AVSubtitle& s) { s.num_rects = 0; }, false},
        {"palette count above 256", 1, 1, 6, 4, [](AVSubtitle& s) { s.rects[0]->nb_colors = 100000; }, true},
        {"index beyond the palette count", 1, 1, 6, 4, [](AVSubtitle& s) { s.rects[0]->nb_colors = 1; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AVSubtitle sub = MakeBitmap(c.x, c.y, c.w, c.h, 0xFFFFFFFFu);
        c.spoil(sub);
        if (sub.num_rects == 0) {
            // A decoded subtitle without rectangles (its one allocated rectangle freed here).
            AVSubtitle empty{};
            SubmitSubtitle(kSubtitleBitmap, 0, &empty);
            sub.num_rects = 1;
        } else {
            SubmitSubtitle(kSubtitleBitmap, 0, &sub);
        }
        avsubtitle_free(&sub);  // the renderer took the rectangles over, or the record is empty
        {
            std::lock_guard<std::recursive_mutex> lock(SubtitleLock());
            auto* bitmap = static_cast<CSubtitleBitmap*>(FindSubtitle(kSubtitleBitmap, 0));
            ASSERT_NE(bitmap, nullptr);
            EXPECT_EQ(bitmap->HasRectangle(), c.kept);
        }
        DrawEverywhere(0, c.what);
        // Luma changes only where the rectangle overlaps the picture (y rounded down to even).
        auto pic = MakeYv12(kW, kH, 40, 128);
        const auto before = pic;
        int base = 0;
        RenderSubtitles(pic.data(), kW, kH, 0, base, kW);
        const long long y_even = c.y - ((c.y % 2 + 2) % 2);
        const long long left = std::max<long long>(c.x, 0), top = std::max<long long>(y_even, 0);
        const long long right = std::min<long long>(static_cast<long long>(c.x) + c.w, kW);
        const long long bottom = std::min<long long>(y_even + c.h, kH);
        const bool overlaps = c.kept && left < right && top < bottom;
        Box box;
        const bool changed = ChangedLuma(before, pic, kW, kH, box);
        if (std::string(c.what) == "index beyond the palette count") {
            EXPECT_FALSE(changed) << "indices at or beyond the palette count are transparent";
        } else if (overlaps) {
            ASSERT_TRUE(changed);
            EXPECT_GE(box.left, left);
            EXPECT_GE(box.top, top);
            EXPECT_LE(box.right, right);
            EXPECT_LE(box.bottom, bottom);
        } else {
            EXPECT_FALSE(changed);
        }
        ResetSubtitles(kSubtitleBitmap);
    }
}

// Broken and oddly encoded subtitle files beside a movie: what can be read is read right, the
// rest is left out, nothing crashes or draws outside the picture.
TEST_F(BadInputTest, BrokenSubtitleFiles) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string timing = "00:00:01,000 --> 00:00:04,000";
    const std::string ass_head =
        "[Script Info]\r\nScriptType: v4.00+\r\n\r\n[V4+ Styles]\r\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
        "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
        "MarginL, MarginR, MarginV, Encoding\r\n"
        "Style: Default,DejaVu "
        "Sans,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,0,2,10,10,10,1\r\n"
        "\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n";
    const std::string ass_line = "Dialogue: 0,0:00:01.00,0:00:04.00,Default,,0,0,0,,";
    std::string random_bytes(4096, '\0');
    std::mt19937 rng(5);
    for (char& b : random_bytes) b = static_cast<char>(rng() & 0xFF);
    std::string huge_text;
    for (int i = 0; i < 4000; ++i) huge_text += "long ";
    huge_text.pop_back();
    auto utf16 = [](const std::string& utf8) { return "\xFF\xFE" + ToUtf16Le(FromAnsi(utf8)); };

    // events: -1 when only "no crash" can be said (libass may read no track at all).
    struct Case {
        const char* name;
        const char* ext;
        std::string bytes;
        int events;
        std::string first_text;
    };
    const Case cases[] = {
        {"empty", "srt", "", 0, ""},
        {"mark only", "srt", bom, 0, ""},
        {"utf16 mark only", "srt", "\xFF\xFE", 0, ""},
        {"random bytes", "srt", random_bytes, -1, ""},
        {"random bytes", "ass", random_bytes, -1, ""},
        {"timing without text", "srt", "1\n" + timing + "\n\n", 0, ""},
        {"absurd hours", "srt", "1\n999999999999999:00:00,000 --> 999999999999999:00:01,000\nx\n\n", 0, ""},
        {"end before start", "srt", "1\n00:00:04,000 --> 00:00:01,000\nx\n\n", 0, ""},
        {"no arrow", "srt", "1\n00:00:01,000 00:00:04,000\nx\n\n", 0, ""},
        {"NUL in text", "srt", std::string("1\n") + timing + "\nHel" + std::string(1, '\0') + "lo\n\n", 1, "Hello"},
        {"NUL in utf16 text", "srt", utf16("1\n" + timing + "\nHel" + std::string(1, '\0') + "lo\n\n"), 1, "Hello"},
        {"utf16 odd length", "srt", utf16("1\n" + timing + "\nOdd\n\n") + "\x41", 1, "Odd"},
        {"utf16 lone surrogate", "srt",
         "\xFF\xFE" + ToUtf16Le(FromAnsi("1\n" + timing + "\nA")) + std::string("\x00\xD8", 2) + ToUtf16Le(L"B\n\n"), 1,
         "A\xEF\xBF\xBD"
         "B"},
        {"broken markup", "srt", "1\n" + timing + "\n<font color=\"#zzz\">x</b></i><<<>>>\n\n", 1, ""},
        // One converted event is cut at the event cap.
        {"huge line", "srt", "1\n" + timing + "\n" + huge_text + "\n\n", 1, huge_text.substr(0, kMaxEventBytes)},
        {"no sections", "ass", "just text\r\nmore text\r\n", -1, ""},
        {"too few fields", "ass", ass_head + "Dialogue: 0,0:00:01.00\r\n", 0, ""},
        {"NUL between lines", "ass", ass_head + ass_line + "One\r\n" + std::string(1, '\0') + ass_line + "Two\r\n", 2,
         "One"},
        {"unknown style", "ass", ass_head + "Dialogue: 0,0:00:01.00,0:00:04.00,Nowhere,,0,0,0,,Lost style\r\n", 1,
         "Lost style"},
        {"huge line", "ass", ass_head + ass_line + huge_text + "\r\n", 1, huge_text},
        {"utf16 odd length", "ass", utf16(ass_head + ass_line + "Odd\r\n") + "\x41", 1, "Odd"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.name) + "." + c.ext;
        SCOPED_TRACE(what);
        const std::string folder = FreshFolder("bad_" + std::to_string(&c - cases));
        WriteBytes(folder + "movie." + c.ext, c.bytes);
        const std::wstring media = FromAnsi(folder + "movie.mkv");
        ShutdownSubtitles();  // a fresh renderer: no track left over from the previous case
        CSubtitle::Setup(kW, kH);
        SubmitExternalAndWait(media.c_str());
        EXPECT_EQ(ToAnsiCopy(CurrentSubtitleFile()), folder + "movie." + c.ext);
        {
            std::lock_guard<std::recursive_mutex> lock(SubtitleLock());
            auto* file = static_cast<CSubtitleFile*>(FindSubtitle(kSubtitleExternalFile, 0));
            ASSERT_NE(file, nullptr);
            if (c.events >= 0) {
                ASSERT_NE(file->Track(), nullptr);
                ASSERT_EQ(file->Track()->n_events, c.events);
            }
            if (!c.first_text.empty()) {
                EXPECT_EQ(std::string(file->Track()->events[0].Text), c.first_text);
            }
        }
        SeekSubtitles(0);
        for (std::int64_t t : {2000LL, 0LL, 5000LL, -1LL, LLONG_MAX / 2}) DrawEverywhere(t, what);
    }
}

// The libass message callback: levels below 6 go to the log at info level under its own name;
// set-up names the font it gave libass.
TEST_F(BadInputTest, LibassMessagesReachTheLog) {
    LogCapture log;
    auto message = [](int level, const char* format, ...) {
        va_list args;
        va_start(args, format);
        SubtitleAssMessage(level, format, args, nullptr);
        va_end(args);
    };
    for (int level = 0; level <= 7; ++level) message(level, "level %d says %s", level, "hi");
    for (int level = 0; level <= 7; ++level) {
        const auto lines = log.Matching("level " + std::to_string(level) + " says hi");
        if (level < 6) {
            ASSERT_EQ(lines.size(), 1u) << level;
            EXPECT_NE(lines[0].find("info: ass_msg_callback: level"), std::string::npos) << lines[0];
        } else {
            EXPECT_TRUE(lines.empty()) << level;
        }
    }
    message(1, nullptr);                               // no format: ignored
    message(1, "%s", std::string(5000, 'x').c_str());  // longer than the callback's buffer: cut, no overrun
    EXPECT_EQ(log.Matching(std::string(500, 'x')).size(), 1u);

    // The fonts are handed to libass once per run and again when the chosen font changes: a
    // change in the options logs the font given.
    const std::wstring before = GetAppIni().GetString(L"subtitle::font_name");
    GetAppIni().SetString(L"subtitle::font_name", L"DejaVu Sans Mono");
    ReloadSubtitleFonts();
    const auto setup = log.Matching("CSubtitle::Setup: ass_set_fonts succssfully: ");
    GetAppIni().SetString(L"subtitle::font_name", before);
    ReloadSubtitleFonts();
    ASSERT_EQ(setup.size(), 1u);
    EXPECT_NE(setup[0].find(".ttf"), std::string::npos) << setup[0];
    // libass itself speaks through the callback (it reports its version and the font it uses).
    SubmitSubtitle(kSubtitleAss, 0, Line("Hello").c_str());
    DrawEverywhere(1500, "hello");
    EXPECT_FALSE(log.Matching("ass_msg_callback: ").empty());
}

// A set-up for a file without pictures (0 x 0) or with nonsense sizes, then pictures drawn anyway:
// nothing is drawn outside the picture and nothing crashes.
TEST_F(BadInputTest, OddFrameSizes) {
    const std::wstring media = FromAnsi(std::string(TVX_FIXTURES_DIR) + "/side/movie.mp4");
    const std::pair<int, int> sizes[] = {{0, 0}, {-5, -7}, {1, 1}, {3, 1}, {1, 3}, {kW, 0}};
    for (const auto& size : sizes) {
        const std::string what = std::to_string(size.first) + "x" + std::to_string(size.second);
        SCOPED_TRACE(what);
        CSubtitle::Setup(size.first, size.second);
        SubmitSubtitle(kSubtitleAss, 0, Line("Hello").c_str());
        SubmitExternalAndWait(media.c_str());
        AVSubtitle sub = MakeBitmap(0, 0, 4, 4, 0xFFFFFFFFu);
        SubmitSubtitle(kSubtitleBitmap, 0, &sub);
        avsubtitle_free(&sub);
        SeekSubtitles(0);
        for (std::int64_t t : {1500LL, 2500LL}) DrawEverywhere(t, what);
        ReloadSubtitleFonts();
        DrawEverywhere(1500, what);
    }
}
