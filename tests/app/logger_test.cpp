/*
 * Checks CLogger by printing through LogSite and comparing what arrives in LogCapture and in a log
 * file. The logger is one instance shared by the cases, so an open file or a switched-off output
 * outlasts the case that set it; the fixture resets both. Log files are read while the logger
 * still has them open, which needs every line to be written out at once. The last case prints in a
 * forked child, because the failure it looks for would end the process.
 */
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "app/logger.h"
#include "support/log_capture.h"
#include "support/test_env.h"

using testenv::FreshDir;
using testenv::ReadFile;
using testenv::WriteFile;

namespace {

// Pads the id as the log line does: "% 5i" keeps a column for the sign and fills to five, so 123
// gives "  123" and 12345 gives " 12345". The id is that of the calling thread, so call this on
// the thread that printed.
std::string TidField() {
    char buf[32];
    std::snprintf(buf, sizeof buf, "% 5i", static_cast<int>(::syscall(SYS_gettid)));
    return buf;
}

// getline drops the line feed and adds no empty entry after the last one, so "x\n" counts as one
// line. LogCapture::Lines keeps the line feeds.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = FreshDir("log");
        path_ = dir_ + "TVX.log";
        CLogger::Instance().EnableOutput(true);
    }
    void TearDown() override {
        CLogger::Instance().EnableOutput(true);
        // Leave no descriptor on a file of this case: a closed path is opened by the next case.
        CLogger::Instance().OpenFile(dir_ + "closing.log");
    }
    // SetUp opens nothing: path_ is just a name until a case passes it to OpenFile.
    std::string dir_, path_;
};

TEST_F(LoggerTest, LineLayout) {
    LogCapture log;
    Print(LogSite("CAppIni::Reload", LogLevel::Info), "App ini file loaded, %s", "C:\\x.ini");
    Print(LogSite(nullptr, LogLevel::Error), "bare %d", 7);
    Print(LogSite("f", LogLevel::Debug), "%s", "");
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    const std::string tid = TidField();
    const std::regex time("^([0-9]{2}):([0-9]{2}):([0-9]{2}):[0-9]{3} ");
    std::smatch m;
    for (const auto& line : lines) {
        ASSERT_TRUE(std::regex_search(line, m, time)) << line;
        EXPECT_LT(std::stoi(m[1]), 24);
        EXPECT_LT(std::stoi(m[2]), 60);
        EXPECT_LT(std::stoi(m[3]), 60);
    }
    // The time and the blank after it take 13 characters, "HH:MM:SS:mmm" being 12; the rest can be
    // compared exactly.
    EXPECT_EQ(lines[0].substr(13), tid + " info: CAppIni::Reload: App ini file loaded, C:\\x.ini\n");
    EXPECT_EQ(lines[1].substr(13), tid + " ERROR: bare 7\n");
    EXPECT_EQ(lines[2].substr(13), tid + " debug: f: \n");  // Debug is the threshold: written
}

TEST_F(LoggerTest, LongMessageIsCutToTheLineCapacity) {
    LogCapture log;
    ASSERT_TRUE(CLogger::Instance().OpenFile(path_));
    const std::string message(5000, 'm');
    Print(LogSite("CTest::Long", LogLevel::Info), "%s", message.c_str());
    // A function name that alone fills the line.
    const std::string function(5000, 'f');
    Print(LogSite(function.c_str(), LogLevel::Info), "tail");
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        ASSERT_EQ(line.size(), 4096u);  // 4095 bytes of text and the line feed
        EXPECT_EQ(line.back(), '\n');
        EXPECT_EQ(line.find('\0'), std::string::npos);
        // find gives the first match, so a line feed at index 4095 of 4096 is also the only one.
        EXPECT_EQ(line.find('\n'), 4095u);
    }
    EXPECT_EQ(lines[0].substr(lines[0].size() - 11), "mmmmmmmmmm\n");
    EXPECT_EQ(ReadFile(path_), lines[0] + lines[1]);  // the same bytes reach the file
}

TEST_F(LoggerTest, OpenFileTruncatesAndWritesUnbuffered) {
    WriteFile(path_, "line of an earlier run\n");
    ASSERT_TRUE(CLogger::Instance().OpenFile(path_));
    Print(LogSite("CTest::Run", LogLevel::Info), "second run");
    std::string content = ReadFile(path_);  // read while the file is still open
    EXPECT_EQ(content.find("earlier"), std::string::npos);
    EXPECT_NE(content.find(" info: CTest::Run: second run\n"), std::string::npos);
    EXPECT_EQ(SplitLines(content).size(), 1u);

    // Output disabled: the file gets nothing, the debugger sink still does.
    LogCapture log;
    CLogger::Instance().EnableOutput(false);
    Print(LogSite("CTest::Run", LogLevel::Info), "quiet");
    EXPECT_EQ(ReadFile(path_), content);
    EXPECT_TRUE(log.HasLineEndingWith("info: CTest::Run: quiet"));
}

TEST_F(LoggerTest, FailedOpenKeepsTheOtherSinks) {
    WriteFile(dir_ + "file", "x");
    // The parent is a regular file, so opening fails whatever rights the test runs with.
    EXPECT_FALSE(CLogger::Instance().OpenFile(dir_ + "file/TVX.log"));
    LogCapture log;
    Print(LogSite("CTest::NoFile", LogLevel::Info), "still logged");
    EXPECT_TRUE(log.HasLineEndingWith("info: CTest::NoFile: still logged"));
}

TEST_F(LoggerTest, ThreadsInterleaveOnlyWholeLines) {
    ASSERT_TRUE(CLogger::Instance().OpenFile(path_));
    constexpr int kThreads = 4, kLines = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Long, distinct payloads make a torn line visible.
            std::string payload(300 + t * 50, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i)
                Print(LogSite("CTest::Worker", LogLevel::Debug), "%d %d %s", t, i, payload.c_str());
        });
    }
    for (auto& th : threads) th.join();
    auto lines = SplitLines(ReadFile(path_));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    const std::regex shape(
        "^[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3} +[0-9]+ debug: CTest::Worker: ([0-3]) ([0-9]+) ([a-d]+)$");
    // A set drops repeats, so 4 * 2000 = 8000 pairs from 8000 lines mean that none was lost or
    // written twice.
    std::set<std::pair<int, int>> seen;
    for (const auto& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line.substr(0, 120);
        int t = std::stoi(m[1]);
        // The pattern alone would accept mixed letters from two threads. The exact payload does
        // not: thread 2 must give "c" 400 times.
        EXPECT_EQ(m[3].str(), std::string(300 + t * 50, static_cast<char>('a' + t)));
        seen.emplace(t, std::stoi(m[2]));
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

}  // namespace

namespace {

TEST(LoggerProcess, StandardOutputWithoutReaderDoesNotKillTheProcess) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);  // nobody will ever read
    // The read end is closed before the fork, so neither process holds it. A write to such a pipe
    // raises SIGPIPE, whose default action ends the process.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        // Two lines, so that the logger is also used again after the first one has met the broken
        // pipe. The child makes no gtest checks; its exit status is its report, and _exit keeps it
        // from returning into the test runner.
        Print(LogSite("CTest::Pipe", LogLevel::Info), "into a pipe without a reader");
        Print(LogSite("CTest::Pipe", LogLevel::Info), "and once more");
        ::_exit(0);
    }
    ::close(fds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace
