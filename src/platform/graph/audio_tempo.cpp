/*
 * Stretches or squeezes packed PCM by running it through a libavfilter graph of a source, one or
 * more tempo stages and a sink. Open works out the stages for the wanted tempo and wires the
 * graph; Push then copies input into it, and Take collects whatever has come out, so one Push may
 * yield nothing and a later Take a lot. PushEnd marks the end of input, after which Push refuses
 * data until the next Open. Push and Take share one frame, so calls must not overlap.
 */
#include "platform/graph/audio_tempo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/logger.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

CAudioTempo::~CAudioTempo() {
    Close();
    av_frame_free(&frame_);
}

std::vector<double> CAudioTempo::Stages(double tempo, double lowest, double highest) {
    std::vector<double> stages;
    // Written as negated comparisons so that a NaN is rejected too. The result is then empty.
    if (!(tempo > 0) || !(lowest > 0) || lowest > 1 || highest < 1) return stages;
    // A factor within a hair of a limit is that limit: 0.25 is exactly two stages of 0.5.
    constexpr double kSlack = 1e-9;
    // A limit of exactly 1 is skipped, since dividing by 1 would never end the loop. With limits
    // 0.5 and 2, a tempo of 0.2 gives 0.5, 0.5 and 0.8; a tempo of 5 gives 2, 2 and 1.25.
    if (lowest < 1)
        while (tempo < lowest * (1 - kSlack)) {
            stages.push_back(lowest);
            tempo /= lowest;
        }
    if (highest > 1)
        while (tempo > highest * (1 + kSlack)) {
            stages.push_back(highest);
            tempo /= highest;
        }
    // The clamp removes the tiny excess that the slack lets through, so the filter never sees a
    // factor outside its range.
    stages.push_back(std::clamp(tempo, lowest, highest));
    return stages;
}

void CAudioTempo::StageLimits(double& lowest, double& highest) {
    // The limits of FFmpeg releases before 4.3, should the option not say.
    lowest = 0.5;
    highest = 2.0;
    const AVFilter* filter = avfilter_get_by_name("atempo");
    if (!filter || !filter->priv_class) return;
    const AVClass* cls = filter->priv_class;
    // The fake-object flag lets the option be looked up on the filter's class alone, without
    // creating an instance.
    if (const AVOption* o = av_opt_find(&cls, "tempo", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ)) {
        if (o->min > 0 && o->min <= 1) lowest = o->min;
        if (o->max >= 1) highest = o->max;
    }
}

void CAudioTempo::Close() {
    // Freeing the graph also frees its filter contexts and nulls graph_, so the two context
    // pointers must be cleared with it. frame_ survives for the next Open.
    avfilter_graph_free(&graph_);
    source_ = sink_ = nullptr;
    pts_ = 0;
    ended_ = false;
}

bool CAudioTempo::Open(const Format& format, double tempo) {
    Close();
    format_ = format;
    tempo_ = tempo;
    if (format.sampleRate <= 0 || format.channels < 1 || format.channels > 8 || !(tempo > 0)) return false;
    if (!frame_ && !(frame_ = av_frame_alloc())) return false;

    double lowest = 0, highest = 0;
    StageLimits(lowest, highest);
    std::string chain;
    for (double stage : Stages(tempo, lowest, highest)) {
        char text[48];
        std::snprintf(text, sizeof text, "%satempo=tempo=%.9g", chain.empty() ? "" : ",", stage);
        chain += text;
    }

    AVChannelLayout layout{};
    av_channel_layout_default(&layout, format.channels);
    char layoutName[64] = {};
    av_channel_layout_describe(&layout, layoutName, sizeof layoutName);
    av_channel_layout_uninit(&layout);
    const AVSampleFormat sampleFormat = format.floatSamples ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
    char args[256];
    // The time base is one sample, which lets Push use its running sample count directly as the
    // timestamp.
    std::snprintf(args, sizeof args, "time_base=1/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s",
                  format.sampleRate, format.sampleRate, av_get_sample_fmt_name(sampleFormat), layoutName);

    graph_ = avfilter_graph_alloc();
    AVFilterInOut* outputs = nullptr;
    AVFilterInOut* inputs = nullptr;
    bool ok = graph_ != nullptr;
    if (ok) {
        // One thread: the chain runs inside the audio output's pull.
        graph_->nb_threads = 1;
        // Pinning the sink to the packed input format keeps all channels interleaved in data[0],
        // the only plane Take reads.
        const AVSampleFormat sinkFormats[] = {sampleFormat, AV_SAMPLE_FMT_NONE};
        ok = avfilter_graph_create_filter(&source_, avfilter_get_by_name("abuffer"), "in", args, nullptr, graph_) >=
                 0 &&
             avfilter_graph_create_filter(&sink_, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                          graph_) >= 0 &&
             av_opt_set_int_list(sink_, "sample_fmts", sinkFormats, AV_SAMPLE_FMT_NONE, AV_OPT_SEARCH_CHILDREN) >= 0;
    }
    if (ok) {
        outputs = avfilter_inout_alloc();
        inputs = avfilter_inout_alloc();
        ok = outputs && inputs;
    }
    if (ok) {
        // The names are seen from outside the parsed chain: the source's open output feeds the
        // chain's input, hence "in" on outputs. They are duplicated because avfilter_inout_free
        // releases them.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source_;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink_;
        ok = avfilter_graph_parse_ptr(graph_, chain.c_str(), &inputs, &outputs, nullptr) >= 0 &&
             avfilter_graph_config(graph_, nullptr) >= 0;
    }
    // Parsing may leave unused entries in these lists, and a failed step may leave them null; both
    // cases are handled by the free calls.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (!ok) {
        Print(LogSite("CAudioTempo::Open", LogLevel::Error), "Cannot build the tempo filter \"%s\" for %s",
              chain.c_str(), args);
        Close();
    }
    return ok;
}

bool CAudioTempo::Push(const std::uint8_t* data, int bytes) {
    if (!graph_ || ended_) return false;
    const int block = format_.BlockAlign();
    // Division drops a trailing partial frame: 20 bytes of stereo float, 8 bytes per frame, pass
    // on 2 frames and ignore 4 bytes.
    const int samples = bytes / block;
    if (samples <= 0) return true;
    av_frame_unref(frame_);
    frame_->format = format_.floatSamples ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
    frame_->sample_rate = format_.sampleRate;
    av_channel_layout_default(&frame_->ch_layout, format_.channels);
    frame_->nb_samples = samples;
    frame_->pts = pts_;
    // Format, layout and sample count must be set before this call, which sizes the buffer from
    // them.
    if (av_frame_get_buffer(frame_, 0) < 0) return false;
    std::memcpy(frame_->data[0], data, static_cast<std::size_t>(samples) * block);
    pts_ += samples;
    const bool ok = av_buffersrc_add_frame(source_, frame_) >= 0;
    // An accepted frame has already been emptied by the source; this releases the buffer of a
    // refused one.
    av_frame_unref(frame_);
    return ok;
}

void CAudioTempo::PushEnd() {
    if (!graph_ || ended_) return;
    // Set before the end is sent, so a repeated call does nothing.
    ended_ = true;
    // A refusal leaves the chain's tail inside it; Take then gives what came out before.
    if (av_buffersrc_add_frame(source_, nullptr) < 0)
        Print(LogSite("CAudioTempo::PushEnd", LogLevel::Debug), "The tempo filter refused the end of its input");
}

void CAudioTempo::Take(std::vector<std::uint8_t>& out) {
    if (!graph_) return;
    const int block = format_.BlockAlign();
    // A negative result ends the loop, whether the chain needs more input or has reached its end.
    // Output is appended, so what the caller already holds in the vector stays.
    while (av_buffersink_get_frame(sink_, frame_) >= 0) {
        const std::size_t n = static_cast<std::size_t>(frame_->nb_samples) * block;
        const std::uint8_t* data = frame_->data[0];
        out.insert(out.end(), data, data + n);
        av_frame_unref(frame_);
    }
}
