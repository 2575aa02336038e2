// Crash handler: children that really fault write ERRORLOG.TXT and CRASH.DMP and start the
// reporter with three arguments; with a debugger attached, without an error log or without a
// reporter, nothing is started and the original signal ends the child.
#include "platform/sys/crash_handler.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_folder.h"
#include "app/file_path.h"
#include "app/tvx_names.h"
#include "support/wait.h"

namespace fs = std::filesystem;

namespace {

// The faulting frame keeps this value in its locals, and the first test searches the dumped stack
// bytes for it. That test takes the constant's own bytes in memory as the search string, so byte
// order does not matter.
constexpr uint64_t kStackPattern = 0x5456584352415348ull;  // "TVXCRASH" read as a number

// A file that cannot be opened gives an empty string, so a missing log or dump shows up as a
// failed search or a failed parse.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// ---- ways to die ----------------------------------------------------------------------------

__attribute__((noinline)) void WriteThroughNull() {
    // Volatile makes the compiler really store the four copies on the stack. As plain locals they
    // could be optimised away, and the search in the dump would find nothing.
    volatile uint64_t marker[4] = {kStackPattern, kStackPattern, kStackPattern, kStackPattern};
    // A small address other than zero: the reported fault address can then be told from a field
    // that was left at zero.
    volatile int* p = reinterpret_cast<volatile int*>(0x10);
    *p = static_cast<int>(marker[0]);
    (void)marker[1];
}

// Integer division by zero is a processor exception on x86, which Linux delivers as SIGFPE.
__attribute__((noinline)) void DivideByZero() {
#if defined(__x86_64__)
    // In assembly so that no sanitizer turns it into a report of its own.
    int zero = 0;
    // cltd extends the sign of eax into edx, because idivl divides the pair edx:eax; here that is
    // 1 divided by 0.
    asm volatile("movl $1, %%eax\n\tcltd\n\tidivl %0" : : "r"(zero) : "eax", "edx");
#else
    // Other processors need not trap on an integer division by zero (AArch64 just yields 0), so
    // the signal is raised directly.
    raise(SIGFPE);
#endif
}

// On x86 the builtin becomes the ud2 instruction, which arrives as SIGILL, the signal the table
// expects.
__attribute__((noinline)) void IllegalInstruction() { __builtin_trap(); }

__attribute__((noinline)) void ReadPastTruncatedMapping() {
    std::string path = std::string(TVX_TEST_HOME) + "/bus.bin";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    // The file holds 4096 bytes but 8192 are mapped below, so with 4 KiB pages the second page has
    // no file behind it. Codes 90 and 91 mark a failed preparation and cannot be mistaken for 128
    // plus a signal number.
    if (ftruncate(fd, 4096) != 0) _exit(90);
    // Volatile keeps the read below, although its result is thrown away.
    volatile char* p = static_cast<volatile char*>(mmap(nullptr, 8192, PROT_READ, MAP_SHARED, fd, 0));
    if (p == MAP_FAILED) _exit(91);
    (void)p[4096];  // beyond the end of the file: SIGBUS
}

__attribute__((noinline)) int Recurse(int depth) {
    // Each call uses at least 1 KiB of stack, so a stack of 8 MiB is gone in fewer than 8192
    // calls.
    volatile char pad[1024];
    pad[0] = static_cast<char>(depth);
    if (depth == -1) return 0;  // never: keeps the compiler from calling this endless
    // Adding pad[0] after the call keeps this from being a tail call, which could become a loop
    // that uses no stack.
    return Recurse(depth + 1) + pad[0];
}

__attribute__((noinline)) void WriteThroughNullOnAWorker() {
    std::thread worker([] {
        // The name must be set before the fault, since the test looks for it in the log. Linux
        // allows 15 characters and this has 12.
        pthread_setname_np(pthread_self(), "crash-worker");
        WriteThroughNull();
    });
    // Keeps the main thread waiting while the worker faults. Without the join the thread's
    // destructor would call terminate, and the child could die of SIGABRT instead.
    worker.join();
}

// One way to die and what it must lead to. With onWorker set, the reported thread id has to differ
// from the process id.
struct FaultCase {
    const char* what;
    int signal;
    void (*fault)();
    bool onWorker = false;
};

const FaultCase kFaults[] = {
    {"null write", SIGSEGV, &WriteThroughNull},
    {"bus error", SIGBUS, &ReadPastTruncatedMapping},
    {"divide by zero", SIGFPE, &DivideByZero},
    {"illegal instruction", SIGILL, &IllegalInstruction},
    {"abort", SIGABRT, [] { abort(); }},
    {"null write on a worker thread", SIGSEGV, &WriteThroughNullOnAWorker, true},
#if !defined(__SANITIZE_ADDRESS__)
    // The alternate stack lets the handler run when the stack itself is used up.
    {"stack overflow", SIGSEGV, [] { _exit(Recurse(0)); }},
#endif
};

// ---- the dump ---------------------------------------------------------------------------------

struct Section {
    // One section of the dump as a copy, without the padding that follows it in the file.
    uint32_t type;
    std::string payload;
};

// Walks the dump from the header to the end marker and collects the sections. It succeeds only if
// the marker is empty and is the very last thing in the file, so cut-off files and trailing bytes
// both fail. After a failure the sections found so far stay in the vector.
bool ParseDump(const std::string& bytes, CrashDumpHeader& header, std::vector<Section>& sections) {
    if (bytes.size() < sizeof header) return false;
    std::memcpy(&header, bytes.data(), sizeof header);
    // Steps by the size the file itself states, not by sizeof.
    size_t at = header.headerSize;
    for (;;) {
        if (at + sizeof(CrashDumpSection) > bytes.size()) return false;
        CrashDumpSection s;
        std::memcpy(&s, bytes.data() + at, sizeof s);
        at += sizeof s;
        if (s.type == kCrashDumpEnd) return at == bytes.size() && s.size == 0;
        if (at + s.size > bytes.size()) return false;
        sections.push_back({s.type, bytes.substr(at, s.size)});
        // Payloads are padded to a multiple of 8: a size of 13 advances by 16, a size of 16 by 16.
        // If the padding is missing at the end of the file, the bounds check of the next round
        // catches it.
        at += (s.size + 7) / 8 * 8;
    }
}

// Gives the first section of that type or null. The pointer goes into the vector and holds only
// while the vector is not changed.
const Section* Find(const std::vector<Section>& sections, uint32_t type) {
    for (const Section& s : sections)
        if (s.type == type) return &s;
    return nullptr;
}

// ---- fixture ----------------------------------------------------------------------------------

class CrashHandlerTest : public ::testing::Test {
protected:
    // Starts each test from an empty folder. The temp folder is only named here, not made.
    void SetUp() override {
        root_ = std::string(TVX_TEST_HOME) + "/crash/";
        fs::remove_all(root_);
        fs::create_directories(root_);
        temp_ = root_ + "Temp folder/";  // a blank in the path: one argument all the same
        reporter_ = root_ + "reporter.sh";
        argsFile_ = reporter_ + ".args";
        // The script writes the argument count and then one argument per line. It writes under
        // another name and renames at the end, so once the .args file exists it is complete.
        std::ofstream(reporter_) << "#!/bin/sh\n"
                                    "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; "
                                    "done; } > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n";
        // A file made by ofstream has no execute permission, and without it the handler has no
        // reporter to start.
        chmod(reporter_.c_str(), 0700);
    }

    CrashReportSetup Setup() const {
        CrashReportSetup s;
        s.tempFolder = temp_;
        s.reporterPath = reporter_;
        s.programFileName = "tvx";
        s.versionText = "2.8.0 beta";
        return s;
    }

    // Runs `fault` in a child with the handler installed; returns the wait status.
    int RunChild(const CrashReportSetup& setup, void (*fault)(), bool traced = false) {
        // The child leaves through _exit on its own error paths, so it never returns into the test
        // framework. Codes 80 to 82 name the step that went wrong.
        pid_t pid = fork();
        if (pid == 0) {
            if (traced) {
                if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(80);
                // Stops the child until the parent continues it, so the parent is already acting
                // as debugger when the handler is installed.
                raise(SIGSTOP);
            }
            if (!CCrashHandler::Install(setup)) _exit(81);
            fault();
            _exit(82);  // the fault did not happen
        }
        // Kept for the tests, which compare it with the ids in the log and the dump.
        childPid_ = pid;
        int status = 0;
        for (;;) {
            // A status of -1 counts neither as exited nor as signaled, so the callers' assertions
            // fail on it.
            if (waitpid(pid, &status, 0) != pid) return -1;
            if (!WIFSTOPPED(status)) return status;
            // As a debugger does: pass every signal on (the initial SIGSTOP aside).
            int sig = WSTOPSIG(status);
            // Passing SIGSTOP on would stop the child again, hence 0. A SIGSEGV is delivered,
            // otherwise the handler would not run.
            ptrace(PTRACE_CONT, pid, nullptr, sig == SIGSTOP ? 0 : sig);
        }
    }

    // The two folder paths end in a slash, so file names are appended directly.
    std::string root_, temp_, reporter_, argsFile_;
    pid_t childPid_ = 0;
};

TEST_F(CrashHandlerTest, AFaultWritesBothFilesAndStartsTheReporterWithThreeArguments) {
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.what);
        fs::remove_all(temp_);  // the handler makes it again at install
        // A file left by the previous case would satisfy the wait below at once.
        fs::remove(argsFile_);
        int status = RunChild(Setup(), c.fault);
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        // When the reporter was started, the child exits normally with 128 plus the signal, for
        // example 139 for SIGSEGV (11).
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);

        // The reporter got exactly the program name, the version text and the folder.
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(argsFile_); }));
        EXPECT_EQ(Lines(ReadFile(argsFile_)), (std::vector<std::string>{"3", "tvx", "2.8.0 beta", temp_}));

        const std::string log = ReadFile(temp_ + "ERRORLOG.TXT");
        // The bracket closes the number: "Signal: 1" alone would also match signal 11.
        const std::string signalLine = "Signal: " + std::to_string(c.signal) + " (";
        EXPECT_NE(log.find(signalLine), std::string::npos) << log;
        EXPECT_NE(log.find("Program: tvx\n"), std::string::npos) << log;
        EXPECT_NE(log.find("Version: 2.8.0 beta\n"), std::string::npos) << log;
        EXPECT_NE(log.find("Process id: " + std::to_string(childPid_) + "\n"), std::string::npos);
        if (c.onWorker) {
            // On Linux the main thread's id equals the process id, so a fault on a worker must not
            // show that number as its thread.
            EXPECT_EQ(log.find("Thread id: " + std::to_string(childPid_) + "\n"), std::string::npos);
            EXPECT_NE(log.find("Thread name: crash-worker\n"), std::string::npos) << log;
        } else {
            EXPECT_NE(log.find("Thread id: " + std::to_string(childPid_) + "\n"), std::string::npos);
        }
        size_t bt = log.find("Backtrace");
        ASSERT_NE(bt, std::string::npos) << log;
        size_t frames = 0;
        for (const std::string& l : Lines(log.substr(bt)))
            if (l.find("[0x") != std::string::npos) ++frames;
        EXPECT_GE(frames, 3u) << log;
        EXPECT_NE(log.find("End of report."), std::string::npos);

        CrashDumpHeader h;
        std::vector<Section> sections;
        ASSERT_TRUE(ParseDump(ReadFile(temp_ + "CRASH.DMP"), h, sections));
        // Compared as eight raw bytes, without relying on a terminating zero.
        EXPECT_EQ(std::memcmp(h.magic, "TVXCRASH", 8), 0);
        EXPECT_EQ(h.version, 1u);
        EXPECT_EQ(h.signal, c.signal);
        EXPECT_EQ(h.processId, childPid_);
        EXPECT_EQ(h.threadId == childPid_, !c.onWorker);
        EXPECT_NE(log.find("Thread id: " + std::to_string(h.threadId) + "\n"), std::string::npos);
        EXPECT_NE(h.instructionPointer, 0u);
        const Section* maps = Find(sections, kCrashDumpMaps);
        ASSERT_NE(maps, nullptr);
        EXPECT_NE(maps->payload.find("[stack]"), std::string::npos);
        const Section* regs = Find(sections, kCrashDumpRegisters);
        ASSERT_NE(regs, nullptr);
#if defined(__x86_64__)
        // Eight bytes come before the 23 general registers of 8 bytes each, 192 in all. REG_RIP is
        // index 16, so the instruction pointer lies at offset 136.
        ASSERT_EQ(regs->payload.size(), 8u + 23 * 8);
        uint64_t rip, rsp;
        std::memcpy(&rip, regs->payload.data() + 8 + REG_RIP * 8, 8);
        std::memcpy(&rsp, regs->payload.data() + 8 + REG_RSP * 8, 8);
        EXPECT_EQ(rip, h.instructionPointer);
        EXPECT_EQ(rsp, h.stackPointer);
#endif
        const Section* stack = Find(sections, kCrashDumpStack);
        ASSERT_NE(stack, nullptr);
        ASSERT_GT(stack->payload.size(), 8u + 64);
        uint64_t first;
        // The payload begins with the address of the first dumped byte, and the stack contents
        // follow from offset 8. The start may lie at most 4096 bytes above the stack pointer.
        std::memcpy(&first, stack->payload.data(), 8);
        EXPECT_LE(first, h.stackPointer + 4096);
        // The worker case runs the same null write, so both must report address 0x10.
        if (c.fault == &WriteThroughNull || c.onWorker) {
            EXPECT_EQ(h.faultAddress, 0x10u);
            EXPECT_NE(log.find("Fault address: 0x0000000000000010\n"), std::string::npos) << log;
            // The faulting frame's locals are in the dumped stack bytes.
            const char* pattern = reinterpret_cast<const char*>(&kStackPattern);
            EXPECT_NE(stack->payload.find(std::string(pattern, 8), 8), std::string::npos);
        }
    }
}

TEST_F(CrashHandlerTest, NoReporterWhenDebuggedUnloggedOrMissing) {
    struct Case {
        const char* what;
        bool traced;
        std::function<void(CrashReportSetup&)> prepare;
        bool expectLog;
    };
    // Each row changes either the setup or the files on disk just before the child starts. A
    // folder named ERRORLOG.TXT makes creating the log fail even for root.
    const Case cases[] = {
        {"debugger attached", true, [](CrashReportSetup&) {}, true},
        {"error log cannot be created", false,
         [&](CrashReportSetup&) { fs::create_directories(temp_ + "ERRORLOG.TXT"); }, false},
        {"reporter missing", false, [&](CrashReportSetup& s) { s.reporterPath = root_ + "no-such-reporter"; }, true},
        {"reporter not executable", false, [&](CrashReportSetup&) { chmod(reporter_.c_str(), 0600); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(temp_);
        fs::create_directories(temp_);
        fs::remove(argsFile_);
        // SetUp runs once for the whole test, so execute permission taken away by one row has to
        // be given back here.
        chmod(reporter_.c_str(), 0700);
        CrashReportSetup setup = Setup();
        c.prepare(setup);
        int status = RunChild(setup, &WriteThroughNull, c.traced);
        // The default action ends the child with the original signal.
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);
        // The planted folder is not a regular file, so it does not count as a log.
        EXPECT_EQ(fs::is_regular_file(temp_ + "ERRORLOG.TXT"), c.expectLog);
        EXPECT_TRUE(fs::exists(temp_ + "CRASH.DMP"));
        // There is no event to wait for when nothing should happen, so a reporter started by
        // mistake gets 300 ms to leave its file.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(fs::exists(argsFile_));
    }
}

TEST_F(CrashHandlerTest, TheReporterShowsTheWrittenReport) {
    fs::remove(argsFile_);
    int status = RunChild(Setup(), &WriteThroughNull);
    ASSERT_TRUE(WIFEXITED(status));
    // The quotes keep the blank in the temp folder's path from splitting it into two arguments.
    std::string command =
        std::string("'") + TVX_XCRASHREPORT + "' --print tvx '2.8.0 beta' '" + temp_ + "' > '" + root_ + "shown.txt'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string shown = ReadFile(root_ + "shown.txt");
    EXPECT_NE(shown.find("tvx 2.8.0 beta ended unexpectedly."), std::string::npos) << shown;
    EXPECT_NE(shown.find(temp_), std::string::npos) << shown;
    EXPECT_NE(shown.find("Signal: 11 (SIGSEGV)"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("(missing)"), std::string::npos) << shown;

    // Wrong argument count: usage, no window.
    std::string usage = std::string("'") + TVX_XCRASHREPORT + "' only-one 2>/dev/null";
    int rc = std::system(usage.c_str());
    // system() returns a wait status, which has to be unpacked before comparing the exit code.
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 2);
}

TEST_F(CrashHandlerTest, TheDefaultSetupUsesThePlayersFolders) {
    CrashReportSetup s = CCrashHandler::DefaultSetup();
    EXPECT_EQ(s.tempFolder, ToFsPath(CAppFolder().Temp()));
    EXPECT_EQ(s.reporterPath, ToFsPath(CFilePath(CFilePath::ProgramFolder).Folder()) + "XCrashReport");
    // The program name here is that of the running test executable.
    EXPECT_EQ(s.programFileName, "tvx_sys_crash_handler_test");
    EXPECT_EQ(s.versionText, ToFsPath(tvx::GetVersionString()));
    EXPECT_TRUE(fs::is_directory(s.tempFolder));

    CrashReportSetup relative = Setup();
    relative.tempFolder = "relative/";
    // A relative temp folder is refused, and the refusal must leave no handler installed.
    EXPECT_FALSE(CCrashHandler::Install(relative));
    EXPECT_FALSE(CCrashHandler::IsInstalled());
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction before, during, after;
        // With no new action given, sigaction only reads the current one.
        sigaction(sig, nullptr, &before);
        ASSERT_TRUE(CCrashHandler::Install(Setup()));
        sigaction(sig, nullptr, &during);
        // The alternate stack is needed when the normal one is used up, and SA_SIGINFO is what
        // hands the handler the fault address.
        EXPECT_TRUE(during.sa_flags & SA_ONSTACK) << sig;
        EXPECT_TRUE(during.sa_flags & SA_SIGINFO) << sig;
        EXPECT_NE(reinterpret_cast<void*>(during.sa_sigaction), reinterpret_cast<void*>(before.sa_sigaction));
        CCrashHandler::Uninstall();
        EXPECT_FALSE(CCrashHandler::IsInstalled());
        sigaction(sig, nullptr, &after);
        EXPECT_EQ(reinterpret_cast<void*>(after.sa_sigaction), reinterpret_cast<void*>(before.sa_sigaction)) << sig;
    }
}

}  // namespace
