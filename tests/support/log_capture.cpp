/*
 * Routes the logger's debugger sink into one process-wide list, which the object's read methods
 * copy and then search. The list and the saved sink are globals because Collect is a free function
 * whose arguments carry no capture object.
 */
#include "support/log_capture.h"

#include <mutex>

#include "app/logger.h"

namespace {

std::mutex g_mutex;
std::vector<std::string> g_lines;  // guarded by g_mutex
CLogger::DebuggerSink g_previous = nullptr;

void Collect(const char* line, std::size_t length) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.emplace_back(line, length);
}

}  // namespace

LogCapture::LogCapture() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_lines.clear();
    }
    // Saved before the swap: in the other order Collect itself would be saved, and the destructor
    // would leave it installed.
    g_previous = CLogger::Instance().GetDebuggerSink();
    CLogger::Instance().SetDebuggerSink(&Collect);
}

LogCapture::~LogCapture() { CLogger::Instance().SetDebuggerSink(g_previous); }

std::vector<std::string> LogCapture::Lines() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_lines;
}

std::vector<std::string> LogCapture::Matching(const std::string& text) const {
    std::vector<std::string> found;
    for (const std::string& line : Lines())
        if (line.find(text) != std::string::npos) found.push_back(line);
    return found;
}

bool LogCapture::HasLineEndingWith(const std::string& tail) const {
    for (const std::string& line : Lines()) {
        // The extra 1 is the line feed: tail "abc" needs four characters.
        if (line.size() >= tail.size() + 1 && line.back() == '\n' &&
            line.compare(line.size() - 1 - tail.size(), tail.size(), tail) == 0)
            return true;
    }
    return false;
}

void LogCapture::Clear() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.clear();
}
