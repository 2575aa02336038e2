// Surround and precision: a 5.1 stream keeps its six channels and their places when the sound
// device takes six or more, and is mixed down to stereo otherwise; a 24-bit source goes out as
// float to a device that takes float, with its detail below 16 bits intact.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pipeline/audio_decoder.h"
#include "support/probe_support.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

using probe_test::FakeSource;
using probe_test::Fixture;

namespace {

// Size in bytes of the buffer handed to FillSamples; it holds 24000 frames of six floats (576000 /
// 24).
constexpr int kCapacity = 576000;

// Decoded output of the whole fixture, as one float per sample (16-bit scaled to -1..1).
std::vector<float> DecodeAll(FakeSource& source) {
    // The source must have been through DemuxAll already, since no worker thread fills its queues
    // during the loop.
    COrvikAudioDecoder decoder;
    decoder.SetFilter(&source);
    std::vector<std::uint8_t> buffer(kCapacity);
    std::vector<float> samples;
    const bool is_float = source.probe.AudioState().target_sample_format == AV_SAMPLE_FMT_FLT;
    // The bound ends the test even if the decoder never reports the end of its data.
    for (int i = 0; i < 1000; ++i) {
        // Goes in as the wanted amount and comes back as the amount to read from the buffer, so it
        // is set anew for each call. 8 bytes back mean 2 floats or 4 16-bit samples.
        int bytes = COrvikAudioDecoder::kWantedBytes;
        REFERENCE_TIME first = 0, next = 0;
        const bool more = decoder.FillSamples(buffer.data(), &bytes, kCapacity, &first, &next);
        if (is_float) {
            const auto* f = reinterpret_cast<const float*>(buffer.data());
            samples.insert(samples.end(), f, f + bytes / 4);
        } else {
            const auto* s = reinterpret_cast<const std::int16_t*>(buffer.data());
            // Dividing by 32768 maps -32768 to -1.0 and 16384 to 0.5, so one set of level
            // thresholds serves both formats.
            for (int k = 0; k < bytes / 2; ++k) samples.push_back(s[k] / 32768.0f);
        }
        // Checked after the copy, so whatever the last call delivered is kept too.
        if (!more) break;
    }
    return samples;
}

// Root mean square level of each channel, from interleaved samples; channels must not be 0. The
// division drops an incomplete last frame, and input without a full frame gives 0.0 for every
// channel.
std::vector<double> ChannelRms(const std::vector<float>& samples, int channels) {
    std::vector<double> sum(static_cast<std::size_t>(channels), 0.0);
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            // With six channels, frame 2 of channel 1 is at index 2 * 6 + 1 = 13.
            const double v = samples[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
            sum[static_cast<std::size_t>(c)] += v * v;
        }
    for (double& s : sum) s = frames ? std::sqrt(s / static_cast<double>(frames)) : 0.0;
    return sum;
}

}  // namespace

// Runs the same 5.1 file against five device limits. A limit of eight does not widen the six
// channels, and a limit of four leads to stereo, not to a four-channel layout.
TEST(Surround, TheDevicesLimitsChooseChannelsAndPrecision) {
    const struct {
        const char* name;
        AudioOutputLimits limits;
        int channels;
        std::int64_t layout;
        int format;
    } cases[] = {
        {"six float channels", {6, true}, 6, AV_CH_LAYOUT_5POINT1, AV_SAMPLE_FMT_FLT},
        {"eight float channels", {8, true}, 6, AV_CH_LAYOUT_5POINT1, AV_SAMPLE_FMT_FLT},
        {"six 16-bit channels", {6, false}, 6, AV_CH_LAYOUT_5POINT1, AV_SAMPLE_FMT_S16},
        {"four float channels", {4, true}, 2, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_FLT},
        {"stereo 16-bit (the default)", {}, 2, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The limits go in through the constructor, ahead of the parse, so each case needs a
        // source of its own.
        FakeSource source(Fixture("music/center_51.flac"), 1, c.limits);
        ASSERT_EQ(source.parse_result, S_OK);
        source.DemuxAll();
        const std::vector<float> samples = DecodeAll(source);
        const AudioConversionState& s = source.probe.AudioState();
        EXPECT_EQ(s.target_channels, c.channels);
        EXPECT_EQ(s.target_channel_layout, c.layout);
        EXPECT_EQ(s.target_sample_format, c.format);
        // More than 40000 frames must come out, which is 240000 samples for six channels; a decode
        // that stopped early would make the levels below mean little.
        ASSERT_GT(samples.size(), 40000u * static_cast<std::size_t>(c.channels));
        const std::vector<double> rms = ChannelRms(samples, c.channels);
        if (c.channels == 6) {
            // The tone stays in the front centre (the third channel); the others stay silent.
            for (int ch = 0; ch < 6; ++ch) {
                if (ch == 2)
                    EXPECT_GT(rms[2], 0.05) << "centre";
                else
                    EXPECT_LT(rms[static_cast<std::size_t>(ch)], 1e-3) << "channel " << ch;
            }
        } else {
            // Mixed down: the centre is heard equally on both sides.
            EXPECT_GT(rms[0], 0.01);
            // Two silent channels would also be equal, which is why the level of the first is
            // checked as well.
            EXPECT_NEAR(rms[0], rms[1], 1e-3);
        }
    }
}

TEST(Surround, FloatOutputKeepsTheDetailBelowSixteenBits) {
    FakeSource source(Fixture("music/center_51.flac"), 1, {6, true});
    ASSERT_EQ(source.parse_result, S_OK);
    source.DemuxAll();
    const std::vector<float> samples = DecodeAll(source);
    // In 16-bit output each sample would be a whole step and the count below would stay at zero.
    ASSERT_EQ(source.probe.AudioState().target_sample_format, AV_SAMPLE_FMT_FLT);
    // A 24-bit tone: most centre samples fall between two 16-bit steps.
    int between = 0, total = 0;
    // Starts at the third channel and moves on by one frame of six, so only centre samples are
    // visited.
    for (std::size_t i = 2; i < samples.size(); i += 6) {
        const double steps = samples[i] * 32768.0;
        // Leaves out silence and values next to it, which say nothing about precision.
        if (std::fabs(samples[i]) < 1e-6) continue;
        ++total;
        // One 24-bit unit is 1/256 of a 16-bit step. A 24-bit value of 300 is 1.17 steps and
        // counts as between; 256 is exactly 1 step and does not. The tolerance of 0.01 also passes
        // over values up to two units from a whole step.
        if (std::fabs(steps - std::round(steps)) > 0.01) ++between;
    }
    ASSERT_GT(total, 1000);
    EXPECT_GT(between, total / 2);
}

// Checks the choice by itself, with no file or decoder. The rows expect a 16-bit source to stay
// 16-bit even on a float device, and wider formats to become float where the device takes it and
// 16-bit where it does not. Too many channels for the device, or ten with no mask, give stereo.
// The mask may change while the count stays: 5.1 with back speakers becomes AV_CH_LAYOUT_5POINT1,
// and three front channels become 2.1.
TEST(Surround, ChooseAudioOutputRules) {
    const struct {
        int channels;
        std::int64_t source_mask;
        int source_format;
        AudioOutputLimits limits;
        std::int64_t mask;
        int format;
    } cases[] = {
        {1, AV_CH_LAYOUT_MONO, AV_SAMPLE_FMT_S16, {8, true}, AV_CH_LAYOUT_MONO, AV_SAMPLE_FMT_S16},
        {2, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_FLTP, {2, true}, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_FLT},
        {2, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S32, {2, false}, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S16},
        {6, AV_CH_LAYOUT_5POINT1_BACK, AV_SAMPLE_FMT_FLTP, {6, true}, AV_CH_LAYOUT_5POINT1, AV_SAMPLE_FMT_FLT},
        {6, AV_CH_LAYOUT_5POINT1, AV_SAMPLE_FMT_S16, {2, false}, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S16},
        {8, AV_CH_LAYOUT_7POINT1, AV_SAMPLE_FMT_S32P, {8, true}, AV_CH_LAYOUT_7POINT1, AV_SAMPLE_FMT_FLT},
        {8, AV_CH_LAYOUT_7POINT1, AV_SAMPLE_FMT_S32P, {6, true}, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_FLT},
        {3, AV_CH_LAYOUT_SURROUND, AV_SAMPLE_FMT_DBL, {8, true}, AV_CH_LAYOUT_2POINT1, AV_SAMPLE_FMT_FLT},
        {10, 0, AV_SAMPLE_FMT_S16, {8, true}, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S16},
    };
    for (const auto& c : cases) {
        // No row expects -1, so an output left unwritten fails the comparison.
        std::int64_t mask = -1;
        int format = -1;
        CPlaybackInfo::ChooseAudioOutput(c.channels, c.source_mask, c.source_format, c.limits, &mask, &format);
        EXPECT_EQ(mask, c.mask) << c.channels << " channels, limit " << c.limits.channels;
        EXPECT_EQ(format, c.format) << c.channels << " channels, limit " << c.limits.channels;
    }
}
