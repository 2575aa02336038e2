#pragma once
// What the pipeline and snapshot commands share: the source rig (one COrvikSource with a null sink
// on each output pin and an event log in place of the graph manager; rig/source_rig.h, shared with
// the pipeline tests) and the commands' helpers, defined in pipeline.cpp.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "rig/source_rig.h"

namespace tvx_bench {

using CBenchRig = CSourceRig;
using CBenchSink = CNullSink;

// The checks every command makes before loading: the file exists, is a regular file, is not
// empty and can be opened for reading. False with a one-line reason ("No such file or
// directory", "empty file", ...).
bool CheckMediaFile(const std::string& path, std::string* reason);

// Sends the pipeline's log lines and FFmpeg's messages nowhere, so standard output carries the
// figures alone and standard error the command's own one-line errors.
void QuietLogs();

// Process CPU time (user + system) in milliseconds.
double ProcessCpuMs();

// Ends the process with `code` and a line on standard error when it has not finished in time
// (a wedged pipeline must never hang the caller). Disarmed when it goes out of scope.
class CWatchdog {
public:
    CWatchdog(const char* command, std::chrono::seconds limit, int code);
    ~CWatchdog();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace tvx_bench
