/*
 * Copies what the probe knows about the loaded item into plain records and builds the caption text
 * from the tags. The full gathering holds the probe's lock while it reads the streams, calls the
 * tag gathering on the way, and asks the file system for the size last. Values that cannot be read
 * keep the empty or zero defaults of the records, so callers get no error to handle.
 */
#include "playback/media_facts.h"

#include <sys/stat.h>

#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/samplefmt.h>
}

#include "app/file_path.h"
#include "app/misc_func.h"
#include "pipeline/playback_info.h"
#include "pipeline/video_decoder_shape.h"

namespace {

// The name comes from looking up the codec id in FFmpeg, not from the decoder the context was
// opened with. A null context or an id without a decoder gives an empty string.
std::wstring DecoderName(const AVCodecContext* ctx) {
    if (!ctx) return std::wstring();
    const AVCodec* codec = avcodec_find_decoder(ctx->codec_id);
    return codec && codec->name ? FromAnsi(codec->name) : std::wstring();
}

// Each stream index yields one entry, even when the stream has neither language nor title, so the
// result lines up with the list passed in.
std::vector<TrackNaming> Namings(CPlaybackInfo& probe, const std::vector<int>& streams) {
    std::vector<TrackNaming> namings;
    for (int index : streams) {
        TrackNaming naming;
        probe.StreamNaming(index, naming.language, naming.title);
        namings.push_back(std::move(naming));
    }
    return namings;
}

}  // namespace

// GatherMediaInfoFacts calls this with the lock already held on the same thread, which works only
// because the mutex is recursive; a plain one would deadlock.
MediaTagFacts GatherMediaTags(CPlaybackInfo& probe) {
    std::lock_guard<std::recursive_mutex> lock(probe.Lock());
    const MediaTags tags = probe.Tags();
    MediaTagFacts facts;
    facts.title = tags.title;
    facts.artist = tags.artist;
    facts.album = tags.album;
    facts.track = tags.track;
    facts.year = tags.year;
    // Index 0 is a valid picture stream, so only a negative index means no cover.
    facts.hasCover = probe.AttachedPictureIndex() >= 0;
    return facts;
}

std::wstring NowPlayingCaption(const MediaTagFacts& tags, const std::wstring& fileName) {
    // An artist without a title is not used: the caption is then the file name.
    if (tags.title.empty()) return fileName;
    if (tags.artist.empty()) return tags.title;
    return tags.title + L" \u2014 " + tags.artist;
}

MediaInfoFacts GatherMediaInfoFacts(CPlaybackInfo& probe) {
    MediaInfoFacts f;
    std::lock_guard<std::recursive_mutex> lock(probe.Lock());
    f.path = probe.Path();
    MediaDuration duration;
    if (probe.Duration(duration)) f.durationSeconds = duration.seconds;
    f.width = probe.Width();
    f.height = probe.Height();
    const VideoShape shape = StreamShape(probe);
    f.displayWidth = shape.display_width;
    f.displayHeight = shape.display_height;
    if (probe.HasVideo()) {
        f.hasVideo = true;
        const AVCodecContext* ctx = probe.CodecContext(CPlaybackInfo::kVideo);
        f.videoCodec = DecoderName(ctx);
        // A missing context still leaves hasVideo set, with an empty codec name and a bit rate of
        // 0.
        f.videoBitRate = ctx ? ctx->bit_rate : 0;
        f.frameRate = probe.FrameRate();
    }
    if (probe.HasAudio()) {
        f.hasAudio = true;
        const AVCodecContext* ctx = probe.CodecContext(CPlaybackInfo::kAudio);
        f.audioCodec = DecoderName(ctx);
        if (ctx) {
            f.channels = ctx->ch_layout.nb_channels;
            f.audioBitRate = ctx->bit_rate;
            f.sampleRate = ctx->sample_rate;
            const char* name = av_get_sample_fmt_name(ctx->sample_fmt);
            f.sampleFormat = name ? FromAnsi(name) : std::wstring();
        }
        // Bytes become bits: a 2-byte target format gives 16. This is the probe's output format,
        // so it can differ from sampleFormat, which describes the decoder.
        f.sampleBits =
            av_get_bytes_per_sample(static_cast<AVSampleFormat>(probe.AudioState().target_sample_format)) * 8;
    }
    f.tags = GatherMediaTags(probe);
    std::vector<int> streams;
    probe.AudioStreams(streams);
    f.audioTracks = Namings(probe, streams);
    probe.SubtitleStreams(streams);
    f.subtitleTracks = Namings(probe, streams);
    // The size is read off the lock: the file system may be slow (a network share).
    struct stat st {};
    // A failed stat leaves the size at 0.
    if (!f.path.empty() && ::stat(ToFsPath(f.path).c_str(), &st) == 0)
        f.fileSize = static_cast<std::uint64_t>(st.st_size);
    return f;
}
