/*
 * Writes a text log and a binary dump when the process gets a fatal signal, then hands over to a
 * separate reporter program. Install copies every path and text into g_prepared, sets up an
 * alternate stack and only then sets OnFatalSignal for the signals in kSignals. The first thread
 * to fault claims g_reportingThread, writes the log and the dump, and tries to start the reporter;
 * if that is not possible the signal is raised again with its default action. Code reached from
 * the handler works with raw system calls and fixed buffers, because the crash may have happened
 * while a heap or stdio lock was held.
 */
#include "platform/sys/crash_handler.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "app/app_folder.h"
#include "app/file_path.h"
#include "app/logger.h"
#include "app/tvx_names.h"

extern char** environ;

namespace {

// Everything the handler reads is prepared here before the handlers are set, in fixed buffers
// so that the handler never allocates.
constexpr size_t kPathCapacity = 4096;
constexpr size_t kTextCapacity = 512;
// Limits the stack bytes in the dump, and also how far above an unmapped stack pointer FindMapping
// looks.
constexpr size_t kMaxStackBytes = 256 * 1024;
// On x86-64 a leaf function may keep live data in the 128 bytes below the stack pointer, so the
// dump starts that much lower.
constexpr size_t kRedZone = 128;
// The handler's own call chain holds several 4 KiB buffers and the unwinder needs room as well, so
// a minimal signal stack would not do.
constexpr size_t kAltStackSize = 256 * 1024;
// The index in this list is also the index in Prepared::previous; Install and Uninstall both
// depend on it.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// Filled by Install while the handlers are not set, and only read once they are.
struct Prepared {
    char tempFolder[kPathCapacity];
    char errorLogPath[kPathCapacity];
    char dumpPath[kPathCapacity];
    char reporterPath[kPathCapacity];
    char programFileName[kTextCapacity];
    char versionText[kTextCapacity];
    // Points into the buffers of this same struct, so they must stay in place; the fifth entry is
    // the null that execve needs.
    char* reporterArgv[5];
    struct sigaction previous[kSignalCount];
};
Prepared g_prepared;
std::atomic<bool> g_installed{false};
// Kernel id of the thread that writes the report, 0 while there is none. The handler claims it
// once and does not give it back.
std::atomic<pid_t> g_reportingThread{0};

// ---- async-signal-safe helpers -------------------------------------------------------------

size_t Length(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// Gives up without a word on an error, since a crashing process has nobody to tell; the report is
// then merely shorter.
void WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        size -= static_cast<size_t>(n);
    }
}

void WriteText(int fd, const char* s) { WriteAll(fd, s, Length(s)); }

// Formats into a caller's buffer; returns it.
char* FormatUnsigned(char* buf, size_t cap, uint64_t value, unsigned base, int minDigits) {
    char tmp[32];
    int n = 0;
    // Digits come out lowest first and are turned round when copied. Value 7 with base 10 and two
    // digits gives "7", "0" and then "07". The do loop makes sure that 0 still yields one digit.
    do {
        unsigned d = static_cast<unsigned>(value % base);
        tmp[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        value /= base;
    } while (value != 0 && n < 31);
    while (n < minDigits && n < 31) tmp[n++] = '0';
    // Keeps one byte for the terminating 0; in a buffer that is too small the lowest digits are
    // lost.
    size_t i = 0;
    while (n > 0 && i + 1 < cap) buf[i++] = tmp[--n];
    buf[i] = 0;
    return buf;
}

void WriteDecimal(int fd, int64_t value) {
    char buf[32];
    if (value < 0) {
        WriteText(fd, "-");
        value = -value;
    }
    WriteText(fd, FormatUnsigned(buf, sizeof buf, static_cast<uint64_t>(value), 10, 1));
}

void WriteHex(int fd, uint64_t value) {
    char buf[32];
    WriteText(fd, "0x");
    // Fixed width: 255 is written as 0x00000000000000ff.
    WriteText(fd, FormatUnsigned(buf, sizeof buf, value, 16, 16));
}

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

// Computed by hand because gmtime is not async-signal-safe. Years are counted from 1 March, which
// puts the leap day at the end of the year. For t = 0: days 719468, era 4, doe 135080, yoe 369,
// doy 306, mp 10, which gives day 1, month 1 and year 369 + 1600 + 1 = 1970.
void WriteUtcTime(int fd, int64_t t) {
    // Civil date from days since the epoch (proleptic Gregorian calendar).
    int64_t days = t / 86400, secs = t % 86400;
    // C++ division rounds towards zero, so times before 1970 need this: t = -1 becomes day -1,
    // second 86399.
    if (secs < 0) secs += 86400, --days;
    // Moves day 0 from 1970-01-01 to 0000-03-01.
    days += 719468;
    // An era is 400 years or 146097 days; the subtraction makes the division round down for
    // negative days too.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // From March on, each run of five months has 153 days, so month and day follow from
    // whole-number arithmetic without a table.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, hence the added 1.
    const int64_t year = yoe + era * 400 + (month <= 2);
    char buf[32];
    WriteText(fd, FormatUnsigned(buf, sizeof buf, static_cast<uint64_t>(year), 10, 4));
    WriteText(fd, "-");
    WriteText(fd, FormatUnsigned(buf, sizeof buf, static_cast<uint64_t>(month), 10, 2));
    WriteText(fd, "-");
    WriteText(fd, FormatUnsigned(buf, sizeof buf, static_cast<uint64_t>(day), 10, 2));
    WriteText(fd, " ");
    WriteText(fd, FormatUnsigned(buf, sizeof buf, static_cast<uint64_t>(secs / 3600), 10, 2));
    WriteText(fd, ":");
    WriteText(fd, FormatUnsigned(buf, sizeof buf, static_cast<uint64_t>(secs / 60 % 60), 10, 2));
    WriteText(fd, ":");
    WriteText(fd, FormatUnsigned(buf, sizeof buf, static_cast<uint64_t>(secs % 60), 10, 2));
    WriteText(fd, " UTC");
}

pid_t CurrentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

void ProgramCounterAndStack(const ucontext_t* uc, uint64_t& pc, uint64_t& sp) {
    // Zero stands for "not known": without a context, or on another processor, WriteDump then
    // leaves out the stack section.
    pc = sp = 0;
    if (!uc) return;
#if defined(__x86_64__)
    pc = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
    sp = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    pc = uc->uc_mcontext.pc;
    sp = uc->uc_mcontext.sp;
#endif
}

uint32_t Machine() {
#if defined(__x86_64__)
    return 62;
#elif defined(__aarch64__)
    return 183;
#else
    return 0;
#endif
}

// Makes every missing level of an absolute folder path ending in "/".
void MakeFolders(const char* folder) {
    char partial[kPathCapacity];
    size_t n = Length(folder);
    if (n >= sizeof partial) return;
    // Starts at 1 to skip the root. "/tmp/a/" makes "/tmp" and then "/tmp/a". Results of mkdir are
    // ignored because a level usually exists already; a real failure shows when the log is opened.
    for (size_t i = 1; i < n; ++i) {
        if (folder[i] != '/') continue;
        std::memcpy(partial, folder, i);
        partial[i] = 0;
        ::mkdir(partial, 0700);
    }
}

// True when /proc/self/status names a tracer. Read with open/read: no stdio, no allocation.
bool TracerAttached() {
    int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    // When the file cannot be read we assume no tracer, so the reporter may still start.
    if (fd < 0) return false;
    static const char kKey[] = "TracerPid:";
    const size_t keyLen = sizeof kKey - 1;
    char buf[512];
    size_t have = 0;
    bool attached = false;
    for (;;) {
        ssize_t n = ::read(fd, buf + have, sizeof buf - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<size_t>(n);
        // Look at every complete line in the buffer.
        size_t start = 0;
        bool found = false;
        for (size_t i = 0; i < have; ++i) {
            if (buf[i] != '\n') continue;
            if (i - start > keyLen && std::memcmp(buf + start, kKey, keyLen) == 0) {
                size_t p = start + keyLen;
                while (p < i && (buf[p] == ' ' || buf[p] == '\t')) ++p;
                // The kernel writes 0 for no tracer, and a real process id has no leading zero, so
                // the first digit is enough.
                attached = p < i && buf[p] != '0';
                found = true;
                break;
            }
            // A read can end in the middle of a line; everything from here on is kept and
            // completed by the next read.
            start = i + 1;
        }
        if (found) break;
        // Keep the incomplete last line.
        std::memmove(buf, buf + start, have - start);
        have -= start;
        if (have == sizeof buf) have = 0;  // an absurdly long line: drop it
    }
    ::close(fd);
    return attached;
}

// Each piece goes straight to the file, and the backtrace comes last because walking a damaged
// stack is the step most likely to fault. The lines before it are then already written.
void WriteErrorLogBody(int fd, int sig, const siginfo_t* info, const ucontext_t* uc) {
    uint64_t pc, sp;
    ProgramCounterAndStack(uc, pc, sp);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    WriteText(fd, "Tavix Media Player crashed.\n");
    WriteText(fd, "Program: ");
    WriteText(fd, g_prepared.programFileName);
    WriteText(fd, "\nVersion: ");
    WriteText(fd, g_prepared.versionText);
    WriteText(fd, "\nSignal: ");
    WriteDecimal(fd, sig);
    WriteText(fd, " (");
    WriteText(fd, SignalName(sig));
    WriteText(fd, "), code ");
    WriteDecimal(fd, info ? info->si_code : 0);
    WriteText(fd, "\nFault address: ");
    WriteHex(fd, info ? reinterpret_cast<uint64_t>(info->si_addr) : 0);
    WriteText(fd, "\nThread id: ");
    WriteDecimal(fd, CurrentThreadId());
    WriteText(fd, "\nThread name: ");
    {
        char name[32];
        int comm = ::open("/proc/thread-self/comm", O_RDONLY | O_CLOEXEC);
        ssize_t n = comm >= 0 ? ::read(comm, name, sizeof name - 1) : -1;
        if (comm >= 0) ::close(comm);
        // The kernel ends the name with a newline. "worker\n" is read as 7 bytes and cut to 6; a
        // failed read gives an empty name.
        if (n > 0 && name[n - 1] == '\n') --n;
        name[n > 0 ? n : 0] = 0;
        WriteText(fd, name);
    }
    WriteText(fd, "\nProcess id: ");
    WriteDecimal(fd, ::getpid());
    WriteText(fd, "\nTime: ");
    WriteUtcTime(fd, now.tv_sec);
    WriteText(fd, "\nInstruction pointer: ");
    WriteHex(fd, pc);
    WriteText(fd, "\nStack pointer: ");
    WriteHex(fd, sp);
    WriteText(fd, "\nBacktrace (innermost first, the crash handler's own frames at the top):\n");
    // Deeper stacks are cut at 64 frames. The symbols are written by the descriptor variant
    // because backtrace_symbols would allocate its result.
    void* frames[64];
    int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    WriteText(fd, "End of report.\n");
}

// ---- dump writer ---------------------------------------------------------------------------

// Starts a section whose size is patched by EndSection once the payload is written.
off_t BeginSection(int fd, uint32_t type) {
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    // The size is 0 for now, as the payload's length is not known until it has been written. The
    // returned offset is what EndSection needs to find this header again.
    CrashDumpSection s{type, 0, 0};
    WriteAll(fd, &s, sizeof s);
    return at;
}

void EndSection(int fd, off_t headerAt) {
    off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (headerAt < 0 || end < 0) return;
    // Counts the payload alone, without header or padding. A payload of 13 bytes is stored as 13
    // and followed by 3 zero bytes, so the next header starts on a multiple of 8 from this
    // payload's start.
    uint64_t size = static_cast<uint64_t>(end - headerAt) - sizeof(CrashDumpSection);
    static const char kZeros[8] = {};
    size_t pad = (8 - size % 8) % 8;
    WriteAll(fd, kZeros, pad);
    // Remembers the end of the padding, so that after the size is patched the next section is
    // appended and does not overwrite this one.
    off_t after = ::lseek(fd, 0, SEEK_CUR);
    ::lseek(fd, headerAt + static_cast<off_t>(offsetof(CrashDumpSection, size)), SEEK_SET);
    WriteAll(fd, &size, sizeof size);
    ::lseek(fd, after, SEEK_SET);
}

// Leaves p on the first character that is not a lower-case hex digit, so "7f00-8000" gives 0x7f00
// with p on the dash. False when there was no digit at all.
bool ParseHex(const char*& p, const char* end, uint64_t& value) {
    value = 0;
    const char* start = p;
    while (p < end) {
        char c = *p;
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else
            break;
        value = value * 16 + d;
        ++p;
    }
    return p != start;
}

// Finds the mapping that holds `address` (or, for a stack pointer inside a guard page, the first
// mapping above it within the stack limit) by reading /proc/self/maps line by line.
bool FindMapping(uint64_t address, uint64_t& begin, uint64_t& end) {
    int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[4096];
    size_t have = 0;
    bool found = false;
    // After a stack overflow the stack pointer may lie in no mapping at all. The maps file is
    // sorted by address, so the first mapping above it, at most kMaxStackBytes away, is the
    // nearest one and is used when no exact match turns up.
    uint64_t bestAbove = 0, bestAboveEnd = 0;
    for (;;) {
        ssize_t n = ::read(fd, buf + have, sizeof buf - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<size_t>(n);
        size_t start = 0;
        for (size_t i = 0; i < have && !found; ++i) {
            if (buf[i] != '\n') continue;
            const char* p = buf + start;
            const char* lineEnd = buf + i;
            uint64_t b, e;
            if (ParseHex(p, lineEnd, b) && p < lineEnd && *p == '-' && ParseHex(++p, lineEnd, e)) {
                // The end address in a maps line is exclusive.
                if (address >= b && address < e) {
                    begin = b;
                    end = e;
                    found = true;
                } else if (b > address && b - address <= kMaxStackBytes && !bestAbove) {
                    bestAbove = b;
                    bestAboveEnd = e;
                }
            }
            start = i + 1;
        }
        if (found) break;
        std::memmove(buf, buf + start, have - start);
        have -= start;
        if (have == sizeof buf) have = 0;
    }
    ::close(fd);
    if (!found && bestAbove) {
        begin = bestAbove;
        end = bestAboveEnd;
        found = true;
    }
    return found;
}

// Writes the header, registers, stack, memory map and end mark in that order. A section whose
// source is not available is left out and the others still follow.
void WriteDump(int sig, const siginfo_t* info, const ucontext_t* uc) {
    // O_NOFOLLOW refuses a link planted under this name, and mode 0600 keeps the memory contents
    // in the file private to the user.
    int fd = ::open(g_prepared.dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    CrashDumpHeader h;
    // Clears padding as well, so no stray stack bytes end up in the file.
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.magic, kCrashDumpMagic, sizeof h.magic);
    h.version = kCrashDumpVersion;
    h.headerSize = sizeof h;
    h.signal = sig;
    h.signalCode = info ? info->si_code : 0;
    h.faultAddress = info ? reinterpret_cast<uint64_t>(info->si_addr) : 0;
    ProgramCounterAndStack(uc, h.instructionPointer, h.stackPointer);
    h.processId = ::getpid();
    h.threadId = CurrentThreadId();
    h.machine = Machine();
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    h.unixTime = now.tv_sec;
    WriteAll(fd, &h, sizeof h);

    if (uc) {
        off_t at = BeginSection(fd, kCrashDumpRegisters);
#if defined(__x86_64__)
        // The count is followed by a zero word, which keeps the 64-bit registers after it aligned
        // to 8 within the payload.
        uint32_t count[2] = {NGREG, 0};
        WriteAll(fd, count, sizeof count);
        for (int i = 0; i < NGREG; ++i) {
            uint64_t v = static_cast<uint64_t>(uc->uc_mcontext.gregs[i]);
            WriteAll(fd, &v, sizeof v);
        }
#elif defined(__aarch64__)
        // 31 general registers plus sp, pc and pstate.
        uint32_t count[2] = {34, 0};
        WriteAll(fd, count, sizeof count);
        for (int i = 0; i < 31; ++i) WriteAll(fd, &uc->uc_mcontext.regs[i], 8);
        WriteAll(fd, &uc->uc_mcontext.sp, 8);
        WriteAll(fd, &uc->uc_mcontext.pc, 8);
        WriteAll(fd, &uc->uc_mcontext.pstate, 8);
#else
        uint32_t count[2] = {0, 0};
        WriteAll(fd, count, sizeof count);
#endif
        EndSection(fd, at);
    }

    uint64_t begin = 0, end = 0;
    if (h.stackPointer && FindMapping(h.stackPointer, begin, end)) {
        // With the mapping at 0x7ffe0000 and the stack pointer at 0x7ffe1000 the copy starts at
        // 0x7ffe0f80. Closer than 128 bytes to the start, or below it, the copy starts at the
        // mapping itself.
        uint64_t from = h.stackPointer > begin + kRedZone ? h.stackPointer - kRedZone : begin;
        if (from < begin) from = begin;
        uint64_t to = end;
        // The stack grows downwards, so cutting the upper end keeps the innermost frames.
        if (to - from > kMaxStackBytes) to = from + kMaxStackBytes;
        off_t at = BeginSection(fd, kCrashDumpStack);
        // The payload begins with the address of its first stack byte, so each byte after it can
        // be placed.
        WriteAll(fd, &from, sizeof from);
        // The kernel copies from our memory: an unreadable page ends the copy with EFAULT
        // instead of faulting again. A raw system call, because a sanitizer's write() wrapper
        // would check the stack bytes it copies (red zones included) and report them.
        uint64_t p = from;
        while (p < to) {
            ssize_t n = ::syscall(SYS_write, fd, reinterpret_cast<const void*>(p), static_cast<size_t>(to - p));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            p += static_cast<uint64_t>(n);
        }
        // The size is taken from the file position, so a copy that ended early is recorded with
        // its real length.
        EndSection(fd, at);
    }

    // The load addresses in this text are what lets the raw addresses above be matched to modules.
    int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        off_t at = BeginSection(fd, kCrashDumpMaps);
        char buf[4096];
        for (;;) {
            ssize_t n = ::read(maps, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            WriteAll(fd, buf, static_cast<size_t>(n));
        }
        ::close(maps);
        EndSection(fd, at);
    }
    CrashDumpSection endSection{kCrashDumpEnd, 0, 0};
    WriteAll(fd, &endSection, sizeof endSection);
    ::close(fd);
}

// Starts the reporter; true once execve has succeeded in the child (a close-on-exec pipe tells).
bool StartReporter() {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    // fork would run pthread_atfork handlers, which may wait for locks held at the crash; _Fork
    // does not and is async-signal-safe.
    pid_t child = ::_Fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        ::setsid();
        // The signal mask survives execve, and the handler runs with the fatal signals blocked;
        // the reporter must not inherit that.
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Our descriptors (log file, sockets, the guard lock) must not live on in the reporter.
        ::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
        ::execve(g_prepared.reporterPath, g_prepared.reporterArgv, environ);
        // Reached only when execve failed. The error code goes through the pipe, and _exit leaves
        // the parent's exit handlers and stdio buffers alone.
        int err = errno;
        WriteAll(pipeFds[1], &err, sizeof err);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The parent's own write end has to be closed by now, or the read below would never see the
    // end of the pipe.
    int err = 0;
    ssize_t n;
    do {
        n = ::read(pipeFds[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    ::close(pipeFds[0]);
    if (n == 0) return true;  // the pipe closed on exec
    int status;
    // The child failed to start the reporter and is about to exit; collect it so that no zombie
    // stays while we end by signal.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return false;
}

// Lets the process end by the signal itself, so its parent sees the true cause and the system's
// core dump settings apply.
void RestoreDefaultAndRaise(int sig) {
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    ::sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    // The signal is blocked while we run: it stays pending and takes effect on return. A
    // hardware fault would also recur when the instruction runs again.
    ::syscall(SYS_tgkill, ::getpid(), CurrentThreadId(), sig);
}

void OnFatalSignal(int sig, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const pid_t self = CurrentThreadId();
    pid_t expected = 0;
    // On failure the exchange puts the current owner's id into expected, which tells a second
    // fault on this thread from one on another.
    if (!g_reportingThread.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            // Fault inside the handler: give up on the report.
            RestoreDefaultAndRaise(sig);
            errno = savedErrno;
            return;
        }
        // Another thread is reporting and will end the process.
        for (;;) ::pause();
    }
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);

    // The folder was made by Install but may have been removed since.
    MakeFolders(g_prepared.tempFolder);
    bool logWritten = false;
    int fd = ::open(g_prepared.errorLogPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        WriteErrorLogBody(fd, sig, info, uc);
        ::close(fd);
        logWritten = true;
    } else {
        // Saved at once, because the writes that follow can change errno.
        int err = errno;
        WriteText(STDERR_FILENO, "Crash report: cannot create ");
        WriteText(STDERR_FILENO, g_prepared.errorLogPath);
        WriteText(STDERR_FILENO, ": ");
        WriteText(STDERR_FILENO, strerrorname_np(err) ? strerrorname_np(err) : "error");
        WriteText(STDERR_FILENO, "\n");
    }
    WriteDump(sig, info, uc);

    // The reporter starts only when there is a log to show and no debugger is attached; under a
    // debugger the signal is raised again so that it stops there. The exit code follows the
    // shell's convention: SIGSEGV is 11 and gives 139.
    if (logWritten && !TracerAttached() && StartReporter()) ::_exit(128 + sig);
    RestoreDefaultAndRaise(sig);
    errno = savedErrno;
}

bool Copy(char* dst, size_t cap, const std::string& src) {
    // Refuses instead of cutting, since a shortened path would name some other file. A capacity of
    // 512 takes at most 511 bytes plus the terminating 0, and an inner 0 would end the text early.
    if (src.size() >= cap || src.find('\0') != std::string::npos) return false;
    std::memcpy(dst, src.c_str(), src.size() + 1);
    return true;
}

void* g_mainAltStack = nullptr;

// The alternate stack is a per-thread setting, and without one a stack overflow leaves the handler
// no room to run. The mapping is kept after success because the kernel goes on using its address.
bool InstallAltStack() {
    void* mem = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mem == MAP_FAILED) return false;
    stack_t ss{};
    ss.ss_sp = mem;
    ss.ss_size = kAltStackSize;
    ss.ss_flags = 0;
    if (::sigaltstack(&ss, nullptr) != 0) {
        ::munmap(mem, kAltStackSize);
        return false;
    }
    if (!g_mainAltStack) g_mainAltStack = mem;
    return true;
}

}  // namespace

CrashReportSetup CCrashHandler::DefaultSetup() {
    CAppFolder folders;
    CrashReportSetup s;
    s.tempFolder = ToFsPath(folders.Temp());
    s.reporterPath = ToFsPath(folders.ProgramFolder()) + "XCrashReport";
    s.programFileName = ToFsPath(CFilePath(CFilePath::ProgramPath).FileName());
    s.versionText = ToFsPath(tvx::GetVersionString());
    return s;
}

bool CCrashHandler::Install() { return Install(DefaultSetup()); }

bool CCrashHandler::Install(const CrashReportSetup& setup) {
    // Otherwise the handlers saved below as the previous ones would be our own, and g_prepared
    // would change under a live handler.
    if (g_installed.load()) Uninstall();
    std::string temp = setup.tempFolder;
    // The process may change its working folder before it crashes, so a relative path could lead
    // elsewhere by then.
    if (temp.empty() || temp[0] != '/') {
        Print(LogSite("CCrashHandler::Install", LogLevel::Error), "Temp folder must be absolute");
        return false;
    }
    if (temp.back() != '/') temp += '/';
    CreateFolders(FromFsPath(temp));
    if (!Copy(g_prepared.tempFolder, kPathCapacity, temp) ||
        !Copy(g_prepared.errorLogPath, kPathCapacity, temp + kErrorLogName) ||
        !Copy(g_prepared.dumpPath, kPathCapacity, temp + kDumpName) ||
        !Copy(g_prepared.reporterPath, kPathCapacity, setup.reporterPath) ||
        !Copy(g_prepared.programFileName, kTextCapacity, setup.programFileName) ||
        !Copy(g_prepared.versionText, kTextCapacity, setup.versionText)) {
        Print(LogSite("CCrashHandler::Install", LogLevel::Error),
              "Crash report paths or texts too long; crash handler not installed");
        return false;
    }
    g_prepared.reporterArgv[0] = g_prepared.reporterPath;
    g_prepared.reporterArgv[1] = g_prepared.programFileName;
    g_prepared.reporterArgv[2] = g_prepared.versionText;
    g_prepared.reporterArgv[3] = g_prepared.tempFolder;
    g_prepared.reporterArgv[4] = nullptr;

    // Load the unwinder (libgcc_s) now: backtrace() dlopens it on its first call, which must not
    // happen inside the handler.
    void* frames[4];
    (void)::backtrace(frames, 4);

    if (!g_mainAltStack) InstallAltStack();

    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = &OnFatalSignal;
    // SA_ONSTACK makes the handler run on the alternate stack; SA_SIGINFO supplies the fault
    // details and the registers.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&sa.sa_mask);
    // While one fatal signal is handled the others wait, so one report is written at a time.
    for (int sig : kSignals) ::sigaddset(&sa.sa_mask, sig);
    for (int i = 0; i < kSignalCount; ++i) {
        if (::sigaction(kSignals[i], &sa, &g_prepared.previous[i]) != 0) {
            // All or nothing: if the third signal fails, the first two get their former handlers
            // back.
            for (int j = 0; j < i; ++j) ::sigaction(kSignals[j], &g_prepared.previous[j], nullptr);
            return false;
        }
    }
    g_reportingThread.store(0);
    g_installed.store(true);
    return true;
}

void CCrashHandler::Uninstall() {
    // The exchange makes a repeated call do nothing. Without it, a call before any Install would
    // apply the zeroed entries of previous and so reset the signals to their default action.
    if (!g_installed.exchange(false)) return;
    for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &g_prepared.previous[i], nullptr);
}

bool CCrashHandler::IsInstalled() { return g_installed.load(); }

bool CCrashHandler::InstallAlternateStackForThisThread() { return InstallAltStack(); }
