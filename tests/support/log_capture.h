#pragma once
// Collects the logger's lines through its debugger-sink seam while the object lives, and puts the
// sink that was there before back when it goes. One capture at a time per program (the sink is
// process-wide); lines may arrive on any thread, and every read returns a copy under the lock.
#include <string>
#include <vector>

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line so far, each with its line feed.
    std::vector<std::string> Lines() const;
    // The lines that contain text, and how many there are.
    std::vector<std::string> Matching(const std::string& text) const;
    int Count(const std::string& text) const { return static_cast<int>(Matching(text).size()); }
    bool Contains(const std::string& text) const { return Count(text) > 0; }
    // True when some line ends with the given text (before its line feed).
    bool HasLineEndingWith(const std::string& tail) const;
    void Clear();
};
