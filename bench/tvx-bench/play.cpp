// tvx-bench play FILE [--seconds N] [--seek S]
// Plays FILE in real time through the playback controller (the player's own engine, graph and
// renderers) under a QApplication (QT_QPA_PLATFORM=offscreen works) and prints, one a line, every
// event the controller raises and then the figures:
//   frames_presented, frames_dropped, lateness_ms_mean, lateness_ms_max (video renderer),
//   clock_drift_ms (audio clock advance minus wall-time advance over the steady part of the run),
//   seek_ms (how long the seek call took, with --seek), cpu_percent (process CPU time / wall
//   time), max_rss_kb.
// With --seek S it seeks to S seconds one second after playback starts. Without --seconds it
// plays to the end. A file that cannot be loaded, or whose playback the graph aborts with an
// error, gives a one-line error and exit code 1; a run that does not finish in time gives exit
// code 3, and a watchdog ends a wedged process with code 4.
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

#include "app/file_path.h"
#include "app/logger.h"
#include "app/misc_func.h"
#include "bench_app.h"
#include "bench_command.h"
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

class CPrinter : public IObserver {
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

int RunPlay(int argc, char** argv) {
    std::string file;
    double seconds = -1;
    double seek = -1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--seek") && i + 1 < argc) {
            seek = std::atof(argv[++i]);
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
        std::fprintf(stderr, "usage: tvx-bench play FILE [--seconds N] [--seek S]\n");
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
    for (const wchar_t* n : {L"MediaLoading", L"MediaLoaded", L"MediaPlaying", L"MediaPaused", L"MediaStopped",
                             L"MediaAborted", L"MediaCompleted", L"MediaLoadFailed", L"MediaPositionChanged"})
        controller.Attach(&printer, n, 0);
    controller.GetEngine().Attach(&printer, L"ErrorAbort", 0);
    controller.GetEngine().Attach(&printer, L"UserAbort", 0);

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
    bool seekDone = seek < 0;
    double seekMs = -1;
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
        if (!seekDone && played >= 1.0) {
            seekDone = true;
            printer.seekPending = true;
            printer.seekTarget = static_cast<long long>(seek);
            driftWallStart = -1;
            QElapsedTimer seekTimer;
            seekTimer.start();
            controller.SetPosition(seek);
            seekMs = seekTimer.nsecsElapsed() / 1e6;
            // Measure drift from after the seek has settled.
            playStartMs = now;
            continue;
        }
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
        if (played >= runFor && (seek < 0 || seekDone)) break;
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
        std::printf("clock_drift_ms: %.3f\n", clockMs - wallMs);
        std::printf("clock_span_ms: %.0f\n", wallMs);
    } else {
        std::printf("clock_drift_ms: n/a\n");
    }
    if (seekMs >= 0) std::printf("seek_ms: %.3f\n", seekMs);
    std::printf("cpu_percent: %.1f\n", wallSeconds > 0 ? cpu / wallSeconds * 100.0 : 0.0);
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

TVX_BENCH_COMMAND("play", "FILE [--seconds N] [--seek S]", RunPlay)
