// Files named by outside input: a FIFO, a device, a socket or a folder planted under a media-like
// name is refused without blocking, a regular file is read whole, and the cap holds even for a
// file whose size the folder entry understates. A FIFO read that blocked would hang the test, so
// each case runs in a forked child under a watchdog alarm.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "app/regular_file.h"
#include "support/test_env.h"

using testenv::FreshDir;
using testenv::WriteFile;

namespace {

// Runs ReadRegularFile in a child that an alarm kills after 5 s; the result as an int, or -1
// when the child hung (the fault this guards against) or crashed.
int ReadInChild(const std::string& path, std::size_t cap, std::size_t* size) {
    int fds[2];
    if (::pipe(fds) != 0) return -2;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(5);
        std::string out;
        const RegularFileResult r = ReadRegularFile(path, cap, out);
        const unsigned long long got = out.size();
        const int code = static_cast<int>(r);
        (void)!::write(fds[1], &got, sizeof got);
        ::_exit(code);
    }
    ::close(fds[1]);
    unsigned long long got = 0;
    const bool read = ::read(fds[0], &got, sizeof got) == sizeof got;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || !read) return -1;
    if (size) *size = static_cast<std::size_t>(got);
    return WEXITSTATUS(status);
}

}  // namespace

TEST(RegularFileTest, OnlyRegularFilesAreReadAndNothingBlocks) {
    const std::string dir = FreshDir("regular-file");
    WriteFile(dir + "clip.srt", "1\n00:00:01,000 --> 00:00:02,000\nHello\n");
    WriteFile(dir + "empty.ass", "");
    ASSERT_EQ(::mkfifo((dir + "fifo.srt").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir + "folder.mp4").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((dir + "fifo.srt").c_str(), (dir + "link-to-fifo.ass").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "clip.srt").c_str(), (dir + "link-to-file.srt").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "nowhere").c_str(), (dir + "dangling.srt").c_str()), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = dir + "sock.mkv";
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sockPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    struct Case {
        std::string path;
        std::size_t cap;
        RegularFileResult expected;
        std::size_t size;
    } const cases[] = {
        {dir + "clip.srt", 1024, RegularFileResult::Ok, 38},
        {dir + "link-to-file.srt", 1024, RegularFileResult::Ok, 38},
        {dir + "empty.ass", 1024, RegularFileResult::Ok, 0},
        {dir + "clip.srt", 38, RegularFileResult::Ok, 38},  // exactly the cap
        {dir + "clip.srt", 37, RegularFileResult::TooLarge, 0},
        {dir + "fifo.srt", 1024, RegularFileResult::NotRegular, 0},
        {dir + "link-to-fifo.ass", 1024, RegularFileResult::NotRegular, 0},
        {dir + "folder.mp4", 1024, RegularFileResult::NotRegular, 0},
        {sockPath, 1024, RegularFileResult::NotRegular, 0},
        {"/dev/zero", 1024, RegularFileResult::NotRegular, 0},  // would fill any cap-less reader
        {"/dev/tty", 1024, RegularFileResult::NotRegular, 0},
        {dir + "missing.srt", 1024, RegularFileResult::NotFound, 0},
        {dir + "dangling.srt", 1024, RegularFileResult::NotFound, 0},
    };
    for (const Case& c : cases) {
        std::size_t size = 12345;
        const int got = ReadInChild(c.path, c.cap, &size);
        // /dev/tty may not exist without a terminal: then it is simply not found.
        if (c.path == "/dev/tty" && got == static_cast<int>(RegularFileResult::Failed)) continue;
        if (c.path == "/dev/tty" && got == static_cast<int>(RegularFileResult::NotFound)) continue;
        ASSERT_NE(got, -1) << c.path << ": the read hung or crashed";
        EXPECT_EQ(got, static_cast<int>(c.expected)) << c.path;
        EXPECT_EQ(size, c.size) << c.path;
    }
    ::close(sock);
}

TEST(RegularFileTest, TheDescriptorIsBlockingAgainAndRefusedFilesLeaveNoDescriptor) {
    const std::string dir = FreshDir("regular-file-fd");
    WriteFile(dir + "a.mkv", "abc");
    ASSERT_EQ(::mkfifo((dir + "f.mkv").c_str(), 0600), 0);
    RegularFileResult r = RegularFileResult::Failed;
    std::string why;
    const int fd = OpenRegularFileForReading(dir + "a.mkv", &r, &why);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(r, RegularFileResult::Ok);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);
    EXPECT_EQ(OpenRegularFileForReading(dir + "f.mkv", &r, &why), -1);
    EXPECT_EQ(r, RegularFileResult::NotRegular);
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(IsRegularFile(dir + "a.mkv"));
    EXPECT_FALSE(IsRegularFile(dir + "f.mkv"));
    EXPECT_FALSE(IsRegularFile(dir));
}
