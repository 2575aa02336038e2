#include "app/logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// Cached answer for the debugger sink: reading /proc for every line would cost more than the line.
std::atomic<long long> g_tracer_checked_ms{-1000000};
std::atomic<bool> g_tracer_attached{false};

long long MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void StandardErrorWhileDebugged(const char* line, std::size_t length) {
    long long now = MonotonicMs();
    if (now - g_tracer_checked_ms.load(std::memory_order_relaxed) > 1000) {
        g_tracer_attached.store(IsDebuggerAttached(), std::memory_order_relaxed);
        g_tracer_checked_ms.store(now, std::memory_order_relaxed);
    }
    if (g_tracer_attached.load(std::memory_order_relaxed)) {
        ssize_t r = ::write(STDERR_FILENO, line, length);
        (void)r;
    }
}

// Each thread's line buffer, made on its first log call and freed when the thread ends.
thread_local std::string t_line;

}  // namespace

bool IsDebuggerAttached() {
    int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return false;
    buf[n] = 0;
    const char* p = std::strstr(buf, "TracerPid:");
    if (!p) return false;
    p += 10;
    while (*p == ' ' || *p == '\t') ++p;
    return *p != '0';
}

CLogger::CLogger() : debugger_sink_(&StandardErrorWhileDebugged) {
    // Standard output may be a pipe whose reader has gone (a closed terminal, "tvx | head"); the
    // write must then fail with EPIPE instead of killing the player. A handler someone installed
    // on purpose is left alone.
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
        !(current.sa_flags & SA_SIGINFO))
        ::signal(SIGPIPE, SIG_IGN);
}

CLogger::~CLogger() {
    int fd = file_fd_.exchange(-1);
    if (fd >= 0) ::close(fd);
}

CLogger& CLogger::Instance() {
    static CLogger logger;
    return logger;
}

bool CLogger::OpenFile(const std::string& path) {
    int old = file_fd_.exchange(-1);
    if (old >= 0) ::close(old);
    // A raw descriptor is unbuffered: every line reaches the file in the call that writes it.
    // O_APPEND: each line lands whole at the end even when threads write at the same moment.
    // Private (0600): the log names every file played. A log left by an older build with wider
    // permissions is tightened.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        ::fchmod(fd, st.st_mode & 0700);
    file_fd_.store(fd);
    return true;
}

void CLogger::EnableOutput(bool enable) { output_enabled_.exchange(enable); }

void CLogger::Write(LogLevel level, const char* function, const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteV(level, function, format, args);
    va_end(args);
}

void CLogger::WriteV(LogLevel level, const char* function, const char* format, va_list args) {
    if (static_cast<int>(level) > static_cast<int>(threshold_)) return;

    std::string& buf = t_line;
    buf.assign(kLineCapacity, '\0');
    const std::size_t room = kLineCapacity - 1;

    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    long secs_of_day = static_cast<long>(ts.tv_sec % 86400);
    int hours = static_cast<int>(secs_of_day / 3600);
    int minutes = static_cast<int>((secs_of_day % 3600) / 60);
    int seconds = static_cast<int>(secs_of_day % 60);
    int millis = static_cast<int>((ts.tv_nsec / 1000) / 1000);
    int tid = static_cast<int>(::syscall(SYS_gettid));
    static const char* const kLevelText[] = {"ERROR", "info", "debug"};
    int level_index = static_cast<int>(level);
    const char* level_text = kLevelText[level_index < 0 ? 0 : level_index];  // below Error prints as Error

    int header = function ? std::snprintf(buf.data(), room + 1, "%02i:%02i:%02i:%03i % 5i %s: %s: ", hours, minutes,
                                          seconds, millis, tid, level_text, function)
                          : std::snprintf(buf.data(), room + 1, "%02i:%02i:%02i:%03i % 5i %s: ", hours, minutes,
                                          seconds, millis, tid, level_text);
    std::size_t length;
    if (header < 0) {
        length = 0;
    } else if (static_cast<std::size_t>(header) >= room) {
        length = room;  // a function name so long that the header alone fills the line
    } else {
        std::size_t left = room - static_cast<std::size_t>(header);
        // vsnprintf writes at most left-1 characters plus the terminator.
        int message = std::vsnprintf(buf.data() + header, left + 1, format, args);
        if (message < 0)
            length = static_cast<std::size_t>(header);
        else if (static_cast<std::size_t>(message) > left)
            length = room;
        else
            length = static_cast<std::size_t>(header) + static_cast<std::size_t>(message);
    }
    buf[length] = '\n';
    buf.resize(length + 1);

    if (DebuggerSink sink = debugger_sink_.load()) sink(buf.data(), buf.size());

    if (output_enabled_.load()) {
        int fd = file_fd_.load();
        if (fd >= 0) {
            if (::write(fd, buf.data(), buf.size()) < 0) {
                // Disk full or gone: file output stops silently, the other sinks go on.
                int expected = fd;
                if (file_fd_.compare_exchange_strong(expected, -1)) ::close(fd);
            }
        }
        ssize_t r = ::write(STDOUT_FILENO, buf.data(), buf.size());
        (void)r;
    }
}

void Print(const LogSite& site, const char* format, ...) {
    va_list args;
    va_start(args, format);
    CLogger::Instance().WriteV(site.level, site.function, format, args);
    va_end(args);
}
