/*
 * Runs the audio decoder over small media fixtures and checks the amount, format and timing of the
 * PCM it delivers. A FakeSource parses a fixture, DemuxAll fills its packet queues, and SetFilter
 * connects the decoder to that source; only then is there anything to decode. AudioDecodeFrame
 * yields converted sound piece by piece, while FillSamples gathers at least the requested number
 * of bytes unless the audio ends first. Decoder and tests share the conversion state held by the
 * source's probe, so a reference to it shows what decoding has changed. Later tests cover a
 * failing converter, a video backlog, a reset and an aborted queue.
 */
#include "pipeline/audio_decoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "support/probe_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

using probe_test::FakeSource;
using probe_test::Fixture;
using probe_test::MakePacket;

namespace {

constexpr int kCapacity = 576000;  // the audio pin's sample size

struct Totals {
    std::int64_t bytes = 0;
    int calls = 0;
    bool ended = false;
    REFERENCE_TIME first_time_of_first_call = -1;
};

// Calls FillSamples until it reports the end and adds up what it delivered. For the 264,600 bytes
// of audio.wav that takes two calls: the first returns at least 192,000 bytes, the second the
// remainder together with false.
Totals DecodeAll(COrvikAudioDecoder& decoder) {
    Totals t;
    std::vector<std::uint8_t> buffer(kCapacity);
    // The bound keeps a decoder that never ends from hanging the test; the caller then sees ended
    // still false.
    for (int i = 0; i < 1000; ++i) {
        // Goes in as the number of bytes wanted and comes back as the number delivered, so it must
        // be set afresh for every call.
        int bytes = COrvikAudioDecoder::kWantedBytes;
        REFERENCE_TIME first = 0, next = -1;
        const bool more = decoder.FillSamples(buffer.data(), &bytes, kCapacity, &first, &next);
        EXPECT_GE(bytes, 0);
        EXPECT_LE(bytes, kCapacity);
        if (t.first_time_of_first_call < 0) t.first_time_of_first_call = first;
        // Added before the end is looked at, because the last call can deliver sound too.
        t.bytes += bytes;
        ++t.calls;
        if (!more) {
            t.ended = true;
            break;
        }
        // A call that did not end the audio delivers at least what was asked for.
        EXPECT_GE(bytes, COrvikAudioDecoder::kWantedBytes);
    }
    return t;
}

TEST(AudioDecoder, DecodesEachFixtureToTheExpectedAmountOfPcm) {
    const struct {
        const char* file;
        int rate, channels;
        double seconds;
        double tolerance;  // share of the bytes (codec priming and padding)
        bool resampler;    // decodes to something other than interleaved 16-bit
    } cases[] = {
        {"audio.wav", 44100, 1, 3.0, 0.0, false},        {"audio.flac", 48000, 1, 3.0, 0.0, false},
        {"audio.mp3", 44100, 1, 3.0, 0.02, true},        {"audio.ogg", 48000, 1, 3.0, 0.02, true},
        {"audio.opus", 48000, 1, 3.0, 0.02, true},       {"h264_aac.mkv", 48000, 1, 5.0, 0.02, true},
        {"mpeg2_mp2.ts", 48000, 1, 5.0, 0.03, true},     {"ac3_51.mkv", 44100, 2, 3.0, 0.02, true},
        {"probe_flac_51.mka", 48000, 2, 1.0, 0.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        LogCapture log;
        FakeSource source(Fixture(c.file));
        ASSERT_EQ(source.parse_result, S_OK);
        source.video.reset();  // audio on its own: no video queue to hold it back
        source.DemuxAll();
        COrvikAudioDecoder decoder;
        decoder.SetFilter(&source);
        const Totals t = DecodeAll(decoder);
        EXPECT_TRUE(t.ended);
        // Two bytes per sample: audio.wav gives 3 * 44,100 * 1 * 2 = 264,600, and the stereo
        // output of ac3_51.mkv 3 * 44,100 * 2 * 2 = 529,200.
        const double expected = c.seconds * c.rate * c.channels * 2;
        // The extra 1 still lets a row with zero tolerance be off by one byte, but the next check
        // demands whole sample frames, so together they require the exact size.
        EXPECT_NEAR(static_cast<double>(t.bytes), expected, expected * c.tolerance + 1) << t.bytes;
        EXPECT_EQ(t.bytes % (2 * c.channels), 0);
        const AudioConversionState& s = source.probe.AudioState();
        EXPECT_EQ(s.target_sample_rate, c.rate);
        EXPECT_EQ(s.target_channels, c.channels);
        EXPECT_EQ(s.resampler != nullptr, c.resampler);
        // The end is logged once for the whole file, however many calls it took to get there.
        EXPECT_EQ(log.Count("info: COrvikAudioDecoder::AudioDecodeFrame: No data in audio queue. EOF?\n"), 1);
    }
}

TEST(AudioDecoder, PcmWithoutConversionIsCopiedUnchanged) {
    FakeSource source(Fixture("audio.wav"));
    ASSERT_EQ(source.parse_result, S_OK);
    // The raw payload of every packet, in order.
    std::vector<std::uint8_t> raw;
    {
        // A second, independent reader supplies the expected bytes without going through the queue
        // or the decoder.
        CPlaybackInfo reader;
        ASSERT_EQ(reader.ParseMediaContext(Fixture("audio.wav")), S_OK);
        AVPacket p{};
        while (reader.ReadPacket(&p)) {
            // The data has to be copied before the unref below, which gives up the packet's
            // buffer.
            raw.insert(raw.end(), p.data, p.data + p.size);
            av_packet_unref(&p);
        }
    }
    source.DemuxAll();
    COrvikAudioDecoder decoder;
    decoder.SetFilter(&source);
    std::vector<std::uint8_t> all, buffer(kCapacity);
    for (;;) {
        int bytes = COrvikAudioDecoder::kWantedBytes;
        REFERENCE_TIME first = 0, next = 0;
        const bool more = decoder.FillSamples(buffer.data(), &bytes, kCapacity, &first, &next);
        // Only the delivered bytes are taken; the rest of the buffer may still hold sound from the
        // call before.
        all.insert(all.end(), buffer.begin(), buffer.begin() + bytes);
        if (!more) break;
    }
    EXPECT_EQ(source.probe.AudioState().resampler, nullptr);
    EXPECT_EQ(all, raw);
}

TEST(AudioDecoder, FloatDecodingStreamGetsAResamplerOnItsFirstFrame) {
    FakeSource source(Fixture("audio.opus"));
    ASSERT_EQ(source.parse_result, S_OK);
    source.DemuxAll();
    COrvikAudioDecoder decoder;
    decoder.SetFilter(&source);
    // A reference, not a copy: the checks after the decode see the same object as changed by the
    // first frame.
    const AudioConversionState& s = source.probe.AudioState();
    EXPECT_EQ(s.resampler, nullptr);
    // Before any frame is decoded the source format equals the 16-bit target, so there is nothing
    // to convert. The first frame brings a float format, and that difference leads to the
    // resampler.
    EXPECT_EQ(s.source_sample_format, AV_SAMPLE_FMT_S16);
    bool end = false;
    REFERENCE_TIME packet_time = -1;
    const int n = decoder.AudioDecodeFrame(&end, &packet_time);
    ASSERT_FALSE(end);
    ASSERT_GT(n, 0);
    EXPECT_EQ(n % 2, 0);
    EXPECT_NE(s.resampler, nullptr);
    const AVSampleFormat decoded = static_cast<AVSampleFormat>(s.source_sample_format);
    EXPECT_TRUE(decoded == AV_SAMPLE_FMT_FLT || decoded == AV_SAMPLE_FMT_FLTP) << av_get_sample_fmt_name(decoded);
    // The target never changes.
    EXPECT_EQ(s.target_sample_format, AV_SAMPLE_FMT_S16);
    EXPECT_EQ(s.target_channels, 1);
    EXPECT_EQ(decoder.Output() != nullptr, true);
}

// A converter that cannot be made drops the frame with a line on standard error; every following
// frame tries again (here every one fails: the target rate is invalid), and the audio then ends.
TEST(AudioDecoder, AConverterThatCannotBeMadeDropsEachFrameWithALine) {
    FakeSource source(Fixture("audio.opus"));  // decodes to float, 48 kHz mono
    ASSERT_EQ(source.parse_result, S_OK);
    source.DemuxAll();
    AudioConversionState& s = source.probe.AudioState();
    // Zero is no valid output rate, so setting up the converter fails for every frame.
    s.target_sample_rate = 0;
    COrvikAudioDecoder decoder;
    decoder.SetFilter(&source);
    testing::internal::CaptureStderr();
    bool end = false;
    REFERENCE_TIME packet_time = 0;
    // A dropped frame does not end the call: it goes on to the next one, so this single call works
    // through the whole queue and returns -1 with the end flag set.
    const int n = decoder.AudioDecodeFrame(&end, &packet_time);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(n, -1);
    EXPECT_TRUE(end);
    const std::string line = std::string("Cannot create sample rate converter for conversion of 48000 Hz ") +
                             av_get_sample_fmt_name(AV_SAMPLE_FMT_FLTP) + " 1 channels to 0 Hz s16 1 channels!\n";
    std::size_t count = 0;
    // Resumes behind each match, so every line is counted once.
    for (std::size_t at = err.find(line); at != std::string::npos; at = err.find(line, at + line.size())) ++count;
    // Three seconds in 20 ms frames make about 150 attempts, so 100 leaves some room.
    EXPECT_GE(count, 100u) << err.substr(0, 300);  // 3 s of 20 ms frames, each tried
    // Besides them only the resampler's own complaints ("[SWR @ 0x...] ...").
    std::istringstream lines(err);
    // getline removes the newline, which is put back for the comparison with the expected line.
    for (std::string l; std::getline(lines, l);) EXPECT_TRUE(l + "\n" == line || l.rfind("[SWR @", 0) == 0) << l;
    EXPECT_EQ(s.resampler, nullptr);
    EXPECT_EQ(s.source_sample_format, AV_SAMPLE_FMT_S16);  // unchanged: the next frame tries again
}

TEST(AudioDecoder, FiveOneIsConvertedToStereoWhenTheDecoderIgnoresTheRequest) {
    FakeSource source(Fixture("probe_flac_51.mka"));
    ASSERT_EQ(source.parse_result, S_OK);
    source.DemuxAll();
    COrvikAudioDecoder decoder;
    decoder.SetFilter(&source);
    std::vector<std::uint8_t> buffer(kCapacity);
    int bytes = COrvikAudioDecoder::kWantedBytes;
    REFERENCE_TIME first = 0, next = 0;
    // One second of 48 kHz stereo is 48,000 * 2 * 2 = 192,000 bytes, exactly what is asked for, so
    // this one call takes in the whole clip.
    decoder.FillSamples(buffer.data(), &bytes, kCapacity, &first, &next);
    const AudioConversionState& s = source.probe.AudioState();
    // The count found in the decoded sound, not the two channels asked for. The difference from
    // the target is what calls for a converter.
    EXPECT_EQ(s.source_channels, 6);
    EXPECT_EQ(s.target_channels, 2);
    EXPECT_EQ(s.target_channel_layout, static_cast<std::int64_t>(AV_CH_LAYOUT_STEREO));
    EXPECT_NE(s.resampler, nullptr);
    // The same sine on every channel: left and right carry the same, non-silent signal.
    const std::int16_t* samples = reinterpret_cast<const std::int16_t*>(buffer.data());
    int loud = 0, unequal = 0;
    // A stereo frame is 4 bytes, with the left sample at index 2i and the right one at 2i + 1.
    for (int i = 0; i < bytes / 4; ++i) {
        if (std::abs(samples[2 * i]) > 1000) ++loud;
        if (samples[2 * i] != samples[2 * i + 1]) ++unequal;
    }
    // More than a quarter of the frames must be louder than 1000 out of 32,767, since pure silence
    // would pass the comparison of left and right as well.
    EXPECT_GT(loud, bytes / 4 / 4);
    EXPECT_EQ(unequal, 0);
}

TEST(AudioDecoder, ReportsTheFirstPacketTimeAndTheNextQueuedTime) {
    FakeSource source(Fixture("h264_aac.mkv"));
    ASSERT_EQ(source.parse_result, S_OK);
    source.video.reset();
    source.DemuxAll();
    // Start in the middle, as after a seek (a first packet at time 0 would read as "none").
    for (int i = 0; i < 10; ++i) {
        AVPacket skipped{};
        ASSERT_TRUE(source.audio->Get(&skipped));
        // Get hands the packet over, so whoever took it has to free it.
        CPacketQueue2::FreePacket(&skipped);
    }
    AVPacket head{};
    // Peek leaves the packet in the queue, so head is only looked at and must not be freed here.
    ASSERT_TRUE(source.audio->Peek(&head));
    const REFERENCE_TIME first_packet = head.pts;
    ASSERT_GT(first_packet, 0);
    COrvikAudioDecoder decoder;
    decoder.SetFilter(&source);
    std::vector<std::uint8_t> buffer(kCapacity);
    int bytes = COrvikAudioDecoder::kWantedBytes;
    REFERENCE_TIME first = -1, next = -1;
    ASSERT_TRUE(decoder.FillSamples(buffer.data(), &bytes, kCapacity, &first, &next));
    EXPECT_EQ(first, first_packet);
    // The decoder has taken its packets by now, so the front of the queue is the first one it has
    // not used.
    ASSERT_TRUE(source.audio->Peek(&head));
    EXPECT_EQ(next, head.pts);
    EXPECT_GT(next, first);
    // 192,000 bytes of 48 kHz mono are 2 s: the next queued packet lies about 2 s on.
    EXPECT_NEAR(static_cast<double>(next - first), 2.0e7, 0.1e7);
}

TEST(AudioDecoder, EndMarkerInTheMiddleOfASampleEndsTheAudio) {
    FakeSource source(Fixture("audio.wav"));
    source.DemuxAll();
    COrvikAudioDecoder decoder;
    decoder.SetFilter(&source);
    std::vector<std::uint8_t> buffer(kCapacity);
    int bytes = COrvikAudioDecoder::kWantedBytes;
    REFERENCE_TIME first = 0, next = 0;
    ASSERT_TRUE(decoder.FillSamples(buffer.data(), &bytes, kCapacity, &first, &next));
    EXPECT_GE(bytes, COrvikAudioDecoder::kWantedBytes);
    int rest = COrvikAudioDecoder::kWantedBytes;
    // Returns false although it delivers sound: the short last buffer and the end arrive in the
    // same call. At most 264,600 - 192,000 = 72,600 bytes can be left for it.
    EXPECT_FALSE(decoder.FillSamples(buffer.data(), &rest, kCapacity, &first, &next));
    EXPECT_EQ(bytes + rest, 264600);  // 3 s of 44.1 kHz mono: the rest of the file, then the end
}

TEST(AudioDecoder, PiledUpVideoDoesNotEndTheAudio) {
    // Over 260 unread video packets: the audio waits (here the video is never read, so only for
    // the stall) and then decodes on; it does not take the backlog for its end.
    LogCapture log;
    FakeSource source(Fixture("h264_aac.mkv"));
    ASSERT_EQ(source.parse_result, S_OK);
    source.DemuxAll();
    // Each Put makes the queue longer, so the loop stops at one packet more than kPackets, just
    // past the gate's limit. The video queue is kept here, unlike in the tests that remove it to
    // let the audio run alone.
    while (source.video->Size() <= CVideoBacklogGate::kPackets) {
        AVPacket p = MakePacket(100000 + source.video->Size() * 40);
        source.video->Put(&p);
    }
    COrvikAudioDecoder decoder;
    decoder.SetFilter(&source);
    std::vector<std::uint8_t> buffer(kCapacity);
    int bytes = COrvikAudioDecoder::kWantedBytes;
    REFERENCE_TIME first = 0, next = 0;
    EXPECT_TRUE(decoder.FillSamples(buffer.data(), &bytes, kCapacity, &first, &next));
    EXPECT_GE(bytes, COrvikAudioDecoder::kWantedBytes);
    EXPECT_EQ(log.Count("No data in audio queue. EOF?"), 0);
}

TEST(AudioDecoder, ResetDropsTheCurrentPacketAndDecodingGoesOn) {
    FakeSource source(Fixture("audio.flac"));
    source.DemuxAll();
    COrvikAudioDecoder decoder;
    decoder.SetFilter(&source);
    bool end = false;
    REFERENCE_TIME t = 0;
    ASSERT_GT(decoder.AudioDecodeFrame(&end, &t), 0);
    decoder.Reset();
    // A pointer obtained from Output before the reset must not be used after it.
    EXPECT_EQ(decoder.Output(), nullptr);
    {
        // The codec context belongs to the probe, not to the decoder, so it is flushed separately
        // and under the probe's lock. The block releases the lock before decoding goes on.
        std::lock_guard<std::recursive_mutex> guard(source.probe.Lock());
        avcodec_flush_buffers(source.probe.CodecContext(CPlaybackInfo::kAudio));
    }
    EXPECT_GT(decoder.AudioDecodeFrame(&end, &t), 0);
    EXPECT_FALSE(end);
}

TEST(AudioDecoder, AnAbortedQueueEndsTheWaitForAPacket) {
    LogCapture log;
    FakeSource source(Fixture("audio.flac"));  // nothing demuxed: the queue stays empty
    COrvikAudioDecoder decoder;
    decoder.SetFilter(&source);
    std::atomic<int> done{0};
    // Not atomic: the thread writes it before setting done, and it is read here only after the
    // join. It starts as true, so the false expected below must come from FillSamples.
    bool result = true;
    std::thread delivery([&] {
        std::vector<std::uint8_t> buffer(kCapacity);
        int bytes = COrvikAudioDecoder::kWantedBytes;
        REFERENCE_TIME first = 0, next = 0;
        result = decoder.FillSamples(buffer.data(), &bytes, kCapacity, &first, &next);
        done = 1;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    // After 40 ms the thread must still be waiting: an empty queue alone is not the end of the
    // audio.
    EXPECT_EQ(done.load(), 0);
    source.audio->Abort();
    // Limits the wait to 10 seconds, so an abort that wakes nobody shows up as a failed check and
    // not as an endless loop.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(done.load(), 1);
    delivery.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(log.Count("No data in audio queue. EOF?"), 0);  // not an end of file
}

}  // namespace
