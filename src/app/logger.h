#pragma once
// Process-wide logger. Any thread may log; each thread formats into its own 4096-byte buffer, and
// each finished line goes to each sink (debugger sink, log file, standard output) in one write, so
// lines of different threads interleave only as whole lines. The logger holds no lock.
//
// Call sites:   Print(LogSite("CAppIni::Save", LogLevel::Info), "App ini file saved: %s", path);
// Wide text (paths, names) is converted with ToThreadAnsi() (UTF-8) before it is passed to "%s".
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

enum class LogLevel : int { Error = 0, Info = 1, Debug = 2 };

struct LogSite {
    const char* function;  // "Class::Method" or a bare function name; may be null
    LogLevel level;
    LogSite(const char* fn, LogLevel lvl) : function(fn), level(lvl) {}
};

class CLogger {
public:
    static constexpr int kLineCapacity = 4096;

    static CLogger& Instance();

    // Opens (truncating) the log file; unbuffered. Closes a previously opened file first.
    // UI thread only, at start-up.
    bool OpenFile(const std::string& path);
    void EnableOutput(bool enable);

    void Write(LogLevel level, const char* function, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void WriteV(LogLevel level, const char* function, const char* format, va_list args);

    // Test seam: where the debugger sink goes. Default: standard error, only while a debugger
    // (a tracer in /proc/self/status) is attached. A test may route it anywhere.
    using DebuggerSink = void (*)(const char* line, std::size_t length);
    void SetDebuggerSink(DebuggerSink sink) { debugger_sink_.store(sink); }
    DebuggerSink GetDebuggerSink() const { return debugger_sink_.load(); }

    ~CLogger();

private:
    CLogger();
    LogLevel threshold_ = LogLevel::Debug;
    std::atomic<bool> output_enabled_{true};
    std::atomic<int> file_fd_{-1};
    std::atomic<DebuggerSink> debugger_sink_;
};

void Print(const LogSite& site, const char* format, ...) __attribute__((format(printf, 2, 3)));

// True while a debugger (any tracer) is attached to this process.
bool IsDebuggerAttached();
