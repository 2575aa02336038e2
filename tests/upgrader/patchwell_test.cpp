// Patchwell as a program: the argument rule, waiting while a player holds the guard, the missing
// installer, an installer that cannot start, and an installer that runs to its end first.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys/instance_checker.h"
#include "support/child_process.h"
#include "support/wait.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Something that holds the guard the way a player does, and can end.
class Holder {
public:
    virtual ~Holder() = default;
    virtual bool Start() = 0;
    virtual void End() = 0;
};

// The guard taken in this process; ending destroys the process holder.
class InProcessHolder : public Holder {
public:
    bool Start() override {
        holder_ = std::make_unique<CInstanceGuardHolder>();
        CInstanceChecker checker;
        return checker.RegisterFirstInstance(kInstanceCheckerName);
    }
    void End() override { holder_.reset(); }

private:
    std::unique_ptr<CInstanceGuardHolder> holder_;
};

// A stand-in player process; ending kills it with SIGKILL (a crash leaves no clean-up).
class KilledProcessHolder : public Holder {
public:
    explicit KilledProcessHolder(std::string marker) : marker_(std::move(marker)) {}
    ~KilledProcessHolder() override { End(); }
    bool Start() override {
        fs::remove(marker_);
        pid_ = Spawn({TVX_GUARD_HELPER, "hold", marker_});
        return pid_ > 0 && WaitUntil([&] { return ReadFile(marker_).find("ready") != std::string::npos; });
    }
    void End() override {
        KillAndReap(pid_);
        pid_ = -1;
    }

private:
    std::string marker_;
    pid_t pid_ = -1;
};

class PatchwellTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::string(TVX_TEST_HOME) + "/patchwell/";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        installer_ = dir_ + "setup installer.sh";  // a blank: still one path
        marker_ = dir_ + "installer.marker";
        // Records its arguments, then takes a while, so that "Patchwell waited" is visible.
        std::ofstream(installer_) << "#!/bin/sh\n"
                                     "echo \"started $#\" >> '"
                                  << marker_
                                  << "'\n"
                                     "sleep 0.5\n"
                                     "echo ended >> '"
                                  << marker_ << "'\n";
        chmod(installer_.c_str(), 0600);  // Patchwell makes it executable
        ASSERT_FALSE(CInstanceChecker::IsInstanceRunning(kInstanceCheckerName));
    }
    std::string dir_, installer_, marker_;
};

TEST_F(PatchwellTest, AnyArgumentCountButOneEndsAtOnceWithZero) {
    InProcessHolder player;  // held: a Patchwell that waited would not end
    ASSERT_TRUE(player.Start());
    const std::vector<std::vector<std::string>> cases = {
        {TVX_PATCHWELL},
        {TVX_PATCHWELL, installer_, installer_},
        {TVX_PATCHWELL, installer_, "a", "b"},
    };
    for (const auto& args : cases) {
        pid_t pid = Spawn(args);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(WaitExit(pid, 10000), 0) << args.size() - 1 << " arguments";
    }
    EXPECT_FALSE(fs::exists(marker_));
    player.End();
}

TEST_F(PatchwellTest, WaitsForThePlayerThenRunsTheInstallerToItsEnd) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<Holder>()> make;
    };
    const Case cases[] = {
        {"player ends normally", [] { return std::make_unique<InProcessHolder>(); }},
        {"player killed", [this] { return std::make_unique<KilledProcessHolder>(dir_ + "holder.marker"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(marker_);
        chmod(installer_.c_str(), 0600);
        std::unique_ptr<Holder> player = c.make();
        ASSERT_TRUE(player->Start());

        pid_t pid = Spawn({TVX_PATCHWELL, installer_});
        ASSERT_GT(pid, 0);
        // Several polls pass while the player runs: nothing is started.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        EXPECT_TRUE(StillRunning(pid));
        EXPECT_FALSE(fs::exists(marker_));

        const auto ended = Clock::now();
        player->End();
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(marker_); }));
        const auto started = Clock::now();
        // One poll interval is 100 ms; allow a loaded machine plenty more.
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(started - ended).count(), 3000);
        EXPECT_EQ(WaitExit(pid), 0);
        // Patchwell ended only after the installer had: its last line is there. No arguments.
        EXPECT_EQ(ReadFile(marker_), "started 0\nended\n");
        struct stat st;
        ASSERT_EQ(stat(installer_.c_str(), &st), 0);
        EXPECT_TRUE(st.st_mode & S_IXUSR);
    }
}

TEST_F(PatchwellTest, OutcomesWithoutARunningPlayer) {
    fs::create_directories(dir_ + "a folder");
    std::ofstream(dir_ + "not a program") << "\x7f"
                                             "ELF garbage";
    // Installers that exist but must not run: each would leave the marker if it did.
    const std::string open = dir_ + "writable by others.sh";
    fs::copy_file(installer_, open);
    chmod(open.c_str(), 0622);
    const std::string link = dir_ + "link to installer";
    fs::create_symlink(installer_, link);
    const std::string relative = fs::relative(installer_, fs::current_path()).string();
    ASSERT_EQ(relative.front() == '/', false);
    struct Case {
        const char* what;
        std::string path;
        int code;
        bool runs;
    };
    std::vector<Case> cases = {
        {"missing installer", dir_ + "no-such-installer", 1, false},
        {"empty path", "", 1, false},
        {"a folder cannot be started", dir_ + "a folder", 0, false},
        {"a file that is no program", dir_ + "not a program", 0, false},
        {"writable by group and others: refused", open, 0, false},
        {"a symbolic link: refused, not followed", link, 0, false},
        {"a relative path: refused", relative, 0, false},
        {"installer runs", installer_, 0, true},
    };
    std::string foreign;
    if (geteuid() == 0) {  // only root can give a file away
        foreign = dir_ + "someone else's.sh";
        fs::copy_file(installer_, foreign);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        cases.insert(cases.begin(), {"owned by another user: refused", foreign, 0, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(marker_);
        pid_t pid = Spawn({TVX_PATCHWELL, c.path});
        ASSERT_GT(pid, 0);
        EXPECT_EQ(WaitExit(pid), c.code);
        EXPECT_EQ(fs::exists(marker_), c.runs);
    }
    // Refused files were not made executable either.
    struct stat st;
    ASSERT_EQ(stat(open.c_str(), &st), 0);
    EXPECT_FALSE(st.st_mode & S_IXUSR);
    if (!foreign.empty()) {
        ASSERT_EQ(stat(foreign.c_str(), &st), 0);
        EXPECT_FALSE(st.st_mode & S_IXUSR);
    }
}

}  // namespace

namespace {

// The console start-up fails when the program cannot find itself (/proc/self/exe). Hiding /proc
// needs a private mount namespace, which only a privileged run can have; elsewhere this skips.
TEST_F(PatchwellTest, AStartUpFailureEndsWithTheFatalErrorLine) {
    const std::string err = dir_ + "stderr.txt";
    const std::string probe = "unshare -m sh -c 'mount -t tmpfs none /proc' 2>/dev/null";
    if (std::system(probe.c_str()) != 0) GTEST_SKIP() << "no private mount namespace here";
#if defined(__SANITIZE_ADDRESS__)
    // LeakSanitizer needs the /proc hidden here: it ends the program with a fatal error (exit code
    // 1 as well) after Patchwell's line, and it reads its options through /proc, so it cannot be
    // turned off from here. The ci and tsan builds run this case.
    GTEST_SKIP() << "LeakSanitizer cannot run without /proc";
#endif
    const std::string command = "unshare -m sh -c 'mount -t tmpfs none /proc && exec \"$0\" \"$1\"' '" +
                                std::string(TVX_PATCHWELL) + "' '" + installer_ + "' 2> '" + err + "'";
    int rc = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 1);
    // Its last line (a sanitizer runtime may complain about the hidden /proc before it).
    const std::string text = ReadFile(err);
    EXPECT_TRUE(text.ends_with("Fatal Error: MFC initialization failed\n")) << text;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_EQ(text, "Fatal Error: MFC initialization failed\n");
#endif
    EXPECT_FALSE(fs::exists(marker_));
}

}  // namespace
