/*
 * Turns one media input into a set of open decoders and serves them under one recursive lock. A
 * parse begins from a blank state, takes a demuxer context that was adopted, prefetched or opened
 * on the spot, picks one stream per kind and opens each through the routine that later track
 * switches use. Packets are then pulled one at a time, while a seek moves the demuxer and empties
 * the decoders before and after the move. The chosen indices, the per-stream decoder table and the
 * audio conversion state belong together, so helpers that take no lock of their own expect it
 * held. The lock is recursive because the public methods call one another.
 */
#include "pipeline/playback_info.h"

#include <chrono>

#include <cmath>
#include <limits>

#include "app/file_path.h"
#include "app/logger.h"
#include "app/misc_func.h"
#include "pipeline/media_prefetch.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

// Null doubles as the answer for an unknown kind: OpenStream refuses a kind without a name before
// it changes anything.
const char* KindName(int kind) {
    switch (kind) {
        case CPlaybackInfo::kVideo: return "Video";
        case CPlaybackInfo::kAudio: return "Audio";
        case CPlaybackInfo::kSubtitle: return "Subtitle";
        default: return nullptr;
    }
}

// Layout of a decoder context: its own when it is set and agrees with the channel count, else the
// default layout for that count.
std::int64_t ContextLayoutMask(const AVCodecContext* ctx) {
    const AVChannelLayout& layout = ctx->ch_layout;
    // The mask shares a union with a pointer used by custom layouts, so it may be read only in
    // native order.
    if (layout.order == AV_CHANNEL_ORDER_NATIVE && layout.u.mask != 0) return static_cast<std::int64_t>(layout.u.mask);
    AVChannelLayout fallback{};
    // An unspecified layout of 2 channels becomes stereo here, mask 0x3. A count FFmpeg has no
    // default for stays unspecified and gives 0.
    av_channel_layout_default(&fallback, layout.nb_channels);
    std::int64_t mask = fallback.order == AV_CHANNEL_ORDER_NATIVE ? static_cast<std::int64_t>(fallback.u.mask) : 0;
    av_channel_layout_uninit(&fallback);
    return mask;
}

// SDL's channel order for each count (FFmpeg's native order of these masks is the same).
std::int64_t StandardLayout(int channels) {
    switch (channels) {
        case 3: return AV_CH_LAYOUT_2POINT1;
        case 4: return AV_CH_LAYOUT_QUAD;
        case 5: return AV_CH_LAYOUT_QUAD | AV_CH_LOW_FREQUENCY;
        case 6: return AV_CH_LAYOUT_5POINT1;
        case 7: return AV_CH_LAYOUT_6POINT1;
        case 8: return AV_CH_LAYOUT_7POINT1;
        default: return 0;
    }
}

// One bit stands for one speaker, so stereo (0x3) gives 2. The unset value -1 has all its bits
// set; testing the sign first makes it count as 0 channels, not 64.
int MaskChannels(std::int64_t mask) {
    return mask > 0 ? __builtin_popcountll(static_cast<unsigned long long>(mask)) : 0;
}

}  // namespace

CPlaybackInfo::CPlaybackInfo() = default;

void CPlaybackInfo::ChooseAudioOutput(int channels, std::int64_t source_mask, int source_format,
                                      AudioOutputLimits limits, std::int64_t* mask, int* sample_format) {
    // It is all or nothing: 6 channels stay 6 on a device that takes 6 or 8, but become stereo on
    // one that takes 4, not quad. Mono and stereo keep the source's mask, less the two down-mix
    // speaker bits.
    const bool surround = channels > 2 && channels <= 8 && limits.channels >= channels;
    if (surround)
        *mask = StandardLayout(channels);
    else if (channels > 2)
        *mask = static_cast<std::int64_t>(AV_CH_LAYOUT_STEREO);
    else
        *mask = source_mask & ~static_cast<std::int64_t>(AV_CH_LAYOUT_STEREO_DOWNMIX);
    // The size is that of the decoded sample, so 24-bit sound delivered in 32-bit samples counts
    // as 32 and may go out as float. An unknown format has size 0 and ends up as 16-bit.
    const int bits = av_get_bytes_per_sample(static_cast<AVSampleFormat>(source_format)) * 8;
    *sample_format = limits.float_samples && bits > 16 ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
}

CPlaybackInfo::~CPlaybackInfo() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    ResetLocked();
    // A context that was adopted but not yet parsed is no part of what ResetLocked frees, so it is
    // closed here.
    if (adopted_) avformat_close_input(&adopted_);
}

void CPlaybackInfo::AdoptOpenedMedia(AVFormatContext* format, std::shared_ptr<std::atomic<bool>> cancel) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Ownership passes to the probe with this call. A second adoption before any parse replaces
    // the first, which would otherwise leak.
    if (adopted_) avformat_close_input(&adopted_);
    adopted_ = format;
    cancel_ = std::move(cancel);
}

// Not under lock_: the worker holds it while it waits in a read this call is meant to end.
void CPlaybackInfo::InterruptReads() {
    // The pointer is null until media has been adopted with a flag; the call then does nothing.
    if (std::atomic<bool>* flag = cancel_.get()) flag->store(true);
}

void CPlaybackInfo::ResetLocked() {
    // These closes must come before the input is closed: ValidStream checks the index against the
    // open container and would reject each one afterwards. The adopted context is left alone on
    // purpose, since ParseMediaContext resets first and takes it next.
    CloseStream(video_index_);
    CloseStream(audio_index_);
    CloseStream(subtitle_index_);
    // Decoder contexts of streams that were switched away from were freed by their switch; free
    // whatever is left in case an index was overwritten without a close.
    for (AVCodecContext*& ctx : codecs_) avcodec_free_context(&ctx);
    codecs_.clear();
    if (format_) avformat_close_input(&format_);
    av_frame_free(&picture_);
    swr_free(&audio_.resampler);
    // The target rate and channel count go back to -1, which is how OpenStream tells the first
    // audio track after a parse from a track switch.
    audio_ = AudioConversionState{};
    video_index_ = audio_index_ = subtitle_index_ = -1;
    attached_picture_index_ = -1;
    last_seek_by_byte_ = false;
    video_streams_.clear();
    audio_streams_.clear();
    subtitle_streams_.clear();
    path_.clear();
    tags_ = MediaTags();
    chapters_.clear();
}

// Hands out the field itself, so a caller can close the old stream and store a new index through
// one pointer. The lock must be held for as long as that pointer is used.
int* CPlaybackInfo::IndexField(int kind) {
    switch (kind) {
        case kVideo: return &video_index_;
        case kAudio: return &audio_index_;
        case kSubtitle: return &subtitle_index_;
        default: return nullptr;
    }
}

bool CPlaybackInfo::ValidStream(int index) const {
    // The sign is tested before the cast, because -1 as unsigned would be a huge number. The test
    // also fails when no container is open, so callers need no separate check.
    return format_ && index >= 0 && static_cast<unsigned>(index) < format_->nb_streams;
}

// The order matters: the decoder table must have its size before OpenStream indexes it, and the
// tags need the final audio index. Path, tags and chapters are filled last, so a parse that fails
// leaves them empty.
HRESULT CPlaybackInfo::ParseMediaContext(const std::wstring& path, AVIOContext* io) {
    static const char* const kFn = "CPlaybackInfo::ParseMediaContext";
    std::lock_guard<std::recursive_mutex> guard(lock_);
    ResetLocked();

    std::string file = ToThreadAnsi(path);
    Print(LogSite(kFn, LogLevel::Info), "Try parse media file: {%s}", file.c_str());
    open_failure_.clear();

    // An address was opened by the engine off this thread; a local file may have been probed
    // already by the start-up, beside the window's creation.
    if (adopted_) {
        format_ = adopted_;
        // With this pointer cleared the context has one owner again; otherwise the next parse or
        // the destructor would use it a second time.
        adopted_ = nullptr;
    } else if (!io) {
        // The prefetch is looked up by file name, so it is skipped when `io` supplies the bytes. A
        // null answer falls through to the ordinary open below.
        format_ = TakePrefetchedMedia(file);
    }
    if (!format_) {
        bool probe_failed = false;
        format_ = OpenAndProbeMedia(file, io, &probe_failed, &open_failure_);
        if (!format_) {
            // A reason given by the open is kept; this general one only makes sure a failed open
            // never has an empty reason.
            if (open_failure_.empty()) open_failure_ = "the file cannot be read";
            if (probe_failed)
                Print(LogSite(kFn, LogLevel::Info), "Couldn't find stream information!");
            else
                Print(LogSite(kFn, LogLevel::Info), "Couldn't open file: {%s}", file.c_str());
            return E_FAIL;
        }
    }
    // The slots are numbered by the demuxer's stream index, not by position in the per-kind lists:
    // a file with one video and two audio streams gets three null slots, 0 to 2.
    codecs_.assign(format_->nb_streams, nullptr);

    // Asking for the decoder makes the best-stream query skip streams that have none.
    const AVCodec* decoder = nullptr;

    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        const AVCodecParameters* par = format_->streams[i]->codecpar;
        // A stream without a decoder is left out of the lists too, so the stream lists offer only
        // what FFmpeg has a decoder for.
        if (!avcodec_find_decoder(par->codec_id)) continue;
        const int index = static_cast<int>(i);
        switch (par->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                // Cover art (an attached picture: one packet without a time stamp) is not a video
                // to play; playing it would have the seek refill read the whole file looking for
                // a second picture.
                if (format_->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) {
                    // The first picture wins. The break leaves the switch, so the picture enters
                    // no list of playable streams.
                    if (attached_picture_index_ < 0) attached_picture_index_ = index;
                    break;
                }
                video_streams_.push_back(index);
                video_index_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
                break;
            case AVMEDIA_TYPE_AUDIO:
                audio_streams_.push_back(index);
                // The fourth argument asks for a stream related to the chosen video, such as one
                // of the same program. Each query looks at the whole container, so repeating it
                // changes the answer only if that related stream was chosen in between. Subtitles
                // relate to the audio first and to the video only without audio.
                audio_index_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, video_index_, &decoder, 0);
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                subtitle_streams_.push_back(index);
                subtitle_index_ = av_find_best_stream(format_, AVMEDIA_TYPE_SUBTITLE, -1,
                                                      audio_index_ >= 0 ? audio_index_ : video_index_, &decoder, 0);
                break;
            default: break;
        }
    }
    // The best-stream query knows nothing of cover art: never let it pick a picture.
    if (video_index_ >= 0 && (format_->streams[video_index_]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        video_index_ = video_streams_.empty() ? -1 : video_streams_.front();
    // A negative answer of the best-stream query (no stream, no decoder) means none of that kind.
    if (video_index_ < 0) video_index_ = -1;
    // The query reports failure with various negative codes, while HasAudio and its siblings
    // compare with exactly -1. Unless it is normalised, an error code would pass for a chosen
    // stream.
    if (audio_index_ < 0) audio_index_ = -1;
    if (subtitle_index_ < 0) subtitle_index_ = -1;

    // OpenStream first closes the kind's current index; the indices chosen above are not open yet,
    // so hand them over from a blank state.
    const int chosen_video = video_index_, chosen_audio = audio_index_, chosen_subtitle = subtitle_index_;
    video_index_ = audio_index_ = subtitle_index_ = -1;
    // The results are ignored because OpenStream sets a kind that fails back to -1. A file whose
    // subtitle decoder does not open still plays its video and sound.
    OpenStream(kVideo, chosen_video);
    OpenStream(kAudio, chosen_audio);
    OpenStream(kSubtitle, chosen_subtitle);

    picture_ = av_frame_alloc();
    if (!picture_) {
        Print(LogSite(kFn, LogLevel::Info), "Could not alloc frame!");
        return E_FAIL;
    }

    path_ = path;
    // Reads the index as the opens left it: -1 when the audio decoder could not be opened.
    tags_ = ReadMediaTags(format_, audio_index_);
    chapters_ = ReadMediaChapters(format_);
    // Only MP3 files carry the old block in practice; its 128 bytes are read beside the demuxer.
    if (!io && format_->iformat && format_->iformat->name && std::string(format_->iformat->name) == "mp3") {
        // Not done with `io`, since the path then need not name a file on disk.
        Id3v1Fields v1;
        if (ReadId3v1Block(ToFsPath(path), v1)) MendId3v1Text(tags_, v1);
    }
    Print(LogSite(kFn, LogLevel::Info), "Successfully parsed media file! Video: %d, Audio: %d, Subtitle: %d",
          HasVideo() ? 1 : 0, HasAudio() ? 1 : 0, HasSubtitle() ? 1 : 0);
    return S_OK;
}

// The kind's old stream is closed before the new one is tried, so a later failure leaves the kind
// with no stream, not with the previous one. An index of -1 or an unknown kind returns earlier and
// leaves the current choice as it was.
bool CPlaybackInfo::OpenStream(int kind, int index) {
    static const char* const kFn = "CPlaybackInfo::OpenStream";
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (index == -1) return false;
    int* field = IndexField(kind);
    const char* name = KindName(kind);
    if (!field || !name) return false;

    CloseStream(*field);
    *field = index;
    if (!ValidStream(index)) {
        *field = -1;
        return false;
    }

    AVStream* stream = format_->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        Print(LogSite(kFn, LogLevel::Info), "%s codec not found! [CodecID: %d]", name,
              static_cast<int>(stream->codecpar->codec_id));
        *field = -1;
        return false;
    }
    // A decoder context of this stream may still exist when the same stream is opened twice.
    avcodec_free_context(&codecs_[index]);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx || avcodec_parameters_to_context(ctx, stream->codecpar) < 0) {
        // Freeing through a pointer to null is allowed, so one branch serves both a failed
        // allocation and a failed copy of the parameters.
        avcodec_free_context(&ctx);
        Print(LogSite(kFn, LogLevel::Info), "Could not open %s codec: %s", name, codec->name);
        *field = -1;
        return false;
    }
    // Gives the decoder the unit of the packets' time stamps. It is set before the open, as a
    // decoder may read it while it initialises.
    ctx->pkt_timebase = stream->time_base;
    // Edge emulation (the old CODEC_FLAG_EMU_EDGE) is always on in this FFmpeg generation.

    switch (kind) {
        case kVideo:
            // For example 1001/1, a tick of over sixteen minutes, becomes 1001/1000.
            if (ctx->time_base.num > 1000 && ctx->time_base.den == 1) ctx->time_base.den = 1000;
            // FFmpeg's automatic thread count: frame and slice threads as the codec allows. The
            // decoder stamps pictures from each decoded frame, so the frame threads' delay moves
            // no picture in time.
            ctx->thread_count = video_threads_;
            ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
            // A video stream is used only when the container reports a duration.
            if (format_->duration == AV_NOPTS_VALUE) {
                // Until it is stored in codecs_, the context belongs to this function alone, so
                // each early exit has to free it.
                avcodec_free_context(&ctx);
                *field = -1;
                return false;
            }
            break;
        case kAudio: {
            std::int64_t wanted = 0;
            int format = AV_SAMPLE_FMT_S16;
            ChooseAudioOutput(ctx->ch_layout.nb_channels, ContextLayoutMask(ctx), ctx->sample_fmt, output_limits_,
                              &wanted, &format);
            // True when a surround stream has to leave as stereo, for instance 6 channels on a
            // 2-channel device. Decoders without the option reject the call and stay unchanged, so
            // its result is not checked.
            if (ctx->ch_layout.nb_channels > 2 && MaskChannels(wanted) <= 2) {
                // Ask for a stereo down-mix where the decoder offers one; keep the context's real
                // channel count (see header).
                av_opt_set(ctx, "downmix", "stereo", AV_OPT_SEARCH_CHILDREN);
            }
            // The old resampler was built for the previous track's input and cannot serve the new
            // one.
            swr_free(&audio_.resampler);
            if (audio_.target_sample_rate > 0 && audio_.target_channels > 0) {
                // A track switch: the output format was agreed with the audio pin's peer when the
                // first track was opened and stays; the new track is resampled to it (the decoder
                // builds the resampler at its first frame, which never matches this source).
                audio_.source_sample_format = -1;
                audio_.source_sample_rate = -1;
                audio_.source_channel_layout = -1;
                audio_.source_channels = -1;
                break;
            }
            // Both sides start equal, holding the format to be offered and not necessarily the one
            // decoded. A 6-channel float track at 48000 Hz for a stereo 16-bit device is entered
            // as 2 channels, 16-bit, 48000 Hz on both; the audio decoder corrects the source side
            // from the real data.
            audio_.source_sample_format = audio_.target_sample_format = format;
            audio_.source_sample_rate = audio_.target_sample_rate = ctx->sample_rate;
            audio_.source_channel_layout = audio_.target_channel_layout = wanted;
            // Counted from the chosen mask, because the context still holds the stream's own
            // count, 6 in the example above.
            audio_.source_channels = audio_.target_channels = MaskChannels(wanted);
            break;
        }
        default: break;
    }

    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        Print(LogSite(kFn, LogLevel::Info), "Could not open %s codec: %s", name, codec->name);
        avcodec_free_context(&ctx);
        *field = -1;
        return false;
    }
    // Stored only once it is open, so CodecContext returns either null or a usable decoder.
    codecs_[index] = ctx;
    avcodec_flush_buffers(ctx);
    Print(LogSite(kFn, LogLevel::Info), "%s codec loaded: %s", name, codec->name);
    return true;
}

bool CPlaybackInfo::CloseStream(int index) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Some demuxers add streams while packets are read, so the container can come to hold more
    // streams than the table sized at the parse. The size check keeps such an index out.
    if (!ValidStream(index) || static_cast<std::size_t>(index) >= codecs_.size() || !codecs_[index]) return false;
    avcodec_free_context(&codecs_[index]);
    return true;
}

// Both steps are needed: CloseStream frees the decoder but leaves the index, and HasSubtitle and
// its siblings look at the index alone.
void CPlaybackInfo::DisableStream(int kind) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    int* field = IndexField(kind);
    if (!field) return;
    CloseStream(*field);
    *field = -1;
}

// The answer can be null even for a valid index, when CloseStream was called for that stream and
// the index kept.
AVCodecContext* CPlaybackInfo::CodecContext(int kind) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    int* field = IndexField(kind);
    if (!field || !ValidStream(*field) || static_cast<std::size_t>(*field) >= codecs_.size()) return nullptr;
    return codecs_[*field];
}

bool CPlaybackInfo::HasVideo() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return video_index_ != -1;
}
bool CPlaybackInfo::HasAudio() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return audio_index_ != -1;
}
bool CPlaybackInfo::HasSubtitle() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return subtitle_index_ != -1;
}
int CPlaybackInfo::VideoIndex() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return video_index_;
}
int CPlaybackInfo::AudioIndex() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return audio_index_;
}
int CPlaybackInfo::SubtitleIndex() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return subtitle_index_;
}

int CPlaybackInfo::Width() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The outer guard keeps the context alive between this lookup and the read of its field;
    // CodecContext's own guard ends when it returns.
    AVCodecContext* ctx = CodecContext(kVideo);
    return ctx ? ctx->width : 0;
}

int CPlaybackInfo::Height() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    AVCodecContext* ctx = CodecContext(kVideo);
    return ctx ? ctx->height : 0;
}

// Candidates outside the range are skipped, not clamped: a base rate of 60 with an average of
// 30000/1001 gives 29.97, and 50 for all three gives the fallback of 30.
float CPlaybackInfo::ChooseFrameRate(AVRational real_base_rate, AVRational average_rate, AVRational codec_time_base) {
    auto inside = [](double v) { return v >= 10.0 && v <= 30.0; };
    if (real_base_rate.num != 0 && real_base_rate.den != 0) {
        double v = static_cast<double>(real_base_rate.num) / real_base_rate.den;
        if (inside(v)) return static_cast<float>(v);
    }
    if (average_rate.num != 0 && average_rate.den != 0) {
        double v = static_cast<double>(average_rate.num) / average_rate.den;
        if (inside(v)) return static_cast<float>(v);
    }
    if (codec_time_base.num != 0) {
        // A time base is seconds per tick, so it is turned over: 1/25 gives 25, while 1/50 gives
        // 50 and is rejected.
        double v = static_cast<double>(codec_time_base.den) / codec_time_base.num;
        if (inside(v)) return static_cast<float>(v);
    }
    return 30.0f;
}

float CPlaybackInfo::FrameRate() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // A zero numerator makes ChooseFrameRate skip the candidate, so three of these lead straight
    // to 30.
    AVRational none{0, 1};
    if (!ValidStream(video_index_)) return ChooseFrameRate(none, none, none);
    const AVStream* stream = format_->streams[video_index_];
    const AVCodecContext* ctx = CodecContext(kVideo);
    return ChooseFrameRate(stream->r_frame_rate, stream->avg_frame_rate, ctx ? ctx->time_base : none);
}

REFERENCE_TIME CPlaybackInfo::FrameDuration() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!ValidStream(video_index_)) return kDefaultFrameDuration;
    const AVStream* stream = format_->streams[video_index_];
    // The average rate comes first here, the reverse of FrameRate, and no range applies:
    // 30000/1001 gives 333667 and 60/1 gives 166667.
    for (const AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate})
        if (rate.num > 0 && rate.den > 0) return av_rescale(UNITS, rate.den, rate.num);
    return kDefaultFrameDuration;
}

std::int64_t CPlaybackInfo::ContainerDuration() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return format_ ? format_->duration : AV_NOPTS_VALUE;
}

bool CPlaybackInfo::Duration(MediaDuration& out) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    out.seconds = 0;
    out.hours = 0;
    out.minutes = 0;
    const std::int64_t duration = ContainerDuration();
    if (duration == AV_NOPTS_VALUE) {
        Print(LogSite("CPlaybackInfo::Duration", LogLevel::Info), "Media duration is N/A");
        return false;
    }
    // Whole seconds drive the clock fields. 3,723,500,000 microseconds make a total of 3723, hence
    // 1 hour, 2 minutes, 3 seconds and 500,000 micros, while `seconds` holds 3723.5.
    const int total = static_cast<int>(duration / AV_TIME_BASE);
    out.seconds = static_cast<double>(duration) / AV_TIME_BASE;
    out.hours = total / 3600;
    out.minutes = (total / 60) % 60;
    out.secs = total % 60;
    out.micros = static_cast<int>(duration % AV_TIME_BASE);
    return true;
}

bool CPlaybackInfo::ByteSeekTarget(REFERENCE_TIME position, std::int64_t duration_us, std::int64_t file_size,
                                   std::int64_t* byte_target) {
    if (duration_us == AV_NOPTS_VALUE || duration_us <= 0 || file_size <= 0) return false;
    // One percent of the duration in 100-ns units: ten units per microsecond, divided by 100. For
    // 200 s this is 20,000,000, or 2 s. A position of 51 s (510,000,000) divides to 25 whole
    // percent, so a file of 1,000,000 bytes is entered at byte 250,000. Dropping the fraction puts
    // the target up to one percent early.
    const std::int64_t divisor = std::llround(static_cast<double>(duration_us) / 10.0);
    if (divisor == 0) return false;  // under 5 us: the percentage cannot be computed
    const std::int64_t percent = position / divisor;
    *byte_target = static_cast<std::int64_t>(static_cast<double>(file_size) * (percent / 100.0));
    return true;
}

std::int64_t CPlaybackInfo::Seek(REFERENCE_TIME position) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!format_) return -1;

    std::int64_t target = 0;
    int flags = 0;
    bool by_byte = false;
    if (format_->iformat && (format_->iformat->flags & AVFMT_TS_DISCONT)) {
        // A source that cannot tell its size yields a negative number here, which ByteSeekTarget
        // refuses; the seek then goes by time.
        const std::int64_t size = format_->pb ? avio_size(format_->pb) : -1;
        by_byte = ByteSeekTarget(position, format_->duration, size, &target);
        if (by_byte) flags = AVSEEK_FLAG_BYTE;
    }
    if (!by_byte) {
        // From 100-ns units to microseconds: 51 s goes from 510,000,000 to 51,000,000.
        target = av_rescale(position, AV_TIME_BASE, UNITS);
        flags = AVSEEK_FLAG_BACKWARD;
    }
    // Recorded before the move, so it describes the last attempt even when that fails.
    last_seek_by_byte_ = by_byte;

    // Kinds without an open decoder are skipped. Flushing also ends the drained state, so a
    // decoder that had reached the end of the file takes packets again.
    auto flush_all = [this] {
        for (int kind : {kVideo, kAudio, kSubtitle})
            if (AVCodecContext* ctx = CodecContext(kind)) avcodec_flush_buffers(ctx);
    };
    flush_all();
    // Stream -1 means the target is in microseconds, not in a stream's time base; with the byte
    // flag it is a file offset. The limits are wide open, so landing well away from the target is
    // not an error.
    if (avformat_seek_file(format_, -1, std::numeric_limits<std::int64_t>::min(), target,
                           std::numeric_limits<std::int64_t>::max(), flags) < 0)
        return -1;
    flush_all();
    return 0;
}

// Walks each chosen stream's index backwards. With a video keyframe at 8 s, a later video entry at
// 9 s and an audio entry at 9.5 s, all inside the file, the result is last_keyframe 8 s and end
// 9.5 s.
bool CPlaybackInfo::FindReadableTail(ReadableTail* out) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!format_ || !format_->pb || !out) return false;
    const std::int64_t size = avio_size(format_->pb);
    if (size <= 0) return false;
    // Only this stream's keyframes count as landing points; the other stream can do no more than
    // move the end.
    const int keyed = ValidStream(video_index_) ? video_index_ : audio_index_;
    if (!ValidStream(keyed)) return false;
    bool found = false;
    REFERENCE_TIME end = 0;
    for (const int index : {video_index_, audio_index_}) {
        if (!ValidStream(index)) continue;
        AVStream* stream = format_->streams[index];
        const AVRational to_units{1, static_cast<int>(UNITS)};
        // The entries are sorted by time; the last ones inside the file are looked for from the end.
        for (int i = avformat_index_get_entries_count(stream) - 1; i >= 0; --i) {
            const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
            if (!entry || entry->pos < 0 || entry->timestamp == AV_NOPTS_VALUE) continue;
            // In a file of 1000 bytes, an entry at 700 of size 200 counts, while one at 900 of the
            // same size would end at 1100 and is passed over. A negative size is taken as 0.
            if (entry->pos + std::max(entry->size, 0) > size) continue;
            const REFERENCE_TIME at = av_rescale_q(entry->timestamp, stream->time_base, to_units);
            end = std::max(end, at);
            if (index != keyed) break;  // only its latest entry counts
            if (entry->flags & AVINDEX_KEYFRAME) {
                out->last_keyframe = at;
                found = true;
                break;
            }
        }
    }
    out->end = std::max(end, out->last_keyframe);
    return found;
}

bool CPlaybackInfo::ReadPacket(AVPacket* packet) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!format_ || !packet) return false;
    // Stamped after the lock is taken, so waiting for the lock does not pass for a stalled read.
    // It is cleared after success and failure alike.
    read_started_ms_.store(SteadyNowMs());
    const bool read = av_read_frame(format_, packet) >= 0;
    read_started_ms_.store(0);
    return read;
}

std::int64_t CPlaybackInfo::SteadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
               .count() +
           1;  // never 0, which means "no read"
}

std::int64_t CPlaybackInfo::ReadWaitingMs() const {
    // Loaded once into a local: if the read ended between the test and the subtraction, a second
    // load would give 0 and the result would be the whole clock value.
    const std::int64_t started = read_started_ms_.load();
    return started == 0 ? 0 : SteadyNowMs() - started;
}

// Goes by the name alone, not by the demuxer found. Only A to Z are folded, so the result does not
// depend on the locale.
bool CPlaybackInfo::IsRealMediaPath(const std::wstring& path) {
    std::wstring ext = CFilePath(path).Extension();
    for (wchar_t& c : ext)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return ext == L"rmvb" || ext == L"rm";
}

bool CPlaybackInfo::IsRealMedia() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return IsRealMediaPath(path_);
}

// The list is a copy and may be used without the lock. The returned value is a stream number, not
// a position: with {1, 2} an answer of 2 means the second entry. It is -1 while audio is off, even
// if the list has entries.
int CPlaybackInfo::AudioStreams(std::vector<int>& streams) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    streams = audio_streams_;
    return audio_index_;
}

int CPlaybackInfo::SubtitleStreams(std::vector<int>& streams) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    streams = subtitle_streams_;
    return subtitle_index_;
}

// Both strings are cleared first, so nothing from an earlier call survives. A valid stream without
// tags still returns true, with both empty.
bool CPlaybackInfo::StreamNaming(int index, std::wstring& language, std::wstring& title) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    language.clear();
    title.clear();
    if (!ValidStream(index)) return false;
    const AVDictionary* tags = format_->streams[index]->metadata;
    // "und" (undetermined) names no language.
    if (const AVDictionaryEntry* e = av_dict_get(tags, "language", nullptr, 0); e && std::string(e->value) != "und")
        language = FromAnsi(e->value);
    if (const AVDictionaryEntry* e = av_dict_get(tags, "title", nullptr, 0)) title = FromAnsi(e->value);
    return true;
}

MediaTags CPlaybackInfo::Tags() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return tags_;
}

std::vector<MediaChapter> CPlaybackInfo::Chapters() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return chapters_;
}

bool CPlaybackInfo::CoverArt(std::string& bytes) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    bytes.clear();
    if (!format_ || !ValidStream(attached_picture_index_)) return false;
    const AVPacket& picture = format_->streams[attached_picture_index_]->attached_pic;
    if (!picture.data || picture.size <= 0) return false;
    // Copied because the packet belongs to the stream and goes when the input is closed. The
    // explicit length keeps zero bytes inside the image.
    bytes.assign(reinterpret_cast<const char*>(picture.data), static_cast<std::size_t>(picture.size));
    return true;
}

int CPlaybackInfo::VideoStreams(std::vector<int>& streams) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    streams = video_streams_;
    return video_index_;
}

// Needs only a valid chosen index, not an open decoder. On false the caller's value is left
// untouched.
bool CPlaybackInfo::StreamTimeBase(int kind, AVRational* time_base) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    int* field = IndexField(kind);
    if (!field || !ValidStream(*field)) return false;
    *time_base = format_->streams[*field]->time_base;
    return true;
}

std::wstring CPlaybackInfo::Path() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return path_;
}

int CPlaybackInfo::AttachedPictureIndex() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return attached_picture_index_;
}

bool CPlaybackInfo::LastSeekByByte() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return last_seek_by_byte_;
}

std::string CPlaybackInfo::OpenFailure() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // A stored reason comes first; otherwise the answer is worked out from the indices at the time
    // of the call. A file with nothing but subtitles or cover art parses with S_OK and still gets
    // a reason here.
    if (!open_failure_.empty()) return open_failure_;
    // Opened, but nothing in it that the player can decode.
    if (format_ && video_index_ < 0 && audio_index_ < 0) return "no audio or video";
    return {};
}
