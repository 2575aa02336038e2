// tvx-bench play FILE [--seconds N] [--seek S]... [--threads N] [--speed R]
// Plays FILE in real time through the playback controller (the player's own engine, graph and
// renderers) under a QApplication (QT_QPA_PLATFORM=offscreen works) and prints, one a line, every
// event the controller raises and then the figures:
//   frames_presented, frames_dropped, lateness_ms_mean, lateness_ms_max (video renderer),
//   clock_drift_ms (audio clock advance minus wall-time advance times the speed over the steady
//   part of the run),
//   for each seek in order: seek_target_s, seek_ms (how long the seek call took),
//   seek_to_picture_ms (from the seek request to the first picture after it handed to the
//   user-interface thread), seek_first_picture_ms and seek_first_audio_ms (media times of the
//   first picture presented and of the first sound played after the seek),
//   then cpu_percent (process CPU time / wall time), cpu_ms, wall_ms, max_rss_kb.
// With --seek S it seeks to S seconds (whole seconds, as the player seeks) one second after
// playback starts; several --seek options seek in turn, each one second after the previous seek
// showed its first picture (or after 5 s without one). --threads N sets the video decoder's
// thread count (0, the default: FFmpeg's automatic count). --speed R plays at rate R (0.25 to 4,
// the pitch kept; --seconds counts wall time). Without --seconds it plays to the end,
// with it N seconds after the last seek (and at least until that seek's first picture). A file
// that cannot be loaded, or whose playback the graph aborts with an error, gives a one-line error
// and exit code 1; a run that does not finish in time gives exit code 3, and a watchdog ends a
// wedged process with code 4.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/file_path.h"
#include "app/logger.h"
#include "app/misc_func.h"
#include "bench_app.h"
#include "bench_command.h"
#include "platform/graph/reference_clock.h"
#include "playback/clip_info.h"
#include "playback/playback_controller.h"

namespace {

double CpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

long MaxRssKb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

class CPrinter : public IObserver, public IMediaListener {
public:
    explicit CPrinter(CEngineDS& engine) : engine_(engine) {}
    void Update(ISubject*, const std::wstring& name, int, EventArg a1, EventArg a2) override {
        // Engine events the controller does not forward: an aborted graph ends the run as damaged.
        if (name == L"ErrorAbort" || name == L"UserAbort") {
            aborted = true;
            return;
        }
        // The renderers' figures while the graph exists: the end of the stream reports its
        // position before the engine stops and releases the graph.
        if (name == L"MediaPositionChanged") lastStats = engine_.GetRendererStats();
        if (name == L"MediaPositionChanged")
            std::printf("event: %s %lld %lld\n", ToAnsiCopy(name).c_str(), static_cast<long long>(a1),
                        static_cast<long long>(a2));
        else
            std::printf("event: %s\n", ToAnsiCopy(name).c_str());
        std::fflush(stdout);
        if (name == L"MediaPlaying") ++playing;
        if (name == L"MediaCompleted") completed = true;
        if (name == L"MediaLoadFailed") failed = true;
        if (name == L"MediaPositionChanged" && seekPending && a1 >= seekTarget) seekLanded = true;
    }
    // The controller's typed notifications, printed and counted as the events above.
    void OnMediaLoaded(CClipInfo&) override { Update(nullptr, L"MediaLoaded", 0, 0, 0); }
    void OnMediaState(MediaState state, CClipInfo*) override {
        static const wchar_t* const kNames[] = {L"MediaLoading", L"MediaPlaying",   L"MediaPaused",    L"MediaStopped",
                                                L"MediaAborted", L"MediaCompleted", L"MediaLoadFailed"};
        Update(nullptr, kNames[static_cast<int>(state)], 0, 0, 0);
    }
    void OnMediaPosition(const MediaPosition& p) override {
        Update(nullptr, L"MediaPositionChanged", 0, static_cast<EventArg>(p.position / UNITS),
               static_cast<EventArg>(p.duration / UNITS));
    }
    int playing = 0;
    bool completed = false;
    bool failed = false;
    bool seekPending = false;
    bool seekLanded = false;
    long long seekTarget = 0;
    bool aborted = false;
    CEngineDS::RendererStats lastStats;

private:
    CEngineDS& engine_;
};

// One seek of the run and what followed it.
struct SeekRecord {
    double target = 0;             // seconds
    REFERENCE_TIME requested = 0;  // system time of the request
    double callMs = -1;
    bool pictureSeen = false;
    double toPictureMs = 0;
    double firstPictureMs = 0;
    bool soundSeen = false;
    double firstSoundMs = 0;
};

int RunPlay(int argc, char** argv) {
    std::string file;
    double seconds = -1;
    std::vector<SeekRecord> seeks;
    int threads = 0;
    double speed = 1.0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--seek") && i + 1 < argc) {
            seeks.push_back({});
            seeks.back().target = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) {
            threads = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--speed") && i + 1 < argc) {
            speed = std::atof(argv[++i]);
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::fprintf(stderr, "play: unknown option %s\n", argv[i]);
            return 2;
        } else if (file.empty()) {
            file = argv[i];
        } else {
            std::fprintf(stderr, "play: more than one FILE given\n");
            return 2;
        }
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: tvx-bench play FILE [--seconds N] [--seek S]... [--threads N] [--speed R]\n");
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    tvx_bench::CBenchApplication app(QSize(1280, 720));
    QWidget& parent = app.Parent();

    // A watchdog: whatever happens below (a wedged graph included), the process ends in time.
    const double limit = (seconds > 0 ? seconds : 3600.0) + 60.0;
    tvx_bench::CWatchdogThread watchdog([limit](const std::atomic<bool>& finished) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit + 30.0);
        while (!finished.load()) {
            if (std::chrono::steady_clock::now() > until) {
                std::fprintf(stderr, "play: watchdog: the run did not end, giving up\n");
                std::fflush(stderr);
                _exit(4);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    QElapsedTimer wall;
    wall.start();
    const double cpuStart = CpuSeconds();
    CPlaybackController controller;
    if (!controller.Init(&parent)) {
        std::fprintf(stderr, "play: cannot create the engine window\n");
        return 1;
    }
    parent.show();
    CPrinter printer(controller.GetEngine());
    controller.AddMediaListener(&printer);
    controller.GetEngine().Attach(&printer, L"ErrorAbort", 0);
    controller.GetEngine().Attach(&printer, L"UserAbort", 0);

    controller.GetEngine().SetVideoDecoderThreads(threads);
    controller.SetRate(speed);
    CClipInfo clip(FromAnsi(file));
    clip.title = CFilePath(clip.path).FileName();
    if (!controller.Load(&clip)) {
        std::fprintf(stderr, "play: cannot load %s\n", file.c_str());
        return 1;
    }
    // The engine window fills the parent (the display geometry would place it in a real player).
    if (QWidget* w = controller.GetEngine().GetWindowHandle(); w && !clip.noVideo) w->setGeometry(0, 0, 1280, 720);
    controller.TogglePlay();

    const double runFor = seconds > 0 ? seconds : clip.duration + 30.0;
    qint64 playStartMs = -1;
    std::size_t seeksDone = 0;
    // Drift is measured over the steady part: from half a second after playback (or after the
    // seek landed) to the end.
    qint64 driftWallStart = -1;
    long long driftClockStart = 0;
    long long lastClock = 0;
    qint64 lastWall = -1;
    auto sampleClock = [&] {
        auto stats = controller.GetEngine().GetRendererStats();
        return stats.hasAudio ? stats.audioClock100ns : -1LL;
    };
    while (!printer.completed && !printer.failed && !printer.aborted) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
        const qint64 now = wall.elapsed();
        if (printer.playing > 0 && playStartMs < 0) playStartMs = now;
        if (playStartMs < 0) {
            if (now > 30000) break;
            continue;
        }
        const double played = (now - playStartMs) / 1000.0;
        // What the last seek brought: the renderers forget their first picture and sound at a
        // seek (the call is synchronous), so whatever they report now came after it.
        if (seeksDone > 0 && !(seeks[seeksDone - 1].pictureSeen && seeks[seeksDone - 1].soundSeen)) {
            SeekRecord& last = seeks[seeksDone - 1];
            const CEngineDS::RendererStats stats = controller.GetEngine().GetRendererStats();
            if (!last.pictureSeen && stats.hasFirstPicture) {
                last.pictureSeen = true;
                last.toPictureMs = (stats.firstPictureSystem100ns - last.requested) / 10000.0;
                last.firstPictureMs = stats.firstPictureTime100ns / 10000.0;
            }
            if (!last.soundSeen && stats.hasFirstSound) {
                last.soundSeen = true;
                last.firstSoundMs = stats.firstSoundTime100ns / 10000.0;
            }
        }
        const bool previousShown = seeksDone == 0 || seeks[seeksDone - 1].pictureSeen || clip.noVideo || played >= 5.0;
        if (seeksDone < seeks.size() && played >= 1.0 && previousShown) {
            SeekRecord& next = seeks[seeksDone++];
            printer.seekPending = true;
            printer.seekTarget = static_cast<long long>(next.target);
            driftWallStart = -1;
            next.requested = CSystemClock::Now();
            controller.SetPosition(next.target);
            next.callMs = (CSystemClock::Now() - next.requested) / 10000.0;
            // Measure drift from after the seek has settled.
            playStartMs = wall.elapsed();
            continue;
        }
        const bool seekDone = seeksDone == seeks.size();
        if (seekDone && driftWallStart < 0 && played >= 0.5) {
            const long long c = sampleClock();
            if (c >= 0) {
                driftWallStart = now;
                driftClockStart = c;
            }
        }
        if (driftWallStart >= 0) {
            const long long c = sampleClock();
            if (c >= 0) {
                lastClock = c;
                lastWall = now;
            }
        }
        // The run ends after the seconds asked, but not before the last seek showed its picture
        // (or gave up on it after 5 s).
        const bool lastShown = seeks.empty() || seeks.back().pictureSeen || clip.noVideo || played >= 5.0;
        if (played >= runFor && seekDone && lastShown) break;
    }
    const bool timedOut = !printer.completed && seconds <= 0;
    // The live figures while the graph exists, else those of the end of the stream.
    CEngineDS::RendererStats stats =
        controller.GetEngine().GetGraphEventSink() ? controller.GetEngine().GetRendererStats() : printer.lastStats;
    const double wallSeconds = wall.elapsed() / 1000.0;
    const double cpu = CpuSeconds() - cpuStart;
    controller.Stop();
    QCoreApplication::processEvents();

    std::printf("frames_presented: %lld\n", stats.framesPresented);
    std::printf("frames_dropped: %lld\n", stats.framesDropped);
    std::printf("lateness_ms_mean: %.3f\n", stats.latenessMsMean);
    std::printf("lateness_ms_max: %.3f\n", stats.latenessMsMax);
    if (driftWallStart >= 0 && lastWall > driftWallStart) {
        const double clockMs = (lastClock - driftClockStart) / 10000.0;
        const double wallMs = static_cast<double>(lastWall - driftWallStart);
        std::printf("clock_drift_ms: %.3f\n", clockMs - wallMs * controller.GetRate());
        std::printf("clock_span_ms: %.0f\n", wallMs);
    } else {
        std::printf("clock_drift_ms: n/a\n");
    }
    for (const SeekRecord& r : seeks) {
        if (r.callMs < 0) continue;  // the run ended before this seek
        std::printf("seek_target_s: %.3f\n", r.target);
        std::printf("seek_ms: %.3f\n", r.callMs);
        if (r.pictureSeen) {
            std::printf("seek_to_picture_ms: %.3f\n", r.toPictureMs);
            std::printf("seek_first_picture_ms: %.3f\n", r.firstPictureMs);
        } else {
            std::printf("seek_to_picture_ms: n/a\n");
            std::printf("seek_first_picture_ms: n/a\n");
        }
        if (r.soundSeen)
            std::printf("seek_first_audio_ms: %.3f\n", r.firstSoundMs);
        else
            std::printf("seek_first_audio_ms: n/a\n");
    }
    std::printf("cpu_percent: %.1f\n", wallSeconds > 0 ? cpu / wallSeconds * 100.0 : 0.0);
    std::printf("cpu_ms: %.0f\n", cpu * 1000.0);
    std::printf("wall_ms: %.0f\n", wallSeconds * 1000.0);
    std::printf("max_rss_kb: %ld\n", MaxRssKb());
    std::fflush(stdout);
    if (printer.failed) return 1;
    if (printer.aborted) {
        std::fprintf(stderr, "play: %s: playback ended on an error\n", file.c_str());
        return 1;
    }
    if (timedOut) {
        std::fprintf(stderr, "play: playback did not complete in time\n");
        return 3;
    }
    return 0;
}

}  // namespace

TVX_BENCH_COMMAND("play", "FILE [--seconds N] [--seek S]... [--threads N] [--speed R]", RunPlay)
