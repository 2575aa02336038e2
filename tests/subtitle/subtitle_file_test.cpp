// External subtitle files: choice, SRT conversion, encodings, UTF-8 copies, the lists, hiding.
#include <gtest/gtest.h>

#include <ass/ass.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/app_ini.h"
#include "app/misc_func.h"
#include "subtitle/stdio_file_ex.h"
#include "subtitle/subtitle.h"
#include "subtitle/subtitle_file.h"
#include "subtitle/subtitle_internal.h"
#include "support/subtitle_test_support.h"

namespace {

constexpr int kW = 320, kH = 240;
const std::string kFixtures = TVX_FIXTURES_DIR;
const std::string kBom = "\xEF\xBB\xBF";
const std::string kCafe = "Caf\xC3\xA9 d\xC3\xA9j\xC3\xA0 vu";  // UTF-8

class SubtitleFileTest : public ::testing::Test {
protected:
    void SetUp() override { BeginSubtitleTest(kW, kH); }
    void TearDown() override { EndSubtitleTest(); }
    static CSubtitleFile* File() {
        std::lock_guard<std::recursive_mutex> lock(SubtitleLock());
        return static_cast<CSubtitleFile*>(FindSubtitle(kSubtitleExternalFile, 0));
    }
    static std::vector<std::uint8_t> Draw(std::int64_t t) {
        auto pic = MakeYv12(kW, kH);
        int base = kH - 32;
        RenderSubtitles(pic.data(), kW, kH, t, base, kW);
        return pic;
    }
};

std::string Utf16Le(const std::string& utf8) { return "\xFF\xFE" + ToUtf16Le(FromAnsi(utf8)); }
std::string Cp1252(const std::string& utf8) {
    std::string out;
    for (wchar_t c : FromAnsi(utf8)) out.push_back(static_cast<char>(c));  // Latin-1 range only
    return out;
}

// UTF-8 bytes taken one by one as Windows-1252 letters (Latin-1 range): "CafÃ©" for "Café".
std::string Cp1252Misread(const std::string& utf8) {
    std::wstring wide;
    for (unsigned char b : utf8) wide.push_back(static_cast<wchar_t>(b));
    return ToAnsiCopy(wide);
}

}  // namespace

TEST(SubtitleChoice, AssBeforeSrtElseFirstSrt) {
    struct Case {
        std::vector<std::wstring> candidates;
        std::wstring chosen;
    };
    const Case cases[] = {
        {{L"/m/movie.srt", L"/m/Subs/movie.en.ass"}, L"/m/Subs/movie.en.ass"},
        {{L"/m/a.srt", L"/m/b.SRT"}, L"/m/a.srt"},
        {{L"/m/a.srt", L"/m/b.ASS", L"/m/c.ass"}, L"/m/b.ASS"},
        {{L"/m/a.txt", L"/m/a.sub"}, L"/m/a.sub"},
        {{L"/m/a.txt", L"/m/a.idx"}, L""},
        {{}, L""},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseSubtitleFile(c.candidates), c.chosen);
}

TEST(SubtitleConvert, OneBlockGivesHeaderAndOneDialogueLine) {
    const std::string folder = FreshFolder("one_block");
    WriteBytes(folder + "movie.srt", "1\r\n00:00:01,000 --> 00:00:04,000\r\nHello\r\n\r\n");
    const std::wstring out = ConvertSubtitleFile(FromAnsi(folder + "movie.srt"));
    EXPECT_EQ(ToAnsiCopy(out), ConvertedDir() + "movie.ass");
    EXPECT_EQ(ReadBytes(ToAnsiCopy(out)),
              kBom +
                  "[Script Info]\r\nTitle: Tavix Player Auto-Converted Subtitle\r\nCollisions: Normal\r\n"
                  "PlayResY: 600\r\n\r\n[V4 Styles]\r\n[Events]\r\nFormat: Marked, Start, End, Text\r\n"
                  "Dialogue: 0,0:00:01.00,0:00:04.00,Hello\r\n");
    // An already converted script (UTF-8 with its mark) is read in place.
    EXPECT_EQ(EnsureUtf8Copy(out), out);
}

TEST(SubtitleConvert, BlocksTimingsAndOddLayouts) {
    const std::string folder = FreshFolder("blocks");
    WriteBytes(folder + "blocks.srt",
               "\n\n1\n00:00:01,500 --> 00:00:02,250\n  First line  \nSecond line\n\n"
               "2\nnot a timing line\nDropped\n\n"
               "00:01:02.000 --> 01:00:00,990\nNo number line\n\n"
               "4\n00:00:09,000 --> 00:00:10,000\n");
    const std::wstring out = ConvertSubtitleFile(FromAnsi(folder + "blocks.srt"));
    ASSERT_FALSE(out.empty());
    const std::string text = ReadBytes(ToAnsiCopy(out));
    const std::string header = kBom + kConvertedScriptHeader;
    ASSERT_EQ(text.substr(0, header.size()), header);
    EXPECT_EQ(text.substr(header.size()),
              "Dialogue: 0,0:00:01.50,0:00:02.25,First line\\NSecond line\r\n"
              "Dialogue: 0,0:01:02.00,1:00:00.99,No number line\r\n");
}

TEST(SubtitleConvert, FontCloseTagCutsTheLine) {
    EXPECT_EQ(CutAtFontClose("Dialogue: 0,0:00:01.00,0:00:02.00,Red</font> and more\r\n"),
              "Dialogue: 0,0:00:01.00,0:00:02.00,Red\r\n");
    EXPECT_EQ(CutAtFontClose("Dialogue: 0,0:00:01.00,0:00:02.00,Plain\r\n"),
              "Dialogue: 0,0:00:01.00,0:00:02.00,Plain\r\n");
    // Through the converter: whatever the decoder makes of the markup, nothing after a
    // "</font>" reaches the script and the line still ends with CR LF.
    const std::string folder = FreshFolder("font_cut");
    WriteBytes(folder + "font.srt", "1\n00:00:01,000 --> 00:00:02,000\nRed</font> and more\n\n");
    const std::string text = ReadBytes(ToAnsiCopy(ConvertSubtitleFile(FromAnsi(folder + "font.srt"))));
    const std::string header = kBom + kConvertedScriptHeader;
    ASSERT_GT(text.size(), header.size());
    const std::string line = text.substr(header.size());
    EXPECT_EQ(line.rfind("Dialogue: 0,0:00:01.00,0:00:02.00,Red", 0), 0u) << line;
    EXPECT_EQ(line.find("</font>"), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
}

TEST(SubtitleConvert, OtherExtensionsAndMissingFiles) {
    EXPECT_EQ(ConvertSubtitleFile(L"/nowhere/x.ass"), L"/nowhere/x.ass");
    EXPECT_EQ(ConvertSubtitleFile(L"/nowhere/x.sub"), L"");
    EXPECT_EQ(ConvertSubtitleFile(L"/nowhere/missing.srt"), L"");
    EXPECT_EQ(EnsureUtf8Copy(L"/nowhere/missing.ass"), L"");
}

TEST(SubtitleConvert, ReadSrtBlockTrimsAndSplits) {
    const std::string folder = FreshFolder("read_block");
    WriteBytes(folder + "r.srt", " 7 \r\n 00:00:01,000 --> 00:00:02,000 \r\n\ttext\t\r\n   \r\n\r\n8\r\nlast");
    CStdioFileEx reader;
    ASSERT_TRUE(reader.OpenRead(FromAnsi(folder + "r.srt")));
    std::wstring block;
    ASSERT_TRUE(ReadSrtBlock(reader, block));
    EXPECT_EQ(block, L"00:00:01,000 --> 00:00:02,000\ntext\n");
    ASSERT_TRUE(ReadSrtBlock(reader, block));
    EXPECT_EQ(block, L"last\n");
    EXPECT_FALSE(ReadSrtBlock(reader, block));
}

TEST(SubtitleConvert, Utf8CopiesOfEveryEncoding) {
    const std::string ass_body = "[Script Info]\r\nTitle: x\r\n\r\n[Events]\r\nDialogue: " + kCafe + "\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        bool in_place;
    };
    const Case cases[] = {
        {"utf8_mark.ass", kBom + ass_body, true},
        {"utf8_plain.ass", ass_body, false},
        {"utf16.ass", Utf16Le(ass_body), false},
        {"cp1252.ass", Cp1252(ass_body), false},
    };
    const std::string folder = FreshFolder("copies");
    for (const Case& c : cases) {
        const std::string source = folder + c.name;
        WriteBytes(source, c.bytes);
        const std::wstring result = EnsureUtf8Copy(FromAnsi(source));
        if (c.in_place) {
            EXPECT_EQ(ToAnsiCopy(result), source) << c.name;
            continue;
        }
        EXPECT_EQ(ToAnsiCopy(result), ConvertedDir() + c.name) << c.name;
        EXPECT_EQ(ReadBytes(ToAnsiCopy(result)), kBom + ass_body) << c.name;
        EXPECT_EQ(ReadBytes(source), c.bytes) << c.name << ": the source changed";
    }
}

// A source already lying in the temporary folder is never truncated into its own copy.
TEST(SubtitleConvert, CopyNeverOverwritesItsSource) {
    const std::string source = ConvertedDir() + "self.ass";
    const std::string body = "[Script Info]\r\n\r\n[Events]\r\nDialogue: x\r\n";
    WriteBytes(source, body);
    const std::string copy = ToAnsiCopy(EnsureUtf8Copy(FromAnsi(source)));
    EXPECT_NE(copy, source);
    EXPECT_EQ(ReadBytes(source), body);
    EXPECT_EQ(ReadBytes(copy), kBom + body);

    // The same through a symbolic link named like the copy target.
    const std::string folder = FreshFolder("linked");
    const std::string real = folder + "linked.ass";
    WriteBytes(real, body);
    std::filesystem::remove(ConvertedDir() + "linked.ass");
    std::filesystem::create_symlink(real, ConvertedDir() + "linked.ass");
    const std::string linked_copy = ToAnsiCopy(EnsureUtf8Copy(FromAnsi(real)));
    EXPECT_NE(linked_copy, ConvertedDir() + "linked.ass");
    EXPECT_EQ(ReadBytes(real), body);
    EXPECT_EQ(ReadBytes(linked_copy), kBom + body);
}

// The temporary folder is shared: a link another user planted under the name a conversion or copy
// writes is replaced by the new file, and what it points to stays untouched. No half-written
// files are left behind.
TEST(SubtitleConvert, PlantedLinkIsReplacedNotWrittenThrough) {
    const std::string victim = FreshFolder("victim") + "precious.txt";
    WriteBytes(victim, "keep me");
    const std::string folder = FreshFolder("planted");
    WriteBytes(folder + "planted.srt", "1\n00:00:01,000 --> 00:00:04,000\nHello\n\n");
    WriteBytes(folder + "planted_copy.ass", "[Script Info]\r\n");
    for (const char* name : {"planted.ass", "planted_copy.ass"}) {
        std::filesystem::remove(ConvertedDir() + name);
        std::filesystem::create_symlink(victim, ConvertedDir() + name);
    }
    const std::string converted = ToAnsiCopy(ConvertSubtitleFile(FromAnsi(folder + "planted.srt")));
    const std::string copied = ToAnsiCopy(EnsureUtf8Copy(FromAnsi(folder + "planted_copy.ass")));
    EXPECT_EQ(converted, ConvertedDir() + "planted.ass");
    EXPECT_EQ(copied, ConvertedDir() + "planted_copy.ass");
    EXPECT_EQ(ReadBytes(victim), "keep me");
    for (const std::string& path : {converted, copied}) {
        EXPECT_FALSE(std::filesystem::is_symlink(path)) << path;
        EXPECT_EQ(ReadBytes(path).substr(0, 3), kBom) << path;
    }
    for (const auto& entry : std::filesystem::directory_iterator(ConvertedDir())) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find(".ass."), std::string::npos) << "left behind: " << name;
    }
}

// The writer replaces its target only when it is closed after every write went through: a writer
// dropped unfinished leaves the old file and no stray file beside it; a folder that does not exist
// cannot be written.
TEST(SubtitleConvert, WriterReplacesItsTargetOnlyWhenFinished) {
    const std::string folder = FreshFolder("writer");
    const std::string target = folder + "out.ass";
    WriteBytes(target, "old");
    {
        CStdioFileEx writer;
        ASSERT_TRUE(writer.OpenWrite(FromAnsi(target), true));
        ASSERT_TRUE(writer.WriteString(L"new text"));
    }  // dropped without Close
    EXPECT_EQ(ReadBytes(target), "old");
    {
        CStdioFileEx writer;
        ASSERT_TRUE(writer.OpenWrite(FromAnsi(target), true));
        ASSERT_TRUE(writer.WriteString(L"Gr\u00fc\u00dfe\r\n"));
        ASSERT_TRUE(writer.Close());
    }
    EXPECT_EQ(ReadBytes(target), kBom +
                                     "Gr\xC3\xBC\xC3\x9F"
                                     "e\r\n");
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++entries;
        EXPECT_EQ(entry.path().filename().string(), "out.ass");
    }
    EXPECT_EQ(entries, 1);
    CStdioFileEx writer;
    EXPECT_FALSE(writer.OpenWrite(FromAnsi(folder + "missing/out.ass"), true));
    EXPECT_FALSE(writer.WriteBytes("x"));
}

// SRT and ASS files in every encoding come out as the right text in the track and on the picture.
TEST_F(SubtitleFileTest, EveryEncodingReachesThePicture) {
    const std::string srt = "1\r\n00:00:01,000 --> 00:00:04,000\r\n" + kCafe + "\r\n\r\n";
    const std::string ass =
        "[Script Info]\r\nScriptType: v4.00+\r\n\r\n[V4+ Styles]\r\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
        "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
        "MarginL, MarginR, MarginV, Encoding\r\n"
        "Style: Default,DejaVu "
        "Sans,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,0,2,10,10,10,1\r\n"
        "\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
        "Dialogue: 0,0:00:01.00,0:00:04.00,Default,,0,0,0,," +
        kCafe + "\r\n";
    struct Case {
        const char* name;
        const char* ext;
        std::string bytes;
    };
    const Case cases[] = {
        {"srt_utf8", "srt", srt},           {"srt_utf8bom", "srt", kBom + srt}, {"srt_utf16", "srt", Utf16Le(srt)},
        {"srt_cp1252", "srt", Cp1252(srt)}, {"ass_utf8", "ass", ass},           {"ass_utf8bom", "ass", kBom + ass},
        {"ass_utf16", "ass", Utf16Le(ass)}, {"ass_cp1252", "ass", Cp1252(ass)},
    };
    const auto blank = MakeYv12(kW, kH);
    std::vector<std::uint8_t> srt_picture, ass_picture;
    for (const Case& c : cases) {
        const std::string folder = FreshFolder(std::string("enc_") + c.name);
        WriteBytes(folder + c.name + "." + c.ext, c.bytes);
        const std::wstring media = FromAnsi(folder + c.name + ".mkv");
        SubmitExternalAndWait(media.c_str());
        EXPECT_EQ(ToAnsiCopy(CurrentSubtitleFile()), folder + c.name + "." + c.ext) << c.name;
        CSubtitleFile* file = File();
        ASSERT_NE(file, nullptr);
        ASSERT_NE(file->Track(), nullptr) << c.name;
        ASSERT_EQ(file->Track()->n_events, 1) << c.name;
        EXPECT_EQ(std::string(file->Track()->events[0].Text), kCafe) << c.name;
        EXPECT_EQ(file->Track()->events[0].Start, 1000) << c.name;
        EXPECT_EQ(file->Track()->events[0].Duration, 3000) << c.name;
        SeekSubtitles(0);
        const auto pic = Draw(2000);
        EXPECT_NE(pic, blank) << c.name;
        // The same text gives the same pixels: every encoding of a format draws exactly what its
        // plain UTF-8 file draws.
        auto& reference = std::string(c.ext) == "srt" ? srt_picture : ass_picture;
        if (reference.empty()) reference = pic;
        EXPECT_EQ(pic, reference) << c.name << " draws other pixels than the UTF-8 file";
    }
    // The comparison tells text apart: the UTF-8 bytes misread as Windows-1252 draw differently.
    const std::string folder = FreshFolder("enc_misread");
    WriteBytes(folder + "misread.srt", "1\r\n00:00:01,000 --> 00:00:04,000\r\n" + Cp1252Misread(kCafe) + "\r\n\r\n");
    const std::wstring media = FromAnsi(folder + "misread.mkv");
    SubmitExternalAndWait(media.c_str());
    SeekSubtitles(0);
    EXPECT_NE(Draw(2000), srt_picture);
}

// The generated fixtures: SRT and ASS (in a subfolder) beside the movie; the ASS file wins the
// search for the movie, but the SRT file picked itself is the one loaded.
TEST_F(SubtitleFileTest, FixtureMovieChoosesTheAssFile) {
    const std::wstring media = FromAnsi(kFixtures + "/side/movie.mp4");
    const std::wstring ass = FromAnsi(kFixtures + "/side/Subs/movie.en.ass");
    const std::wstring srt = FromAnsi(kFixtures + "/side/movie.srt");
    std::vector<std::wstring> list;
    std::wstring current;
    ListSubtitleFiles(media, list, current);
    EXPECT_NE(std::find(list.begin(), list.end(), ass), list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), srt), list.end());

    SubmitExternalAndWait(media.c_str());
    EXPECT_EQ(CurrentSubtitleFile(), ass);
    ASSERT_NE(File()->Track(), nullptr);
    ListSubtitleFiles(media, list, current);
    EXPECT_EQ(current, ass);

    ResetSubtitles(kSubtitleExternalFile);
    SubmitExternalAndWait(srt.c_str());
    EXPECT_EQ(CurrentSubtitleFile(), srt);

    // The fixture's SRT on its own converts to one line from 1 s to 4 s.
    const std::string converted = ReadBytes(ToAnsiCopy(ConvertSubtitleFile(srt)));
    EXPECT_NE(converted.find("Dialogue: 0,0:00:01.00,0:00:04.00,Hello from SRT\r\n"), std::string::npos);
}

// The generated UTF-16 and Windows-1252 SRT fixtures convert to the same UTF-8 line.
TEST(SubtitleConvert, EncodedFixturesConvertToUtf8) {
    for (const char* name : {"srt_utf16", "srt_cp1252"}) {
        const std::wstring out = ConvertSubtitleFile(FromAnsi(kFixtures + "/" + name + ".srt"));
        EXPECT_EQ(ToAnsiCopy(out), ConvertedDir() + name + ".ass");
        EXPECT_EQ(ReadBytes(ToAnsiCopy(out)),
                  kBom + kConvertedScriptHeader + "Dialogue: 0,0:00:01.00,0:00:04.00," + kCafe + "\r\n")
            << name;
    }
}

// The subtitle delay shifts the time an external file is looked up at: a line from 2.0 to 3.0 s
// shows from 1.9 s with -100 ms (earlier) and until 3.1 s with +100 ms (later).
TEST_F(SubtitleFileTest, TheSubtitleDelayShiftsTheLookupTime) {
    const std::string folder = FreshFolder("delay");
    WriteBytes(folder + "film.srt", "1\r\n00:00:02,000 --> 00:00:03,000\r\nLate or early\r\n\r\n");
    const std::wstring media = FromAnsi(folder + "film.mkv");
    SubmitExternalAndWait(media.c_str());
    SeekSubtitles(0);
    const auto blank = MakeYv12(kW, kH);
    const struct {
        std::int64_t delay;  // 100-ns units
        std::int64_t at_ms;
        bool shown;
    } cases[] = {
        {0, 1950, false},           {0, 2050, true},           {0, 2950, true},           {0, 3050, false},
        {-1000000, 1850, false},    {-1000000, 1950, true},    {-1000000, 2950, false},
        {1000000, 2050, false},     {1000000, 2150, true},     {1000000, 3050, true},     {1000000, 3150, false},
        {-20000000, 50, true},      {20000000, 4950, true},    {20000000, 3950, false},
    };
    for (const auto& c : cases) {
        SetSubtitleDelay(c.delay);
        EXPECT_EQ(SubtitleDelay(), c.delay);
        SeekSubtitles(0);  // no hold of a line drawn before (the test's clock stands still)
        EXPECT_EQ(Draw(c.at_ms) != blank, c.shown) << "delay " << c.delay << " at " << c.at_ms << " ms";
    }
    SetSubtitleDelay(0);
    EXPECT_EQ(SubtitleLookupTime(30000000), 30000000);
    SetSubtitleDelay(-1000000);
    EXPECT_EQ(SubtitleLookupTime(30000000), 31000000);
    SetSubtitleDelay(0);
}

TEST_F(SubtitleFileTest, HidingStopsDrawingWithoutRereading) {
    const std::wstring media = FromAnsi(kFixtures + "/side/movie.mp4");
    SubmitExternalAndWait(media.c_str());
    const auto blank = MakeYv12(kW, kH);
    const auto shown = Draw(2000);
    ASSERT_NE(shown, blank);
    ASS_Track* track = File()->Track();
    ResetSubtitles(kSubtitleExternalFile);
    EXPECT_TRUE(CurrentSubtitleFile().empty());
    EXPECT_EQ(Draw(2000), blank);
    EXPECT_EQ(File()->Track(), track) << "the track stays loaded while hidden";
    // Nothing matches: nothing changes.
    SubmitExternalAndWait(L"/nowhere/unknown.mkv");
    SubmitExternalAndWait(L"");
    SubmitExternalAndWait(nullptr);
    EXPECT_TRUE(CurrentSubtitleFile().empty());
    EXPECT_EQ(File()->Track(), track);
    SubmitExternalAndWait(media.c_str());
    EXPECT_FALSE(CurrentSubtitleFile().empty());
    EXPECT_EQ(Draw(2000), shown);
    // New settings rebuild the track with the new style.
    GetAppIni().SetInt(L"subtitle::font_size", 1);
    ReloadSubtitleFonts();
    ASSERT_NE(File()->Track(), nullptr);
    const ASS_Track* rebuilt = File()->Track();
    EXPECT_NEAR(rebuilt->styles[FirstStyleIndex(rebuilt)].FontSize, 5.0 * kH / 100 * 1.4, 1e-9);
    GetAppIni().SetInt(L"subtitle::font_size", 0);
}

TEST(SubtitleLists, RememberIgnoresCaseAndFollowsCandidates) {
    RememberSubtitleFile(L"/films/Extra.srt");
    RememberSubtitleFile(L"/FILMS/extra.SRT");
    RememberSubtitleFile(L"/films/other.ass");
    std::vector<std::wstring> list;
    std::wstring current;
    ListSubtitleFiles(FromAnsi(kFixtures + "/side/movie.mp4"), list, current);
    ASSERT_GE(list.size(), 4u);
    EXPECT_EQ(list[list.size() - 2], L"/films/Extra.srt");
    EXPECT_EQ(list.back(), L"/films/other.ass");
    EXPECT_EQ(std::count(list.begin(), list.end(), L"/films/Extra.srt"), 1);
}

// The external file's search, conversion, installation, hiding and reload on one thread while
// another draws every picture: the track is never freed under a Render (the TSan and ASan runs
// watch this), and the painter keeps going throughout.
TEST_F(SubtitleFileTest, LoadingAndHidingWhileDrawing) {
    const std::wstring media = FromAnsi(kFixtures + "/side/movie.mp4");
    const std::wstring srt = FromAnsi(kFixtures + "/srt_cp1252.srt");
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread painter([&] {
        while (!stop.load()) {
            Draw(2000);
            frames.fetch_add(1);
        }
    });
    for (int i = 0; i < 15; ++i) {
        SubmitExternalAndWait(media.c_str());
        SubmitExternalAndWait(srt.c_str());
        std::vector<std::wstring> list;
        std::wstring current;
        ListSubtitleFiles(media, list, current);
        RememberSubtitleFile(srt);
        SeekSubtitles(0);
        if (i % 3 == 0) ReloadSubtitleFonts();
        ResetSubtitles(kSubtitleExternalFile);
        if (i % 5 == 4) {
            ShutdownSubtitles();
            CSubtitle::Setup(kW, kH);
        }
    }
    const int seen = frames.load();
    for (int wait = 0; wait < 30000 && frames.load() == seen; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop.store(true);
    painter.join();
    EXPECT_GT(frames.load(), seen) << "the painter stopped drawing";
}
