// The start-up's read-ahead: a file probed on another thread is handed to the media probe when it
// loads that same file (by identity, whatever the path's spelling), and discarded otherwise.
#include "pipeline/media_prefetch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/misc_func.h"
#include "pipeline/playback_info.h"
#include "support/log_capture.h"
#include "support/probe_support.h"

extern "C" {
#include <libavformat/avformat.h>
}

using probe_test::Fixture;

namespace {

namespace fs = std::filesystem;

std::string FixtureA(const char* name) { return ToThreadAnsi(Fixture(name)); }

class MediaPrefetch : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tvx-prefetch-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        DiscardMediaPrefetch();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string CopyOf(const char* name, const char* as) {
        const fs::path to = dir_ / as;
        fs::copy_file(FixtureA(name), to, fs::copy_options::overwrite_existing);
        return to.string();
    }
    fs::path dir_;
};

TEST_F(MediaPrefetch, TheSameFileIsHandedOverOnceWhateverItsSpelling) {
    const std::string file = CopyOf("h264_aac.mp4", "clip.mp4");
    const fs::path link = dir_ / "link.mp4";
    fs::create_symlink(file, link);
    const struct {
        const char* what;
        std::string asked;
    } spellings[] = {
        {"same path", file},
        {"with ./", (dir_ / "." / "clip.mp4").string()},
        {"through a link", link.string()},
    };
    for (const auto& s : spellings) {
        SCOPED_TRACE(s.what);
        StartMediaPrefetch(file);
        AVFormatContext* format = TakePrefetchedMedia(s.asked);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->nb_streams, 2u);
        EXPECT_TRUE(format->flags & AVFMT_FLAG_GENPTS);
        EXPECT_GT(format->duration, 0);
        avformat_close_input(&format);
        // Taken once: a second load opens the file itself.
        EXPECT_EQ(TakePrefetchedMedia(s.asked), nullptr);
    }
}

TEST_F(MediaPrefetch, AnotherFileOrAChangedOneIsOpenedAfresh) {
    const std::string file = CopyOf("h264_aac.mp4", "clip.mp4");
    const std::string other = CopyOf("h264_aac.mkv", "other.mkv");

    StartMediaPrefetch(file);
    EXPECT_EQ(TakePrefetchedMedia(other), nullptr);
    EXPECT_EQ(TakePrefetchedMedia(file), nullptr);  // the wrong guess was discarded

    // Replaced after the prefetch began (another file under the same name).
    StartMediaPrefetch(file);
    fs::copy_file(FixtureA("h264_aac.mkv"), file, fs::copy_options::overwrite_existing);
    EXPECT_EQ(TakePrefetchedMedia(file), nullptr);

    // Nothing to read ahead: a missing file, a folder, a file FFmpeg cannot open.
    StartMediaPrefetch((dir_ / "missing.mp4").string());
    EXPECT_EQ(TakePrefetchedMedia((dir_ / "missing.mp4").string()), nullptr);
    StartMediaPrefetch(dir_.string());
    EXPECT_EQ(TakePrefetchedMedia(dir_.string()), nullptr);
    const std::string text = (dir_ / "notes.mp4").string();
    std::ofstream(text) << "not a media file\n";
    StartMediaPrefetch(text);
    EXPECT_EQ(TakePrefetchedMedia(text), nullptr);
}

// The probe loads a prefetched file exactly as one it opens itself, and says so in the same words
// when the file cannot be used.
TEST_F(MediaPrefetch, TheProbeUsesItAndGetsTheSameStreams) {
    const std::string file = CopyOf("h264_aac.mkv", "clip.mkv");
    CPlaybackInfo direct;
    ASSERT_EQ(direct.ParseMediaContext(FromAnsi(file)), S_OK);

    StartMediaPrefetch(file);
    CPlaybackInfo prefetched;
    ASSERT_EQ(prefetched.ParseMediaContext(FromAnsi(file)), S_OK);
    EXPECT_EQ(TakePrefetchedMedia(file), nullptr);  // the probe took it
    EXPECT_EQ(prefetched.HasVideo(), direct.HasVideo());
    EXPECT_EQ(prefetched.HasAudio(), direct.HasAudio());
    EXPECT_EQ(prefetched.HasSubtitle(), direct.HasSubtitle());
    EXPECT_EQ(prefetched.Width(), direct.Width());
    EXPECT_EQ(prefetched.Height(), direct.Height());
    AVPacket packet{};
    ASSERT_TRUE(prefetched.ReadPacket(&packet));
    av_packet_unref(&packet);

    const std::string text = (dir_ / "notes.mkv").string();
    std::ofstream(text) << "not a media file\n";
    StartMediaPrefetch(text);
    LogCapture log;
    CPlaybackInfo failed;
    EXPECT_EQ(failed.ParseMediaContext(FromAnsi(text)), E_FAIL);
    EXPECT_EQ(log.Count("Couldn't open file: {" + text + "}"), 1);
}

}  // namespace

TEST(MediaOpenReason, FfmpegErrorsInAFewWords) {
    const struct {
        int error;
        const char* reason;
    } cases[] = {
        {AVERROR_INVALIDDATA, "invalid data"},         {AVERROR(ENOENT), "file not found"},
        {AVERROR(EACCES), "permission denied"},        {AVERROR(EPERM), "permission denied"},
        {AVERROR_DEMUXER_NOT_FOUND, "unknown format"}, {AVERROR_DECODER_NOT_FOUND, "unknown format"},
    };
    for (const auto& c : cases) EXPECT_EQ(MediaErrorReason(c.error), c.reason) << c.error;
    // Anything else: FFmpeg's own text, starting in lower case.
    const std::string other = MediaErrorReason(AVERROR(EIO));
    ASSERT_FALSE(other.empty());
    EXPECT_TRUE(other[0] < 'A' || other[0] > 'Z') << other;
}

TEST(MediaOpenReason, OpenAndProbeSaysWhyItFailed) {
    const struct {
        std::string file;
        const char* reason;
    } cases[] = {
        {FixtureA("random.mkv"), "invalid data"},
        {FixtureA("window") + "/no such file.mkv", "file not found"},
        {FixtureA("window"), "not a regular file"},
        {FixtureA("h264_aac.mkv"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        bool probeFailed = true;
        std::string reason = "stale";
        AVFormatContext* format = OpenAndProbeMedia(c.file, nullptr, &probeFailed, &reason);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(format != nullptr, reason.empty());
        if (format) avformat_close_input(&format);
    }
}
