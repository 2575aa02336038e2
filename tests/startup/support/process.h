#pragma once
// Running real programs from the end-to-end tests: spawn with extra environment, output to a file,
// wait with generous time-outs that return as soon as the condition holds, and end only the
// processes the test started (by their pid).
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace e2e {

// Spins until `done` or `timeoutMs`; returns done().
bool WaitFor(const std::function<bool()>& done, int timeoutMs);

class Process {
public:
    Process() = default;
    ~Process();  // kills (SIGKILL) and reaps a process still running
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // argv[0] is the program path. `env` entries ("NAME=value") replace or add to ours. Standard
    // output and error go to `outputFile` (truncated). False when it cannot be started.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& outputFile);
    pid_t Pid() const { return pid_; }
    // True once the process has ended (reaps it); ExitCode then holds its status.
    bool HasEnded();
    bool WaitEnded(int timeoutMs) {
        return WaitFor([this] { return HasEnded(); }, timeoutMs);
    }
    // Exit code, or 128 + signal when a signal ended it; -1 while running.
    int ExitCode() const { return exit_code_; }
    void Signal(int sig);

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int exit_code_ = -1;
};

// Output of a short command (through /bin/sh is never used: argv is run directly); empty on failure.
std::string RunAndRead(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       int timeoutMs = 30000);
std::string ReadFile(const std::string& path);

// A virtual X display (Xvfb -displayfd), ended with the object.
class VirtualDisplay {
public:
    bool Start(const std::string& scratchFolder, const std::string& screen = "1280x800x24");
    const std::string& Name() const { return name_; }  // ":N"
    ~VirtualDisplay();

private:
    bool TryStart(const std::string& scratchFolder, const std::string& screen);

    Process xvfb_;
    std::string name_;
};

}  // namespace e2e
