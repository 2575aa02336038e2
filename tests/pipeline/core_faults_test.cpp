// Faults found by playing ordinary files, each shown with a fixture of tests/fixtures/
// core_faults.sh: exact seeks in a file with a 10 s keyframe interval, picture times from the
// decoded frame (Matroska with B-frames), cover art in music files, audio that starts long after
// the video, an audio-track switch to another format, a subtitle line across a seek target and a
// bitmap subtitle's end time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "pipeline/audio_decoder.h"
#include "pipeline/orvik_audio_stream.h"
#include "pipeline/orvik_source.h"
#include "pipeline/orvik_video_stream.h"
#include "rig/source_rig.h"
#include "subtitle/subtitle.h"
#include "support/probe_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

using namespace std::chrono_literals;
using probe_test::FakeSource;
using probe_test::Fixture;

namespace {

constexpr REFERENCE_TIME kSecond = 10000000;
constexpr REFERENCE_TIME kFrame = kSecond / 25;
constexpr std::chrono::milliseconds kLong = 60s;

std::int64_t BytesSince(const std::vector<SinkSampleRecord>& records) {
    std::int64_t n = 0;
    for (const auto& r : records) n += r.length;
    return n;
}

}  // namespace

// A seek lands on its target though the only keyframe before it is 7 s earlier: the first picture
// is the one on screen at the target, the sound starts there, and sample time 0 is the target.
TEST(ExactSeek, FirstPictureAndSoundAreThoseAtTheTarget) {
    CSourceRig rig;
    ASSERT_EQ(S_OK, rig.Load(Fixture("cf_gop10.mp4")));
    ASSERT_EQ(S_OK, rig.Run());
    ASSERT_TRUE(rig.WaitForEnd(kLong));
    for (REFERENCE_TIME target : {7 * kSecond, 7 * kSecond + kFrame / 2, 3 * kSecond}) {
        SCOPED_TRACE(target);
        const int ends = rig.video_sink()->EndOfStreamCount();
        ASSERT_EQ(S_OK, rig.Seek(target));
        ASSERT_TRUE(rig.video_sink()->WaitFor([ends](CNullSink& s) { return s.EndOfStreamCount() > ends; }, kLong));
        ASSERT_TRUE(rig.audio_sink()->WaitFor([ends](CNullSink& s) { return s.EndOfStreamCount() > ends; }, kLong));
        EXPECT_EQ(target, rig.source()->AudioStart());
        // The first sound is the target's own sample, not the start of the AAC frame (1024
        // samples) the target falls into.
        EXPECT_NEAR(static_cast<double>(rig.source()->AudioPin()->FirstSoundTime()), static_cast<double>(target),
                    static_cast<double>(kSecond) / 48000);
        const auto pictures = rig.video_sink()->RecordsSinceFlush();
        ASSERT_FALSE(pictures.empty());
        const REFERENCE_TIME first = pictures.front().start + rig.source()->AudioStart();
        EXPECT_LE(first, target);
        EXPECT_GT(first + kFrame, target);
        // Pictures from the target to the end of the 12 s, one every 40 ms.
        EXPECT_NEAR(static_cast<double>(pictures.size()), static_cast<double>(12 * kSecond - first) / kFrame, 1.0);
        // 48 kHz mono from the target to the end, within one AAC frame.
        const double sound_s = static_cast<double>(BytesSince(rig.audio_sink()->RecordsSinceFlush())) / (48000 * 2);
        EXPECT_NEAR(sound_s, 12.0 - static_cast<double>(target) / kSecond, 1024.0 / 48000 + 0.005);
    }
    EXPECT_EQ(S_OK, rig.Stop());
}

// Pictures carry the decoded frame's own time: in Matroska with B-frames they come out in order,
// one frame apart, from 0 s, whatever the decoder's delay (it runs with FFmpeg's thread count).
TEST(PictureTimes, ComeFromTheDecodedFrame) {
    CSourceRig rig;
    ASSERT_EQ(S_OK, rig.Load(Fixture("cf_bframes.mkv")));
    ASSERT_EQ(S_OK, rig.Run());
    ASSERT_TRUE(rig.WaitForEnd(kLong));
    const auto pictures = rig.video_sink()->Records();
    ASSERT_EQ(pictures.size(), 100u);
    EXPECT_EQ(0, pictures.front().start + rig.source()->AudioStart());
    for (std::size_t i = 1; i < pictures.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(pictures[i].start - pictures[i - 1].start), static_cast<double>(kFrame),
                    10000.0)
            << "picture " << i;
    }
    EXPECT_EQ(S_OK, rig.Stop());
}

// Cover art is not a video to play: no video pin, and loading or seeking reads what the same
// music without a cover needs (the refill used to read the whole file looking for a second
// picture of the cover).
TEST(CoverArt, IsNoVideoAndCostsNoReading) {
    for (const char* file : {"cf_cover.flac", "cf_cover.mp3", "cf_cover.m4a", "cf_cover.ogg"}) {
        SCOPED_TRACE(file);
        COrvikSource source;
        ASSERT_EQ(S_OK, source.Load(Fixture(file).c_str(), nullptr));
        EXPECT_EQ(nullptr, source.VideoPin());
        EXPECT_NE(nullptr, source.AudioPin());
        EXPECT_GE(source.Probe()->AttachedPictureIndex(), 0);
        ASSERT_NE(nullptr, source.AudioQueue());
        EXPECT_LE(source.AudioQueue()->Size(), 2) << "the load read ahead";
    }
}

// Audio that starts 12 s after the video (300 video packets queued before the first audio
// packet) still plays: the audio waits for the video backlog instead of taking it as its end.
TEST(LateAudio, PlaysAfterALongVideoBacklog) {
    CSourceRig rig;
    ASSERT_EQ(S_OK, rig.Load(Fixture("cf_audio_at_12s.mkv")));
    ASSERT_EQ(S_OK, rig.Run());
    ASSERT_TRUE(rig.WaitForEnd(kLong));
    const double seconds = static_cast<double>(rig.audio_sink()->Bytes()) / (48000 * 2);
    EXPECT_GT(seconds, 1.9) << "the 2 s of audio were cut short";
    EXPECT_EQ(S_OK, rig.Stop());
}

// Switching to a track of another rate and channel count keeps the format agreed at connection
// (48 kHz stereo) and resamples the new track (22.05 kHz mono) to it: one second of the new track
// is still one second of output.
TEST(AudioTrackSwitch, KeepsTheConnectedFormat) {
    FakeSource source(Fixture("cf_two_audio.mkv"));
    ASSERT_EQ(S_OK, source.parse_result);
    std::vector<int> tracks;
    source.probe.AudioStreams(tracks);
    ASSERT_EQ(tracks.size(), 2u);
    {
        std::lock_guard<std::recursive_mutex> guard(source.probe.Lock());
        ASSERT_EQ(48000, source.probe.AudioState().target_sample_rate);
        ASSERT_EQ(2, source.probe.AudioState().target_channels);
    }
    ASSERT_TRUE(source.probe.OpenStream(CPlaybackInfo::kAudio, tracks[1]));
    {
        std::lock_guard<std::recursive_mutex> guard(source.probe.Lock());
        EXPECT_EQ(48000, source.probe.AudioState().target_sample_rate);
        EXPECT_EQ(2, source.probe.AudioState().target_channels);
    }
    source.DemuxAll();
    COrvikAudioDecoder decoder;
    decoder.SetFilter(&source);
    std::vector<std::uint8_t> buffer(COrvikAudioStream::kBufferSize);
    std::int64_t total = 0;
    for (;;) {
        int bytes = COrvikAudioDecoder::kWantedBytes;
        REFERENCE_TIME first = 0, next = 0;
        const bool more = decoder.FillSamples(buffer.data(), &bytes, static_cast<int>(buffer.size()), &first, &next);
        total += bytes;
        if (!more) break;
    }
    // 4 s of the 22.05 kHz track as 48 kHz stereo 16-bit.
    EXPECT_NEAR(static_cast<double>(total) / (48000 * 4), 4.0, 0.05);
}

// A subtitle line from 1 s to 7 s is on the first picture after a seek to 5 s, though the
// demuxer restarts at the keyframe at 5 s, after the line's only packet (and though playback never
// passed 1 s before the seek).
TEST(SubtitleAcrossSeek, ShowsAtOnce) {
    for (const bool rgb : {false, true}) {
        SCOPED_TRACE(rgb ? "RGB24" : "YV12");
        CSourceRig rig(rgb ? std::optional<GUID>(MEDIASUBTYPE_RGB24) : std::nullopt);
        ASSERT_EQ(S_OK, rig.Load(Fixture("cf_long_line.mkv")));
        CNullSink* sink = rig.video_sink();
        ASSERT_NE(nullptr, sink);
        const int flushes = sink->Figures().flushes;
        sink->KeepWhen([flushes](int f, REFERENCE_TIME, REFERENCE_TIME) {
            return f > flushes ? CNullSink::Keep::Final : CNullSink::Keep::Skip;
        });
        ASSERT_EQ(S_OK, rig.Seek(5 * kSecond));
        ASSERT_EQ(S_OK, rig.Run());
        ASSERT_TRUE(sink->WaitUntil([](const SinkFigures&, bool kept_final) { return kept_final; }, kLong));
        std::vector<std::uint8_t> picture;
        REFERENCE_TIME start = 0;
        bool final = false;
        ASSERT_TRUE(sink->Kept(&picture, &start, &final));
        // Black video: any bright pixel is the line (luma for YV12, any channel for RGB24).
        const std::size_t luma = rgb ? picture.size() : 320u * 240u;
        int bright = 0;
        for (std::size_t i = 0; i < luma; ++i) bright += picture[i] > 128 ? 1 : 0;
        EXPECT_GT(bright, 200) << "no subtitle on the first picture after the seek";
        EXPECT_EQ(S_OK, rig.Stop());
    }
    ShutdownSubtitles();
}

// A bitmap subtitle disappears at its end time (DVD and DVB subtitles carry one) and at a clear
// packet (no rectangles), instead of staying until the next subtitle.
TEST(BitmapSubtitle, DisappearsAtItsEndTime) {
    ShutdownSubtitles();
    CSubtitle::Setup(64, 48);
    SetSubtitleRgbOutput(true);
    auto make = [](int64_t pts_us, uint32_t end_ms) {
        AVSubtitle sub{};
        sub.pts = pts_us;
        sub.start_display_time = 0;
        sub.end_display_time = end_ms;
        sub.num_rects = 1;
        sub.rects = static_cast<AVSubtitleRect**>(av_mallocz(sizeof(AVSubtitleRect*)));
        AVSubtitleRect* rect = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
        rect->type = SUBTITLE_BITMAP;
        rect->x = 8;
        rect->y = 8;
        rect->w = 16;
        rect->h = 8;
        rect->nb_colors = 2;
        rect->linesize[0] = 16;
        rect->data[0] = static_cast<uint8_t*>(av_malloc(16 * 8));
        std::memset(rect->data[0], 1, 16 * 8);
        rect->data[1] = static_cast<uint8_t*>(av_mallocz(4 * 256));
        reinterpret_cast<uint32_t*>(rect->data[1])[1] = 0xFFFFFFFF;
        sub.rects[0] = rect;
        return sub;
    };
    auto drawn = [](std::int64_t time_ms) {
        const int stride = (64 * 3 + 3) / 4 * 4;
        std::vector<std::uint8_t> picture(static_cast<std::size_t>(stride) * 48, 0);
        int base_line = 16;
        RenderSubtitles(picture.data(), 64, 48, time_ms, base_line, 64);
        return std::count_if(picture.begin(), picture.end(), [](std::uint8_t b) { return b != 0; });
    };
    AVSubtitle sub = make(1000000, 1000);  // shown from 1 s for 1 s
    SubmitSubtitle(kSubtitleBitmap, 0, &sub);
    avsubtitle_free(&sub);
    EXPECT_GT(drawn(1500), 0);
    EXPECT_EQ(drawn(2000), 0) << "still shown after its end time";

    AVSubtitle open = make(3000000, 0);  // no end time: until the next subtitle or a clear packet
    SubmitSubtitle(kSubtitleBitmap, 0, &open);
    avsubtitle_free(&open);
    EXPECT_GT(drawn(9000), 0);
    AVSubtitle clear{};
    clear.pts = 9500000;
    SubmitSubtitle(kSubtitleBitmap, 0, &clear);
    EXPECT_EQ(drawn(9600), 0) << "still shown after the clear packet";
    ShutdownSubtitles();
}
