// The source filter end to end: every fixture through the pins into null sinks, seeks to several
// positions, damaged files, and repeated load/run/seek/destroy cycles.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <random>
#include <string>
#include <thread>

#include "pipeline/orvik_audio_stream.h"
#include "pipeline/orvik_source.h"
#include "pipeline/orvik_video_stream.h"
#include "rig/source_rig.h"
#include "support/probe_support.h"

using namespace std::chrono_literals;
using probe_test::Fixture;

namespace {

constexpr REFERENCE_TIME kSecond = 10000000;
constexpr std::chrono::milliseconds kLong = 60s;

// Runs `body` on another thread; a hang fails (and ends) the test program instead of stalling it
// until the suite's time-out.
template <typename Body>
void WithoutHanging(Body body, std::chrono::milliseconds limit, const char* what) {
    auto done = std::async(std::launch::async, body);
    if (done.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << what << " hung";
        std::abort();
    }
    done.get();
}

std::int64_t BytesSinceFlush(CNullSink* sink) {
    std::int64_t bytes = 0;
    for (const SinkSampleRecord& r : sink->RecordsSinceFlush()) bytes += r.length;
    return bytes;
}

struct PlayCase {
    const char* file;
    int pictures;          // 0: no video pin
    double audio_seconds;  // 0: no audio pin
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
    // Fewer pictures than the video decoder's five-packet wait; queues that never fill.
    {"src_short_av.mkv", 10, 0.4, 48000, 1, 30},
    {"src_854x480.mkv", 10, 0, 0, 0, 0},
    // Audio alone, starting late: every packet is delivered, the encoder's priming frame and its
    // padding included.
    {"src_audio_at_3s.mka", 0, 2.0, 44100, 1, 50},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, PlayToEnd, ::testing::ValuesIn(kPlayCases),
                         [](const ::testing::TestParamInfo<PlayCase>& info) {
                             std::string name = info.param.file;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// ---- Seeks ----------------------------------------------------------------------------------------

struct SeekCase {
    const char* file;
    double duration_s;
    double before_s;  // how far before the target a seek may land (key frames, audio frames)
    double after_s;   // how far after it (a seek by byte in a transport stream is approximate)
    int rate;
    int channels;
};

class SeekPositions : public ::testing::TestWithParam<SeekCase> {};

// After each seek the stream plays from the new position to the end. A seek by time lands on the
// target: the first picture is the one on screen there, the sound starts there, sample times
// restart at 0. A seek by byte (a transport stream) starts at the key frame it reaches. The
// pictures and PCM that follow are what the whole file gave less what lies before the new start. Times are compared in the file's own time (a transport stream starts at
// 1.4 s), with the load's starts as its origin.
TEST_P(SeekPositions, FirstSamplesLandNearTheTargetAndTheRestFollows) {
    const SeekCase& c = GetParam();
    CSourceRig rig;
    ASSERT_EQ(S_OK, rig.Load(Fixture(c.file)));
    COrvikSource* source = rig.source();
    CNullSink* video = rig.video_sink();
    CNullSink* audio = rig.audio_sink();
    auto seconds = [](REFERENCE_TIME t) { return static_cast<double>(t) / kSecond; };
    const double bytes_per_s = c.rate * c.channels * 2.0;
    ASSERT_EQ(S_OK, rig.Run());
    ASSERT_TRUE(rig.WaitForEnd(kLong)) << c.file;

    // The whole file: where its first picture and its audio start, and how much there is.
    const double origin_s = seconds(video ? source->VideoStart() : source->AudioStart());
    const double load_audio_start_s = seconds(source->AudioStart());
    double first_picture_s = 0;
    double all_pictures = 0;
    if (video) {
        const auto records = video->Records();
        ASSERT_FALSE(records.empty());
        first_picture_s = seconds(records.front().start + source->AudioStart());
        all_pictures = static_cast<double>(records.size());
    }
    const double all_audio_s = audio ? static_cast<double>(audio->Bytes()) / bytes_per_s : 0;

    int ends = 1;
    for (double target_s : {c.duration_s * 0.5, c.duration_s * 0.2, c.duration_s * 0.8, 0.0}) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(target_s) + " s");
        ASSERT_EQ(S_OK, rig.Seek(static_cast<REFERENCE_TIME>(target_s * kSecond)));
        ++ends;
        for (CNullSink* sink : {video, audio}) {
            if (sink) {
                ASSERT_TRUE(sink->WaitFor([ends](CNullSink& s) { return s.EndOfStreamCount() >= ends; }, kLong));
            }
        }
        const double wanted_s = origin_s + target_s;
        const double video_start_s = seconds(source->VideoStart());
        const double audio_start_s = seconds(source->AudioStart());
        if (!source->Probe()->LastSeekByByte()) {
            // A seek by time lands exactly: the target is the origin of the sample times, the
            // first picture is the one on screen at the target (or the file's first, before it),
            // and the sound starts at the target.
            EXPECT_EQ(static_cast<REFERENCE_TIME>(target_s * kSecond), source->AudioStart());
            if (video) {
                const auto records = video->RecordsSinceFlush();
                ASSERT_FALSE(records.empty());
                EXPECT_TRUE(records.front().discontinuity);
                const double picture_s = seconds(records.front().start + source->AudioStart());
                EXPECT_LE(picture_s, std::max(target_s, first_picture_s) + 0.001);
                EXPECT_GT(picture_s + 0.041, target_s);
                EXPECT_NEAR(all_pictures - (picture_s - first_picture_s) * 25.0, static_cast<double>(records.size()),
                            1.5);
            }
            if (audio) {
                const double got_s = static_cast<double>(BytesSinceFlush(audio)) / bytes_per_s;
                const double skipped_s = std::max(0.0, target_s - load_audio_start_s);
                EXPECT_NEAR(all_audio_s - skipped_s, got_s, c.before_s + 0.01);
            }
        } else if (video) {
            EXPECT_LE(video_start_s, wanted_s + c.after_s);
            EXPECT_GE(video_start_s, wanted_s - c.before_s);
            const auto records = video->RecordsSinceFlush();
            ASSERT_FALSE(records.empty());
            EXPECT_TRUE(records.front().discontinuity);
            // A seek by byte: sample times count from the audio start again. The first picture is
            // the video start's, or (a seek into an open group of pictures) that of the next key
            // frame.
            const double picture_s = seconds(records.front().start + source->AudioStart());
            EXPECT_GE(picture_s, video_start_s - 0.001);
            EXPECT_LE(picture_s, video_start_s + c.before_s);
            EXPECT_NEAR(all_pictures - (picture_s - first_picture_s) * 25.0, static_cast<double>(records.size()), 1.5);
            if (audio) {
                EXPECT_NEAR(video_start_s, audio_start_s, 0.05);
                const double got_s = static_cast<double>(BytesSinceFlush(audio)) / bytes_per_s;
                EXPECT_NEAR(all_audio_s - (audio_start_s - load_audio_start_s), got_s, 0.05);
            }
        }
        if (audio) {
            EXPECT_TRUE(audio->RecordsSinceFlush().front().discontinuity);
        }
    }
    EXPECT_EQ(0, rig.events().Count(EC_ERRORABORT));
    EXPECT_EQ(S_OK, rig.Stop());
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, SeekPositions,
    ::testing::Values(
        // Key frames every second (H.264, MPEG-4) or every 12 pictures (MPEG-2).
        SeekCase{"h264_aac.mkv", 5.0, 1.05, 0.05, 48000, 1}, SeekCase{"h264_aac.mp4", 5.0, 1.05, 0.05, 48000, 1},
        SeekCase{"mpeg4_mp3.avi", 5.0, 1.05, 0.05, 44100, 1}, SeekCase{"mpeg2_mp2.ts", 5.0, 0.55, 0.3, 48000, 1},
        SeekCase{"src_video_only.mkv", 2.0, 1.05, 0.05, 0, 0},
        // FLAC frames of 4,608 samples at 48 kHz; MP3 frames of 1,152 at 44.1 kHz
        // (the demuxer lands up to two frames early).
        SeekCase{"audio.flac", 3.0, 0.1, 0.01, 48000, 1}, SeekCase{"audio.mp3", 3.0, 0.06, 0.03, 44100, 1}),
    [](const ::testing::TestParamInfo<SeekCase>& info) {
        std::string name = info.param.file;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(SeekPastTheEnd, EveryPinStillDeliversItsEnd) {
    for (const char* file : {"h264_aac.mkv", "audio.mp3", "audio.flac", "src_video_only.mkv", "mpeg2_mp2.ts"}) {
        SCOPED_TRACE(file);
        CSourceRig rig;
        ASSERT_EQ(S_OK, rig.Load(Fixture(file)));
        ASSERT_EQ(S_OK, rig.Run());
        ASSERT_TRUE(rig.WaitForEnd(kLong));
        for (int i = 0; i < 2; ++i) {
            // Once after the end was reached, once right after the first such seek.
            ASSERT_EQ(S_OK, rig.Seek(60 * kSecond));
        }
        for (CNullSink* sink : {rig.video_sink(), rig.audio_sink()}) {
            if (sink) {
                EXPECT_TRUE(sink->WaitFor([](CNullSink& s) { return s.EndOfStreamCount() >= 2; }, kLong));
            }
        }
        // And back to the start, which plays to the end once more.
        const int ends = rig.video_sink() ? rig.video_sink()->EndOfStreamCount() : 0;
        ASSERT_EQ(S_OK, rig.Seek(0));
        if (CNullSink* video = rig.video_sink()) {
            EXPECT_TRUE(video->WaitFor([ends](CNullSink& s) { return s.EndOfStreamCount() > ends; }, kLong));
            EXPECT_GT(video->RecordsSinceFlush().size(), 20u);
        }
        EXPECT_EQ(0, rig.events().Count(EC_ERRORABORT));
        EXPECT_EQ(S_OK, rig.Stop());
    }
}

// ---- Damaged files --------------------------------------------------------------------------------

TEST(DamagedFiles, PlayToACleanEndAndSeekAfterwards) {
    for (const char* file : {"truncated.mkv", "overwritten.mkv"}) {
        SCOPED_TRACE(file);
        CSourceRig rig;
        ASSERT_EQ(S_OK, rig.Load(Fixture(file)));
        ASSERT_EQ(S_OK, rig.Run());
        ASSERT_TRUE(rig.WaitForEnd(kLong));
        EXPECT_EQ(1, rig.video_sink()->EndOfStreamCount());
        EXPECT_EQ(1, rig.audio_sink()->EndOfStreamCount());
        EXPECT_GT(rig.video_sink()->Samples(), 0);
        EXPECT_EQ(0, rig.events().Count(EC_ERRORABORT));
        // Back to the start: it plays to its end again.
        ASSERT_EQ(S_OK, rig.Seek(0));
        ASSERT_TRUE(rig.video_sink()->WaitFor([](CNullSink& s) { return s.EndOfStreamCount() >= 2; }, kLong));
        ASSERT_TRUE(rig.audio_sink()->WaitFor([](CNullSink& s) { return s.EndOfStreamCount() >= 2; }, kLong));
        EXPECT_EQ(S_OK, rig.Stop());
    }
}

TEST(DamagedFiles, TheTruncatedFileEndsWhereItsDataEnds) {
    // 30 % of a 5 s file: its pictures and audio stop near 1.5 s, and both pins end.
    CSourceRig rig;
    ASSERT_EQ(S_OK, rig.Load(Fixture("truncated.mkv")));
    ASSERT_EQ(S_OK, rig.Run());
    ASSERT_TRUE(rig.WaitForEnd(kLong));
    EXPECT_GT(rig.video_sink()->Samples(), 10);
    EXPECT_LT(rig.video_sink()->Samples(), 100);
    EXPECT_EQ(S_OK, rig.Stop());
}

// A target past the readable end of a cut-off file lands on its last readable keyframe (else
// the file would end at once) and reports where the data ends; a target inside the data, or at
// the end of a whole file, lands where it was asked.
struct CutOffCase {
    const char* file;
    double target_s;
    bool falls_short;
    double landed_min_s, landed_max_s;  // where it lands when it falls short
    double end_min_s, end_max_s;        // where the data ends then
};

void PrintTo(const CutOffCase& c, std::ostream* os) { *os << c.file << " at " << c.target_s << " s"; }

class CutOffSeek : public ::testing::TestWithParam<CutOffCase> {};

TEST_P(CutOffSeek, LandsOnTheLastReadableKeyframe) {
    const CutOffCase& c = GetParam();
    const auto seconds = [](REFERENCE_TIME t) { return static_cast<double>(t) / kSecond; };
    CSourceRig rig;
    ASSERT_EQ(S_OK, rig.Load(Fixture(c.file)));
    ASSERT_EQ(S_OK, rig.Run());
    const REFERENCE_TIME target = static_cast<REFERENCE_TIME>(c.target_s * kSecond);
    ASSERT_EQ(S_OK, rig.Seek(target));
    const auto shortfall = rig.source()->TakeSeekShortfall();
    EXPECT_FALSE(rig.source()->TakeSeekShortfall().has_value()) << "taken once";
    if (!c.falls_short) {
        EXPECT_FALSE(shortfall.has_value());
        ASSERT_TRUE(rig.WaitForEnd(kLong));
        EXPECT_EQ(S_OK, rig.Stop());
        return;
    }
    ASSERT_TRUE(shortfall.has_value());
    EXPECT_GE(seconds(shortfall->landed), c.landed_min_s);
    EXPECT_LE(seconds(shortfall->landed), c.landed_max_s);
    EXPECT_GE(seconds(shortfall->readable_end), c.end_min_s);
    EXPECT_LE(seconds(shortfall->readable_end), c.end_max_s);
    // The landing point is the new origin of the sample times, and pictures from there arrive
    // before the file ends.
    EXPECT_EQ(rig.source()->AudioStart(), shortfall->landed);
    ASSERT_TRUE(rig.WaitForEnd(kLong));
    EXPECT_GT(rig.video_sink()->RecordsSinceFlush().size(), 3u);
    EXPECT_EQ(0, rig.events().Count(EC_ERRORABORT));
    EXPECT_EQ(S_OK, rig.Stop());
}

// truncated.mkv and truncated.mp4 keep 30 % of a 5 s file with a keyframe each second (from
// 0.021 s in the MKV): the data ends near 1.5 s, the last keyframe in it is the one near 1 s.
INSTANTIATE_TEST_SUITE_P(DamagedFiles, CutOffSeek,
                         ::testing::Values(CutOffCase{"truncated.mkv", 4.0, true, 0.9, 1.1, 1.3, 1.6},
                                           CutOffCase{"truncated.mp4", 4.0, true, 0.9, 1.1, 1.0, 1.6},
                                           CutOffCase{"truncated.mkv", 1.2, false, 0, 0, 0, 0},
                                           CutOffCase{"h264_aac.mkv", 4.9, false, 0, 0, 0, 0},
                                           CutOffCase{"h264_aac.mp4", 5.1, false, 0, 0, 0, 0}));

// ---- Load, play, seek and destroy, many times ---------------------------------------------------

TEST(Lifecycle, LoadPlaySeekAndDestroyManyTimesNeverHangs) {
    const char* files[] = {"h264_aac.mkv",       "mpeg2_mp2.ts",  "audio.mp3",
                           "src_video_only.mkv", "truncated.mkv", "h264_aac.mp4"};
    WithoutHanging(
        [&] {
            std::mt19937 random(12345);
            std::uniform_int_distribution<int> position_ms(0, 5500);
            std::uniform_int_distribution<int> action(0, 5);
            CSourceRig rig;
            for (int round = 0; round < 12; ++round) {
                const char* file = files[round % std::size(files)];
                SCOPED_TRACE(std::string(file) + " round " + std::to_string(round));
                ASSERT_EQ(S_OK, rig.Load(Fixture(file)));
                ASSERT_EQ(S_OK, rig.Run());
                for (int step = 0; step < 8; ++step) {
                    switch (action(random)) {
                        case 0:
                        case 1:
                        case 2:
                            // Seeks come faster than the pins can finish: mid-delivery, at the end,
                            // past the end.
                            rig.Seek(static_cast<REFERENCE_TIME>(position_ms(random)) * 10000);
                            break;
                        case 3:
                            EXPECT_EQ(S_OK, rig.Pause());
                            EXPECT_EQ(S_OK, rig.Run());
                            break;
                        case 4:
                            EXPECT_EQ(S_OK, rig.Stop());
                            rig.Seek(static_cast<REFERENCE_TIME>(position_ms(random)) * 10000);
                            EXPECT_EQ(S_OK, rig.Run());
                            break;
                        default:
                            std::this_thread::sleep_for(std::chrono::milliseconds(position_ms(random) % 20));
                            break;
                    }
                }
                // Every connected pin still reaches its end after the last command.
                ASSERT_EQ(S_OK, rig.Seek(0));
                ASSERT_TRUE(rig.WaitForEnd(kLong));
                // Destroyed while running every other round (the filter stops itself).
                if (round % 2 == 0) rig.DestroySource();
            }
            EXPECT_EQ(0, rig.events().Count(EC_ERRORABORT));
        },
        std::chrono::minutes(4), "load/play/seek/destroy");
}

TEST(Lifecycle, DestroyingARunningFilterStopsItsThreadsFirst) {
    WithoutHanging(
        [] {
            for (const char* file : {"h264_aac.mkv", "audio.flac", "src_video_only.mkv"}) {
                CNullSink video(L"Null Video");
                CNullSink audio(L"Null Audio");
                auto source = std::make_unique<COrvikSource>();
                ASSERT_EQ(S_OK, source->Load(Fixture(file).c_str(), nullptr));
                if (source->VideoPin()) {
                    ASSERT_EQ(S_OK, source->VideoPin()->Connect(video.InputPin(), nullptr));
                }
                if (source->AudioPin()) {
                    ASSERT_EQ(S_OK, source->AudioPin()->Connect(audio.InputPin(), nullptr));
                }
                video.Run(0);
                audio.Run(0);
                ASSERT_EQ(S_OK, source->Run(0));
                CNullSink* first = source->VideoPin() ? &video : &audio;
                ASSERT_TRUE(first->WaitFor([](CNullSink& s) { return s.Samples() >= 1; }, kLong)) << file;
                // The renderers stop first, as in a graph; the source is not stopped: its
                // destructor stops the pins and the worker, then disconnects.
                video.Stop();
                audio.Stop();
                source.reset();
                EXPECT_FALSE(video.InputPin()->IsConnected());
                EXPECT_FALSE(audio.InputPin()->IsConnected());
            }
        },
        std::chrono::minutes(2), "destroying a running filter");
}

}  // namespace
