// Killing the player (SIGKILL) at any moment while it saves the settings or a playlist must leave
// either the previous file or the new one, never a partial or empty one. A helper process saves
// in a loop, alternating between two contents; it is killed at a random moment and the file is
// checked, again and again. The temporary file a kill leaves behind must be gone once the next
// helper has saved.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts the helper with XDG_DATA_HOME set to home; returns its pid and the read end of its
// standard output.
pid_t StartHelper(const char* what, const std::string& home, int* out) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0) env.emplace_back(*e);
    env.push_back("XDG_DATA_HOME=" + home);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(TVX_SAVE_HELPER), const_cast<char*>(what), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, TVX_SAVE_HELPER, &actions, nullptr, argv, envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    *out = fds[0];
    return pid;
}

// Waits (generously: the machine may be loaded) for the helper's "ready" line.
bool WaitReady(int fd) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (got.find("ready\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) continue;
        char buf[64];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got.find("ready\n") != std::string::npos;
}

struct Outcome {
    int old_or_new = 0;
    int temporaries_left = 0;     // kills that landed between creating and renaming the new file
    int temporaries_removed = 0;  // of those (and the planted one), found gone after the next save
};

// Entries of the folder that look like the temporary files of a save of name.
std::vector<std::string> Temporaries(const std::string& folder, const std::string& name) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        if (n.size() == name.size() + 11 && n.compare(0, name.size() + 5, name + ".tvx-") == 0) found.push_back(n);
    }
    return found;
}

Outcome KillWhileSaving(const char* what, const std::string& file_below_home, int rounds) {
    Outcome outcome;
    const std::string home = std::string(TVX_TEST_HOME) + "/interrupted-" + what + "/";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    const std::string file = home + file_below_home;
    const std::string folder = std::filesystem::path(file).parent_path().string();
    const std::string name = std::filesystem::path(file).filename().string();
    // A leftover planted before the first round, so the clean-up is checked even when no kill
    // lands inside a save.
    std::filesystem::create_directories(folder);
    std::vector<std::string> left = {name + ".tvx-Stale1"};
    { std::ofstream(folder + "/" + left[0]) << "half a save"; }
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay_us(0, 60000);
    std::string a, b;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        int out = -1;
        pid_t pid = StartHelper(what, home, &out);
        EXPECT_GT(pid, 0);
        if (pid <= 0) return outcome;
        const bool ready = WaitReady(out);
        // The helper has saved twice by now: what earlier kills left is gone (its own temporary
        // file of the moment, if any, has a new name).
        if (ready)
            for (const std::string& n : left) {
                const bool gone = !std::filesystem::exists(std::filesystem::symlink_status(folder + "/" + n));
                EXPECT_TRUE(gone) << n << " is still there after the next save";
                if (gone) ++outcome.temporaries_removed;
            }
        if (ready) std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(out);
        EXPECT_TRUE(ready) << "the helper did not start saving";
        if (!ready) return outcome;
        if (round == 0) {
            a = Slurp(file + ".expect-a");
            b = Slurp(file + ".expect-b");
            EXPECT_GT(a.size(), 100000u);
            EXPECT_GT(b.size(), 100000u);
            EXPECT_NE(a.size(), b.size());
        }
        const std::string now = Slurp(file);
        const bool whole = now == a || now == b;
        EXPECT_TRUE(whole) << what << ": " << now.size() << " bytes, neither " << a.size() << " nor " << b.size();
        if (whole) ++outcome.old_or_new;
        // What the killed save left behind; the next round's saves must remove it.
        left = Temporaries(folder, name);
        outcome.temporaries_left += static_cast<int>(left.size());
    }
    return outcome;
}

TEST(InterruptedSaveTest, KilledSettingsSaveLeavesTheOldOrTheNewFile) {
    const Outcome o = KillWhileSaving("settings", "TVX/tvx_data.ini", 40);
    EXPECT_EQ(o.old_or_new, 40);
    EXPECT_GE(o.temporaries_removed, 1);
    std::printf("settings: %d rounds whole, %d kills landed inside a save, %d leftovers removed by the next save\n",
                o.old_or_new, o.temporaries_left, o.temporaries_removed);
}

TEST(InterruptedSaveTest, KilledPlaylistSaveLeavesTheOldOrTheNewFile) {
    const Outcome o = KillWhileSaving("playlist", "TVX/Playlists/__default.mpl", 40);
    EXPECT_EQ(o.old_or_new, 40);
    EXPECT_GE(o.temporaries_removed, 1);
    std::printf("playlist: %d rounds whole, %d kills landed inside a save, %d leftovers removed by the next save\n",
                o.old_or_new, o.temporaries_left, o.temporaries_removed);
}

}  // namespace
