// Media named by outside input (the command line, a playlist row): a file that is not a regular
// file fails the load at once with a log line instead of freezing the thread that opens it, and
// a local name that looks like an address is still the local file.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "pipeline/media_prefetch.h"
#include "pipeline/playback_info.h"
#include "support/fixture_paths.h"
#include "support/log_capture.h"
#include "support/non_regular_files.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace fs = std::filesystem;

namespace {

// Every reader of media files the pipeline has, each answering true when it refused the file
// as it should.
struct Reader {
    const char* what;
    bool (*refuses)(const std::string& path);
};

bool ProbeRefuses(const std::string& path) {
    LogCapture log;
    CPlaybackInfo probe;
    return probe.ParseMediaContext(fs::path(path).wstring()) == E_FAIL && log.Contains("Not a regular file, not opened");
}

bool PrefetchRefuses(const std::string& path) {
    StartMediaPrefetch(path);
    AVFormatContext* format = TakePrefetchedMedia(path);
    const bool refused = format == nullptr;
    if (format) avformat_close_input(&format);
    return refused;
}

bool OpenRefuses(const std::string& path) {
    LogCapture log;
    AVFormatContext* format = OpenAndProbeMedia(path, nullptr, nullptr);
    const bool refused = format == nullptr && log.Contains("Not a regular file, not opened");
    if (format) avformat_close_input(&format);
    return refused;
}

const Reader kReaders[] = {
    {"media probe", &ProbeRefuses},
    {"start-up prefetch", &PrefetchRefuses},
    {"open and probe", &OpenRefuses},
};

TEST(HostileMediaFiles, NonRegularFilesFailAtOnceInEveryReader) {
    const std::string folder = std::string(TVX_TEST_HOME) + "/hostile-media";
    fs::remove_all(folder);
    const auto files = hostile::MakeNonRegularFiles(folder, ".mp4");
    ASSERT_EQ(files.size(), 4u);
    for (const auto& file : files) {
        for (const Reader& reader : kReaders) {
            SCOPED_TRACE(std::string(reader.what) + " on " + file.what);
            const auto answer = hostile::RunInChild([&] { return reader.refuses(file.path); });
            EXPECT_EQ(answer, hostile::ChildAnswer::True) << hostile::ChildAnswerName(answer);
        }
    }
    // A regular file still opens through the same readers (the check refuses nothing else).
    CPlaybackInfo probe;
    EXPECT_EQ(probe.ParseMediaContext(FixturePathW("h264_aac.mp4")), S_OK);
}

// Names relative to the current folder, and absolute ones, with a colon or an address-like
// beginning: each is the local file. Copies of a generated fixture under those names.
TEST(HostileMediaFiles, ALocalNameWithAColonIsTheLocalFile) {
    const fs::path folder = fs::path(TVX_TEST_HOME) / "colon names";
    fs::remove_all(folder);
    fs::create_directories(folder / "http:");
    const char* const names[] = {"Part2: The End.mp4", "file:clip.mp4", "concat:a.mp4|b.mp4", "subfile,,0,,:x.mp4",
                                 "http:/x.mp4", "data:video.mp4"};
    for (const char* name : names) fs::copy_file(FixturePath("h264_aac.mp4"), folder / name);
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        CPlaybackInfo relative;
        EXPECT_EQ(relative.ParseMediaContext(fs::path(name).wstring()), S_OK);
        EXPECT_TRUE(relative.HasVideo());
        CPlaybackInfo absolute;
        EXPECT_EQ(absolute.ParseMediaContext((folder / name).wstring()), S_OK);
    }
    // The local form FFmpeg gets: "file:" and the absolute path, nothing else changed.
    EXPECT_EQ(LocalMediaUrl("Part2: The End.mp4"), "file:" + (folder / "Part2: The End.mp4").string());
    EXPECT_EQ(LocalMediaUrl("/a/b: c.mp4"), "file:/a/b: c.mp4");
    fs::current_path(before);
}

// What a local file opens cannot make FFmpeg open anything but local files (a playlist format
// naming an address, a reference to another protocol): the context carries the whitelist that its
// nested opens inherit.
TEST(HostileMediaFiles, ALocalFileIsOpenedWithTheFileProtocolOnly) {
    AVFormatContext* format = OpenAndProbeMedia(FixturePath("h264_aac.mp4"), nullptr, nullptr);
    ASSERT_NE(format, nullptr);
    ASSERT_NE(format->protocol_whitelist, nullptr);
    EXPECT_STREQ(format->protocol_whitelist, "file");
    EXPECT_EQ(std::string(format->url), "file:" + FixturePath("h264_aac.mp4"));
    avformat_close_input(&format);
}

}  // namespace
