// Single-instance guard: two real processes, a holder killed with SIGKILL, probes racing a start,
// hostile folder and file set-ups, the activation socket and the Qt window adapter.
#include "platform/sys/instance_checker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/test_app.h"
#include "support/wait.h"

namespace fs = std::filesystem;

namespace {

const std::string kName = "CInstanceChecker_MMF_TVX";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int CountLines(const std::string& text, const std::string& line) {
    int n = 0;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l == line) ++n;
    return n;
}

std::string RuntimeDir() {
    const char* d = std::getenv("XDG_RUNTIME_DIR");
    return d ? std::string(d) + "/" : std::string();
}

// A stand-in player in its own process; killed (SIGKILL) when the test ends.
struct HolderProcess {
    pid_t pid = -1;
    std::string marker;
    explicit HolderProcess(const std::string& markerPath) : marker(markerPath) {
        fs::remove(marker);
        pid = Spawn({TVX_GUARD_HELPER, "hold", marker});
    }
    bool WaitReady() {
        return WaitUntil([&] { return ReadFile(marker).find("ready") != std::string::npos; });
    }
    int Activations() const { return CountLines(ReadFile(marker), "activate"); }
    void Kill() {
        KillAndReap(pid);
        pid = -1;
    }
    ~HolderProcess() { Kill(); }
};

class InstanceCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(RuntimeDir().empty()) << "the harness sets XDG_RUNTIME_DIR";
        fs::remove(RuntimeDir() + kName);
        fs::remove(RuntimeDir() + kName + ".sock");
        CInstanceChecker::SetActivationHandler(nullptr);
    }
    void TearDown() override { CInstanceChecker::SetActivationHandler(nullptr); }
    std::string Marker(const char* name) { return std::string(TVX_TEST_HOME) + "/" + name; }
};

TEST_F(InstanceCheckerTest, SecondStartFindsTheGuardAsksTheFirstToComeForwardAndEnds) {
    HolderProcess first(Marker("first.marker"));
    ASSERT_GT(first.pid, 0);
    ASSERT_TRUE(first.WaitReady());

    // The guard file names the holder.
    EXPECT_EQ(std::atoi(ReadFile(RuntimeDir() + kName).c_str()), first.pid);
    EXPECT_TRUE(CInstanceChecker::IsInstanceRunning(kInstanceCheckerName));

    // A second start in its own process: finds the guard, delivers the request, ends by itself.
    pid_t second = Spawn({TVX_GUARD_HELPER, "second"});
    ASSERT_GT(second, 0);
    EXPECT_EQ(WaitExit(second), 3);
    EXPECT_TRUE(WaitUntil([&] { return first.Activations() == 1; }));

    // The same from this process: the request names the first player's process id.
    {
        CInstanceChecker checker;
        ASSERT_TRUE(checker.FindRunningInstance(kInstanceCheckerName));
        EXPECT_EQ(checker.ActivateRunningInstance(), first.pid);
    }
    EXPECT_TRUE(WaitUntil([&] { return first.Activations() == 2; }));
    // A second start never takes the guard.
    CInstanceChecker again;
    EXPECT_FALSE(again.RegisterFirstInstance(kInstanceCheckerName));
}

TEST_F(InstanceCheckerTest, AfterTheHolderIsKilledANewStartTakesTheGuard) {
    HolderProcess first(Marker("killed.marker"));
    ASSERT_TRUE(first.WaitReady());
    first.Kill();
    // The killed player left its file and its socket behind.
    ASSERT_TRUE(fs::exists(RuntimeDir() + kName));
    ASSERT_TRUE(fs::exists(RuntimeDir() + kName + ".sock"));
    EXPECT_FALSE(CInstanceChecker::IsInstanceRunning(kInstanceCheckerName));

    std::atomic<int> activations{0};
    {
        CInstanceGuardHolder holder;
        CInstanceChecker checker;
        EXPECT_FALSE(checker.FindRunningInstance(kInstanceCheckerName));
        ASSERT_TRUE(checker.RegisterFirstInstance(kInstanceCheckerName));
        EXPECT_TRUE(holder.HoldsGuard());
        EXPECT_EQ(std::atoi(ReadFile(RuntimeDir() + kName).c_str()), getpid());
        CInstanceChecker::SetActivationHandler([&] { ++activations; });

        // The fresh socket serves requests: a second start reaches this process.
        pid_t second = Spawn({TVX_GUARD_HELPER, "second"});
        EXPECT_EQ(WaitExit(second), 3);
        EXPECT_TRUE(WaitUntil([&] { return activations.load() == 1; }));
        CInstanceChecker::SetActivationHandler(nullptr);
    }
    // The holder's end frees the guard and removes its socket.
    EXPECT_FALSE(CInstanceChecker::IsInstanceRunning(kInstanceCheckerName));
    EXPECT_FALSE(fs::exists(RuntimeDir() + kName + ".sock"));
    pid_t second = Spawn({TVX_GUARD_HELPER, "second"});
    EXPECT_EQ(WaitExit(second), 0);
}

TEST_F(InstanceCheckerTest, TheGuardObjectAloneReleasesTheLockWhenNotRegistered) {
    {
        CInstanceChecker checker;
        EXPECT_FALSE(checker.FindRunningInstance(kInstanceCheckerName));
        // Between the test and the registration nobody else can take it.
        EXPECT_TRUE(CInstanceChecker::IsInstanceRunning(kInstanceCheckerName));
        CInstanceChecker other;
        EXPECT_TRUE(other.FindRunningInstance(kInstanceCheckerName));
    }
    EXPECT_FALSE(CInstanceChecker::IsInstanceRunning(kInstanceCheckerName));
}

// Patchwell probes with short shared locks; a starting player must not take such a probe for a
// running player (it would end at once and nobody would start).
TEST_F(InstanceCheckerTest, ProbesRacingAStartNeverMakeItSeeARunningPlayer) {
    std::atomic<bool> stop{false};
    std::atomic<int> probes{0};
    std::thread prober([&] {
        while (!stop.load()) {
            CInstanceChecker::IsInstanceRunning(kInstanceCheckerName);
            ++probes;
        }
    });
    int falseRunning = 0;
    for (int i = 0; i < 300; ++i) {
        CInstanceChecker checker;
        if (checker.FindRunningInstance(kInstanceCheckerName)) ++falseRunning;
    }
    stop = true;
    prober.join();
    EXPECT_EQ(falseRunning, 0);
    EXPECT_GT(probes.load(), 0);

    // A probe that is descheduled while it holds its shared lock: the start waits it out.
    int fd = open((RuntimeDir() + kName).c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_SH), 0);
    std::thread release([fd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        flock(fd, LOCK_UN);
    });
    CInstanceChecker checker;
    EXPECT_FALSE(checker.FindRunningInstance(kInstanceCheckerName));
    release.join();
    EXPECT_TRUE(CInstanceChecker::IsInstanceRunning(kInstanceCheckerName));  // it took the guard
    close(fd);
}

TEST_F(InstanceCheckerTest, OnlyTheExactRequestActivates) {
    CInstanceGuardHolder holder;
    CInstanceChecker checker;
    ASSERT_TRUE(checker.RegisterFirstInstance(kInstanceCheckerName));
    std::atomic<int> activations{0};
    CInstanceChecker::SetActivationHandler([&] { ++activations; });

    struct Case {
        std::string bytes;
        bool activates;
    };
    const Case cases[] = {
        {"hello", false},   {"activatex", false}, {"", false},
        {"activate", true}, {"activate\n", true}, {std::string(200, 'a'), false},
    };
    int expected = 0;
    for (const Case& c : cases) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string path = "/proc/self/cwd";  // placeholder replaced below
        int dir = open(RuntimeDir().c_str(), O_RDONLY | O_DIRECTORY);
        path = "/proc/self/fd/" + std::to_string(dir) + "/" + kName + ".sock";
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << c.bytes;
        close(dir);
        if (!c.bytes.empty()) send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
        close(fd);
        if (c.activates) ++expected;
        // A later genuine request proves the earlier one was served (requests are served in order).
        CInstanceChecker second;
        ASSERT_TRUE(second.FindRunningInstance(kInstanceCheckerName));
        EXPECT_EQ(second.ActivateRunningInstance(), getpid());
        ++expected;
        EXPECT_TRUE(WaitUntil([&] { return activations.load() == expected; })) << c.bytes;
        EXPECT_EQ(activations.load(), expected) << c.bytes;
    }
    CInstanceChecker::SetActivationHandler(nullptr);
}

// The folder (0700) and the socket (0600) already keep other users out. Should they ever be opened
// up, the listener still refuses a peer of another uid. Making such a peer needs root.
TEST_F(InstanceCheckerTest, APeerOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can connect as another user";
    CInstanceGuardHolder holder;
    CInstanceChecker checker;
    ASSERT_TRUE(checker.RegisterFirstInstance(kInstanceCheckerName));
    std::atomic<int> activations{0};
    CInstanceChecker::SetActivationHandler([&] { ++activations; });
    const std::string dir = RuntimeDir();
    const std::string sock = dir + kName + ".sock";
    struct stat dirStat;
    ASSERT_EQ(stat(dir.c_str(), &dirStat), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0711), 0);
    ASSERT_EQ(chmod(sock.c_str(), 0666), 0);
    const std::string socketName = kName + ".sock";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only plain system calls here (the test program has threads).
        if (chdir(dir.c_str()) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, socketName.c_str(), socketName.size() + 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(3);
        // The send may fail: a refusing listener can have closed the connection already.
        (void)send(fd, "activate", 8, MSG_NOSIGNAL);
        shutdown(fd, SHUT_WR);
        // The listener closes the connection once it has dealt with the request (the handler,
        // had it been called, has returned by then).
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 15000) != 1) _exit(5);
        char c;
        if (recv(fd, &c, 1, 0) > 0) _exit(6);
        close(fd);
        _exit(0);
    }
    const int code = WaitExit(child);
    chmod(dir.c_str(), dirStat.st_mode & 07777);
    chmod(sock.c_str(), 0600);
    ASSERT_EQ(code, 0) << "the other user's request was not sent and served";
    EXPECT_EQ(activations.load(), 0);
    // The listener goes on serving this user.
    CInstanceChecker second;
    ASSERT_TRUE(second.FindRunningInstance(kInstanceCheckerName));
    EXPECT_EQ(second.ActivateRunningInstance(), getpid());
    EXPECT_TRUE(WaitUntil([&] { return activations.load() == 1; }));
    CInstanceChecker::SetActivationHandler(nullptr);
}

TEST_F(InstanceCheckerTest, AHungHolderDoesNotHangASecondStart) {
    // A holder with only the lock (as while a player is still starting): found, not reachable.
    std::string path = RuntimeDir() + kName;
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    ASSERT_EQ(write(fd, "12345\n", 6), 6);
    pid_t unreachable = Spawn({TVX_GUARD_HELPER, "second"});
    EXPECT_EQ(WaitExit(unreachable), 5);
    // And a listening socket nobody accepts on, with a full backlog.
    int dir = open(RuntimeDir().c_str(), O_RDONLY | O_DIRECTORY);
    int srv = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string spath = "/proc/self/fd/" + std::to_string(dir) + "/" + kName + ".sock";
    std::strncpy(addr.sun_path, spath.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(srv, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(srv, 0), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        int c = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(c);
    }
    pid_t second = Spawn({TVX_GUARD_HELPER, "second"});
    int code = WaitExit(second, 20000);
    EXPECT_EQ(code, 5);  // ended by itself: found a running player that cannot be reached
    for (int c : fillers) close(c);
    close(srv);
    close(dir);
    close(fd);
}

TEST_F(InstanceCheckerTest, PlantedGuardFilesAreNotTrusted) {
    const std::string lock = RuntimeDir() + kName;
    const std::string target = std::string(TVX_TEST_HOME) + "/elsewhere";
    { std::ofstream(target) << "x"; }
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"symlink", [&] { fs::create_symlink(target, lock); }},
        {"fifo", [&] { mkfifo(lock.c_str(), 0600); }},
        {"folder", [&] { fs::create_directory(lock); }},
        {"file of another user",
         [&] {
             std::ofstream(lock) << "1\n";
             ASSERT_EQ(chown(lock.c_str(), 65534, 65534), 0);
         }},
    };
    for (const Case& c : cases) {
        // Only root can make a file of another user.
        if (getuid() != 0 && std::string(c.what) == "file of another user") continue;
        fs::remove_all(lock);
        c.plant();
        CInstanceChecker checker;
        EXPECT_FALSE(checker.FindRunningInstance(kInstanceCheckerName)) << c.what;
        EXPECT_FALSE(checker.RegisterFirstInstance(kInstanceCheckerName)) << c.what;
        EXPECT_FALSE(CInstanceChecker::IsInstanceRunning(kInstanceCheckerName)) << c.what;
        EXPECT_EQ(ReadFile(target), "x") << c.what;  // the link's target stays untouched
    }
    fs::remove_all(lock);
}

struct FolderCase {
    const char* what;
    mode_t runtimeMode;  // 0: no runtime dir given
    bool runtimeOfOther;
    int fallbackState;    // 0 missing, 1 ours 0755, 2 symlink, 3 another user's, 4 in another user's folder
    bool expectRuntime;   // the runtime dir is used
    bool expectFallback;  // the fallback is used (then with mode 0700)
};

TEST_F(InstanceCheckerTest, TheGuardFolderIsTheUsersOwn) {
    const FolderCase cases[] = {
        {"private runtime dir", 0700, false, 0, true, false},
        {"runtime dir open to others", 0755, false, 0, false, true},
        {"runtime dir of another user", 0700, true, 0, false, true},
        {"no runtime dir, fallback made", 0, false, 0, false, true},
        {"fallback too open is repaired", 0, false, 1, false, true},
        {"fallback that is a symlink is refused", 0, false, 2, false, false},
        {"fallback of another user is refused", 0, false, 3, false, false},
        {"fallback inside another user's folder is refused", 0, false, 4, false, false},
    };
    const std::string base = std::string(TVX_TEST_HOME) + "/folders";
    for (const FolderCase& c : cases) {
        if (c.runtimeOfOther || c.fallbackState >= 3) {
            if (getuid() != 0) continue;  // only root can make another user's folder
        }
        fs::remove_all(base);
        fs::create_directories(base);
        const std::string runtime = base + "/run";
        // As ~/.cache/tvx: the parent folder is made when missing.
        const std::string fallback = base + "/cache/tvx";
        if (c.runtimeMode) {
            fs::create_directory(runtime);
            chmod(runtime.c_str(), c.runtimeMode);
            if (c.runtimeOfOther) {
                ASSERT_EQ(chown(runtime.c_str(), 65534, 65534), 0);
            }
        }
        if (c.fallbackState != 0) fs::create_directory(base + "/cache");
        if (c.fallbackState == 1) {
            fs::create_directory(fallback);
            chmod(fallback.c_str(), 0755);
        } else if (c.fallbackState == 2) {
            fs::create_directory(base + "/real");
            chmod((base + "/real").c_str(), 0700);
            fs::create_directory_symlink(base + "/real", fallback);
        } else if (c.fallbackState == 3) {
            fs::create_directory(fallback);
            chmod(fallback.c_str(), 0700);
            ASSERT_EQ(chown(fallback.c_str(), 65534, 65534), 0);
        } else if (c.fallbackState == 4) {
            chmod((base + "/cache").c_str(), 0755);
            ASSERT_EQ(chown((base + "/cache").c_str(), 65534, 65534), 0);
        }
        std::string path;
        int fd = tvx::guard_detail::OpenGuardFolder(c.runtimeMode ? runtime.c_str() : nullptr, fallback, true, path);
        if (c.expectRuntime) {
            EXPECT_GE(fd, 0) << c.what;
            EXPECT_EQ(path, runtime + "/") << c.what;
        } else if (c.expectFallback) {
            EXPECT_GE(fd, 0) << c.what;
            EXPECT_EQ(path, fallback + "/") << c.what;
            struct stat st;
            ASSERT_EQ(lstat(fallback.c_str(), &st), 0) << c.what;
            EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.what;
            EXPECT_EQ(st.st_mode & 07777, 0700u) << c.what;
            EXPECT_EQ(st.st_uid, getuid()) << c.what;
        } else {
            EXPECT_EQ(fd, -1) << c.what;
        }
        if (fd >= 0) close(fd);
    }
    fs::remove_all(base);
}

// Sets or unsets an environment variable for the scope.
class EnvFor {
public:
    EnvFor(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvFor() {
        if (had_)
            ::setenv(name_.c_str(), old_.c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

// Without XDG_RUNTIME_DIR the guard lives in the user's own cache folder, not under a name in the
// shared /tmp that another user could create first (which switched the guard off): a player in
// another process holds it there, and this process sees it.
TEST_F(InstanceCheckerTest, WithoutARuntimeFolderTheGuardLivesInTheUsersOwnCacheFolder) {
    const std::string home = std::string(TVX_TEST_HOME) + "/cache-home";
    fs::remove_all(home);
    fs::create_directories(home);
    EnvFor runtime("XDG_RUNTIME_DIR", nullptr);
    EnvFor homeVar("HOME", home.c_str());
    EnvFor cacheVar("XDG_CACHE_HOME", nullptr);
    const std::string folder = home + "/.cache/tvx";
    EXPECT_EQ(tvx::guard_detail::FallbackGuardFolder(), folder);
    {
        EnvFor cacheSet("XDG_CACHE_HOME", (home + "/elsewhere/").c_str());
        EXPECT_EQ(tvx::guard_detail::FallbackGuardFolder(), home + "/elsewhere/tvx");
    }
    HolderProcess first(Marker("cache.marker"));
    ASSERT_GT(first.pid, 0);
    ASSERT_TRUE(first.WaitReady());
    EXPECT_EQ(std::atoi(ReadFile(folder + "/" + kName).c_str()), first.pid);
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(CInstanceChecker::GuardFolder(false), folder + "/");
    EXPECT_TRUE(CInstanceChecker::IsInstanceRunning(kInstanceCheckerName));
    CInstanceChecker second;
    EXPECT_TRUE(second.FindRunningInstance(kInstanceCheckerName));
    first.Kill();
    EXPECT_FALSE(CInstanceChecker::IsInstanceRunning(kInstanceCheckerName));
    fs::remove_all(home);
}

TEST_F(InstanceCheckerTest, TheRegisteredWindowIsRestoredAndRaisedOnTheUiThread) {
    TestApp();
    CInstanceGuardHolder holder;
    CInstanceChecker checker;
    ASSERT_TRUE(checker.RegisterFirstInstance(kInstanceCheckerName));

    auto* window = new QWidget;
    window->resize(200, 100);
    window->showMinimized();
    ASSERT_TRUE(window->isMinimized());
    RegisterActivationWindow(window);

    pid_t second = Spawn({TVX_GUARD_HELPER, "second"});
    ASSERT_GT(second, 0);
    bool restored = WaitUntil([&] {
        QApplication::processEvents();
        return !window->isMinimized();
    });
    EXPECT_TRUE(restored);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(WaitExit(second), 3);

    // Once the window is gone, a request finds nothing to activate and nothing breaks.
    delete window;
    pid_t third = Spawn({TVX_GUARD_HELPER, "second"});
    EXPECT_EQ(WaitExit(third), 3);
    QApplication::processEvents();
}

}  // namespace

// A second start hands its files over with the request; the holder treats them as outside input:
// absolute paths only, each bounded, a bounded number, and a request that is too long is refused.
TEST_F(InstanceCheckerTest, FilesHandedOverWithTheRequestAreBoundedAndOnlyAbsolutePaths) {
    CInstanceGuardHolder holder;
    CInstanceChecker checker;
    ASSERT_TRUE(checker.RegisterFirstInstance(kInstanceCheckerName));
    std::mutex lock;
    std::vector<std::vector<std::string>> received;
    std::atomic<int> activations{0};
    CInstanceChecker::SetActivationHandler([&] { ++activations; });
    CInstanceChecker::SetOpenHandler([&](const std::vector<std::string>& files) {
        std::lock_guard<std::mutex> guard(lock);
        received.push_back(files);
    });
    auto sendRaw = [&](const std::string& bytes) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        int dir = open(RuntimeDir().c_str(), O_RDONLY | O_DIRECTORY);
        const std::string path = "/proc/self/fd/" + std::to_string(dir) + "/" + kName + ".sock";
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        close(dir);
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        close(fd);
    };
    auto lastReceived = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return received.empty() ? std::vector<std::string>{} : received.back();
    };
    auto receivedCount = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return received.size();
    };

    // Through the client: what is not an absolute path stays behind; odd bytes pass unchanged.
    {
        CInstanceChecker second;
        ASSERT_TRUE(second.FindRunningInstance(kInstanceCheckerName));
        EXPECT_EQ(second.ActivateRunningInstance({"/m/a b.mkv", "relative.mkv", "/m/new\nline.mkv", "/m/\xff.mkv", ""}),
                  getpid());
        ASSERT_TRUE(WaitUntil([&] { return receivedCount() == 1; }));
        EXPECT_EQ(lastReceived(), (std::vector<std::string>{"/m/a b.mkv", "/m/new\nline.mkv", "/m/\xff.mkv"}));
        EXPECT_EQ(activations.load(), 1);
    }

    const std::string longPath = "/" + std::string(CInstanceChecker::kMaxHandedOverPathBytes, 'p');
    std::string tooLong = std::string("activate", 8) + '\0' + "/";
    tooLong += std::string(CInstanceChecker::kMaxActivationRequestBytes, 'x');
    std::string many = "activate";
    for (std::size_t i = 0; i <= CInstanceChecker::kMaxHandedOverFiles; ++i) many += std::string(1, '\0') + "/f" + std::to_string(i);
    struct Case {
        const char* name;
        std::string bytes;
        bool activates;
        std::vector<std::string> files;  // empty: the open handler is not called
        std::size_t fileCount;
    } cases[] = {
        {"bare", "activate", true, {}, 0},
        {"paths and junk", std::string("activate") + '\0' + "/x.mkv" + '\0' + "relative" + '\0' + '\0' + "/y.mkv", true, {"/x.mkv", "/y.mkv"}, 2},
        {"an over-long path", std::string("activate\0", 9) + longPath + std::string("\0/ok.mkv", 8), true, {"/ok.mkv"}, 1},
        {"too many files", many, true, {}, CInstanceChecker::kMaxHandedOverFiles},
        {"too long a request", tooLong, false, {}, 0},
        {"not a request", std::string("activatE\0/x.mkv", 15), false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int activationsBefore = activations.load();
        const std::size_t receivedBefore = receivedCount();
        sendRaw(c.bytes);
        // A genuine bare request after it proves it was served (requests are served in order).
        CInstanceChecker second;
        ASSERT_TRUE(second.FindRunningInstance(kInstanceCheckerName));
        EXPECT_EQ(second.ActivateRunningInstance(), getpid());
        const int expected = activationsBefore + (c.activates ? 1 : 0) + 1;
        EXPECT_TRUE(WaitUntil([&] { return activations.load() == expected; }));
        EXPECT_EQ(activations.load(), expected);
        const bool opened = c.fileCount > 0;
        EXPECT_EQ(receivedCount(), receivedBefore + (opened ? 1 : 0));
        if (opened) {
            EXPECT_EQ(lastReceived().size(), c.fileCount);
            if (!c.files.empty()) EXPECT_EQ(lastReceived(), c.files);
        }
    }
    CInstanceChecker::SetOpenHandler(nullptr);
    CInstanceChecker::SetActivationHandler(nullptr);
}
