#pragma once
// Shared helpers of the shell's tests: every test runs inside its own profile under TVX_TEST_HOME
// (never the real home), and each case can make a fresh folder of its own.
#include <cstdlib>
#include <string>

namespace testenv {

// A fresh, empty folder under the test's profile; ends with "/".
std::string FreshDir(const std::string& tag);

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool PathExists(const std::string& path);

// Sets an environment variable for the scope and restores the earlier value afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_;
};

}  // namespace testenv
