#pragma once
// Crash handling: fatal signals become a crash report and the reporter program.
//
// CCrashHandler::Install() puts one handler on SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT,
// running on an alternate signal stack (so a stack overflow of the installing thread is reported
// too; other threads run the handler on their own stack unless they call
// InstallAlternateStackForThisThread()). Everything the handler needs is prepared at install
// time: the Temp folder (created then), the file paths, the version text, the reporter's argument
// vector. Inside the handler only async-signal-safe calls are made (open, write, lseek, close,
// mkdir, read, sigaction, sigprocmask, _Fork, execve, setsid, pipe2, waitpid, _exit, raw syscalls),
// plus backtrace()/backtrace_symbols_fd(): backtrace() is not async-signal-safe by the letter,
// because its first call loads libgcc_s with dlopen; Install() calls it once so the library is
// loaded before any fault, which is the common practice of crash reporters on glibc.
//
// On a fatal signal, on the faulting thread:
//  1. A second fault anywhere while a report is being written waits (another thread) or goes
//     straight to the default action (the same thread).
//  2. ERRORLOG.TXT is written into the Temp folder: program, version text, signal name and code,
//     fault address, thread and process id, UTC time, instruction and stack pointer, backtrace.
//  3. CRASH.DMP is written into the Temp folder (layout below).
//  4. When the error log was written and no debugger is attached (TracerPid in /proc/self/status,
//     read with open/read), the reporter program is started with fork (_Fork) + execve with
//     exactly three arguments after its own path: the program file name (no folder), the version
//     text and the Temp folder with its trailing "/". On Linux these are three argv entries, so
//     no quoting is needed or added. The reporter gets a fresh session, an empty signal mask and
//     none of our descriptors. When it has started, the process ends at once with _exit(128 +
//     signal number).
//  5. Otherwise (debugger attached, no error log, reporter not startable) the default action is
//     restored and the signal raised again, so a debugger or the core-dump machinery sees the
//     original fault.
//
// CRASH.DMP layout (version 1, native byte order of the machine that crashed; see
// docs/crash-dump.md): a CrashDumpHeader, then sections, each a CrashDumpSection followed by
// `size` payload bytes and zero padding to a multiple of 8, ending with a section of type End.
//  - Registers: uint32 count, uint32 zero, then count uint64 values in the order of the
//    architecture's mcontext (x86-64: the 23 gregset_t entries, REG_R8 = 0 ... REG_RIP = 16 ...
//    REG_CR2 = 22; AArch64: x0..x30, sp, pc, pstate).
//  - Stack: uint64 address of the first byte, then the faulting thread's stack bytes from 128
//    bytes below the stack pointer (the x86-64 red zone) up to the end of its mapping, at most
//    256 KiB.
//  - Maps: the text of /proc/self/maps at the time of the crash.
//
// Threads: Install/Uninstall on the UI thread at start-up (or in tests); the handler on whatever
// thread faults. No locks: the handler uses only data written before Install() returned.
#include <cstddef>
#include <cstdint>
#include <string>

struct CrashDumpHeader {
    char magic[8];                // "TVXCRASH"
    uint32_t version;             // 1
    uint32_t headerSize;          // sizeof(CrashDumpHeader)
    int32_t signal;               // signal number
    int32_t signalCode;           // si_code
    uint64_t faultAddress;        // si_addr
    uint64_t instructionPointer;  // from the ucontext
    uint64_t stackPointer;        // from the ucontext
    int32_t processId;
    int32_t threadId;
    uint32_t machine;   // ELF e_machine: 62 x86-64, 183 AArch64, 0 unknown
    uint32_t reserved;  // 0
    int64_t unixTime;   // CLOCK_REALTIME seconds
};
static_assert(sizeof(CrashDumpHeader) == 72);
static_assert(offsetof(CrashDumpHeader, faultAddress) == 24);
static_assert(offsetof(CrashDumpHeader, processId) == 48);
static_assert(offsetof(CrashDumpHeader, unixTime) == 64);

struct CrashDumpSection {
    uint32_t type;      // CrashDumpSectionType
    uint32_t reserved;  // 0
    uint64_t size;      // payload bytes (without padding)
};
static_assert(sizeof(CrashDumpSection) == 16);

enum CrashDumpSectionType : uint32_t {
    kCrashDumpEnd = 0,
    kCrashDumpRegisters = 1,
    kCrashDumpStack = 2,
    kCrashDumpMaps = 3,
};

inline constexpr char kCrashDumpMagic[8] = {'T', 'V', 'X', 'C', 'R', 'A', 'S', 'H'};
inline constexpr uint32_t kCrashDumpVersion = 1;

struct CrashReportSetup {
    std::string tempFolder;       // where ERRORLOG.TXT and CRASH.DMP go; trailing "/" added
    std::string reporterPath;     // full path of the reporter program
    std::string programFileName;  // first reporter argument
    std::string versionText;      // second reporter argument (empty allowed)
};

class CCrashHandler {
public:
    // The player's set-up: the Temp folder of the application folder, "XCrashReport" in the
    // program folder, the program's file name and the version text of TVX.ini.
    static CrashReportSetup DefaultSetup();
    static bool Install();
    // False when a path does not fit the prepared buffers (4 KiB) or the handlers cannot be set.
    static bool Install(const CrashReportSetup& setup);
    // Restores the actions found at install time (tests).
    static void Uninstall();
    static bool IsInstalled();
    // Gives the calling thread its own alternate signal stack (the memory is kept for the process).
    static bool InstallAlternateStackForThisThread();

    static constexpr const char* kErrorLogName = "ERRORLOG.TXT";
    static constexpr const char* kDumpName = "CRASH.DMP";
};
