#include "pipeline/video_decoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "subtitle/subtitle.h"
#include "support/probe_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

using probe_test::FakeSource;
using probe_test::Fixture;

namespace {

constexpr std::uint8_t kSentinel = 0xEE;

template <typename F>
bool WaitFor(F condition, int seconds = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

struct Step {
    bool result = false;
    int consumed = 0;
    bool completed = false;
    REFERENCE_TIME start = 0, stop = 0;
};

Step Decode(COrvikVideoDecoder& decoder, FakeSource& source, const VideoBitmapHeader& header,
            std::vector<std::uint8_t>& buffer, std::size_t usable, bool rgb) {
    Step s;
    s.result = decoder.DecodeFrameToBuffer(&source, header, buffer.data(), usable, &s.consumed, &s.completed, &s.start,
                                           &s.stop, rgb);
    return s;
}

// Decodes as the video pin does: until a step delivers a picture (decoding may run on several
// threads, so a picture can come some packets after its own) or the video ends.
Step DecodePicture(COrvikVideoDecoder& decoder, FakeSource& source, const VideoBitmapHeader& header,
                   std::vector<std::uint8_t>& buffer, std::size_t usable, bool rgb) {
    for (int steps = 0; steps < 1000; ++steps) {
        Step s = Decode(decoder, source, header, buffer, usable, rgb);
        if (!s.result || (s.completed && s.consumed > 0)) return s;
    }
    return Step{};
}

bool Near(int value, int expected, int tolerance) { return std::abs(value - expected) <= tolerance; }

TEST(VideoDecoder, WritesYv12AsLumaThenVThenU) {
    FakeSource source(Fixture("probe_red_720p.mkv"));
    ASSERT_EQ(source.parse_result, S_OK);
    ASSERT_EQ(source.probe.Width(), 1280);
    source.DemuxAll();
    const VideoBitmapHeader header{1280, 720, 12};
    const std::size_t size = COrvikVideoDecoder::DestinationSize(header, false);
    ASSERT_EQ(size, 921600u + 230400u + 230400u);
    std::vector<std::uint8_t> buffer(size + 64, kSentinel);
    COrvikVideoDecoder decoder;
    Step s = DecodePicture(decoder, source, header, buffer, size, false);
    ASSERT_TRUE(s.result);
    ASSERT_TRUE(s.completed);
    EXPECT_GT(s.consumed, 0);
    // Solid red in BT.601 limited range: Y 81, U (Cb) 90, V (Cr) 240.
    const struct {
        std::size_t from, to;
        int value;
        const char* plane;
    } planes[] = {{0, 921600, 81, "Y"}, {921600, 1152000, 240, "V"}, {1152000, 1382400, 90, "U"}};
    for (const auto& p : planes) {
        int off = 0;
        for (std::size_t i = p.from; i < p.to; ++i)
            if (!Near(buffer[i], p.value, 3)) ++off;
        EXPECT_EQ(off, 0) << p.plane;
    }
    for (std::size_t i = size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kSentinel) << "overrun at " << i;
}

TEST(VideoDecoder, WritesRgb24BottomLineFirstInBlueGreenRedOrder) {
    FakeSource source(Fixture("probe_red_over_blue.mkv"));  // 66x48: red top half, blue bottom half
    ASSERT_EQ(source.parse_result, S_OK);
    source.DemuxAll();
    const VideoBitmapHeader header{66, 48, 24};
    constexpr std::size_t kStride = 200;  // 198 bytes of pixels padded to a multiple of 4
    const std::size_t size = COrvikVideoDecoder::DestinationSize(header, true);
    ASSERT_EQ(size, kStride * 48);
    std::vector<std::uint8_t> buffer(size + 64, kSentinel);
    COrvikVideoDecoder decoder;
    Step s = DecodePicture(decoder, source, header, buffer, size, true);
    ASSERT_TRUE(s.result);
    ASSERT_TRUE(s.completed);
    auto pixel = [&](int row, int column) { return &buffer[row * kStride + column * 3]; };
    const struct {
        int row;  // in the buffer: 0 is written first
        int blue, green, red;
    } rows[] = {{0, 255, 0, 0}, {10, 255, 0, 0}, {37, 0, 0, 255}, {47, 0, 0, 255}};
    for (const auto& r : rows) {
        for (int column : {0, 33, 65}) {
            const std::uint8_t* p = pixel(r.row, column);
            EXPECT_TRUE(Near(p[0], r.blue, 16) && Near(p[1], r.green, 16) && Near(p[2], r.red, 16))
                << "row " << r.row << " column " << column << ": " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
        }
    }
    // Every pixel of every row is written (the scaler's SIMD rows once left the last width mod 8
    // pixels alone). The row padding is the bitmap's own: the scaler may write into it, never past
    // the last row.
    for (int row = 0; row < 48; ++row) {
        const std::uint8_t* p = pixel(row, 65);
        EXPECT_FALSE(p[0] == kSentinel && p[1] == kSentinel && p[2] == kSentinel) << "row " << row;
    }
    for (std::size_t i = size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kSentinel) << "overrun at " << i;
}

// One decoder keeps its conversion context from picture to picture; a new connected type (the
// renderer asking for another format or width) must still be honoured at once.
TEST(VideoDecoder, FollowsEveryChangeOfTheConnectedType) {
    FakeSource source(Fixture("probe_red_over_blue.mkv"));  // 66x48: red top half, blue bottom half
    ASSERT_EQ(source.parse_result, S_OK);
    source.DemuxAll();
    COrvikVideoDecoder decoder;
    const struct {
        VideoBitmapHeader header;
        bool rgb;
    } steps[] = {
        {{66, 48, 24}, true},  {{66, 48, 12}, false}, {{132, 96, 24}, true},
        {{132, 96, 24}, true}, {{64, 48, 12}, false},
    };
    for (const auto& c : steps) {
        SCOPED_TRACE(testing::Message() << c.header.width << "x" << c.header.height << (c.rgb ? " RGB24" : " YV12"));
        const std::size_t size = COrvikVideoDecoder::DestinationSize(c.header, c.rgb);
        std::vector<std::uint8_t> buffer(size, kSentinel);
        Step s = DecodePicture(decoder, source, c.header, buffer, size, c.rgb);
        ASSERT_TRUE(s.result && s.completed);
        const int w = c.header.width, h = c.header.height;
        if (c.rgb) {
            const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
            const std::uint8_t* bottom = &buffer[stride * 2 + static_cast<std::size_t>(w / 2) * 3];  // blue
            const std::uint8_t* top =
                &buffer[stride * static_cast<std::size_t>(h - 3) + static_cast<std::size_t>(w / 2) * 3];
            EXPECT_TRUE(Near(bottom[0], 255, 16) && Near(bottom[2], 0, 16)) << int(bottom[0]) << "," << int(bottom[2]);
            EXPECT_TRUE(Near(top[0], 0, 16) && Near(top[2], 255, 16)) << int(top[0]) << "," << int(top[2]);
        } else {
            // Luma of red (81) in the top rows, of blue (41) in the bottom rows.
            EXPECT_NEAR(buffer[static_cast<std::size_t>(w) * 2 + 5], 81, 4);
            EXPECT_NEAR(buffer[static_cast<std::size_t>(w) * static_cast<std::size_t>(h - 3) + 5], 41, 4);
        }
    }
}

TEST(VideoDecoder, AHeaderLargerThanTheBufferWritesNothing) {
    FakeSource source(Fixture("probe_red_over_blue.mkv"));
    source.DemuxAll();
    const VideoBitmapHeader header{66, 48, 24};
    std::vector<std::uint8_t> buffer(1000, kSentinel);
    COrvikVideoDecoder decoder;
    Step s = Decode(decoder, source, header, buffer, buffer.size(), true);
    EXPECT_TRUE(s.result);  // the packet was decoded, the picture did not fit
    for (std::uint8_t b : buffer) ASSERT_EQ(b, kSentinel);
}

TEST(VideoDecoder, ReadsTheBitmapHeaderAtItsFormatOffset) {
    std::vector<std::uint8_t> block(120, 0);
    auto put = [&](std::size_t at, std::int32_t width, std::int32_t height, std::uint16_t bits) {
        std::memcpy(&block[at + 4], &width, 4);
        std::memcpy(&block[at + 8], &height, 4);
        std::memcpy(&block[at + 14], &bits, 2);
    };
    put(48, 640, -360, 12);
    put(72, 854, 480, 24);
    const struct {
        VideoFormatKind kind;
        std::size_t length;
        VideoBitmapHeader expected;
    } cases[] = {
        {VideoFormatKind::VideoInfo, 88, {640, -360, 12}},
        {VideoFormatKind::MPEGVideo, 120, {640, -360, 12}},
        {VideoFormatKind::VideoInfo2, 112, {854, 480, 24}},
        {VideoFormatKind::MPEG2Video, 120, {854, 480, 24}},
        {VideoFormatKind::Other, 120, {0, 0, 0}},
        {VideoFormatKind::VideoInfo, 87, {0, 0, 0}},  // too short for the header
    };
    for (const auto& c : cases) {
        VideoBitmapHeader h = COrvikVideoDecoder::ReadBitmapHeader(c.kind, block.data(), c.length);
        EXPECT_EQ(h.width, c.expected.width);
        EXPECT_EQ(h.height, c.expected.height);
        EXPECT_EQ(h.bit_count, c.expected.bit_count);
    }
}

TEST(VideoDecoder, DecodesEveryPictureOfEachFixture) {
    const struct {
        const char* file;
        int pictures;
        bool rising_stamps;  // packets carry decoding times (a B-frame Matroska file does not)
    } cases[] = {
        {"h264_aac.mkv", 125, true},
        {"h264_aac.mp4", 125, true},
        {"mpeg4_mp3.avi", 125, true},
        {"mpeg2_mp2.ts", 125, true},  // MPEG-2 holds the last picture back until drained
        {"ac3_51.mkv", 75, true},
        {"two_audio.mkv", 75, true},
        {"dec_bframes.mkv", 50, false},  // B-frames: the last two pictures come from the drain
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        LogCapture log;
        FakeSource source(Fixture(c.file));
        ASSERT_EQ(source.parse_result, S_OK);
        source.DemuxAll();
        const VideoBitmapHeader header{source.probe.Width(), source.probe.Height(), 12};
        std::vector<std::uint8_t> buffer(COrvikVideoDecoder::DestinationSize(header, false));
        COrvikVideoDecoder decoder;
        int pictures = 0, steps = 0;
        REFERENCE_TIME last_start = -1;
        bool times_ok = true;
        for (;;) {
            Step s = Decode(decoder, source, header, buffer, buffer.size(), false);
            if (!s.result) break;
            ++steps;
            if (s.completed && s.consumed > 0) ++pictures;
            if (s.completed && s.consumed > 0) {
                times_ok = times_ok && s.start > last_start && s.stop >= s.start;
                last_start = s.start;
            }
            ASSERT_LT(steps, 1000);
        }
        EXPECT_EQ(pictures, c.pictures);
        if (c.rising_stamps) {
            EXPECT_TRUE(times_ok);
        }
        EXPECT_EQ(log.Count("No data in video queue. EOF?"), 1);
    }
}

// Decodes until the end of the file; returns the pictures seen.
int DecodeToEnd(COrvikVideoDecoder& decoder, FakeSource& source, const VideoBitmapHeader& header,
                std::vector<std::uint8_t>& buffer) {
    int pictures = 0;
    for (int steps = 0; steps < 1000; ++steps) {
        Step s = Decode(decoder, source, header, buffer, buffer.size(), false);
        if (!s.result) break;
        if (s.completed) ++pictures;
    }
    return pictures;
}

TEST(VideoDecoder, HeldBackPicturesComeOutAtTheEndOneFrameApart) {
    LogCapture log;
    FakeSource source(Fixture("dec_bframes.mkv"));
    ASSERT_EQ(source.parse_result, S_OK);
    source.DemuxAll();
    const VideoBitmapHeader header{160, 120, 12};
    std::vector<std::uint8_t> buffer(COrvikVideoDecoder::DestinationSize(header, false));
    COrvikVideoDecoder decoder;
    int pictures = 0;
    REFERENCE_TIME last_start = 0, last_step = 0;
    std::vector<Step> drained;  // pictures delivered once the queue (marker included) was empty
    for (int steps = 0; steps < 200; ++steps) {
        Step s = Decode(decoder, source, header, buffer, buffer.size(), false);
        if (!s.result) break;
        if (!s.completed) continue;
        ++pictures;
        if (source.video->Size() == 0) {  // the end marker was taken: a held-back picture
            EXPECT_EQ(s.start - last_start, last_step) << "drained picture " << drained.size();
            EXPECT_EQ(s.stop - s.start, last_step);
            drained.push_back(s);
        } else if (s.start > last_start) {
            last_step = last_start > 0 ? s.start - last_start : 0;
        }
        last_start = s.start;
    }
    EXPECT_EQ(pictures, 50);
    EXPECT_EQ(drained.size(), 2u);          // the file's reorder delay
    EXPECT_NEAR(last_step, 400000, 10000);  // 25 pictures a second
    EXPECT_EQ(log.Count("No data in video queue. EOF?"), 1);
}

TEST(VideoDecoder, ASeekDuringTheDrainDecodesTheNewPackets) {
    LogCapture log;
    FakeSource source(Fixture("dec_bframes.mkv"));
    source.DemuxAll();
    const VideoBitmapHeader header{160, 120, 12};
    std::vector<std::uint8_t> buffer(COrvikVideoDecoder::DestinationSize(header, false));
    COrvikVideoDecoder decoder;
    // Decode up to the first held-back picture (taking the end marker delivers it); one more
    // is still held.
    int pictures = 0;
    for (int steps = 0; steps < 200 && source.video->Size() > 0; ++steps) {
        Step s = Decode(decoder, source, header, buffer, buffer.size(), false);
        ASSERT_TRUE(s.result);
        if (s.completed) ++pictures;
    }
    ASSERT_EQ(source.video->Size(), 0);
    EXPECT_EQ(pictures, 49);

    // A seek: the probe flushes the decoder; the delivery thread starts again before the worker
    // has queued anything, so the step waits for packets instead of reporting the end.
    ASSERT_EQ(source.probe.Seek(0), 0);
    source.video->ResetTimestamps();
    std::atomic<int> done{0};
    Step first;
    std::thread delivery([&] {
        first = Decode(decoder, source, header, buffer, buffer.size(), false);
        done = 1;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(done.load(), 0);
    source.DemuxAll();
    ASSERT_TRUE(WaitFor([&] { return done.load() == 1; }, 30));
    delivery.join();
    EXPECT_TRUE(first.result);
    EXPECT_GT(first.consumed, 0);
    const int rest = DecodeToEnd(decoder, source, header, buffer);
    EXPECT_EQ(rest + (first.completed ? 1 : 0), 50);
    EXPECT_EQ(log.Count("No data in video queue. EOF?"), 1);
}

TEST(VideoDecoder, EndMarkerAtTheHeadEndsAtOnce) {
    FakeSource source(Fixture("h264_aac.mkv"));
    source.video->PutEndOfFile();
    LogCapture log;
    const VideoBitmapHeader header{320, 240, 12};
    std::vector<std::uint8_t> buffer(COrvikVideoDecoder::DestinationSize(header, false));
    COrvikVideoDecoder decoder;
    Step s = Decode(decoder, source, header, buffer, buffer.size(), false);
    EXPECT_FALSE(s.result);
    EXPECT_EQ(s.start, 0);
    EXPECT_EQ(log.Count("info: COrvikVideoDecoder::DecodeFrameToBuffer: No data in video queue. EOF?\n"), 1);
}

// Reads the first n video packets of the source's file.
std::vector<AVPacket> FirstVideoPackets(FakeSource& source, int n) {
    std::vector<AVPacket> packets;
    while (static_cast<int>(packets.size()) < n) {
        AVPacket p{};
        if (!source.probe.ReadPacket(&p)) break;
        if (p.stream_index == source.probe.VideoIndex())
            packets.push_back(p);
        else
            av_packet_unref(&p);
    }
    return packets;
}

TEST(VideoDecoder, WaitsForFiveQueuedPacketsAndCanBeAborted) {
    FakeSource source(Fixture("h264_aac.mkv"));
    std::vector<AVPacket> packets = FirstVideoPackets(source, 5);
    ASSERT_EQ(packets.size(), 5u);
    for (int i = 0; i < 3; ++i) source.video->Put(&packets[i]);
    const VideoBitmapHeader header{320, 240, 12};
    std::vector<std::uint8_t> buffer(COrvikVideoDecoder::DestinationSize(header, false));
    COrvikVideoDecoder decoder;
    std::atomic<int> done{0};
    Step s;
    std::thread delivery([&] {
        s = Decode(decoder, source, header, buffer, buffer.size(), false);
        done = 1;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(done.load(), 0);  // 3 queued: still waiting
    source.video->Put(&packets[3]);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(done.load(), 0);  // 4 queued: still waiting
    source.video->Put(&packets[4]);
    ASSERT_TRUE(WaitFor([&] { return done.load() == 1; }));
    delivery.join();
    EXPECT_TRUE(s.result);
    EXPECT_TRUE(s.completed);
    EXPECT_EQ(source.video->Size(), 4);

    // With 4 queued and nothing coming, an abort (a pin stopping for a seek) ends the wait.
    done = 0;
    std::thread stuck([&] {
        s = Decode(decoder, source, header, buffer, buffer.size(), false);
        done = 1;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(done.load(), 0);
    source.video->Abort();
    ASSERT_TRUE(WaitFor([&] { return done.load() == 1; }));
    stuck.join();
    EXPECT_FALSE(s.result);
    EXPECT_EQ(source.video->Size(), 4);  // nothing taken
}

TEST(VideoDecoder, ACorruptPacketYieldsNoPictureAndDecodingGoesOn) {
    FakeSource source(Fixture("h264_aac.mkv"));
    std::vector<AVPacket> packets = FirstVideoPackets(source, 4);
    ASSERT_EQ(packets.size(), 4u);
    const std::int64_t dts = packets[0].dts;
    source.video->Put(&packets[0]);
    // Noise where a picture should be, stamped between the first two.
    AVPacket noise = probe_test::MakePacket(dts + 20, 64);
    noise.stream_index = source.probe.VideoIndex();
    source.video->Put(&noise);
    for (int i = 1; i < 4; ++i) source.video->Put(&packets[i]);
    source.PutVideoEndOfFile();
    const VideoBitmapHeader header{320, 240, 12};
    std::vector<std::uint8_t> buffer(COrvikVideoDecoder::DestinationSize(header, false));
    COrvikVideoDecoder decoder;
    Step first = Decode(decoder, source, header, buffer, buffer.size(), false);
    ASSERT_TRUE(first.result && first.completed);
    Step corrupt = Decode(decoder, source, header, buffer, buffer.size(), false);
    EXPECT_TRUE(corrupt.result);     // the video goes on
    EXPECT_EQ(corrupt.consumed, 0);  // refused by the decoder: a decode error
    EXPECT_EQ(corrupt.start, 0);     // so the pin makes no sample of it
    int pictures = 0;
    for (int i = 0; i < 10; ++i) {
        Step s = Decode(decoder, source, header, buffer, buffer.size(), false);
        if (!s.result) break;
        pictures += s.completed ? 1 : 0;
    }
    EXPECT_EQ(pictures, 3);  // the three packets after the noise
}

TEST(VideoDecoder, BuildsFullDialogueLines) {
    const struct {
        const char* text;
        std::int64_t start, end;
        const char* expected;
    } cases[] = {
        {"0,0,Default,,0,0,0,,First embedded line", 500, 2500,
         "Dialogue: 0,0:00:00.50,0:00:02.50,Default,,0,0,0,,First embedded line"},
        {"12,1,Sign,Bob,1,2,3,Fade,a, b, {\\i1}c", 3723456, 3725000,
         "Dialogue: 1,1:02:03.45,1:02:05.00,Sign,Bob,1,2,3,Fade,a, b, {\\i1}c"},
        {"Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,as is", 0, 0,
         "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,as is"},
        {"no fields", 0, 10, ""},
        {"1,", 0, 10, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(COrvikVideoDecoder::BuildDialogueLine(c.text, c.start, c.end), c.expected);
    EXPECT_EQ(COrvikVideoDecoder::BuildDialogueLine(nullptr, 0, 0), "");
    EXPECT_EQ(FormatAssTime(-5), "0:00:00.00");
    EXPECT_EQ(FormatAssTime(36000000), "10:00:00.00");
}

// Reads packets into the queues the way the filter's worker does: until the video queue holds
// more than 10 (the subtitle queue never counts), or to the end of the file.
void DemuxAhead(FakeSource& source) {
    if (source.video_end_queued) return;
    while (source.video->Size() <= 10) {
        AVPacket packet{};
        if (!source.probe.ReadPacket(&packet)) {
            source.PutVideoEndOfFile();
            if (source.audio) source.audio->PutEndOfFile();
            if (source.subtitle) source.subtitle->PutEndOfFile();
            return;
        }
        if (packet.stream_index == source.probe.VideoIndex())
            source.video->Put(&packet);
        else if (source.audio && packet.stream_index == source.probe.AudioIndex())
            source.audio->Put(&packet);
        else if (source.subtitle && packet.stream_index == source.probe.SubtitleIndex())
            source.subtitle->Put(&packet);
        else
            av_packet_unref(&packet);
    }
}

// Decodes h264_aac.mkv (320 x 240; embedded lines 0.5-2.5 s and 3-4.5 s) as the pin would, with
// the worker reading ahead, and returns the last picture whose start is at or before `at`.
std::vector<std::uint8_t> PictureAt(REFERENCE_TIME at, bool subtitles, bool rgb) {
    FakeSource source(Fixture("h264_aac.mkv"));
    if (!subtitles) source.probe.DisableStream(CPlaybackInfo::kSubtitle);
    const VideoBitmapHeader header{320, 240, static_cast<std::uint16_t>(rgb ? 24 : 12)};
    std::vector<std::uint8_t> buffer(COrvikVideoDecoder::DestinationSize(header, rgb));
    std::vector<std::uint8_t> shown;
    COrvikVideoDecoder decoder;
    for (int i = 0; i < 200; ++i) {
        DemuxAhead(source);
        Step s = Decode(decoder, source, header, buffer, buffer.size(), rgb);
        if (!s.result || (s.completed && s.start > at)) break;
        if (s.completed) shown = buffer;
    }
    return shown;
}

TEST(VideoDecoder, HandsEachSubtitlePacketOverWhenItsTimeComes) {
    // Lines at 0.5 s and 3 s: each is taken from the queue with the first picture at or after its
    // time, not earlier (a bitmap would show early, and a text line would replace the one before).
    ShutdownSubtitles();
    CSubtitle::Setup(320, 240);
    FakeSource source(Fixture("h264_aac.mkv"));
    source.DemuxAll();
    ASSERT_TRUE(source.subtitle);
    ASSERT_EQ(source.subtitle->Size(), 3);  // two lines and the end marker
    const VideoBitmapHeader header{320, 240, 12};
    std::vector<std::uint8_t> buffer(COrvikVideoDecoder::DestinationSize(header, false));
    COrvikVideoDecoder decoder;
    int pictures = 0;
    for (;;) {
        AVPacket due{};
        const bool pending = source.subtitle->Peek(&due) && CPacketQueue2::IsRealPacket(due);
        const int before = source.subtitle->Size();
        Step s = DecodePicture(decoder, source, header, buffer, buffer.size(), false);
        if (!s.result) break;
        ++pictures;
        if (!pending) continue;
        if (s.start >= due.pts) {
            EXPECT_LT(source.subtitle->Size(), before) << "due at " << due.pts << ", picture at " << s.start;
        } else {
            EXPECT_EQ(source.subtitle->Size(), before) << "due at " << due.pts << ", picture at " << s.start;
        }
    }
    EXPECT_EQ(pictures, 125);
    EXPECT_EQ(source.subtitle->Size(), 0);
    ShutdownSubtitles();
}

TEST(VideoDecoder, EmbeddedAssSubtitlesAreDrawnIntoThePicture) {
    const struct {
        REFERENCE_TIME at;
        bool rgb;
    } cases[] = {{10000000, false}, {35000000, false}, {10000000, true}, {40000000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.at << (c.rgb ? " RGB24" : " YV12"));
        ShutdownSubtitles();
        CSubtitle::Setup(320, 240);
        const std::vector<std::uint8_t> plain = PictureAt(c.at, false, c.rgb);
        const std::vector<std::uint8_t> with = PictureAt(c.at, true, c.rgb);
        ShutdownSubtitles();
        ASSERT_FALSE(plain.empty());
        ASSERT_EQ(plain.size(), with.size());
        // Luma (YV12) or bottom-up rows (RGB24): the line sits near the picture's bottom, so the
        // top half is untouched and the bottom quarter carries it.
        const std::size_t row = c.rgb ? 960 : 320;
        auto differing = [&](int from_row, int to_row) {  // in picture rows, top = 0
            int n = 0;
            for (int r = from_row; r < to_row; ++r) {
                const std::size_t line = static_cast<std::size_t>(c.rgb ? 239 - r : r);
                for (std::size_t i = line * row; i < (line + 1) * row; ++i) n += plain[i] != with[i];
            }
            return n;
        };
        EXPECT_EQ(differing(0, 120), 0);
        EXPECT_GT(differing(180, 240), 100);
    }
}

// The subtitle delay on the decoder's own path: the lines of h264_aac.mkv (0.5-2.5 s, 3-4.5 s)
// are handed over and drawn by the picture's time minus the delay, so a positive delay shows
// them later and a negative one earlier (the line at 3 s already on the picture at 2.9 s).
TEST(VideoDecoder, TheSubtitleDelayMovesEmbeddedLinesInThePicture) {
    const struct {
        REFERENCE_TIME at;
        REFERENCE_TIME delay;
        bool shown;
    } cases[] = {
        {26000000, 0, false},           // between the lines
        {26000000, 2000000, true},      // +200 ms: the first line still shows at 2.6 s
        {29000000, 0, false},
        {29000000, -2000000, true},     // -200 ms: the second line already shows at 2.9 s
        {6000000, 2000000, false},      // +200 ms: the first line not yet at 0.6 s
        {6000000, 0, true},
        {46000000, 0, false},
        {46000000, 2000000, true},      // +200 ms: the second line shows until 4.7 s
        {48000000, 2000000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.at << ", delay " << c.delay);
        ShutdownSubtitles();
        CSubtitle::Setup(320, 240);
        SetSubtitleDelay(0);
        const std::vector<std::uint8_t> plain = PictureAt(c.at, false, false);
        SetSubtitleDelay(c.delay);
        const std::vector<std::uint8_t> with = PictureAt(c.at, true, false);
        SetSubtitleDelay(0);
        ShutdownSubtitles();
        ASSERT_FALSE(plain.empty());
        ASSERT_EQ(plain.size(), with.size());
        int differing = 0;
        for (std::size_t i = 180 * 320; i < 240 * 320; ++i) differing += plain[i] != with[i];
        if (c.shown)
            EXPECT_GT(differing, 100);
        else
            EXPECT_EQ(differing, 0);
    }
}

}  // namespace
