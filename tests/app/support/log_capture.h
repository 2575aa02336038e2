#pragma once
// Collects the logger's lines through its debugger-sink seam for the lifetime of the object.
#include <mutex>
#include <string>
#include <vector>

namespace testenv {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> Lines() const;
    // True when some line ends with the given text (before its line feed).
    bool HasLineEndingWith(const std::string& tail) const;
};

}  // namespace testenv
