// Screenshots: the PNG of the picture on screen at the video's own size with its subtitles, in
// the pictures folder's Tavix folder, named after the file and the position, never replacing a
// file; written off the user-interface thread.
#include "playback/screenshot.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <filesystem>
#include <fstream>

#include "app/file_path.h"
#include "app/misc_func.h"
#include "playback/screenshot_writer.h"
#include "playback/support/playback_fixture.h"

namespace {

namespace fs = std::filesystem;

// A fresh empty folder under the temporary folder, with a trailing "/".
std::wstring FreshFolder(const char* name) {
    const fs::path folder = fs::temp_directory_path() / ("tvx_screenshot_" + std::to_string(::getpid())) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return FromFsPath(folder.string()) + L"/";
}

// Sets an environment variable for the test's scope, and puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = ::getenv(name)) old_ = old, had_ = true;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

}  // namespace

TEST(ScreenshotNames, FileNameFromTheMediaAndThePosition) {
    struct Case {
        const wchar_t* media;
        REFERENCE_TIME position;
        const wchar_t* expected;
    } cases[] = {
        {L"/films/movie.mkv", 7545670000LL, L"movie_00-12-34.567.png"},
        {L"/films/movie.mkv", 75455670000LL, L"movie_02-05-45.567.png"},
        {L"/films/movie.mkv", 123456789, L"movie_00-00-12.345.png"},  // 12.3456789 s: down to the ms
        {L"/films/a.b.c.mp4", 0, L"a.b.c_00-00-00.000.png"},
        {L"/films/noext", 10 * UNITS, L"noext_00-00-10.000.png"},
        {L"", 10 * UNITS, L"screenshot_00-00-10.000.png"},
        {L"/films/long.mkv", 100LL * 3600 * UNITS, L"long_100-00-00.000.png"},
        {L"/films/x.mkv", -5, L"x_00-00-00.000.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(ScreenshotFileName(c.media, c.position), c.expected);
    EXPECT_EQ(NumberedScreenshotName(L"m_00-00-01.000.png", 1), L"m_00-00-01.000.png");
    EXPECT_EQ(NumberedScreenshotName(L"m_00-00-01.000.png", 2), L"m_00-00-01.000_2.png");
    EXPECT_EQ(NumberedScreenshotName(L"m_00-00-01.000.png", 13), L"m_00-00-01.000_13.png");
    EXPECT_EQ(ScreenshotMessage({true, L"/p/Tavix/m.png", L""}), L"Screenshot: /p/Tavix/m.png");
    EXPECT_EQ(ScreenshotMessage({false, L"", L"Permission denied"}), L"Screenshot failed: Permission denied");
    // Inside the home folder the path is written from "~"; a folder that only starts alike is not.
    const ScreenshotResult inHome{true, L"/home/ann/Pictures/Tavix/m.png", L""};
    EXPECT_EQ(ScreenshotMessage(inHome, L"/home/ann"), L"Screenshot: ~/Pictures/Tavix/m.png");
    EXPECT_EQ(ScreenshotMessage(inHome, L"/home/an"), L"Screenshot: /home/ann/Pictures/Tavix/m.png");
    EXPECT_EQ(ScreenshotMessage(inHome, L"/"), L"Screenshot: /home/ann/Pictures/Tavix/m.png");
}

TEST(ScreenshotNames, FolderFromTheUserDirectories) {
    const std::wstring home = FreshFolder("home");
    const std::string homeFs = ToFsPath(home.substr(0, home.size() - 1));
    ScopedEnv homeEnv("HOME", homeFs.c_str());
    ScopedEnv config("XDG_CONFIG_HOME", (homeFs + "/.config").c_str());
    ScopedEnv direct("XDG_PICTURES_DIR", nullptr);
    // Without user directories: ~/Pictures.
    EXPECT_EQ(ScreenshotFolder(), home + L"Pictures/Tavix/");
    fs::create_directories(homeFs + "/.config");
    struct Case {
        const char* line;
        std::wstring expected;
    } cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home + L"Bilder/Tavix/"},
        {"XDG_PICTURES_DIR=\"/srv/photos\"\n", L"/srv/photos/Tavix/"},
        {"# comment\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n", home + L"Pictures/Tavix/"},  // not named: default
        {"XDG_PICTURES_DIR=\"relative/dir\"\n", home + L"Pictures/Tavix/"},         // unusable: default
    };
    for (const Case& c : cases) {
        std::ofstream(homeFs + "/.config/user-dirs.dirs") << c.line;
        EXPECT_EQ(ScreenshotFolder(), c.expected) << c.line;
    }
}

TEST(ScreenshotWriter, NeverReplacesAFileAndMakesTheFolder) {
    // A 4x2 BGR24 picture: one row red, one row green (top-down).
    CVideoRenderer::NativePicture picture;
    picture.width = 4;
    picture.height = 2;
    picture.bgr24 = true;
    const int row = 12;  // 4 x 3 bytes, already a multiple of 4
    picture.data.assign(static_cast<std::size_t>(row) * 2, 0);
    for (int x = 0; x < 4; ++x) {
        picture.data[x * 3 + 2] = 255;        // red (B, G, R)
        picture.data[row + x * 3 + 1] = 255;  // green
    }
    const std::wstring folder = FreshFolder("writer") + L"deep/Tavix/";
    std::vector<std::wstring> paths;
    for (int i = 0; i < 3; ++i) {
        const ScreenshotResult r = CScreenshotWriter::Write(picture, folder, L"clip_00-00-01.000.png");
        ASSERT_TRUE(r.saved) << ToThreadAnsi(r.error);
        paths.push_back(r.path);
    }
    EXPECT_EQ(paths, (std::vector<std::wstring>{folder + L"clip_00-00-01.000.png", folder + L"clip_00-00-01.000_2.png",
                                                folder + L"clip_00-00-01.000_3.png"}));
    const QImage image(QString::fromStdWString(paths[0]));
    ASSERT_EQ(image.size(), QSize(4, 2));
    EXPECT_EQ(QColor(image.pixel(1, 0)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(image.pixel(2, 1)), QColor(0, 255, 0));
    // A picture whose bytes are too few says so and writes nothing.
    picture.data.resize(5);
    const ScreenshotResult bad = CScreenshotWriter::Write(picture, folder, L"bad.png");
    EXPECT_FALSE(bad.saved);
    EXPECT_FALSE(fs::exists(ToFsPath(folder + L"bad.png")));
}

class ScreenshotE2E : public PlaybackE2E {};

TEST_F(ScreenshotE2E, ThePngHasTheVideosSizeItsPictureAndItsSubtitle) {
    const std::wstring folder = FreshFolder("e2e");
    controller_.SetScreenshotFolder(folder);
    EXPECT_FALSE(controller_.TakeScreenshot(nullptr)) << "nothing loaded";
    CClipInfo clip(FixturePathW("chapters/shot.mkv"));
    ASSERT_TRUE(controller_.Load(&clip));
    controller_.TogglePlay();
    ASSERT_TRUE(WaitUntil([&] { return engine().GetRendererStats().framesPresented >= 10; }, 20000));
    controller_.TogglePlay();  // paused
    ASSERT_TRUE(WaitUntil([&] { return controller_.GetStateName() == L"Paused"; }));
    // The window shows the picture smaller than the video: the file must not.
    parent_.resize(200, 150);
    controller_.GetEngine().GetWindowHandle()->setGeometry(0, 0, 200, 150);
    const REFERENCE_TIME position = controller_.GetPositionTime();

    std::optional<ScreenshotResult> result;
    ASSERT_TRUE(controller_.TakeScreenshot([&](const ScreenshotResult& r) { result = r; }));
    EXPECT_FALSE(result.has_value()) << "the answer comes later, from the writer's thread";
    ASSERT_TRUE(WaitUntil([&] { return result.has_value(); }, 20000));
    ASSERT_TRUE(result->saved) << ToThreadAnsi(result->error);
    EXPECT_EQ(result->path, folder + ScreenshotFileName(clip.path, position));

    const QImage image(QString::fromStdWString(result->path));
    ASSERT_EQ(image.size(), QSize(320, 240));
    // The picture: blue #2040E0 where no subtitle is (the top half), within the colour
    // conversion's rounding.
    int blue = 0, white = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 320; ++x) {
            const QColor c(image.pixel(x, y));
            if (std::abs(c.red() - 0x20) < 12 && std::abs(c.green() - 0x40) < 12 && std::abs(c.blue() - 0xE0) < 12)
                ++blue;
        }
    EXPECT_GT(blue, 320 * 120 * 95 / 100);
    // The subtitle: white text in the bottom part, where the picture itself has none.
    for (int y = 120; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const QColor c(image.pixel(x, y));
            if (c.red() > 230 && c.green() > 230 && c.blue() > 230) ++white;
        }
    EXPECT_GT(white, 200) << "the subtitle line is drawn into the screenshot";

    // A second screenshot at the same moment gets its own name.
    std::optional<ScreenshotResult> second;
    ASSERT_TRUE(controller_.TakeScreenshot([&](const ScreenshotResult& r) { second = r; }));
    ASSERT_TRUE(WaitUntil([&] { return second.has_value(); }, 20000));
    ASSERT_TRUE(second->saved);
    EXPECT_EQ(second->path, folder + NumberedScreenshotName(ScreenshotFileName(clip.path, position), 2));
}

TEST_F(ScreenshotE2E, AudioOnlyHasNoPictureToSave) {
    controller_.SetScreenshotFolder(FreshFolder("audio"));
    CClipInfo clip(FixturePathW("audio.mp3"));
    ASSERT_TRUE(controller_.Load(&clip));
    EXPECT_FALSE(controller_.TakeScreenshot([](const ScreenshotResult&) { FAIL() << "no answer expected"; }));
}
