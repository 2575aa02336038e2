#pragma once
// CPlaybackInfo: the media probe. Opens one file with FFmpeg, lists its streams, chooses one video,
// one audio and one subtitle stream, opens a decoder for each and from then on is the only owner
// of every FFmpeg object of the pipeline that touches the demuxer or a decoder.
//
// Ownership: embedded in the source filter (COrvikSource), one per loaded file; lives exactly as
// long as the filter. It owns the demuxer context, one decoder context per opened stream (made from
// the stream's codec parameters), the scratch picture the video decoder decodes into and the audio
// resampler. Nothing it hands out may outlive it.
//
// Threads: parsed on the application thread during the filter's load; afterwards used at once by
//   - the demux worker (ReadPacket), the application thread (Seek, stream switches, media
//     information), the video and audio delivery threads (decoders; CodecContext, Picture,
//     AudioState) and the packet queues (StreamTimeBase, on the producer's thread).
// Lock: one std::recursive_mutex (Lock()). Every public operation takes it for its whole run. The
//   decoders hold it across each decode/convert call. Pointers returned by CodecContext(),
//   Picture(), FormatContext() and the AudioState() reference are valid only while the caller
//   holds Lock(): a stream switch on another thread frees the previous decoder context.
// Lock order: the probe's lock comes BEFORE any packet queue lock. The queues never call into the
//   probe while holding their own lock (Put reads the stream's time base first), so a decoder that
//   peeks a queue while holding the probe's lock cannot deadlock with a producer in Put. The
//   source filter's seek calls the probe and the queues one call at a time, holding no queue lock
//   across them.
//
// Notes on the FFmpeg side:
//   - FFmpeg 5.1: avformat_close_input, avcodec_alloc_context3 + avcodec_parameters_to_context per
//     stream, avcodec_free_context in CloseStream, av_frame_alloc, AVChannelLayout.
//   - Output format (ChooseAudioOutput): a stream of 3 to 8 channels keeps them when the sound
//     device takes that many (AudioOutputLimits); 24-bit, 32-bit and float sources go out as
//     32-bit float to a device that takes float. Otherwise, as before:
//   - Down-mix request for streams with more than 2 channels: the decoder's "downmix" option
//     (AC-3, E-AC-3, DCA, ...) is set to stereo where the decoder has it. The context's own channel
//     layout is NOT overwritten with stereo: for decoders that take the channel count from the
//     context (PCM, ADPCM, ...) that would misread the interleaving. The target is stereo either
//     way; whatever the decoder still outputs with more channels goes through the resampler.
//   - Byte seek (formats with discontinuous time stamps): when the container duration is unknown,
//     not positive or under 5 us (duration / 10 rounds to a divisor of 0), or the file size is
//     unknown, the seek falls back to the time seek (backward, in microseconds) instead of
//     dividing by zero. The percentage is not clamped: a position past the end asks for a byte
//     past the end, which the demuxer clamps to the file's last byte (the reads then end the file).
//   - FrameRate: the fourth candidate (a field of the scratch picture) is omitted. The third, the
//     decoder context's time base, is 0/x in FFmpeg 5.1 until the decoder has decoded a frame
//     (then 1/50 for 25 fps H.264, 1/25 for MPEG-4 Part 2); a zero numerator skips it. For the
//     same reason the "numerator > 1000 with denominator 1" correction at OpenStream only ever
//     sees a context that has not decoded yet; it is harmless and guards odd containers that
//     fill the context's time base themselves.
//   - A second ParseMediaContext on the same probe first frees everything from the first.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pipeline/media_chapters.h"
#include "pipeline/media_tags.h"
#include "platform/hresult.h"

extern "C" {
#include <libavutil/rational.h>
}

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

// Filled by CPlaybackInfo::Duration. The first 16 bytes (seconds, hours, minutes) are zeroed even
// when no duration is known.
struct MediaDuration {
    double seconds = 0;  // container duration / 1,000,000
    int hours = 0;       // total seconds / 3600
    int minutes = 0;     // (total seconds / 60) mod 60
    int secs = 0;        // total seconds mod 60
    int micros = 0;      // container duration mod 1,000,000
};

// Audio conversion state. The first OpenStream(1, ...) after a parse sets source and target alike
// (the target is the format the audio pin offers); a later one (a track switch) keeps the target
// and forgets the source side, so the new track is resampled to the agreed format. The audio
// decoder changes only the source side (and the resampler) when the decoded data differs. Guarded
// by the probe's lock.
struct AudioConversionState {
    SwrContext* resampler = nullptr;  // owned by the probe; swr_free'd by OpenStream(1) and teardown
    int source_sample_format = 1;     // AV_SAMPLE_FMT_S16
    int target_sample_format = 1;     // AV_SAMPLE_FMT_S16 or AV_SAMPLE_FMT_FLT, kept by a track switch
    int source_channels = -1;
    int target_channels = -1;
    std::int64_t source_channel_layout = -1;  // channel mask
    std::int64_t target_channel_layout = -1;
    int source_sample_rate = -1;
    int target_sample_rate = -1;
};

// What the sound device takes: up to `channels` channels (in SDL's channel orders, which are the
// standard layouts below), and 32-bit float samples or 16-bit ones only.
struct AudioOutputLimits {
    int channels = 2;
    bool float_samples = false;
};

class CPlaybackInfo {
public:
    // FFmpeg media type numbers.
    static constexpr int kVideo = 0;
    static constexpr int kAudio = 1;
    static constexpr int kSubtitle = 3;
    // One frame at 30 frames per second, in 100-ns units.
    static constexpr REFERENCE_TIME kDefaultFrameDuration = 333333;

    CPlaybackInfo();
    ~CPlaybackInfo();  // closes the decoders and the input, frees picture and resampler
    CPlaybackInfo(const CPlaybackInfo&) = delete;
    CPlaybackInfo& operator=(const CPlaybackInfo&) = delete;

    // Threads of the video decoder opened from now on: 0 (the default) lets FFmpeg choose (frame
    // and slice threads); 1 decodes each picture as its packet is sent (used by tests that follow
    // single packets through the decoder).
    void SetVideoDecoderThreads(int threads) { video_threads_ = threads; }

    // Opens and parses the file, chooses and opens the streams. S_OK or E_FAIL. A failed parse can
    // still leave a chosen video or audio stream (the filter then loads the file anyway).
    // With `io` the media is read through it instead of the path, which then only names it (the
    // fuzz target reads from memory so); the caller owns `io` and keeps it alive with the probe.
    HRESULT ParseMediaContext(const std::wstring& path, AVIOContext* io = nullptr);
    // An address opened elsewhere (OpenAndProbeNetworkMedia on a thread of its own): the next
    // ParseMediaContext takes `format` instead of opening its path. `cancel` is the context's
    // interrupt flag; the probe keeps it alive as long as the context and sets it from
    // InterruptReads. An address is never opened by ParseMediaContext itself.
    void AdoptOpenedMedia(AVFormatContext* format, std::shared_ptr<std::atomic<bool>> cancel);
    // Ends every network wait of the adopted context (a stalled read on the worker) at once; the
    // context fails its reads from then on. Any thread; nothing for local files.
    void InterruptReads();
    // Why the last ParseMediaContext could not open the media, in a few words for the user
    // ("invalid data", "no audio or video"); empty when it opened a stream to play.
    std::string OpenFailure();

    // Makes `index` the chosen stream of `kind` (0, 1, 3) and opens its decoder. On failure that
    // kind has no chosen stream (index -1). Any thread; the engine switches audio and subtitles
    // with it while playing.
    bool OpenStream(int kind, int index);
    // Closes (frees) the decoder context of stream `index`; false when it had none open.
    bool CloseStream(int index);
    // Closes the chosen stream of `kind` and sets that kind's index to -1 ("subtitles off").
    void DisableStream(int kind);

    // Decoder context of the chosen stream of `kind`; null when none. Hold Lock() while using it.
    AVCodecContext* CodecContext(int kind);

    bool HasVideo();
    bool HasAudio();
    bool HasSubtitle();
    int VideoIndex();
    int AudioIndex();
    int SubtitleIndex();

    int Width();   // 0 without video
    int Height();  // 0 without video
    float FrameRate();
    // One picture's duration at the video's own rate (average rate, else the base rate), 100-ns
    // units, unclamped (FrameRate keeps the design's 10 to 30); the default duration without one.
    REFERENCE_TIME FrameDuration();
    bool Duration(MediaDuration& out);  // false (and the log line) when the container has none
    // Container duration in microseconds, or FFmpeg's no-time-stamp value.
    std::int64_t ContainerDuration();

    // position in 100-ns units from the start. 0 on success, -1 on failure (decoders stay flushed).
    std::int64_t Seek(REFERENCE_TIME position);
    // Reads the next packet of any stream into `packet` (which must be blank or unreferenced).
    // True when a packet was read; false at the end of the file or on a read error.
    bool ReadPacket(AVPacket* packet);
    // How long the read under way has waited (0 when none runs): a stalled network read. Any
    // thread, no lock.
    std::int64_t ReadWaitingMs() const;

    bool IsRealMedia();
    // Stream of the cover art (an attached picture), or -1. Never chosen as the video stream.
    int AttachedPictureIndex();
    // Whether the last Seek went by byte (formats with discontinuous time stamps): its landing
    // time is not known in media time, so nothing is dropped up to the target.
    bool LastSeekByByte();
    // Where the readable data of a cut-off file ends, as far as the demuxer's index knows it (an
    // index read from the header, or the one a seek's scan built): only entries that lie wholly
    // inside the file count. 100-ns units. False when the index holds no such keyframe of the
    // chosen video stream (or, without video, of the chosen audio stream).
    struct ReadableTail {
        REFERENCE_TIME last_keyframe = 0;  // the last keyframe a seek can land on
        REFERENCE_TIME end = 0;            // the latest time of any chosen stream's entry
    };
    bool FindReadableTail(ReadableTail* out);
    // Copy the stream lists (container order) and return the chosen index of that kind.
    int AudioStreams(std::vector<int>& streams);
    int SubtitleStreams(std::vector<int>& streams);
    int VideoStreams(std::vector<int>& streams);
    // What the container says of stream `index`: its language code as stored (ISO 639, e.g. "eng";
    // "und" counts as none) and its title, each empty when absent. False for an unknown index.
    bool StreamNaming(int index, std::wstring& language, std::wstring& title);

    // The file's tags, read once by the parse (an ID3v1 block's text decoded by the encoding rule).
    MediaTags Tags();
    // The container's chapters in time order, read once by the parse (empty without any).
    std::vector<MediaChapter> Chapters();
    // The bytes of the cover art (the attached picture's one packet, which the demuxer read with
    // the file's header: nothing more is read for it); false without a cover.
    bool CoverArt(std::string& bytes);

    REFERENCE_TIME DefaultFrameDuration() const { return kDefaultFrameDuration; }

    // Time base of the chosen stream of `kind`; false when that kind has no valid stream index.
    // Used by the packet queues to convert time stamps.
    bool StreamTimeBase(int kind, AVRational* time_base);

    std::wstring Path();

    // For the source filter and the decoders. Valid while Lock() is held.
    std::recursive_mutex& Lock() { return lock_; }
    AVFrame* Picture() { return picture_; }
    AVFormatContext* FormatContext() { return format_; }
    AudioConversionState& AudioState() { return audio_; }

    // The limits of the sound device for the audio streams opened from now on (the engine sets
    // them from the chosen device before the parse). Stereo 16-bit until set.
    void SetAudioOutputLimits(AudioOutputLimits limits) {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        output_limits_ = limits;
    }

    // Pure rules, exposed for tests.
    // The output of a stream of `channels` channels with the decoder's sample format: its layout
    // intact when the device takes that many channels (3 to 8, as the standard layout of that
    // count: 2.1, quad, quad+LFE, 5.1, 6.1, 7.1), else a stereo down-mix (mono and stereo stay);
    // 32-bit float when the source has more than 16 bits (24/32-bit integer, float, double) and
    // the device takes float, else 16-bit. Writes the channel mask and the sample format.
    static void ChooseAudioOutput(int channels, std::int64_t source_mask, int source_format, AudioOutputLimits limits,
                                  std::int64_t* mask, int* sample_format);
    // Frame-rate candidates in order; the first inside 10..30 wins, else 30.
    static float ChooseFrameRate(AVRational real_base_rate, AVRational average_rate, AVRational codec_time_base);
    // Byte target of a seek by byte. False when it cannot be computed (unknown or non-positive
    // duration, a duration under 5 us, unknown size); the caller then seeks by time.
    static bool ByteSeekTarget(REFERENCE_TIME position, std::int64_t duration_us, std::int64_t file_size,
                               std::int64_t* byte_target);
    // "rmvb" / "rm" in any case.
    static bool IsRealMediaPath(const std::wstring& path);

private:
    void ResetLocked();  // frees everything; lock held
    int* IndexField(int kind);
    bool ValidStream(int index) const;

    AVFormatContext* format_ = nullptr;
    AVFormatContext* adopted_ = nullptr;  // taken by the next ParseMediaContext
    // The interrupt flag of a network context; outlives it (destroyed after the destructor's reset).
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::atomic<std::int64_t> read_started_ms_{0};  // when the read under way began (0: none)
    static std::int64_t SteadyNowMs();
    AVFrame* picture_ = nullptr;
    int video_index_ = -1;
    int audio_index_ = -1;
    int subtitle_index_ = -1;
    int attached_picture_index_ = -1;
    std::string open_failure_;  // guarded by the probe lock
    bool last_seek_by_byte_ = false;
    int video_threads_ = 0;
    AudioOutputLimits output_limits_;
    std::recursive_mutex lock_;
    std::wstring path_;
    std::vector<int> video_streams_;
    std::vector<int> audio_streams_;
    std::vector<int> subtitle_streams_;
    AudioConversionState audio_;
    MediaTags tags_;
    std::vector<MediaChapter> chapters_;
    // One decoder context per stream of the demuxer, null when that stream's decoder is not open.
    std::vector<AVCodecContext*> codecs_;
};
