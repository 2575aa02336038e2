/*
 * Starts child processes with posix_spawn, polls them with waitpid, and builds command capture and
 * an Xvfb display on top of that. Start records the pid, HasEnded reaps the child and stores its
 * exit code, and WaitFor repeats such checks until a deadline. RunAndRead passes a command's
 * output through a temporary file. VirtualDisplay accepts a server only after it has reported its
 * number and xdotool has got an answer from it.
 */
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        // One last check after the deadline, so a condition that came true during the final sleep
        // still counts.
        if (std::chrono::steady_clock::now() > end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

namespace {
// Later entries replace earlier ones of the same name but keep their place: DISPLAY=:0 from our
// environment and DISPLAY=:5 from extra give a single DISPLAY=:5.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
    std::map<std::string, std::string> vars;
    std::vector<std::string> order;
    auto put = [&](const std::string& entry) {
        auto eq = entry.find('=');
        std::string name = entry.substr(0, eq);
        if (!vars.count(name)) order.push_back(name);
        vars[name] = entry;
    };
    for (char** e = environ; *e; ++e) put(*e);
    for (const auto& e : extra) put(e);
    std::vector<std::string> out;
    for (const auto& n : order) out.push_back(vars[n]);
    return out;
}

// The pointers refer into the given strings, which must outlive the result and stay unmodified.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}
}  // namespace

Process::~Process() {
    if (pid_ > 0 && !HasEnded()) {
        ::kill(pid_, SIGKILL);
        WaitEnded(10000);
    }
}

bool Process::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::string& outputFile) {
    std::vector<std::string> args = argv;
    std::vector<std::string> envs = MergedEnvironment(env);
    auto argp = Pointers(args);
    auto envp = Pointers(envs);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Runs after descriptor 1 is opened, so both streams share one file offset and do not
    // overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // No PATH search is made, and failure comes back as the return value rather than through
    // errno.
    int rc = posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) pid_ = -1;
    ended_ = false;
    exit_code_ = -1;
    return rc == 0;
}

bool Process::HasEnded() {
    if (pid_ <= 0) return true;
    // Once reaped, the pid may be reused by the system, so it must not be waited for again.
    if (ended_) return true;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        ended_ = true;
        // A child ended by SIGKILL (9) gives 137.
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return ended_;
}

void Process::Signal(int sig) {
    // HasEnded goes first because a child not yet reaped keeps its pid, so the signal cannot reach
    // an unrelated process.
    if (pid_ > 0 && !HasEnded()) ::kill(pid_, sig);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string RunAndRead(const std::vector<std::string>& argv, const std::vector<std::string>& env, int timeoutMs) {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern = std::string(tmpdir ? tmpdir : "/tmp/") + "/tvx-e2e-out.XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = ::mkstemp(buf.data());
    if (fd < 0) return std::string();
    ::close(fd);
    std::string out;
    {
        // The inner scope ends the command, killing it after a time-out, before its output file is
        // removed.
        Process p;
        if (p.Start(argv, env, buf.data()) && p.WaitEnded(timeoutMs)) out = ReadFile(buf.data());
    }
    ::unlink(buf.data());
    return out;
}

bool VirtualDisplay::Start(const std::string& scratchFolder, const std::string& screen) {
    // A server that reported its number can still refuse clients: seen once while another test's
    // Xvfb was ending at the same moment (the player then found no display). Ask it something
    // before handing it out, and start a fresh one if it does not answer.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (TryStart(scratchFolder, screen) &&
            !RunAndRead({"/usr/bin/xdotool", "getdisplaygeometry"}, {"DISPLAY=" + name_}, 10000).empty())
            return true;
        xvfb_.Signal(SIGTERM);
        xvfb_.WaitEnded(10000);
        // Reaches only a server that outlasted SIGTERM; the next attempt's Start overwrites the
        // pid, so the old one has to be gone.
        xvfb_.Signal(SIGKILL);
        xvfb_.WaitEnded(10000);
    }
    return false;
}

bool VirtualDisplay::TryStart(const std::string& scratchFolder, const std::string& screen) {
    // Xvfb writes the display number it chose to the descriptor given; a file serves as that
    // descriptor here (Xvfb writes "N\n" once it is ready).
    const std::string numberFile = scratchFolder + "/xvfb-display";
    ::unlink(numberFile.c_str());
    int fd = ::open(numberFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Inherit exactly this descriptor: clear close-on-exec on a duplicate at a fixed number.
    int inherited = ::fcntl(fd, F_DUPFD, 50);
    ::close(fd);
    if (inherited < 0) return false;
    // F_DUPFD picks the lowest free number from 50 up, so the actual number is passed on.
    const std::string fdText = std::to_string(inherited);
    bool ok = xvfb_.Start({"/usr/bin/Xvfb", "-displayfd", fdText, "-screen", "0", screen, "-nolisten", "tcp"}, {},
                          scratchFolder + "/xvfb.log");
    ::close(inherited);
    if (!ok) return false;
    if (!WaitFor(
            [&] {
                auto t = ReadFile(numberFile);
                // The newline marks a complete number: without it, "1" could be read while "12\n"
                // is being written. "12\n" becomes ":12".
                return !t.empty() && t.back() == '\n';
            },
            30000))
        return false;
    std::string number = ReadFile(numberFile);
    number.pop_back();
    name_ = ":" + number;
    return true;
}

VirtualDisplay::~VirtualDisplay() {
    xvfb_.Signal(SIGTERM);
    xvfb_.WaitEnded(10000);
}

}  // namespace e2e
