/*
 * Gives the tests a private profile and small file and environment helpers. A static object
 * creates the profile folders and points the environment at them; after that, tests make their own
 * folders with FreshDir and override variables with ScopedEnv.
 */
#include "support/test_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testenv {
namespace {

// Runs before main: even a test binary started by hand (outside ctest) stays inside its profile.
struct ProfileGuard {
    ProfileGuard() {
        const std::string home = TVX_TEST_HOME;
        std::filesystem::create_directories(home + "/data");
        std::filesystem::create_directories(home + "/tmp");
        std::filesystem::create_directories(home + "/home");
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::setenv("TMPDIR", (home + "/tmp/").c_str(), 1);
        ::setenv("HOME", (home + "/home").c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }
} g_guard;

std::atomic<int> g_counter{0};

}  // namespace

std::string FreshDir(const std::string& tag) {
    // The process id separates test programs running at once, and the counter separates calls
    // within one program.
    std::string dir = std::string(TVX_TEST_HOME) + "/cases/" + tag + "-" + std::to_string(::getpid()) + "-" +
                      std::to_string(g_counter++) + "/";
    // A reused process id could otherwise bring back files of an earlier run.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool PathExists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    // Copied before setenv, which may invalidate the pointer from getenv.
    if (had_) old_ = old;
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (had_)
        ::setenv(name_.c_str(), old_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

}  // namespace testenv
