#pragma once
// Logs the exception being handled. Call it only inside a catch block: the streaming threads
// contain what a decode or a delivery throws (so one bad packet cannot end playback), but never
// without a line saying what was caught and where.
#include <exception>

#include "app/logger.h"

inline void LogCaughtException(const char* function, const char* during) {
    try {
        throw;
    } catch (const std::exception& e) {
        Print(LogSite(function, LogLevel::Error), "Exception caught during %s: %s", during, e.what());
    } catch (...) {
        Print(LogSite(function, LogLevel::Error), "Unknown exception caught during %s", during);
    }
}
