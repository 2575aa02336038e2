// Subtitles in other scripts and encodings: the encoding rule (mark, the user's choice, UTF-8,
// uchardet, the 8-bit rule), the choice remembered per file, font fallback through fontconfig for
// scripts the chosen font lacks, the WebVTT, MicroDVD and SubViewer formats, name.LANG.ext
// candidates, fonts attached to the media, and tvx-bench snapshots of the generated clips.
#include <gtest/gtest.h>

#include <ass/ass.h>
#include <unistd.h>

#include <filesystem>

extern "C" {
#include <libavformat/avformat.h>
}

#include "app/app_folder.h"
#include "app/app_ini.h"
#include "app/misc_func.h"
#include "subtitle/subtitle.h"
#include "subtitle/subtitle_file.h"
#include "subtitle/subtitle_internal.h"
#include "subtitle/subtitle_text.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/subtitle_test_support.h"

namespace {

constexpr int kW = 320, kH = 240;
const std::string kLanguages = std::string(TVX_FIXTURES_DIR) + "/languages/";
const std::string kRussian = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // "Привет"

class LanguagesTest : public ::testing::Test {
protected:
    void SetUp() override { BeginSubtitleTest(kW, kH); }
    void TearDown() override { EndSubtitleTest(); }

    static CSubtitleFile* File() {
        std::lock_guard<std::recursive_mutex> lock(SubtitleLock());
        return static_cast<CSubtitleFile*>(FindSubtitle(kSubtitleExternalFile, 0));
    }
    // Loads the fixture folder's clip.* beside clip.mp4 and draws the picture at 2 s.
    static std::vector<std::uint8_t> DrawFixture(const std::string& name) {
        SubmitExternalAndWait(FromAnsi(kLanguages + name + "/clip.mp4").c_str());
        return DrawNow();
    }
    static std::vector<std::uint8_t> DrawNow() {
        SeekSubtitles(0);
        auto picture = MakeYv12(kW, kH);
        int base = kH - 32;
        RenderSubtitles(picture.data(), kW, kH, 2000, base, kW);
        return picture;
    }
    static std::string FirstEventText() {
        std::lock_guard<std::recursive_mutex> lock(SubtitleLock());
        CSubtitleFile* file = File();
        if (file == nullptr || file->Track() == nullptr || file->Track()->n_events < 1) return {};
        return file->Track()->events[0].Text;
    }
};

std::string Bytes(const std::vector<unsigned char>& b) { return std::string(b.begin(), b.end()); }

}  // namespace

// The encoding rule, first match wins: marks, the user's choice, valid UTF-8, uchardet's guess,
// the 8-bit rule.
TEST(SubtitleEncoding, RuleTable) {
    const std::string privet_1251 = Bytes({0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2});
    const std::string konnichiwa_sjis = Bytes({0x82, 0xB1, 0x82, 0xF1, 0x82, 0xC9, 0x82, 0xBF, 0x82, 0xCD});
    const std::string konnichiwa = "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF";
    const std::string cafe_1252 = "Caf\xE9 d\xE9j\xE0 vu \x80";
    const std::string srt = "1\n00:00:01,000 --> 00:00:04,000\n";
    // A text long enough to tell the encodings apart, as a subtitle file would be.
    auto many = [&](const std::string& line) {
        std::string text;
        for (int i = 0; i < 6; ++i) text += srt + line + " " + line + "\n\n";
        return text;
    };
    struct Case {
        std::string bytes;
        std::string forced;
        std::string expected_text_part;  // UTF-8
        std::string expected_encoding;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF" + kRussian, "", kRussian, "UTF-8"},
        {"\xFF\xFE" + ToUtf16Le(FromAnsi(kRussian)), "", kRussian, "UTF-16LE"},
        {kRussian, "", kRussian, "UTF-8"},
        {many(privet_1251), "", kRussian, "WINDOWS-1251"},
        {many(konnichiwa_sjis), "", konnichiwa, "SHIFT_JIS"},
        {many(cafe_1252), "", "Caf\xC3\xA9 d\xC3\xA9j\xC3\xA0 vu \xE2\x82\xAC", "WINDOWS-1252"},
        // The user's choice wins over the detection, and a mark over the choice.
        {many(privet_1251), "WINDOWS-1252", "\xC3\x8F\xC3\xB0", "WINDOWS-1252"},
        {"\xEF\xBB\xBF" + kRussian, "WINDOWS-1251", kRussian, "UTF-8"},
        // A choice iconv does not know falls back to the rule.
        {kRussian, "NO-SUCH-ENCODING", kRussian, "UTF-8"},
    };
    for (const Case& c : cases) {
        std::string encoding;
        const std::string text = ToAnsiCopy(DecodeSubtitleBytes(c.bytes, c.forced, encoding));
        EXPECT_NE(text.find(c.expected_text_part), std::string::npos) << c.expected_encoding << ": " << text;
        EXPECT_EQ(encoding, c.expected_encoding) << text;
    }
}

// A Windows-1251 SRT and its UTF-8 twin draw the same pixels; so do Shift-JIS and UTF-8; the
// Cyrillic drawn is not the Windows-1252 reading of the same bytes.
TEST_F(LanguagesTest, EncodedTwinsDrawTheSamePixels) {
    const auto blank = MakeYv12(kW, kH);
    for (const auto& [encoded, utf8] : {std::pair{"ru_1251", "ru_utf8"}, std::pair{"ja_sjis", "ja_utf8"}}) {
        const auto reference = DrawFixture(utf8);
        ASSERT_NE(reference, blank) << utf8 << " drew nothing";
        const std::string reference_text = FirstEventText();
        EXPECT_EQ(DrawFixture(encoded), reference) << encoded << " draws other pixels than " << utf8;
        EXPECT_EQ(FirstEventText(), reference_text) << encoded;
    }
    DrawFixture("ru_1251");
    EXPECT_EQ(CurrentSubtitleEncoding(), "WINDOWS-1251");
    DrawFixture("ja_sjis");
    EXPECT_EQ(CurrentSubtitleEncoding(), "SHIFT_JIS");
}

// The chosen font (DejaVu Sans by default) has no Japanese glyphs: without fallback both lines
// would be rows of the same empty boxes. Through fontconfig each character comes from a font that
// has it, so two different lines of the same length draw different glyphs, and each character
// draws something of its own.
TEST_F(LanguagesTest, JapaneseFallsBackToAFontThatHasIt) {
    const auto first = DrawFixture("ja_utf8");
    const auto second = DrawFixture("ja_other");
    EXPECT_NE(first, second) << "two Japanese lines drew the same pixels (empty boxes)";
    // Each line drawn character by character: no two of these different characters look alike.
    const std::string script =
        "[Script Info]\nScriptType: v4.00+\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, "
        "MarginV, Effect, Text\n";
    const char* const kanji[] = {"\xE6\x97\xA5", "\xE6\x9C\xAC", "\xE8\xAA\x9E"};  // 日 本 語
    std::vector<std::vector<std::uint8_t>> pictures;
    for (const char* k : kanji) {
        const std::string folder = FreshFolder(std::string("kanji") + std::to_string(pictures.size()));
        WriteBytes(folder + "k.ass", script + "Dialogue: 0,0:00:01.00,0:00:04.00,Default,,0,0,0,," + k + "\n");
        SubmitExternalAndWait(FromAnsi(folder + "k.mkv").c_str());
        pictures.push_back(DrawNow());
    }
    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_NE(pictures[1], pictures[2]);
    EXPECT_NE(pictures[0], pictures[2]);
}

// The encoding the user picks for a file is used at once, shown as the current encoding, and
// remembered in the state file (not the settings file) for the next run.
TEST_F(LanguagesTest, ChosenEncodingIsUsedAndRemembered) {
    const auto detected = DrawFixture("ru_1251");
    const std::wstring file = FromAnsi(kLanguages + "ru_1251/clip.srt");
    ASSERT_EQ(CurrentSubtitleFile(), file);
    ChooseSubtitleEncoding("WINDOWS-1252");
    WaitForSubtitleLoads();
    EXPECT_EQ(CurrentSubtitleEncoding(), "WINDOWS-1252");
    EXPECT_EQ(FirstEventText().find(kRussian), std::string::npos);
    EXPECT_NE(DrawNow(), detected);

    // Remembered across runs: the state file under XDG_STATE_HOME holds the choice.
    const std::string state = ReadBytes(SubtitleEncodingStateFile());
    EXPECT_NE(state.find("WINDOWS-1252\t" + ToAnsiCopy(file) + "\n"), std::string::npos) << state;
    EXPECT_EQ(SubtitleEncodingStateFile().rfind(std::string(std::getenv("XDG_STATE_HOME")) + "/TVX/", 0), 0u);
    ReloadSubtitleEncodingState();
    EXPECT_EQ(RememberedSubtitleEncoding(file), "WINDOWS-1252");
    ShutdownSubtitles();
    CSubtitle::Setup(kW, kH);
    EXPECT_NE(DrawFixture("ru_1251"), detected);
    EXPECT_EQ(CurrentSubtitleEncoding(), "WINDOWS-1252") << "the choice was not used for the next load";

    // Forgetting the choice detects again.
    ChooseSubtitleEncoding("");
    WaitForSubtitleLoads();
    EXPECT_EQ(CurrentSubtitleEncoding(), "WINDOWS-1251");
    EXPECT_EQ(DrawNow(), detected);
    EXPECT_EQ(RememberedSubtitleEncoding(file), "");
}

// WebVTT, MicroDVD (frames at the 25 fps of its first line) and SubViewer files load through
// libavformat's demuxers, with their times and text.
TEST_F(LanguagesTest, OtherFormatsLoad) {
    struct Case {
        const char* folder;
        const char* ext;
        const char* text;
        long long start, duration;
    };
    const Case cases[] = {
        {"vtt", "vtt", "Hello from WebVTT", 1000, 2500},
        {"microdvd", "sub", "Hello from MicroDVD", 1000, 2480},
        {"subviewer", "sub", "Hello from SubViewer", 1000, 2500},
    };
    const auto blank = MakeYv12(kW, kH);
    for (const Case& c : cases) {
        const auto picture = DrawFixture(c.folder);
        EXPECT_EQ(ToAnsiCopy(CurrentSubtitleFile()), kLanguages + c.folder + "/clip." + c.ext);
        std::lock_guard<std::recursive_mutex> lock(SubtitleLock());
        const CSubtitleFile* file = File();
        ASSERT_NE(file->Track(), nullptr) << c.folder;
        ASSERT_EQ(file->Track()->n_events, 1) << c.folder;
        EXPECT_EQ(std::string(file->Track()->events[0].Text), c.text) << c.folder;
        EXPECT_EQ(file->Track()->events[0].Start, c.start) << c.folder;
        EXPECT_EQ(file->Track()->events[0].Duration, c.duration) << c.folder;
        EXPECT_NE(picture, blank) << c.folder;
    }
    // A .sub that no text demuxer reads (binary VobSub data) is refused.
    const std::string folder = FreshFolder("vobsub");
    WriteBytes(folder + "v.sub", std::string("\x00\x00\x01\xBA\x44\x00\x04\x00\x04\x01", 10) + std::string(2000, '\xFF'));
    EXPECT_TRUE(ConvertSubtitleFile(FromAnsi(folder + "v.sub")).empty());
}

// The search finds every format and the name.LANG.ext forms; the choice prefers ASS/SSA, then
// SRT, WebVTT and .sub.
TEST_F(LanguagesTest, SearchFindsLanguageFormsAndFormats) {
    const std::string folder = FreshFolder("forms");
    for (const char* name : {"movie.en.srt", "movie.pt-BR.srt", "movie.ja.vtt", "movie.sub", "movie.ssa",
                             "movie2.txt", "other.srt"})
        WriteBytes(folder + name, "x");
    std::vector<std::wstring> list;
    CAppFolder().SubtitleCandidates(FromAnsi(folder + "movie.mkv"), L"", list);
    std::vector<std::wstring> expected;
    for (const char* name : {"movie.en.srt", "movie.ja.vtt", "movie.pt-BR.srt", "movie.ssa", "movie.sub"})
        expected.push_back(FromAnsi(folder + name));
    EXPECT_EQ(list, expected);
    EXPECT_EQ(ChooseSubtitleFile(list), FromAnsi(folder + "movie.ssa"));
    EXPECT_EQ(ChooseSubtitleFile({L"/m/a.sub", L"/m/a.vtt", L"/m/a.fr.srt"}), L"/m/a.fr.srt");
    EXPECT_EQ(ChooseSubtitleFile({L"/m/a.sub", L"/m/a.vtt"}), L"/m/a.vtt");
}

// Fonts attached to a Matroska file are handed to libass, and dropped when the media closes.
TEST_F(LanguagesTest, AttachedFontsReachLibass) {
    AVFormatContext* media = nullptr;
    ASSERT_EQ(avformat_open_input(&media, (kLanguages + "fonts.mkv").c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(media, nullptr), 0);
    LogCapture log;
    AddSubtitleFontsFromMedia(media);
    avformat_close_input(&media);
    {
        std::lock_guard<std::recursive_mutex> lock(SubtitleLock());
        EXPECT_EQ(SubtitleState().embedded_fonts, 1);
    }
    EXPECT_TRUE(log.Contains("Font attached to the media: DejaVuSansMono.ttf")) << log.Lines().size();
    ShutdownSubtitles();
    {
        std::lock_guard<std::recursive_mutex> lock(SubtitleLock());
        EXPECT_EQ(SubtitleState().embedded_fonts, 0);
        EXPECT_EQ(SubtitleState().renderer, nullptr);
    }
    CSubtitle::Setup(kW, kH);
    // The renderer made again draws as before.
    EXPECT_NE(DrawFixture("ru_utf8"), MakeYv12(kW, kH));
}

// tvx-bench snapshot of the generated clips, as a person would measure it: the encoded file and
// its UTF-8 twin give the same picture, two different Japanese lines different ones. The three
// scripts together are left as a PNG in the build tree to look at.
TEST(SubtitleSnapshots, TwinsMatchAndLinesDiffer) {
    const std::string bench = std::string(TVX_BIN_DIR) + "/tvx-bench";
    if (::access(bench.c_str(), X_OK) != 0) GTEST_SKIP() << "tvx-bench is not built";
    const std::string out = FreshFolder("snapshots");
    auto snapshot = [&](const std::string& name) {
        const std::string png = out + name + ".png";
        const pid_t pid = Spawn({bench, "snapshot", kLanguages + name + "/clip.mp4", "2", png});
        EXPECT_EQ(WaitExit(pid, 120000), 0) << name;
        return ReadBytes(png);
    };
    const std::string ru_utf8 = snapshot("ru_utf8"), ru_1251 = snapshot("ru_1251");
    const std::string ja_utf8 = snapshot("ja_utf8"), ja_sjis = snapshot("ja_sjis");
    const std::string ja_other = snapshot("ja_other");
    ASSERT_FALSE(ru_utf8.empty());
    ASSERT_FALSE(ja_utf8.empty());
    // The same encoder on the same pixels writes the same bytes.
    EXPECT_EQ(ru_1251, ru_utf8);
    EXPECT_EQ(ja_sjis, ja_utf8);
    EXPECT_NE(ja_other, ja_utf8);
    EXPECT_NE(ru_utf8, ja_utf8);
    EXPECT_FALSE(snapshot("three").empty());
}
