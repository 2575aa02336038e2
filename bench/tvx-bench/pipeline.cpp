// tvx-bench pipeline FILE [--seconds N]
// Loads FILE into a COrvikSource, connects each output pin to a null sink that takes every sample
// the moment it comes (no clock, nothing presented) and runs until every pin has delivered its end
// of stream, or, with --seconds N, until each pin has delivered N seconds of media (pictures
// starting at N s or later; N seconds' worth of PCM bytes). Prints one figure a line:
//   video_frames   pictures delivered by the video pin
//   audio_bytes    PCM bytes delivered by the audio pin
//   video_first_ms start time of the first picture (sample time, ms; the origin is the audio start)
//   video_last_ms  start time of the last picture
//   wall_ms        wall time from the start of the load to the end of the run
//   cpu_ms         process CPU time (all threads, user + system) over the same span
//   fps            video_frames per wall-clock second
// A file that is missing, empty, unreadable or cannot be played gives one line on standard error
// and exit code 1; a run that makes no progress for 30 s gives exit code 3; a wedged process is
// ended by a watchdog with exit code 4.
//
// This file also defines the helpers the snapshot command shares (pipeline_rig.h).
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/logger.h"
#include "app/misc_func.h"
#include "bench_command.h"
#include "pipeline/orvik_audio_stream.h"
#include "pipeline/orvik_video_stream.h"
#include "pipeline_rig.h"
#include "subtitle/subtitle.h"

extern "C" {
#include <libavutil/log.h>
}

namespace tvx_bench {

// ---- helpers ----

bool CheckMediaFile(const std::string& path, std::string* reason) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        *reason = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *reason = "is a directory";
        return false;
    }
    if (st.st_size == 0) {
        *reason = "empty file";
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *reason = std::strerror(errno);
        return false;
    }
    std::fclose(f);
    return true;
}

void QuietLogs() {
    CLogger::Instance().EnableOutput(false);
    // The filter's load sets FFmpeg's level; the callback decides where messages go.
    av_log_set_callback([](void*, int, const char*, va_list) {});
}

double ProcessCpuMs() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000.0 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000.0;
}

CWatchdog::CWatchdog(const char* command, std::chrono::seconds limit, int code) {
    thread_ = std::thread([this, command, limit, code] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "%s: watchdog: the run did not end in %lld s, giving up\n", command,
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            _exit(code);
        }
    });
}

CWatchdog::~CWatchdog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

namespace {

// PCM bytes per second of the audio sink's connected type (0 when unknown).
double AudioBytesPerSecond(CBenchSink* sink) {
    if (!sink) return 0;
    const CMediaType mt = sink->ConnectedType();
    const WAVEFORMATEX* wfx = mt.FormatAs<WAVEFORMATEX>();
    return wfx ? static_cast<double>(wfx->nAvgBytesPerSec) : 0;
}

int RunPipeline(int argc, char** argv) {
    std::string file;
    double seconds = -1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            char* end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            if (!end || *end || !(seconds > 0)) {
                std::fprintf(stderr, "pipeline: --seconds wants a positive number\n");
                return 2;
            }
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::fprintf(stderr, "pipeline: unknown option %s\n", argv[i]);
            return 2;
        } else if (file.empty()) {
            file = argv[i];
        } else {
            std::fprintf(stderr, "pipeline: more than one FILE given\n");
            return 2;
        }
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: tvx-bench pipeline FILE [--seconds N]\n");
        return 2;
    }
    std::string reason;
    if (!CheckMediaFile(file, &reason)) {
        std::fprintf(stderr, "pipeline: %s: %s\n", file.c_str(), reason.c_str());
        return 1;
    }
    QuietLogs();
    CWatchdog watchdog("pipeline", std::chrono::seconds(seconds > 0 ? static_cast<long long>(seconds) + 600 : 3600), 4);

    const auto wall_start = std::chrono::steady_clock::now();
    const double cpu_start = ProcessCpuMs();
    int result = 0;
    SinkFigures video, audio;
    double wall_ms = 0, cpu_ms = 0;
    {
        CBenchRig rig;
        const HRESULT hr = rig.Load(FromAnsi(file));
        if (FAILED(hr)) {
            std::fprintf(stderr, "pipeline: %s: cannot be played (not a media file, or damaged; error %08x)\n",
                         file.c_str(), static_cast<unsigned>(hr));
            ShutdownSubtitles();
            return 1;
        }
        CBenchSink* vs = rig.video_sink();
        CBenchSink* as = rig.audio_sink();
        if (!vs && !as) {
            std::fprintf(stderr, "pipeline: %s: no video or audio stream that can be decoded\n", file.c_str());
            ShutdownSubtitles();
            return 1;
        }
        const double audio_rate = AudioBytesPerSecond(as);
        const REFERENCE_TIME limit = seconds > 0 ? static_cast<REFERENCE_TIME>(seconds * 1e7) : 0;
        auto sink_done = [&](CBenchSink* sink, bool is_video) {
            if (!sink) return true;
            const SinkFigures f = sink->Figures();
            if (f.end_of_stream > 0) return true;
            if (limit <= 0) return false;
            if (is_video) return f.has_time && f.last_start >= limit;
            return audio_rate > 0 && static_cast<double>(f.bytes) >= seconds * audio_rate;
        };
        rig.Run();
        // Wait for the end; give up when nothing moves for 30 s.
        std::int64_t last_progress = -1;
        auto last_move = std::chrono::steady_clock::now();
        for (;;) {
            if (sink_done(vs, true) && sink_done(as, false)) break;
            if (rig.events().Count(EC_ERRORABORT) > 0) {
                std::fprintf(stderr, "pipeline: %s: decoding failed (the source reported an error)\n", file.c_str());
                result = 1;
                break;
            }
            CBenchSink* wait_on = !sink_done(vs, true) ? vs : as;
            wait_on->WaitUntil([](const SinkFigures&, bool) { return false; }, std::chrono::milliseconds(5));
            const std::int64_t progress = (vs ? vs->Figures().samples : 0) + (as ? as->Figures().samples : 0);
            const auto now = std::chrono::steady_clock::now();
            if (progress != last_progress) {
                last_progress = progress;
                last_move = now;
            } else if (now - last_move > std::chrono::seconds(30)) {
                std::fprintf(stderr, "pipeline: %s: no sample for 30 s, giving up\n", file.c_str());
                result = 3;
                break;
            }
        }
        wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_start).count();
        cpu_ms = ProcessCpuMs() - cpu_start;
        if (vs) video = vs->Figures();
        if (as) audio = as->Figures();
        rig.Stop();
    }
    ShutdownSubtitles();

    if (result == 0 && video.samples == 0 && audio.bytes == 0) {
        std::fprintf(stderr, "pipeline: %s: nothing could be decoded\n", file.c_str());
        result = 1;
    }
    std::printf("video_frames: %lld\n", static_cast<long long>(video.samples));
    std::printf("audio_bytes: %lld\n", static_cast<long long>(audio.bytes));
    std::printf("video_first_ms: %lld\n", static_cast<long long>(video.has_time ? video.first_start / 10000 : 0));
    std::printf("video_last_ms: %lld\n", static_cast<long long>(video.has_time ? video.last_start / 10000 : 0));
    std::printf("wall_ms: %.0f\n", wall_ms);
    std::printf("cpu_ms: %.0f\n", cpu_ms);
    std::printf("fps: %.1f\n", wall_ms > 0 ? video.samples * 1000.0 / wall_ms : 0.0);
    std::fflush(stdout);
    return result;
}

}  // namespace

}  // namespace tvx_bench

TVX_BENCH_COMMAND("pipeline", "FILE [--seconds N]", tvx_bench::RunPipeline)
