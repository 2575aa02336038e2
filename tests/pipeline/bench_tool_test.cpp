// tvx-bench's pipeline, snapshot, play and stress commands, run as a separate process the way a
// person runs them: the figures of a whole fixture, a limited run, a snapshot with the embedded
// subtitle drawn in, where a play run's seeks landed, a long stress session that ends on the time
// played and traces its memory, and a clear one-line error with a non-zero exit for missing,
// empty and damaged files.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
    int exit_code = -1;  // -1: did not end in time (killed), -2: could not start
    std::string out, err;
};

// Runs tvx-bench with the arguments; kills it (by its pid) when it outlives the limit.
Outcome RunBench(const std::vector<std::string>& args, int limit_seconds = 120) {
    Outcome o;
    const std::string program = std::string(TVX_BIN_DIR) + "/tvx-bench";
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return o;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawned != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        o.exit_code = -2;
        o.err = "cannot start " + program;
        return o;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&o.out, &o.err};
    int open_count = 2;
    bool killed = false;
    while (open_count > 0) {
        if (std::chrono::steady_clock::now() > deadline && !killed) {
            kill(pid, SIGKILL);
            killed = true;
        }
        if (poll(fds, 2, 200) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    o.exit_code = killed ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return o;
}

std::string Fixture(const char* name) { return std::string(TVX_FIXTURES_DIR) + "/" + name; }
std::string TempPath(const char* name) { return std::string(TVX_TEST_HOME) + "/tmp/" + name; }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "name: value" lines, in order.
std::vector<std::pair<std::string, double>> Figures(const std::string& out) {
    std::vector<std::pair<std::string, double>> figures;
    for (const std::string& line : Lines(out)) {
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        figures.emplace_back(line.substr(0, colon), std::atof(line.c_str() + colon + 2));
    }
    return figures;
}

std::map<std::string, double> FigureMap(const std::string& out) {
    std::map<std::string, double> map;
    for (const auto& f : Figures(out)) map[f.first] = f.second;
    return map;
}

TEST(BenchTool, PipelinePrintsTheFiguresOfAWholeFile) {
    const Outcome o = RunBench({"pipeline", Fixture("h264_aac.mkv")});
    ASSERT_EQ(o.exit_code, 0) << o.err;
    EXPECT_EQ(o.err, "");
    const auto figures = Figures(o.out);
    const std::vector<std::string> names = {"video_frames", "audio_bytes", "video_first_ms", "video_last_ms", "wall_ms",
                                            "cpu_ms",       "fps"};
    ASSERT_EQ(figures.size(), names.size()) << o.out;
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(figures[i].first, names[i]);
    auto f = FigureMap(o.out);
    // 5 s at 25 pictures a second; 5 s of 48 kHz mono 16-bit PCM (AAC frames of 1024 samples).
    EXPECT_NEAR(f["video_frames"], 125, 1);
    EXPECT_NEAR(f["audio_bytes"], 480000, 2048 * 2);
    EXPECT_NEAR(f["video_first_ms"], 0, 40);
    EXPECT_NEAR(f["video_last_ms"], 4960, 40);
    EXPECT_GT(f["wall_ms"], 0);
    EXPECT_GT(f["cpu_ms"], 0);
    // wall_ms is printed rounded to the millisecond and fps from the exact time, so fps lies
    // between the rates of the half-millisecond bounds (plus its own rounding to 0.1).
    const double frames = f["video_frames"];
    EXPECT_GE(f["fps"], frames * 1000.0 / (f["wall_ms"] + 0.5) - 0.05);
    EXPECT_LE(f["fps"], frames * 1000.0 / (f["wall_ms"] - 0.5) + 0.05);
}

TEST(BenchTool, PipelineStopsAfterTheSecondsAsked) {
    const Outcome o = RunBench({"pipeline", Fixture("h264_aac.mkv"), "--seconds", "2"});
    ASSERT_EQ(o.exit_code, 0) << o.err;
    auto f = FigureMap(o.out);
    EXPECT_GE(f["video_last_ms"], 2000);
    EXPECT_LT(f["video_frames"], 125);  // the run ended before the file did
    EXPECT_GE(f["audio_bytes"], 2 * 96000);
}

TEST(BenchTool, AudioOnlyFileHasNoPictures) {
    const Outcome o = RunBench({"pipeline", Fixture("audio.flac")});
    ASSERT_EQ(o.exit_code, 0) << o.err;
    auto f = FigureMap(o.out);
    EXPECT_EQ(f["video_frames"], 0);
    EXPECT_EQ(f["audio_bytes"], 3 * 48000 * 2);
}

// tvx-bench play reports, for each seek, where the first picture and the first sound after it lie
// in the media. The file has one keyframe in 12 s, so both seeks decode from 0 s and must drop
// what lies before the target: the picture is the one on screen at the target (25 pictures a
// second) and the sound starts at the target's own sample (48 kHz).
TEST(BenchTool, PlayReportsWhereEachSeekLanded) {
    const Outcome o = RunBench({"play", Fixture("cf_gop10.mp4"), "--seconds", "1", "--seek", "7", "--seek", "3"});
    ASSERT_EQ(o.exit_code, 0) << o.err << o.out;
    std::vector<std::pair<std::string, double>> seekFigures;
    for (const auto& f : Figures(o.out))
        if (f.first.rfind("seek_", 0) == 0) seekFigures.push_back(f);
    const std::vector<std::string> names = {"seek_target_s", "seek_ms", "seek_to_picture_ms", "seek_first_picture_ms",
                                            "seek_first_audio_ms"};
    ASSERT_EQ(seekFigures.size(), 2 * names.size()) << o.out;
    for (std::size_t i = 0; i < seekFigures.size(); ++i) EXPECT_EQ(seekFigures[i].first, names[i % names.size()]);
    for (const std::string& line : Lines(o.out))  // every seek showed a picture and played sound
        if (line.rfind("seek_", 0) == 0) {
            EXPECT_EQ(line.find("n/a"), std::string::npos) << line;
        }
    const double targets[] = {7000.0, 3000.0};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(targets[k]);
        const auto at = [&](std::size_t i) { return seekFigures[k * names.size() + i].second; };
        EXPECT_EQ(at(0) * 1000.0, targets[k]);
        EXPECT_GE(at(1), 0.0);
        EXPECT_GT(at(2), 0.0);
        EXPECT_LE(at(3), targets[k]);
        EXPECT_GT(at(3), targets[k] - 40.0);
        EXPECT_NEAR(at(4), targets[k], 1000.0 / 48000 + 0.001);
    }
}

// A long stress session with --play-seconds ends once that much has been played, and writes its
// trace to standard error: a header, then a row every --trace-seconds with the memory, descriptors
// and threads. The folder holds a video and an audio-only file, so the run switches between the two
// kinds of graph. The 40 switches before the session spend seconds of wall time loading, not
// playing (more on a loaded machine), so a session that ended on the wall clock would fall short.
TEST(BenchTool, StressSessionEndsOnTheTimePlayedAndTraces) {
    namespace fs = std::filesystem;
    const fs::path folder = TempPath("stress");
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::create_symlink(Fixture("h264_aac.mkv"), folder / "a.mkv");
    fs::create_symlink(Fixture("audio.flac"), folder / "b.flac");

    constexpr double kPlaySeconds = 12;
    const Outcome o = RunBench({"stress", (folder / "a.mkv").string(), "--switches", "40", "--play-seconds", "12",
                                "--seed", "3", "--keep-going", "--trace-seconds", "1"},
                               600);
    // 5 is a command answered late (over 5 s), which a loaded machine can cause; the session goes
    // on with --keep-going and still prints every figure.
    ASSERT_TRUE(o.exit_code == 0 || o.exit_code == 5) << o.exit_code << "\n" << o.out << o.err;
    auto f = FigureMap(o.out);
    ASSERT_TRUE(f.count("rss_60s_kb")) << o.out;  // it ran as a long session
    // At least what was asked, and the last stretch played only what was left (the end figures'
    // second of FILE is not counted); the slack is for a pump slowed by a loaded machine.
    EXPECT_GE(f["playing_seconds"], kPlaySeconds) << o.out;
    EXPECT_LT(f["playing_seconds"], kPlaySeconds + 2) << o.out;
    EXPECT_GE(f["wall_seconds"], f["playing_seconds"]);
    EXPECT_GE(f["switches"], 40);
    EXPECT_EQ(f["load_failures"], 0);

    std::vector<std::vector<double>> rows;
    bool header = false;
    for (const std::string& line : Lines(o.err)) {
        if (line.rfind("trace: ", 0) != 0) continue;
        if (line == "trace: n elapsed_s playing_s rss_kb heap_used_kb heap_free_kb arenas fds threads item playing") {
            EXPECT_FALSE(header) << "two headers";
            EXPECT_TRUE(rows.empty()) << "the header after a row";
            header = true;
            continue;
        }
        std::istringstream in(line.substr(7));
        std::vector<double> row;
        for (double v; in >> v;) row.push_back(v);
        EXPECT_TRUE(in.eof()) << line;
        ASSERT_EQ(row.size(), 11u) << line;
        rows.push_back(row);
    }
    ASSERT_TRUE(header) << o.err;
    ASSERT_GE(rows.size(), 3u) << o.err;  // row 0, then one a second over at least 12 s of wall time
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<double>& r = rows[i];
        if (i == 0) {
            EXPECT_EQ(r[0], 0);
        } else {
            EXPECT_GT(r[0], rows[i - 1][0]);     // row numbers rise (a late row skips some)
            EXPECT_GE(r[1], r[0] * 1.0 - 0.05);  // a row is never early (row n at n times 1 s)
            EXPECT_GE(r[2], rows[i - 1][2]);     // playing time never falls
        }
        EXPECT_GT(r[3], 0);                            // rss_kb
        EXPECT_GT(r[7], 0);                            // fds
        EXPECT_GT(r[8], 1);                            // threads: the engine runs its own besides this one
        EXPECT_TRUE(r[9] >= -1 && r[9] <= 1) << r[9];  // the row playing, of two (-1: none)
        EXPECT_TRUE(r[10] == 0 || r[10] == 1) << r[10];
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // glibc's allocator (a sanitizer brings its own, and the figures are zero then).
        EXPECT_GT(r[4], 0);
        EXPECT_GE(r[5], 0);
        EXPECT_GE(r[6], 1);
#endif
    }
    EXPECT_EQ(rows[0][10], 1);  // row 0 is taken while FILE plays, beside the start figures
    EXPECT_EQ(rows[0][9], 0);
}

TEST(BenchTool, UnusableFilesGiveOneLineAndAFailingExit) {
    const struct {
        const char* command;
        std::string file;
        const char* reason;  // part of the line
    } cases[] = {
        {"pipeline", Fixture("random.mkv"), "cannot be played"},
        {"pipeline", Fixture("empty.mkv"), "empty file"},
        {"pipeline", Fixture("no-such-file.mkv"), "No such file"},
        {"pipeline", Fixture(""), "directory"},
        {"snapshot", Fixture("random.mkv"), "cannot be played"},
        {"snapshot", Fixture("empty.mkv"), "empty file"},
        {"snapshot", Fixture("no-such-file.mkv"), "No such file"},
        {"snapshot", Fixture("audio.mp3"), "no video stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.file);
        std::vector<std::string> args = {c.command, c.file};
        if (std::string(c.command) == "snapshot") {
            args.push_back("1");
            args.push_back(TempPath("never.png"));
        }
        const Outcome o = RunBench(args);
        EXPECT_GT(o.exit_code, 0);
        const auto lines = Lines(o.err);
        ASSERT_EQ(lines.size(), 1u) << o.err;
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.command), std::string::npos) << lines[0];
    }
}

TEST(BenchTool, DamagedFilesEndCleanly) {
    // Both still hold playable parts: the run ends at their end (exit 0) or with a clear failure,
    // never with a crash or a hang.
    for (const char* file : {"truncated.mkv", "overwritten.mkv"}) {
        SCOPED_TRACE(file);
        const Outcome o = RunBench({"pipeline", Fixture(file)});
        EXPECT_TRUE(o.exit_code == 0 || o.exit_code == 1) << o.exit_code << " " << o.err;
        if (o.exit_code == 0) {
            EXPECT_GT(FigureMap(o.out)["video_frames"], 0);
        } else {
            EXPECT_EQ(Lines(o.err).size(), 1u) << o.err;
        }
    }
}

// The same picture with and without subtitles: identical away from the subtitle, different where
// the embedded line (0.5-2.5 s, bottom centre) is drawn.
TEST(BenchTool, SnapshotShowsTheEmbeddedSubtitle) {
    for (const char* type : {"", "--rgb"}) {
        SCOPED_TRACE(*type ? type : "YV12");
        std::vector<std::string> with = {"snapshot", Fixture("h264_aac.mkv"), "1.0", TempPath("with.png")};
        std::vector<std::string> without = {"snapshot", Fixture("h264_aac.mkv"), "1.0", TempPath("without.png"),
                                            "--no-subtitles"};
        if (*type) {
            with.push_back(type);
            without.push_back(type);
        }
        const Outcome a = RunBench(with);
        ASSERT_EQ(a.exit_code, 0) << a.err;
        const Outcome b = RunBench(without);
        ASSERT_EQ(b.exit_code, 0) << b.err;
        auto fa = FigureMap(a.out);
        EXPECT_NEAR(fa["picture_ms"], 1000, 60);
        EXPECT_EQ(fa["width"], 320);
        EXPECT_EQ(fa["height"], 240);
        EXPECT_EQ(fa["picture_ms"], FigureMap(b.out)["picture_ms"]);

        QImage ia(QString::fromStdString(TempPath("with.png")));
        QImage ib(QString::fromStdString(TempPath("without.png")));
        ASSERT_EQ(ia.size(), QSize(320, 240));
        ASSERT_EQ(ib.size(), QSize(320, 240));
        auto differing = [&](int from_row, int to_row) {
            int n = 0;
            for (int y = from_row; y < to_row; ++y)
                for (int x = 0; x < 320; ++x) n += ia.pixel(x, y) != ib.pixel(x, y);
            return n;
        };
        EXPECT_EQ(differing(0, 150), 0);
        EXPECT_GT(differing(170, 230), 500);
    }
}

TEST(BenchTool, SnapshotPastTheEndWritesTheLastPicture) {
    const Outcome o = RunBench({"snapshot", Fixture("src_video_only.mkv"), "30", TempPath("end.png")});
    ASSERT_EQ(o.exit_code, 0) << o.err;
    EXPECT_GT(FigureMap(o.out)["picture_ms"], 1800);  // the last of 2 s
    EXPECT_FALSE(QImage(QString::fromStdString(TempPath("end.png"))).isNull());
}

}  // namespace
