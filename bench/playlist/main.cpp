// tvx-bench-playlist [rows] [repeats]
// Prints "name: value unit" lines: wall time and the process's own CPU time (user + system) of
// each playlist operation over `rows` items (default 10000), the median of `repeats` runs
// (default 5). The peer line times `find` listing the same folder, as a yardstick for the file
// system walk on this machine.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QApplication>
#include <QEventLoop>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/app_folder.h"
#include "app/file_path.h"
#include "playback/clip_info.h"
#include "playlist/control_center.h"
#include "playlist/memory_playlist.h"
#include "playlist/playlist_sort.h"

extern char** environ;

namespace {

struct Sample {
    double wallMs;
    double cpuMs;
};

// The rows arrive through a queued call once the worker has read the file: run the event loop
// until they are in, as the window would.
void LoadAndWait(CControlCenter& center, const std::wstring& file) {
    center.LoadPlaylistFile(file);
    while (center.PlaylistWorkPending()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double CpuMs() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(ru.ru_utime) + ms(ru.ru_stime);
}

Sample Measure(const std::function<void()>& setup, const std::function<void()>& work) {
    setup();
    double cpu0 = CpuMs();
    auto t0 = std::chrono::steady_clock::now();
    work();
    auto t1 = std::chrono::steady_clock::now();
    double cpu1 = CpuMs();
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(), cpu1 - cpu0};
}

void Report(const char* name, std::vector<Sample> samples) {
    auto median = [&](auto field) {
        std::vector<double> v;
        for (auto& s : samples) v.push_back(s.*field);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("%s_wall: %.2f ms\n", name, median(&Sample::wallMs));
    std::printf("%s_cpu: %.2f ms\n", name, median(&Sample::cpuMs));
    std::fflush(stdout);
}

double RunFind(const std::string& folder) {
    const char* argv[] = {"find", folder.c_str(), "-type", "f", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    auto t0 = std::chrono::steady_clock::now();
    int rc = posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    QApplication app(argc, argv);

    // A folder tree of `rows` small files: 10 subfolders, names of mixed case and length.
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path base = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "tvx-bench-playlist";
    std::filesystem::remove_all(base);
    std::filesystem::path media = base / "media";
    for (int i = 0; i < rows; ++i) {
        std::filesystem::path sub = media / ("Folder " + std::to_string(i % 10));
        if (i < 10) std::filesystem::create_directories(sub);
        std::ofstream(sub / ("Track " + std::to_string(i) + (i % 3 ? ".mp3" : ".MKV"))) << "x";
    }
    const std::wstring mediaFolder = FromFsPath(media.string()) + L"/";
    const std::wstring listFile = FromFsPath((base / "big.mpl").string());

    QWidget parent;
    CMemoryPlaylist list;
    CControlCenter center;
    center.Init(&parent, &list, 500);
    std::printf("rows: %d\n", rows);

    std::vector<Sample> s;
    for (int r = 0; r < repeats; ++r)
        s.push_back(Measure([&] { center.Clear(); }, [&] { center.AddFolder(mediaFolder); }));
    Report("add_folder", s);
    std::printf("add_folder_rows: %d\n", list.GetCount());

    s.clear();
    for (int r = 0; r < repeats; ++r) {
        std::vector<std::wstring> found;
        s.push_back(Measure([] {}, [&] { FindFiles(mediaFolder, L"*.*", true, found); }));
    }
    Report("find_files_only", s);

    // The external-subtitle search a load and the main menu make for a film in the root of the tree:
    // the media folder, the Subtitles folder and the stored subtitle folder, each walked whole.
    s.clear();
    for (int r = 0; r < repeats; ++r) {
        std::vector<std::wstring> found;
        s.push_back(Measure([] {}, [&] { CAppFolder().SubtitleCandidates(mediaFolder + L"Film.mkv", found); }));
    }
    Report("subtitle_search", s);

    std::vector<double> peer;
    for (int r = 0; r < repeats; ++r) peer.push_back(RunFind(media.string()));
    std::sort(peer.begin(), peer.end());
    std::printf("peer_find_wall: %.2f ms\n", peer[peer.size() / 2]);

    s.clear();
    for (int r = 0; r < repeats; ++r) s.push_back(Measure([] {}, [&] { center.SavePlaylistFile(listFile); }));
    Report("save_playlist", s);
    std::printf("save_playlist_bytes: %llu bytes\n",
                static_cast<unsigned long long>(std::filesystem::file_size(base / "big.mpl")));

    s.clear();
    for (int r = 0; r < repeats; ++r)
        s.push_back(Measure([&] { center.Clear(); }, [&] { LoadAndWait(center, listFile); }));
    Report("load_playlist", s);
    std::printf("load_playlist_rows: %d\n", list.GetCount());

    s.clear();
    for (int r = 0; r < repeats; ++r) s.push_back(Measure([] {}, [&] { list.Sort(kSortByTitle); }));
    Report("sort_by_title", s);
    s.clear();
    for (int r = 0; r < repeats; ++r) s.push_back(Measure([] {}, [&] { list.Sort(kSortShuffle); }));
    Report("sort_shuffle", s);

    s.clear();
    for (int r = 0; r < repeats; ++r)
        s.push_back(Measure(
            [&] {
                center.Clear();
                LoadAndWait(center, listFile);
            },
            [&] { center.Clear(); }));
    Report("clear", s);

    // Every row failing: rows whose files are gone, tried one after another until all have failed.
    std::filesystem::remove_all(media);
    s.clear();
    int attempts = 0;
    struct Counter : IMediaListener {
        int* n;
        void OnMediaState(MediaState state, CClipInfo*) override {
            if (state == MediaState::LoadFailed) ++*n;
        }
    } counter;
    counter.n = &attempts;
    center.GetController()->AddMediaListener(&counter);
    for (int r = 0; r < repeats; ++r)
        s.push_back(Measure(
            [&] {
                center.Clear();
                LoadAndWait(center, listFile);
                attempts = 0;
            },
            [&] { center.Play(); }));
    Report("all_rows_failing", s);
    std::printf("all_rows_failing_attempts: %d\n", attempts);
    center.GetController()->RemoveMediaListener(&counter);

    center.Clear();
    std::filesystem::remove_all(base);
    return 0;
}
