// tvx-bench snapshot FILE SECONDS OUT.png [--rgb] [--no-subtitles]
// Writes, as a PNG, the picture the video pin delivers for SECONDS after a seek there, subtitles
// drawn in: the source filter is loaded into the pipeline rig (pipeline_rig.h), paused, seeked to
// SECONDS and run; the first picture after the seek whose time (sample time plus the audio start,
// that is the media time) lies at SECONDS or later, less half a frame, is kept. When the file ends
// first, the last picture delivered after the seek is written. The picture is taken as the video
// renderer receives it: YV12 (the pin's first type), or RGB24 with --rgb; it is turned into RGB
// only for the PNG. --no-subtitles switches the embedded and external subtitles off before the
// run (the same picture without them, for comparison). Prints picture_ms (the kept picture's media time), width, height, subtype.
// Errors: one line on standard error; exit 1 for a file that cannot be used or a picture that
// cannot be written, 3 when no picture comes within 30 s, 4 from the watchdog.
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/logger.h"
#include "app/misc_func.h"
#include "bench_command.h"
#include "pipeline/orvik_video_stream.h"
#include "pipeline_rig.h"
#include "platform/graph/color_scaler.h"
#include "subtitle/subtitle.h"
#include "subtitle/subtitle_file.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace tvx_bench {

namespace {

// YV12 (Y, then V, then U) of width x height into an RGB image, with the colour the picture
// carried (matrix and range).
QImage Yv12ToImage(const std::vector<std::uint8_t>& data, int width, int height, const VideoColor& color) {
    const std::size_t s = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (data.size() < s + s / 2) return QImage();
    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull()) return image;
    CColorScaler scaler;
    SwsContext* sws = scaler.Get(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_RGB24,
                                 SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, color);
    if (!sws) return QImage();
    const std::uint8_t* src[4] = {data.data(), data.data() + s + s / 4, data.data() + s, nullptr};
    const int src_stride[4] = {width, width / 2, width / 2, 0};
    std::uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int dst_stride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(sws, src, src_stride, 0, height, dst, dst_stride);
    return image;
}

// Bottom-up rows of blue, green, red, each padded to 4 bytes, into an RGB image.
QImage Rgb24ToImage(const std::vector<std::uint8_t>& data, int width, int height) {
    const std::size_t stride = static_cast<std::size_t>((24 * width + 31) / 32 * 4);
    if (data.size() < stride * static_cast<std::size_t>(height)) return QImage();
    QImage image(width, height, QImage::Format_BGR888);
    if (image.isNull()) return image;
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), data.data() + stride * static_cast<std::size_t>(height - 1 - y),
                    static_cast<std::size_t>(width) * 3);
    return image;
}

int RunSnapshot(int argc, char** argv) {
    std::vector<std::string> args;
    bool rgb = false;
    bool subtitles = true;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rgb")) {
            rgb = true;
        } else if (!std::strcmp(argv[i], "--no-subtitles")) {
            subtitles = false;
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::fprintf(stderr, "snapshot: unknown option %s\n", argv[i]);
            return 2;
        } else {
            args.emplace_back(argv[i]);
        }
    }
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: tvx-bench snapshot FILE SECONDS OUT.png [--rgb] [--no-subtitles]\n");
        return 2;
    }
    const std::string& file = args[0];
    const std::string& out = args[2];
    char* end = nullptr;
    const double seconds = std::strtod(args[1].c_str(), &end);
    if (!end || *end || !(seconds >= 0)) {
        std::fprintf(stderr, "snapshot: SECONDS must be a number of seconds, 0 or more\n");
        return 2;
    }
    std::string reason;
    if (!CheckMediaFile(file, &reason)) {
        std::fprintf(stderr, "snapshot: %s: %s\n", file.c_str(), reason.c_str());
        return 1;
    }
    QuietLogs();
    CWatchdog watchdog("snapshot", std::chrono::seconds(600), 4);

    const REFERENCE_TIME target = static_cast<REFERENCE_TIME>(seconds * 1e7);
    std::vector<std::uint8_t> picture;
    REFERENCE_TIME picture_start = 0;
    REFERENCE_TIME audio_start = 0;
    int width = 0, height = 0;
    VideoColor color;
    int result = 0;
    {
        CBenchRig rig(rgb ? std::optional<GUID>(MEDIASUBTYPE_RGB24) : std::nullopt);
        const HRESULT hr = rig.Load(FromAnsi(file));
        if (FAILED(hr)) {
            std::fprintf(stderr, "snapshot: %s: cannot be played (not a media file, or damaged; error %08x)\n",
                         file.c_str(), static_cast<unsigned>(hr));
            ShutdownSubtitles();
            return 1;
        }
        // The external subtitle is read on the subtitle loader's thread; the picture should show it.
        WaitForSubtitleLoads();
        CBenchSink* sink = rig.video_sink();
        if (!sink) {
            std::fprintf(stderr, "snapshot: %s: no video stream that can be decoded\n", file.c_str());
            ShutdownSubtitles();
            return 1;
        }
        const CMediaType mt = sink->ConnectedType();
        const VIDEOINFOHEADER* vih = mt.FormatAs<VIDEOINFOHEADER>();
        if (!vih) {
            std::fprintf(stderr, "snapshot: %s: the video pin connected without a picture format\n", file.c_str());
            ShutdownSubtitles();
            return 1;
        }
        width = vih->bmiHeader.biWidth;
        height = std::abs(static_cast<int>(vih->bmiHeader.biHeight));

        if (!subtitles) {
            // Before the first Pause the worker reads nothing, so the stream can go at once.
            rig.source()->Probe()->DisableStream(CPlaybackInfo::kSubtitle);
            ResetSubtitles(kSubtitleExternalFile);
        }
        rig.Pause();
        // Only pictures delivered after the seek's flush count; their media time is the sample
        // time plus the audio start the seek fixed (read on the delivery thread, an atomic).
        const int flushes_before = sink->Figures().flushes;
        COrvikSource* source = rig.source();
        const REFERENCE_TIME half_frame = source->Probe()->DefaultFrameDuration() / 2;
        sink->KeepWhen([flushes_before, source, target, half_frame](int flushes, REFERENCE_TIME start, REFERENCE_TIME) {
            if (flushes <= flushes_before) return CBenchSink::Keep::Skip;
            return start + source->AudioStart() >= target - half_frame ? CBenchSink::Keep::Final
                                                                       : CBenchSink::Keep::Candidate;
        });
        if (FAILED(rig.Seek(target))) {
            std::fprintf(stderr, "snapshot: %s: the seek to %.3f s failed\n", file.c_str(), seconds);
            result = 1;
        } else {
            rig.Run();
            // Without a clock the pin may well have delivered the whole file before the seek:
            // only an end of stream after the seek's flush counts.
            const bool done = sink->WaitUntil(
                [flushes_before](const SinkFigures& f, bool kept_final) {
                    return kept_final || (f.flushes > flushes_before && f.ended);
                },
                std::chrono::seconds(30));
            bool final = false;
            if (!done) {
                std::fprintf(stderr, "snapshot: %s: no picture within 30 s\n", file.c_str());
                result = 3;
            } else if (!sink->Kept(&picture, &picture_start, &final)) {
                std::fprintf(stderr, "snapshot: %s: no picture at or after %.3f s\n", file.c_str(), seconds);
                result = 1;
            }
            audio_start = source->AudioStart();
            color = sink->KeptColor();
        }
        rig.Stop();
    }
    ShutdownSubtitles();
    if (result != 0) return result;

    const QImage image = rgb ? Rgb24ToImage(picture, width, height) : Yv12ToImage(picture, width, height, color);
    if (image.isNull()) {
        std::fprintf(stderr, "snapshot: %s: the delivered picture is too small for %dx%d\n", file.c_str(), width,
                     height);
        return 1;
    }
    if (!image.save(QString::fromStdString(out), "PNG")) {
        std::fprintf(stderr, "snapshot: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("picture_ms: %lld\n", static_cast<long long>((picture_start + audio_start) / 10000));
    std::printf("width: %d\n", width);
    std::printf("height: %d\n", height);
    std::printf("subtype: %s\n", rgb ? "RGB24" : "YV12");
    std::fflush(stdout);
    return 0;
}

}  // namespace

}  // namespace tvx_bench

TVX_BENCH_COMMAND("snapshot", "FILE SECONDS OUT.png [--rgb] [--no-subtitles]", tvx_bench::RunSnapshot)
