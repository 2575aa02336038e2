// The source filter end to end: every fixture through the pins into null sinks, seeks to several
// positions, damaged files, and repeated load/run/seek/destroy cycles.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include "pipeline/orvik_audio_stream.h"
#include "pipeline/orvik_source.h"
#include "pipeline/orvik_video_stream.h"
#include "support/probe_support.h"
#include "support/source_rig.h"

using namespace std::chrono_literals;
using probe_test::Fixture;

namespace {

constexpr REFERENCE_TIME kSecond = 10000000;

struct PlayCase {
    const char* file;
    int pictures;         // 0: no video pin
    double audio_seconds; // 0: no audio pin
    int rate;
    int channels;
    double audio_slack_ms;  // one codec frame plus a few ms
};

class PlayToEnd : public ::testing::TestWithParam<PlayCase> {};

TEST_P(PlayToEnd, DeliversWhatTheDurationImplies) {
    const PlayCase& c = GetParam();
    CSourceRig rig;
    ASSERT_EQ(S_OK, rig.Load(Fixture(c.file)));
    ASSERT_EQ(c.pictures > 0, rig.source()->VideoPin() != nullptr);
    ASSERT_EQ(c.audio_seconds > 0, rig.source()->AudioPin() != nullptr);
    ASSERT_EQ(S_OK, rig.Run());
    ASSERT_TRUE(rig.WaitForEnd(60s)) << c.file;

    if (c.pictures > 0) {
        CNullSink* v = rig.video_sink();
        EXPECT_NEAR(v->Samples(), c.pictures, 1) << c.file;
        EXPECT_EQ(1, v->EndOfStreamCount());
        // Consecutive pictures advance in time; the first lies near the origin.
        auto records = v->Records();
        ASSERT_FALSE(records.empty());
        EXPECT_TRUE(records.front().discontinuity);
        EXPECT_LT(std::llabs(records.front().start), kSecond / 10);
        for (size_t i = 1; i < records.size(); ++i) {
            EXPECT_GT(records[i].start, records[i - 1].start) << c.file << " picture " << i;
            EXPECT_FALSE(records[i].discontinuity);
        }
    }
    if (c.audio_seconds > 0) {
        CNullSink* a = rig.audio_sink();
        const double bytes_per_ms = c.rate * c.channels * 2 / 1000.0;
        const double got_ms = a->Bytes() / bytes_per_ms;
        EXPECT_NEAR(got_ms, c.audio_seconds * 1000.0, c.audio_slack_ms) << c.file;
        EXPECT_EQ(1, a->EndOfStreamCount());
        EXPECT_EQ(0, a->Bytes() % (c.channels * 2)) << "whole sample frames only";
        auto records = a->Records();
        ASSERT_FALSE(records.empty());
        EXPECT_TRUE(records.front().discontinuity);
        for (const auto& r : records) EXPECT_FALSE(r.has_time) << "audio plays back to back";
    }
    EXPECT_EQ(0, rig.events().Count(EC_ERRORABORT));
    EXPECT_EQ(S_OK, rig.Stop());
}

// AAC and Vorbis frames are 1024 samples (21-23 ms), MP3 1152, AC-3 1536, Opus 20 ms.
const PlayCase kPlayCases[] = {
    {"h264_aac.mkv", 125, 5.0, 48000, 1, 30},
    {"h264_aac.mp4", 125, 5.0, 48000, 1, 30},
    {"mpeg4_mp3.avi", 125, 5.0, 44100, 1, 35},
    {"mpeg2_mp2.ts", 125, 5.0, 48000, 1, 35},
    {"audio.mp3", 0, 3.0, 44100, 1, 35},
    {"audio.flac", 0, 3.0, 48000, 1, 10},
    {"audio.wav", 0, 3.0, 44100, 1, 5},
    {"audio.ogg", 0, 3.0, 48000, 1, 30},
    {"audio.opus", 0, 3.0, 48000, 1, 30},
    {"ac3_51.mkv", 75, 3.0, 44100, 2, 40},
    {"two_audio.mkv", 75, 3.0, 48000, 1, 30},
    {"src_video_only.mkv", 50, 0, 0, 0, 0},
    {"src_late_audio.mkv", 175, 2.0, 48000, 1, 30},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, PlayToEnd, ::testing::ValuesIn(kPlayCases),
                         [](const ::testing::TestParamInfo<PlayCase>& info) {
                             std::string name = info.param.file;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
