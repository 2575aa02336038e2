/*
 * Runs the probe against small media fixtures and checks the chosen streams, log lines, conversion
 * targets, durations, seeks and packet reads. A typical test parses a fixture with
 * ParseMediaContext, then queries or drives the same CPlaybackInfo; parsing has to come first,
 * because an unparsed probe reads nothing and refuses to seek. The arithmetic behind frame rates,
 * byte targets and RealMedia paths is static, so those rules are also tested from tables with no
 * file at all. LogCapture objects are created before the calls whose messages they count. The last
 * test shares one probe between three threads and relies on its re-entrant lock.
 */
#include "pipeline/playback_info.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/probe_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using probe_test::Fixture;

namespace {

// One row of the fixture table; the aggregate is filled by position, so a new field has to be
// added to every row in the same order.
struct ParseCase {
    const char* file;
    HRESULT result;
    int video, audio, subtitle;  // presence flags as logged
    // Both are 0 when no video stream is chosen, which includes a file whose video is present but
    // unused.
    int width, height;
    // These are container-wide stream indices, not audio ordinals: the audio behind a video track
    // is 1, while that of an audio-only file is 0. The first entry is also the expected current
    // stream, so a row with audio set to 1 must not leave the list empty, since front() is called
    // on it.
    std::vector<int> audio_streams;
};

TEST(PlaybackInfo, ParsesFixturesAndLogsPresenceFlags) {
    const ParseCase cases[] = {
        {"h264_aac.mkv", S_OK, 1, 1, 1, 320, 240, {1}},
        {"h264_aac.mp4", S_OK, 1, 1, 0, 320, 240, {1}},
        {"mpeg4_mp3.avi", S_OK, 1, 1, 0, 320, 240, {1}},
        {"mpeg2_mp2.ts", S_OK, 1, 1, 0, 320, 240, {1}},
        {"audio.mp3", S_OK, 0, 1, 0, 0, 0, {0}},
        {"audio.opus", S_OK, 0, 1, 0, 0, 0, {0}},
        {"audio.flac", S_OK, 0, 1, 0, 0, 0, {0}},
        {"audio.wav", S_OK, 0, 1, 0, 0, 0, {0}},
        {"audio.ogg", S_OK, 0, 1, 0, 0, 0, {0}},
        {"two_audio.mkv", S_OK, 1, 1, 0, 320, 240, {1, 2}},
        {"ac3_51.mkv", S_OK, 1, 1, 0, 320, 240, {1}},
        // Raw H.264: the container reports no duration, so its video is not used.
        {"no_duration.h264", S_OK, 0, 0, 0, 0, 0, {}},
        // The video track's codec has no decoder: neither listed nor chosen; the others go on.
        {"no_decoder.mkv", S_OK, 0, 1, 1, 0, 0, {1}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh capture for each row keeps the counts of 1 below per file; one shared by the
        // whole loop would add up the messages of earlier rows.
        LogCapture log;
        CPlaybackInfo probe;
        EXPECT_EQ(probe.ParseMediaContext(Fixture(c.file)), c.result);
        EXPECT_EQ(probe.HasVideo(), c.video == 1);
        EXPECT_EQ(probe.HasAudio(), c.audio == 1);
        EXPECT_EQ(probe.HasSubtitle(), c.subtitle == 1);
        EXPECT_EQ(probe.Width(), c.width);
        EXPECT_EQ(probe.Height(), c.height);
        std::vector<int> audio;
        const int current = probe.AudioStreams(audio);
        EXPECT_EQ(audio, c.audio_streams);
        // AudioStreams does two jobs: it fills the list and returns the index of the chosen
        // stream, or -1 when there is none. For two_audio.mkv the list is {1, 2} and the return
        // value is 1.
        EXPECT_EQ(current, c.audio == 1 ? c.audio_streams.front() : -1);
        char flags[128];
        // The finished line is about 100 characters with one-digit flags, so it fits the 128-byte
        // buffer; snprintf would silently cut a longer message, and the count would then match
        // only a prefix.
        std::snprintf(flags, sizeof flags,
                      "info: CPlaybackInfo::ParseMediaContext: Successfully parsed media file! Video: %d, "
                      "Audio: %d, Subtitle: %d",
                      c.video, c.audio, c.subtitle);
        EXPECT_EQ(log.Count(flags), 1);
        EXPECT_EQ(log.Count("Try parse media file: {" + std::string(TVX_FIXTURES_DIR) + "/" + c.file + "}"), 1);
        EXPECT_EQ(probe.Path(), c.result == S_OK ? Fixture(c.file) : std::wstring());
        // A decoder context exists exactly for the chosen kinds.
        EXPECT_EQ(probe.CodecContext(CPlaybackInfo::kVideo) != nullptr, c.video == 1);
        EXPECT_EQ(probe.CodecContext(CPlaybackInfo::kAudio) != nullptr, c.audio == 1);
        EXPECT_EQ(probe.CodecContext(CPlaybackInfo::kSubtitle) != nullptr, c.subtitle == 1);
        // The first row has all three kinds open and still expects null here, so 2 is not the
        // number of any of them.
        EXPECT_EQ(probe.CodecContext(2), nullptr);
    }
}

TEST(PlaybackInfo, LogsEachCodecLoaded) {
    LogCapture log;
    CPlaybackInfo probe;
    ASSERT_EQ(probe.ParseMediaContext(Fixture("h264_aac.mkv")), S_OK);
    EXPECT_EQ(log.Count("CPlaybackInfo::OpenStream: Video codec loaded: h264"), 1);
    EXPECT_EQ(log.Count("CPlaybackInfo::OpenStream: Audio codec loaded: aac"), 1);
    EXPECT_EQ(log.Count("CPlaybackInfo::OpenStream: Subtitle codec loaded: ssa"), 1);
    std::vector<int> subtitles;
    // The 2 is the index of the chosen subtitle stream, not a count; the list that comes back
    // holds that single index.
    EXPECT_EQ(probe.SubtitleStreams(subtitles), 2);
    EXPECT_EQ(subtitles, std::vector<int>{2});
}

TEST(PlaybackInfo, FiveOneAudioGetsAStereoSixteenBitTargetAtTheStreamRate) {
    CPlaybackInfo probe;
    ASSERT_EQ(probe.ParseMediaContext(Fixture("ac3_51.mkv")), S_OK);
    // The state reference and the codec context point into the probe, so the lock is held for as
    // long as they are read. It is recursive, which lets this thread go on calling the probe's own
    // locking methods.
    std::lock_guard<std::recursive_mutex> guard(probe.Lock());
    const AudioConversionState& s = probe.AudioState();
    EXPECT_EQ(s.target_sample_format, AV_SAMPLE_FMT_S16);
    EXPECT_EQ(s.target_channels, 2);
    // FFmpeg's layout macro is an unsigned 64-bit value, so the cast gives both sides of the
    // comparison the same signedness.
    EXPECT_EQ(s.target_channel_layout, static_cast<std::int64_t>(AV_CH_LAYOUT_STEREO));
    EXPECT_EQ(s.target_sample_rate, 44100);
    // Source starts equal to the target; no resampler before the first frame.
    EXPECT_EQ(s.source_sample_format, s.target_sample_format);
    EXPECT_EQ(s.source_channels, 2);
    EXPECT_EQ(s.source_channel_layout, s.target_channel_layout);
    EXPECT_EQ(s.source_sample_rate, 44100);
    EXPECT_EQ(s.resampler, nullptr);
    // The AC-3 decoder honours the down-mix request.
    AVCodecContext* ctx = probe.CodecContext(CPlaybackInfo::kAudio);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->ch_layout.nb_channels, 2);
    EXPECT_EQ(probe.ContainerDuration() > 0, true);
}

// Unlike the 5.1 case, which is reduced to two channels, these rows expect one channel to stay one
// channel with the mono layout. The rate is kept per file, 44100 or 48000, and the sample format
// is signed 16-bit throughout.
TEST(PlaybackInfo, MonoAndStereoTargetsFollowTheStream) {
    const struct {
        const char* file;
        int channels;
        std::int64_t layout;
        int rate;
    } cases[] = {
        {"audio.mp3", 1, AV_CH_LAYOUT_MONO, 44100},
        {"audio.flac", 1, AV_CH_LAYOUT_MONO, 48000},
        {"h264_aac.mkv", 1, AV_CH_LAYOUT_MONO, 48000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CPlaybackInfo probe;
        ASSERT_EQ(probe.ParseMediaContext(Fixture(c.file)), S_OK);
        const AudioConversionState& s = probe.AudioState();
        EXPECT_EQ(s.target_channels, c.channels);
        EXPECT_EQ(s.target_channel_layout, c.layout);
        EXPECT_EQ(s.target_sample_rate, c.rate);
        EXPECT_EQ(s.target_sample_format, AV_SAMPLE_FMT_S16);
    }
}

TEST(PlaybackInfo, SwitchesAudioTrackAndTurnsSubtitlesOff) {
    CPlaybackInfo probe;
    ASSERT_EQ(probe.ParseMediaContext(Fixture("two_audio.mkv")), S_OK);
    // Only tested for null before the switch. Opening track 2 closes this decoder, so the pointer
    // must not be used after that call.
    AVCodecContext* first = probe.CodecContext(CPlaybackInfo::kAudio);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(probe.OpenStream(CPlaybackInfo::kAudio, 2));
    EXPECT_EQ(probe.AudioIndex(), 2);
    EXPECT_NE(probe.CodecContext(CPlaybackInfo::kAudio), nullptr);
    // The previous track's decoder is closed.
    EXPECT_FALSE(probe.CloseStream(1));
    // A negative index and an unknown kind are both reported through the return value rather than
    // by an exception or a crash.
    EXPECT_FALSE(probe.OpenStream(CPlaybackInfo::kAudio, -1));
    EXPECT_FALSE(probe.OpenStream(7, 1));
    // An index beyond the streams leaves the kind without a stream.
    EXPECT_FALSE(probe.OpenStream(CPlaybackInfo::kAudio, 99));
    EXPECT_EQ(probe.AudioIndex(), -1);
    EXPECT_FALSE(probe.HasAudio());

    CPlaybackInfo with_subtitles;
    ASSERT_EQ(with_subtitles.ParseMediaContext(Fixture("h264_aac.mkv")), S_OK);
    ASSERT_TRUE(with_subtitles.HasSubtitle());
    // Disabling drops the selection and its decoder but leaves the file open, so OpenStream can
    // bring stream 2 back below without parsing again.
    with_subtitles.DisableStream(CPlaybackInfo::kSubtitle);
    EXPECT_FALSE(with_subtitles.HasSubtitle());
    EXPECT_EQ(with_subtitles.CodecContext(CPlaybackInfo::kSubtitle), nullptr);
    EXPECT_TRUE(with_subtitles.OpenStream(CPlaybackInfo::kSubtitle, 2));
    EXPECT_TRUE(with_subtitles.HasSubtitle());
}

TEST(PlaybackInfo, AStreamWithoutADecoderIsNeitherListedNorChosen) {
    LogCapture log;
    CPlaybackInfo probe;
    ASSERT_EQ(probe.ParseMediaContext(Fixture("no_decoder.mkv")), S_OK);
    std::vector<int> video, subtitles;
    EXPECT_EQ(probe.VideoStreams(video), -1);
    EXPECT_TRUE(video.empty());
    EXPECT_EQ(probe.SubtitleStreams(subtitles), 2);  // related to the audio stream
    EXPECT_EQ(subtitles, std::vector<int>{2});
    // This count has to be taken before the explicit OpenStream call below, which does log a line
    // starting with "Video codec".
    EXPECT_EQ(log.Count("Video codec"), 0);  // nothing was tried for it
    EXPECT_EQ(log.Count("Audio codec loaded: aac"), 1);
    // Asked for it all the same (as a stream switch would): no decoder, logged, no stream chosen.
    EXPECT_FALSE(probe.OpenStream(CPlaybackInfo::kVideo, 0));
    // FFmpeg uses codec ID 0 for AV_CODEC_ID_NONE, a codec it could not identify. The trailing
    // newline in the pattern pins the end of the message.
    EXPECT_EQ(log.Count("info: CPlaybackInfo::OpenStream: Video codec not found! [CodecID: 0]\n"), 1);
    EXPECT_EQ(probe.VideoIndex(), -1);
    EXPECT_EQ(probe.CodecContext(CPlaybackInfo::kVideo), nullptr);
}

TEST(PlaybackInfo, NoContainerDurationMeansNoVideoAndDurationNotAvailable) {
    LogCapture log;
    CPlaybackInfo probe;
    ASSERT_EQ(probe.ParseMediaContext(Fixture("no_duration.h264")), S_OK);
    std::vector<int> video;
    EXPECT_EQ(probe.VideoStreams(video), -1);
    EXPECT_EQ(video, std::vector<int>{0});  // listed: it has a decoder; not chosen: no duration
    MediaDuration d;
    // The fields start at 9 so that the zeros checked below prove Duration writes them even when
    // it returns false.
    d.seconds = 9;
    d.hours = d.minutes = 9;
    EXPECT_FALSE(probe.Duration(d));
    EXPECT_EQ(d.seconds, 0);
    EXPECT_EQ(d.hours, 0);
    EXPECT_EQ(d.minutes, 0);
    EXPECT_EQ(log.Count("info: CPlaybackInfo::Duration: Media duration is N/A"), 1);
}

TEST(PlaybackInfo, DurationFieldsComeFromTheContainer) {
    for (const char* file : {"h264_aac.mkv", "audio.mp3", "mpeg2_mp2.ts"}) {
        SCOPED_TRACE(file);
        CPlaybackInfo probe;
        ASSERT_EQ(probe.ParseMediaContext(Fixture(file)), S_OK);
        const std::int64_t us = probe.ContainerDuration();
        ASSERT_GT(us, 2000000);
        MediaDuration d;
        ASSERT_TRUE(probe.Duration(d));
        // The container duration is in microseconds. With 5012345, seconds is 5.012345, secs is 5
        // and micros is 12345.
        EXPECT_DOUBLE_EQ(d.seconds, us / 1e6);
        EXPECT_EQ(d.hours, 0);
        EXPECT_EQ(d.minutes, 0);
        // Comparing secs with the full count of whole seconds works only for clips shorter than a
        // minute, which the zero minutes above also require.
        EXPECT_EQ(d.secs, static_cast<int>(us / 1000000));
        EXPECT_EQ(d.micros, static_cast<int>(us % 1000000));
    }
}

// Candidates are tried in a fixed order: real base rate, average rate, then the inverted time
// base. The first one inside the accepted range wins, and 30 is the fallback. In the first row 60
// is refused and 25 taken, so the time base's 50 is never reached; in the fourth both rates are
// unusable and 1/15 inverts to 15. The rows accept 10, 15, 23.976 and 25 and refuse 60 and 120.
TEST(PlaybackInfo, FrameRateCandidates) {
    const struct {
        AVRational real, average, time_base;
        float expected;
    } cases[] = {
        {{60, 1}, {25, 1}, {1, 50}, 25.0f},          // real base outside, average wins
        {{120, 1}, {60, 1}, {1, 120}, 30.0f},        // all outside
        {{24000, 1001}, {25, 1}, {1, 50}, 23.976f},  // the first candidate inside wins
        {{0, 1}, {0, 0}, {1, 15}, 15.0f},            // zero rates are skipped; time base inverted
        {{25, 0}, {30, 1}, {0, 1}, 30.0f},           // zero denominator skipped
        {{10, 1}, {25, 1}, {1, 25}, 10.0f},          // 10 is inside
        {{0, 0}, {0, 0}, {0, 0}, 30.0f},             // nothing known
    };
    for (const auto& c : cases) {
        // A tolerance is needed because 24000/1001 is 23.97602..., while the table holds the
        // rounded 23.976.
        EXPECT_NEAR(CPlaybackInfo::ChooseFrameRate(c.real, c.average, c.time_base), c.expected, 0.001);
    }
    CPlaybackInfo probe;
    ASSERT_EQ(probe.ParseMediaContext(Fixture("h264_aac.mkv")), S_OK);
    EXPECT_FLOAT_EQ(probe.FrameRate(), 25.0f);
    CPlaybackInfo audio_only;
    ASSERT_EQ(audio_only.ParseMediaContext(Fixture("audio.mp3")), S_OK);
    // With no video stream there are no candidates, so the same fallback of 30 comes back.
    EXPECT_FLOAT_EQ(audio_only.FrameRate(), 30.0f);
}

// Position is in 100 ns units and duration in microseconds, so the percentage is the position
// divided by a tenth of the duration, that tenth being rounded first. For 100 s the divisor is
// 10,000,000, and 500,000,000 gives 50 %, or byte 500,000 of 1,000,000. Whole percentages make the
// target coarse: a position just short of the end gives 99 % and byte 990,000.
TEST(PlaybackInfo, ByteSeekTargets) {
    const struct {
        REFERENCE_TIME position;
        std::int64_t duration_us, size;
        bool ok;
        std::int64_t target;
    } cases[] = {
        {500000000, 100000000, 1000000, true, 500000},  // middle of 100 s, 1,000,000 bytes
        {0, 100000000, 1000000, true, 0},
        {999999999, 100000000, 1000000, true, 990000},    // percent truncates to 99
        {1000000000, 100000000, 1000000, true, 1000000},  // the very end: 100 %
        {500000000, 100000000, 3, true, 1},               // 3 x 0.5 truncated
        {5, 9, 1000, true, 50},                           // 0.9 rounds to 1: 5 %
        {5, 4, 1000, false, 0},                           // 0.4 rounds to 0: no division by zero
        {5, 0, 1000, false, 0},
        {5, AV_NOPTS_VALUE, 1000, false, 0},
        {5, 100000000, -1, false, 0},  // unknown size
    };
    for (const auto& c : cases) {
        // The preset -7 cannot equal an expected target, so a successful call that forgot to write
        // its result would fail the comparison below.
        std::int64_t target = -7;
        EXPECT_EQ(CPlaybackInfo::ByteSeekTarget(c.position, c.duration_us, c.size, &target), c.ok)
            << c.position << " " << c.duration_us;
        if (c.ok) {
            EXPECT_EQ(target, c.target) << c.position << " " << c.duration_us;
        }
    }
}

// The first packet read after a seek.
AVPacket FirstPacketOf(CPlaybackInfo& probe, int stream) {
    // Packets of other streams are released here, while the returned one still holds its reference
    // and the caller must unref it. If the file ends first, the result is a zeroed packet,
    // recognisable by its null data pointer.
    for (;;) {
        AVPacket packet{};
        if (!probe.ReadPacket(&packet)) return AVPacket{};
        if (packet.stream_index == stream) return packet;
        av_packet_unref(&packet);
    }
}

TEST(PlaybackInfo, TransportStreamSeeksByByte) {
    CPlaybackInfo probe;
    ASSERT_EQ(probe.ParseMediaContext(Fixture("mpeg2_mp2.ts")), S_OK);
    std::int64_t size, duration;
    {
        // The format context is a raw pointer into the probe, so it is read only inside this
        // locked block; the size and duration are copied out for use afterwards.
        std::lock_guard<std::recursive_mutex> guard(probe.Lock());
        ASSERT_TRUE(probe.FormatContext()->iformat->flags & AVFMT_TS_DISCONT);
        size = avio_size(probe.FormatContext()->pb);
        duration = probe.ContainerDuration();
    }
    // For a duration of exactly 5 s the divisor is 500,000, which gives 50 %. The real duration
    // may differ a little, hence the wide band of one to two thirds of the file below.
    const REFERENCE_TIME position = 25000000;  // 2.5 s of ~5 s: about half the file
    std::int64_t target = 0;
    ASSERT_TRUE(CPlaybackInfo::ByteSeekTarget(position, duration, size, &target));
    EXPECT_GT(target, size / 3);
    EXPECT_LT(target, size * 2 / 3);
    ASSERT_EQ(probe.Seek(position), 0);
    AVPacket packet{};
    ASSERT_TRUE(probe.ReadPacket(&packet));
    // The demuxer resynchronises at the first packet after the byte target.
    EXPECT_GE(packet.pos, target - 188);
    // The accepted window runs from 188 bytes before the target, the length of one transport
    // stream packet, to 64 KiB after it. The slack is needed because a frame is reported only once
    // its start has been found.
    EXPECT_LT(packet.pos, target + 64 * 1024);
    av_packet_unref(&packet);

    // Past the end: the percentage goes beyond 100 and the demuxer clamps the byte to the file's
    // end; the reads then end the file, and a seek back to the start still works.
    EXPECT_EQ(probe.Seek(duration * 10 * 2), 0);
    // The 10000 limit in the loop keeps the test from hanging should the reads never report the
    // end.
    int packets = 0;
    while (probe.ReadPacket(&packet) && packets < 10000) {
        ++packets;
        av_packet_unref(&packet);
    }
    // A small count shows that reading resumed close to the end; a seek that had gone back to the
    // start would deliver far more packets.
    EXPECT_LT(packets, 50);
    ASSERT_EQ(probe.Seek(0), 0);
    ASSERT_TRUE(probe.ReadPacket(&packet));
    EXPECT_LT(packet.pos, 64 * 1024);
    av_packet_unref(&packet);
}

TEST(PlaybackInfo, TimeSeekLandsOnTheKeyFrameAtOrBefore) {
    CPlaybackInfo probe;
    ASSERT_EQ(probe.ParseMediaContext(Fixture("h264_aac.mkv")), S_OK);
    // Read straight after parsing, with no seek before it, to record the timestamp that the final
    // seek to 0 has to reproduce.
    AVPacket first = FirstPacketOf(probe, probe.VideoIndex());
    const std::int64_t first_dts = first.dts;
    av_packet_unref(&first);
    ASSERT_EQ(probe.Seek(25000000), 0);  // 2.5 s; key frames every second
    AVPacket packet = FirstPacketOf(probe, probe.VideoIndex());
    // Rules out the zeroed packet that FirstPacketOf returns at the end of the file, whose
    // timestamp would mean nothing.
    ASSERT_TRUE(packet.data);
    AVRational tb{};
    ASSERT_TRUE(probe.StreamTimeBase(CPlaybackInfo::kVideo, &tb));
    // Timestamps count in units of the stream's time base: with a base of 1/1000, a dts of 2000 is
    // 2.0 s.
    const double seconds = packet.dts * av_q2d(tb);
    EXPECT_LE(seconds, 2.5);
    // The key frame expected for 2.5 s is the one at 2 s. The bound sits at 1.9 because a decoding
    // timestamp can lie slightly before the display time.
    EXPECT_GE(seconds, 1.9);
    EXPECT_TRUE(packet.flags & AV_PKT_FLAG_KEY);
    av_packet_unref(&packet);
    // Back to the start.
    ASSERT_EQ(probe.Seek(0), 0);
    packet = FirstPacketOf(probe, probe.VideoIndex());
    EXPECT_EQ(packet.dts, first_dts);
    av_packet_unref(&packet);
}

TEST(PlaybackInfo, ReadsEveryPacketThenReportsEnd) {
    CPlaybackInfo probe;
    ASSERT_EQ(probe.ParseMediaContext(Fixture("h264_aac.mkv")), S_OK);
    int video = 0, audio = 0, subtitle = 0;
    AVPacket packet{};
    while (probe.ReadPacket(&packet)) {
        // Packets are matched against the chosen indices, so those of an unselected stream would
        // be read and released without being counted.
        if (packet.stream_index == probe.VideoIndex()) ++video;
        if (packet.stream_index == probe.AudioIndex()) ++audio;
        if (packet.stream_index == probe.SubtitleIndex()) ++subtitle;
        av_packet_unref(&packet);
    }
    EXPECT_EQ(video, 125);  // 5 s at 25 fps
    // The exact figure is 5 x 48000 / 1024, about 234 frames; 230 leaves room for a few missing at
    // the edges.
    EXPECT_GE(audio, 230);  // 5 s of 1024-sample AAC frames at 48 kHz
    EXPECT_EQ(subtitle, 2);
    EXPECT_FALSE(probe.ReadPacket(&packet));  // stays at the end

    CPlaybackInfo empty;
    EXPECT_FALSE(empty.ReadPacket(&packet));  // nothing parsed: "end of file"
    // Seek signals failure with -1 and success with 0, so its result must not be tested as a
    // boolean.
    EXPECT_EQ(empty.Seek(0), -1);
}

// Only the last extension of the file name decides, compared without regard to case. That excludes
// an inner ".rm" as in a.rm.mkv, a name without a dot, an empty path and a directory called m.rm.
TEST(PlaybackInfo, RealMediaExtensionsInAnyCase) {
    const struct {
        const wchar_t* path;
        bool real;
    } cases[] = {
        {L"/m/a.rmvb", true}, {L"/m/a.RMVB", true}, {L"/m/a.Rm", true},   {L"/m/a.rM", true},
        {L"/m/a.rm", true},   {L"/m/a.mkv", false}, {L"/m/a.ram", false}, {L"/m/a.rm.mkv", false},
        {L"/m/rm", false},    {L"", false},         {L"/m.rm/a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(CPlaybackInfo::IsRealMediaPath(c.path), c.real);
    CPlaybackInfo probe;
    // Before any parse the probe has no path, which counts as not RealMedia, like the empty string
    // in the table.
    EXPECT_FALSE(probe.IsRealMedia());
    ASSERT_EQ(probe.ParseMediaContext(Fixture("h264_aac.mkv")), S_OK);
    EXPECT_FALSE(probe.IsRealMedia());
}

// Two outcomes are told apart: a file that cannot be opened gives E_FAIL and leaves the probe
// empty, while a truncated or partly overwritten one still parses. Both kinds then go through the
// same reads and calls.
TEST(PlaybackInfo, DamagedAndEmptyFilesFailCleanly) {
    const struct {
        const char* file;
        HRESULT result;
        const char* line;  // expected log line, or null when the file parses
    } cases[] = {
        {"empty.mkv", E_FAIL, "Couldn't open file: {"},
        {"random.mkv", E_FAIL, "Couldn't open file: {"},
        {"does_not_exist.mkv", E_FAIL, "Couldn't open file: {"},
        {"truncated.mkv", S_OK, nullptr},
        {"overwritten.mkv", S_OK, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        LogCapture log;
        CPlaybackInfo probe;
        const HRESULT hr = probe.ParseMediaContext(Fixture(c.file));
        EXPECT_EQ(hr, c.result);
        if (c.line) {
            EXPECT_EQ(log.Count(c.line), 1);
            EXPECT_EQ(log.Count("Successfully parsed media file!"), 0);
            EXPECT_FALSE(probe.HasVideo());
            EXPECT_FALSE(probe.HasAudio());
            EXPECT_EQ(probe.Path(), std::wstring());
        }
        // Whatever parsed can be read to the end and seeked without a fault.
        AVPacket packet{};
        int packets = 0;
        // For the rows that failed to parse, the first read returns false and the loop body never
        // runs.
        while (probe.ReadPacket(&packet) && packets < 10000) {
            ++packets;
            av_packet_unref(&packet);
        }
        // The results of these last calls are ignored because they differ between rows; what
        // matters is that they return, on an empty probe as well as on a damaged file.
        probe.Seek(10000000);
        MediaDuration d;
        probe.Duration(d);
        probe.FrameRate();
    }
}

TEST(PlaybackInfo, ParsingAgainReplacesTheFirstFile) {
    CPlaybackInfo probe;
    ASSERT_EQ(probe.ParseMediaContext(Fixture("h264_aac.mkv")), S_OK);
    ASSERT_EQ(probe.ParseMediaContext(Fixture("audio.mp3")), S_OK);
    EXPECT_FALSE(probe.HasVideo());
    EXPECT_TRUE(probe.HasAudio());
    EXPECT_EQ(probe.Path(), Fixture("audio.mp3"));
    // A failed parse does not fall back to the previous file: the audio of audio.mp3 is gone
    // afterwards.
    EXPECT_EQ(probe.ParseMediaContext(Fixture("empty.mkv")), E_FAIL);
    EXPECT_FALSE(probe.HasAudio());
}

// The probe is used at once by the demux worker (ReadPacket), a delivery thread (a decoder holding
// the lock around its context) and the user-interface thread (track switches, facts, seeks). Every
// operation takes the one re-entrant lock, so this runs clean under the thread sanitizer and no
// thread sees a freed decoder context.
TEST(PlaybackInfo, WorkerDecoderAndUserInterfaceThreadsShareTheProbe) {
    CPlaybackInfo probe;
    ASSERT_EQ(probe.ParseMediaContext(Fixture("two_audio.mkv")), S_OK);
    std::atomic<bool> stop{false};
    // These counters are written by the two threads and polled by the main one, so they have to be
    // atomic.
    std::atomic<int> packets{0}, contexts{0};
    std::thread worker([&] {
        while (!stop.load()) {
            AVPacket packet{};
            // Reaching the end is normal here, since the clip is short. The rewind is followed by
            // a fresh check of the stop flag, so the worker cannot get stuck at the end of the
            // file.
            if (!probe.ReadPacket(&packet)) {
                probe.Seek(0);  // at the end: start over
                continue;
            }
            ++packets;
            av_packet_unref(&packet);
        }
    });
    std::thread decoder([&] {
        while (!stop.load()) {
            {
                // The lock covers both fetching the context and using it. Otherwise the main
                // thread's OpenStream could free the decoder between the two steps. The inner
                // scope releases it before the yield, so the other threads get their turn.
                std::lock_guard<std::recursive_mutex> guard(probe.Lock());
                if (AVCodecContext* ctx = probe.CodecContext(CPlaybackInfo::kAudio)) {
                    if (ctx->sample_rate > 0) ++contexts;
                }
                const AudioConversionState& state = probe.AudioState();
                EXPECT_EQ(state.target_sample_format, AV_SAMPLE_FMT_S16);
            }
            std::this_thread::yield();
        }
    });
    // Parsing chose track 1, so opening 2 in even rounds and 1 in odd ones makes every round a
    // real switch. The checks up to the joins are EXPECT rather than ASSERT: an early return would
    // destroy running std::thread objects, which terminates the program.
    for (int round = 0; round < 40; ++round) {
        EXPECT_TRUE(probe.OpenStream(CPlaybackInfo::kAudio, round % 2 == 0 ? 2 : 1));
        MediaDuration d;
        EXPECT_TRUE(probe.Duration(d));
        EXPECT_FLOAT_EQ(probe.FrameRate(), 25.0f);
        EXPECT_EQ(probe.Width(), 320);
        std::vector<int> audio;
        EXPECT_EQ(probe.AudioStreams(audio), round % 2 == 0 ? 2 : 1);
        // True in rounds 5, 15, 25 and 35, so these seeks to 1 s compete with the worker's reads
        // and rewinds.
        if (round % 10 == 5) {
            EXPECT_EQ(probe.Seek(10000000), 0);
        }
    }
    // Let the other two threads make progress before stopping them (generous, condition-based).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The 40 rounds may finish before either thread has been scheduled. Waiting for both counters
    // avoids a false failure, and the deadline turns a real stall into failed checks instead of a
    // hang.
    while ((packets.load() == 0 || contexts.load() == 0) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The flag has to be set before the joins, or neither loop would end. Both threads use the
    // probe and counters by reference, so they must be joined before these locals go out of scope.
    stop = true;
    worker.join();
    decoder.join();
    EXPECT_GT(packets.load(), 0);
    EXPECT_GT(contexts.load(), 0);
}

}  // namespace
