// tvx-bench stress FILE [--seeks N] [--switches N] [--seconds S] [--play-seconds S] [--seed N]
//                      [--keep-going] [--trace-seconds N]
// Hammers the real control center, controller and engine (offscreen Qt, SDL's dummy audio) the way
// an impatient user does, and checks that every command is answered:
//   1. N random seeks while playing and while paused, interleaved with pause, resume and volume
//      changes (default 1000 without a long session);
//   2. N switches with next and previous between FILE and the other files of its folder
//      (default 200 without a long session); the switch delay of the control center is 0 here, so
//      a switch's time is the abort, load and start of the next item;
//   3. a long session, with --seconds S until S seconds of wall time have passed since the start,
//      with --play-seconds S until S seconds have been spent playing (the media time played, at
//      real time), with both at whichever comes first: plays for 0.5 to 5 s at a time, then seeks,
//      pauses and resumes, changes the volume or switches. Seeks, switches and pauses take wall
//      time without playing, so only --play-seconds makes sure of a given amount of playing.
// A command counts as answered when its call returns and, for pause, resume and switches, when
// the event it leads to ("MediaPaused", "MediaPlaying", or the item failing to load) arrives. One
// not answered within 5 s is a hang: it is printed, every thread's stack goes to standard error
// (through gdb when installed), the run ends and the exit code is 5. A watchdog thread times every
// command from its call to its answer, so it also catches a call (or an event handler run while
// waiting) that does not return, the user-interface thread stuck in it; it then watches up to a
// minute more and says whether the call came back late or not at all. With --keep-going a late
// answer is still counted in `hangs` (and the exit code is 5) but the run goes on, so that a long
// session still yields its memory figures; only a command not answered within 120 s ends it.
// Figures, one a line on standard output: seeks, seek_ms_max, seek_ms_mean, switches,
// switch_ms_max, switch_ms_mean, pauses, volume_changes, load_failures, hangs, playing_seconds
// (wall time spent playing, from each "MediaPlaying" to the pause, stop or switch that ends it,
// about the media time played; up to the end of the run's commands), wall_seconds, rss_start_kb, rss_end_kb,
// fds_start, fds_end, threads_start, threads_end; in a long session also rss_60s_kb and
// rss_max_after_60s_kb (the memory one minute in, the baseline of a long session, and the most
// seen after it). The start and end figures are both taken while FILE plays, so the graph's
// threads count alike.
// A trace goes to standard error every --trace-seconds (default 60) of wall time, one row a time,
// after a header row: "trace: n elapsed_s playing_s rss_kb heap_used_kb heap_free_kb arenas
// fds threads item playing". The heap columns come from glibc's allocator (mallinfo2, summed over
// its arenas; zero under a sanitizer, which brings its own allocator): heap in use growing with the
// RSS is a leak, the RSS growing over a flat heap in use is the allocator's free memory settling.
#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/file_path.h"
#include "app/logger.h"
#include "app/misc_func.h"
#include "bench_app.h"
#include "bench_command.h"
#include "playback/clip_info.h"
#include "playlist/control_center.h"
#include "playlist/memory_playlist.h"

namespace {

constexpr qint64 kAnswerLimitMs = 5000;
// With --keep-going a late command is counted but the run waits this long before it gives up.
constexpr qint64 kKeepGoingLimitMs = 120000;

long StatusFieldKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n);
    return -1;
}
long RssKb() { return StatusFieldKb("VmRSS:"); }
long Threads() { return StatusFieldKb("Threads:"); }
long OpenFds() {
    long count = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++count;
        ::closedir(d);
        --count;  // the listing's own descriptor
    }
    return count;
}

// glibc's allocator, summed over its arenas: bytes handed out and not yet freed (its own chunks
// plus the blocks it mapped one by one), and free bytes it keeps in its arenas.
struct HeapFigures {
    long usedKb = 0, freeKb = 0, arenas = 0;
};
HeapFigures Heap() {
    HeapFigures h;
    const struct mallinfo2 m = ::mallinfo2();
    h.usedKb = static_cast<long>((m.uordblks + m.hblkhd) / 1024);
    h.freeKb = static_cast<long>(m.fordblks / 1024);
    // The arena count is only in malloc_info's report: one <heap nr=...> element per arena.
    char* text = nullptr;
    std::size_t size = 0;
    if (FILE* report = ::open_memstream(&text, &size)) {
        ::malloc_info(0, report);
        std::fclose(report);
        for (const char* at = text; at && (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) ++h.arenas;
        std::free(text);
    }
    return h;
}

// The files of FILE's folder (not its subfolders), sorted by name; FILE's index in `at`.
std::vector<std::string> FolderFiles(const std::string& file, int* at) {
    std::string folder = ".";
    std::string name = file;
    if (std::size_t slash = file.rfind('/'); slash != std::string::npos) {
        folder = file.substr(0, slash == 0 ? 1 : slash);
        name = file.substr(slash + 1);
    }
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (e->d_type != DT_REG && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
            names.emplace_back(e->d_name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> paths;
    *at = 0;
    for (const auto& n : names) {
        if (n == name) *at = static_cast<int>(paths.size());
        paths.push_back((folder == "/" ? "" : folder) + "/" + n);
    }
    if (paths.empty()) paths.push_back(file);
    return paths;
}

class CWatcher : public IMediaListener {
public:
    void OnMediaState(MediaState state, CClipInfo*) override {
        if (state == MediaState::Playing) {
            ++playing;
            SetPlaying(true);
        } else if (state == MediaState::Paused) {
            ++paused;
            SetPlaying(false);
        } else if (state == MediaState::Stopped || state == MediaState::Aborted || state == MediaState::Completed) {
            ++stopped;
            SetPlaying(false);
        } else if (state == MediaState::LoadFailed) {
            ++loadFailed;
            SetPlaying(false);
        }
    }
    // A switch was asked for: the item playing ends here, though the engine reports it stopped
    // only once its graph is torn down, and the next one plays at its "MediaPlaying".
    void Interrupt() { SetPlaying(false); }
    // Seconds spent playing so far (the current stretch included).
    double PlayingSeconds() const {
        double total = playedSeconds_;
        if (isPlaying) total += std::chrono::duration<double>(std::chrono::steady_clock::now() - since_).count();
        return total;
    }
    long playing = 0, paused = 0, stopped = 0, loadFailed = 0;
    bool isPlaying = false;

private:
    void SetPlaying(bool now) {
        const auto t = std::chrono::steady_clock::now();
        if (isPlaying && !now) playedSeconds_ += std::chrono::duration<double>(t - since_).count();
        if (!isPlaying && now) since_ = t;
        isPlaying = now;
    }
    double playedSeconds_ = 0;
    std::chrono::steady_clock::time_point since_;
};

struct Figures {
    long seeks = 0, switches = 0, pauses = 0, volumes = 0, hangs = 0;
    double seekMax = 0, seekSum = 0, switchMax = 0, switchSum = 0;
    long rssStart = -1, rss60 = -1, rssMaxAfter60 = -1, rssEnd = -1;
    long fdsStart = -1, fdsEnd = -1, threadsStart = -1, threadsEnd = -1;
    double playingSeconds = 0;
};

void PrintFigures(const Figures& f, long loadFailures, double wallSeconds, bool longSession) {
    std::printf("seeks: %ld\n", f.seeks);
    std::printf("seek_ms_max: %.3f\n", f.seekMax);
    std::printf("seek_ms_mean: %.3f\n", f.seeks ? f.seekSum / f.seeks : 0.0);
    std::printf("switches: %ld\n", f.switches);
    std::printf("switch_ms_max: %.3f\n", f.switchMax);
    std::printf("switch_ms_mean: %.3f\n", f.switches ? f.switchSum / f.switches : 0.0);
    std::printf("pauses: %ld\n", f.pauses);
    std::printf("volume_changes: %ld\n", f.volumes);
    std::printf("load_failures: %ld\n", loadFailures);
    std::printf("hangs: %ld\n", f.hangs);
    std::printf("playing_seconds: %.1f\n", f.playingSeconds);
    std::printf("wall_seconds: %.1f\n", wallSeconds);
    std::printf("rss_start_kb: %ld\n", f.rssStart);
    if (longSession) {
        std::printf("rss_60s_kb: %ld\n", f.rss60);
        std::printf("rss_max_after_60s_kb: %ld\n", f.rssMaxAfter60);
    }
    std::printf("rss_end_kb: %ld\n", f.rssEnd);
    std::printf("fds_start: %ld\n", f.fdsStart);
    std::printf("fds_end: %ld\n", f.fdsEnd);
    std::printf("threads_start: %ld\n", f.threadsStart);
    std::printf("threads_end: %ld\n", f.threadsEnd);
    std::fflush(stdout);
}

// What the user-interface thread is doing, for the watchdog: the command's name and when it began
// (ms on the run's clock), or null while idle.
std::atomic<const char*> g_command{nullptr};
std::atomic<qint64> g_commandStart{0};

int RunStress(int argc, char** argv) {
    std::string file;
    long seeks = -1, switches = -1;
    double seconds = 0, playSeconds = 0, traceSeconds = 60;
    unsigned seed = 1;
    bool keepGoing = false;
    std::atomic<long> lateCalls{0};  // calls the watchdog saw return late (--keep-going)
    for (int i = 1; i < argc; ++i) {
        auto next = [&] { return i + 1 < argc ? argv[++i] : nullptr; };
        if (!std::strcmp(argv[i], "--seeks")) {
            const char* v = next();
            seeks = v ? std::atol(v) : -1;
        } else if (!std::strcmp(argv[i], "--switches")) {
            const char* v = next();
            switches = v ? std::atol(v) : -1;
        } else if (!std::strcmp(argv[i], "--seconds")) {
            const char* v = next();
            seconds = v ? std::atof(v) : 0;
        } else if (!std::strcmp(argv[i], "--play-seconds")) {
            const char* v = next();
            playSeconds = v ? std::atof(v) : 0;
        } else if (!std::strcmp(argv[i], "--trace-seconds")) {
            const char* v = next();
            traceSeconds = v ? std::atof(v) : 0;
            if (traceSeconds <= 0) {
                std::fprintf(stderr, "stress: --trace-seconds needs a number above 0\n");
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--keep-going")) {
            keepGoing = true;
        } else if (!std::strcmp(argv[i], "--seed")) {
            const char* v = next();
            seed = v ? static_cast<unsigned>(std::atol(v)) : 1;
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::fprintf(stderr, "stress: unknown option %s\n", argv[i]);
            return 2;
        } else if (file.empty()) {
            file = argv[i];
        } else {
            std::fprintf(stderr, "stress: more than one FILE given\n");
            return 2;
        }
    }
    if (file.empty()) {
        std::fprintf(
            stderr,
            "usage: tvx-bench stress FILE [--seeks N] [--switches N] [--seconds S] [--play-seconds S] [--seed N] "
            "[--keep-going] [--trace-seconds N]\n");
        return 2;
    }
    const bool longSession = seconds > 0 || playSeconds > 0;
    if (seeks < 0) seeks = longSession ? 0 : 1000;
    if (switches < 0) switches = longSession ? 0 : 200;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    tvx_bench::CBenchApplication app(QSize(320, 180));
    QWidget& parent = app.Parent();

    QElapsedTimer wall;
    wall.start();
    Figures fig;
    CWatcher watcher;
    tvx_bench::CWatchdogThread watchdog([&](const std::atomic<bool>& finished) {
        while (!finished.load()) {
            const char* name = g_command.load();
            if (name && wall.elapsed() - g_commandStart.load() > kAnswerLimitMs) {
                const qint64 began = g_commandStart.load();
                std::printf("hang: %s did not return within %lld ms\n", name, static_cast<long long>(kAnswerLimitMs));
                std::fflush(stdout);
                // Where every thread is, on standard error, when a debugger is at hand. Taken while
                // the command is still late, with --keep-going too (gdb stops the process while it
                // reads, which the late answer's time then includes).
                if (::access("/usr/bin/gdb", X_OK) == 0) {
                    std::fprintf(stderr, "stress: every thread at the hang of %s, %lld ms into the run:\n", name,
                                 static_cast<long long>(began));
                    const std::string cmd = "/usr/bin/gdb -p " + std::to_string(::getpid()) +
                                            " -batch -ex 'thread apply all bt' 1>&2 2>/dev/null";
                    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "stress: gdb could not attach\n");
                }
                if (keepGoing) {
                    ++lateCalls;
                    while (g_command.load() == name && g_commandStart.load() == began &&
                           wall.elapsed() - began < kKeepGoingLimitMs)
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    if (g_command.load() != name || g_commandStart.load() != began) {
                        std::printf("hang: %s returned after about %lld ms, going on\n", name,
                                    static_cast<long long>(wall.elapsed() - began));
                        std::fflush(stdout);
                        continue;
                    }
                }
                // Watch a while longer, to tell a stuck call from one that is only very slow.
                while (g_command.load() == name && g_commandStart.load() == began && wall.elapsed() - began < 65000)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (g_command.load() == name && g_commandStart.load() == began)
                    std::printf("hang: %s still had not returned after %lld ms\n", name,
                                static_cast<long long>(wall.elapsed() - began));
                else
                    std::printf("hang: %s returned after about %lld ms\n", name,
                                static_cast<long long>(wall.elapsed() - began));
                Figures f = fig;  // a racy copy is good enough for a run that is being abandoned
                f.hangs += keepGoing ? lateCalls.load() : 1;
                f.rssEnd = RssKb();
                f.fdsEnd = OpenFds();
                f.threadsEnd = Threads();
                PrintFigures(f, watcher.loadFailed, wall.elapsed() / 1000.0, longSession);
                _exit(5);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    CMemoryPlaylist list;
    CControlCenter center;
    if (!center.Init(&parent, &list, 0)) {
        std::fprintf(stderr, "stress: cannot create the engine window\n");
        return 1;
    }
    parent.show();
    center.GetController()->AddMediaListener(&watcher);
    int at = 0;
    for (const std::string& path : FolderFiles(file, &at)) center.AddFile(FromAnsi(path));
    list.SetActive(at);
    CPlaybackController& controller = *center.GetController();

    std::mt19937 random(seed);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
    // The trace, on the user-interface thread (the watcher's figures live there); rows are due
    // every traceSeconds of wall time, and a stretch the thread spent stuck yields one row, late.
    const qint64 traceMs = std::max<qint64>(1, static_cast<qint64>(traceSeconds * 1000.0));
    long traceRow = 0;
    auto traceNow = [&] {
        const HeapFigures heap = Heap();
        std::fprintf(stderr, "trace: %ld %.1f %.1f %ld %ld %ld %ld %ld %ld %d %d\n", traceRow, wall.elapsed() / 1000.0,
                     watcher.PlayingSeconds(), RssKb(), heap.usedKb, heap.freeKb, heap.arenas, OpenFds(), Threads(),
                     list.GetActive(), watcher.isPlaying ? 1 : 0);
        std::fflush(stderr);
        // The next row is due at the next multiple of traceMs (row 0 comes a second in).
        traceRow = std::max(traceRow + 1, static_cast<long>(wall.elapsed() / traceMs) + 1);
    };
    auto traceIfDue = [&] {
        if (traceRow == 0 || wall.elapsed() < traceRow * traceMs) return;
        traceRow = static_cast<long>(wall.elapsed() / traceMs);
        traceNow();
    };
    auto pump = [&](int ms) {
        QElapsedTimer t;
        t.start();
        do {
            traceIfDue();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (ms > 0) QThread::msleep(1);
        } while (t.elapsed() < ms);
    };
    // Runs a command; true when it returned and `answered` held within the limit.
    auto command = [&](const char* name, const std::function<void()>& call, const std::function<bool()>& answered,
                       double* ms) {
        QElapsedTimer t;
        t.start();
        // The watchdog times the whole command, the wait for its answer included (an event
        // handler run by the pump can block too), and is the one place that counts hangs.
        g_commandStart = wall.elapsed();
        g_command = name;
        call();
        while (!answered()) {
            if (t.elapsed() > kKeepGoingLimitMs) break;
            pump(1);
        }
        g_command = nullptr;
        *ms = t.nsecsElapsed() / 1e6;
        return answered();
    };
    // Start (or resume) playing; true once an item plays.
    auto ensurePlaying = [&] {
        if (watcher.isPlaying) return true;
        const long before = watcher.playing;
        double ms = 0;
        return command(
            "play", [&] { center.Play(); }, [&] { return watcher.playing > before; }, &ms);
    };
    auto sample = [&](long* rss, long* fds, long* threads) {
        *rss = RssKb();
        *fds = OpenFds();
        *threads = Threads();
    };

    auto seek = [&] {
        const double duration = controller.GetDuration();
        const double to = std::uniform_real_distribution<double>(0, std::max(0.0, duration - 3.0))(random);
        double ms = 0;
        if (!command(
                "seek", [&] { controller.SetPosition(to); }, [] { return true; }, &ms))
            return false;
        ++fig.seeks;
        fig.seekSum += ms;
        fig.seekMax = std::max(fig.seekMax, ms);
        return true;
    };
    auto togglePause = [&] {
        const bool wasPlaying = watcher.isPlaying;
        const long played = watcher.playing, paused = watcher.paused, failed = watcher.loadFailed;
        double ms = 0;
        // Resuming a stopped item (it ended meanwhile) starts the next; any of these answers.
        if (!command(
                wasPlaying ? "pause" : "resume", [&] { center.Play(); },
                [&] {
                    return wasPlaying ? watcher.paused > paused
                                      : watcher.playing > played || watcher.loadFailed > failed;
                },
                &ms))
            return false;
        ++fig.pauses;
        return true;
    };
    auto volume = [&] {
        double ms = 0;
        const int v = std::uniform_int_distribution<int>(0, 100)(random);
        if (!command(
                "volume", [&] { controller.SetVolume(v); }, [] { return true; }, &ms))
            return false;
        ++fig.volumes;
        return true;
    };
    auto switchItem = [&] {
        const bool forward = chance(0.5);
        const long played = watcher.playing, failed = watcher.loadFailed, stopped = watcher.stopped;
        double ms = 0;
        // Answered by the next item playing, or by its failure (the control center then moves on
        // by itself), or by playback stopping when every row has failed.
        if (!command(
                forward ? "next" : "previous",
                [&] {
                    watcher.Interrupt();
                    forward ? center.PlayNext() : center.PlayPrevious();
                },
                [&] {
                    return watcher.playing > played || watcher.loadFailed > failed ||
                           (watcher.stopped > stopped && !controller.GetEngine().IsLoaded());
                },
                &ms))
            return false;
        ++fig.switches;
        fig.switchSum += ms;
        fig.switchMax = std::max(fig.switchMax, ms);
        return true;
    };

    double firstMs = 0;
    bool ok = command(
        "play", [&] { center.Play(); }, [&] { return watcher.playing > 0 || watcher.loadFailed >= list.GetCount(); },
        &firstMs);
    if (ok && !watcher.isPlaying) {
        std::fprintf(stderr, "stress: no file of the folder of %s can be played\n", file.c_str());
        return 1;
    }
    if (ok) {
        pump(1000);
        sample(&fig.rssStart, &fig.fdsStart, &fig.threadsStart);
        std::fprintf(stderr,
                     "trace: n elapsed_s playing_s rss_kb heap_used_kb heap_free_kb arenas fds threads item playing\n");
        traceNow();  // row 0, beside the start figures
    }
    // 1. Seeks, while playing and while paused.
    for (long i = 0; ok && i < seeks; ++i) {
        if (chance(0.1)) ok = togglePause();
        if (ok && chance(0.1)) ok = volume();
        if (ok) ok = seek();
        if (ok) pump(std::uniform_int_distribution<int>(0, 30)(random));
    }
    // 2. Switches with next and previous.
    if (ok && switches > 0) ok = ensurePlaying();
    for (long i = 0; ok && i < switches; ++i) {
        ok = switchItem();
        if (ok) pump(std::uniform_int_distribution<int>(20, 300)(random));
        if (ok && chance(0.3)) ok = seek();
    }
    // 3. The long session.
    bool took60 = false;
    const qint64 sessionStart = wall.elapsed();
    auto sessionGoesOn = [&] {
        return longSession && (seconds <= 0 || wall.elapsed() < seconds * 1000.0) &&
               (playSeconds <= 0 || watcher.PlayingSeconds() < playSeconds);
    };
    while (ok && sessionGoesOn()) {
        if (!watcher.isPlaying) ok = ensurePlaying();
        if (!ok) break;
        int stretchMs = std::uniform_int_distribution<int>(500, 5000)(random);
        // The last stretch plays only what is left (and the wait ends with the session).
        if (playSeconds > 0)
            stretchMs = std::min(stretchMs, static_cast<int>((playSeconds - watcher.PlayingSeconds()) * 1000.0) + 1);
        pump(std::max(stretchMs, 1));
        if (!sessionGoesOn()) break;
        if (wall.elapsed() - sessionStart >= 60000 && watcher.isPlaying) {
            long rss = 0, fds = 0, threads = 0;
            sample(&rss, &fds, &threads);
            if (!took60) {
                took60 = true;
                fig.rss60 = rss;
            }
            fig.rssMaxAfter60 = std::max(fig.rssMaxAfter60, rss);
        }
        const double r = std::uniform_real_distribution<double>(0, 1)(random);
        if (r < 0.45)
            ok = seek();
        else if (r < 0.65)
            ok = togglePause() && togglePause();
        else if (r < 0.75)
            ok = volume();
        else
            ok = switchItem();
    }
    // The time played is the run's own; the second FILE plays for the end figures is left out.
    fig.playingSeconds = watcher.PlayingSeconds();
    // The end figures are taken while FILE plays again, as the start figures were (an audio-only
    // file, say, runs fewer threads).
    if (ok) {
        const long played = watcher.playing;
        double ms = 0;
        ok = command(
            "play FILE",
            [&] {
                list.SetActive(at);
                center.SetShiftState(CClipShiftStateJump::Instance());
                center.ShiftNow();
                center.SetShiftState(CClipShiftStateFinished::Instance());
            },
            [&] { return watcher.playing > played; }, &ms);
    }
    if (ok) pump(1000);
    sample(&fig.rssEnd, &fig.fdsEnd, &fig.threadsEnd);
    double stopMs = 0;
    if (!command(
            "stop", [&] { center.StopPlayback(); }, [] { return true; }, &stopMs))
        ok = false;
    center.ReleaseGraph();
    fig.hangs += lateCalls.load();
    PrintFigures(fig, watcher.loadFailed, wall.elapsed() / 1000.0, longSession);
    return fig.hangs > 0 ? 5 : 0;
}

}  // namespace

TVX_BENCH_COMMAND("stress",
                  "FILE [--seeks N] [--switches N] [--seconds S] [--play-seconds S] [--seed N] [--keep-going] "
                  "[--trace-seconds N]",
                  RunStress)
