// URL-to-file download: a whole file arrives under its name (not executable); every way it can go
// wrong leaves nothing behind in the folder; the caller's check sees exactly the bytes received.
#include "platform/net/url_download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "local_http_server.h"
#include "test_signing_key.h"

namespace fs = std::filesystem;
using tvx::net::DownloadOptions;
using tvx::net::DownloadResult;
using tvx::net::URLDownloadToFile;
using tvx::test::CLocalHttpServer;
using tvx::test::HttpRoute;

namespace {

// Gives every test a running server, an empty folder named after the test, and options with low
// limits. Since the folder starts empty, a test can compare its whole content and so notice any
// partial or temporary file.
class UrlDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A proxy set in the developer's environment could otherwise draw the requests away from
        // the local server.
        tvx::test::ClearProxyEnvironment();
        ASSERT_TRUE(server.Start());
        folder = fs::path(TVX_TEST_HOME) / "download" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Files left by an earlier run would make the checks of the folder's content fail.
        fs::remove_all(folder);
        fs::create_directories(folder);
        options.limits.stallLimitMs = 1000;
        // 1 MiB: the 200,000-byte payloads stay below it and the 2 MiB bodies exceed it.
        options.maxBytes = 1 << 20;
    }
    std::wstring Url(const std::string& path) const {
        return server.BaseUrlW() + std::wstring(path.begin(), path.end());
    }
    std::wstring Target() const { return (folder / "setup_2.9.0.run").wstring(); }
    // Lists every entry, whatever its name, so a leftover under a temporary name shows too. The
    // order is unspecified, which does no harm while one entry at most is expected.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        return names;
    }

    CLocalHttpServer server;
    fs::path folder;
    DownloadOptions options;
};

TEST_F(UrlDownloadTest, AWholeFileArrivesUnderItsNameAndIsNotExecutable) {
    const std::string payload = "#!/bin/sh\necho installed\n";
    server.SetRoute("/download/setup_2.9.0.run", HttpRoute::Ok(payload));
    std::string checked;
    // The check reads through the descriptor it is handed, with pread from offset 0, so the
    // current file position plays no part. A short read makes it return false, which would turn
    // the result into Rejected.
    const auto result =
        URLDownloadToFile(Url("/download/setup_2.9.0.run"), Target(), options, [&](int fd, std::int64_t size) {
            checked.resize(static_cast<std::size_t>(size));
            return ::pread(fd, checked.data(), checked.size(), 0) == size;
        });
    ASSERT_EQ(result, DownloadResult::Ok) << tvx::net::DownloadResultName(result);
    EXPECT_EQ(checked, payload);
    EXPECT_EQ(tvx::test::ReadBytes(fs::path(Target()).string()), payload);
    struct stat st;
    ASSERT_EQ(::stat(fs::path(Target()).c_str(), &st), 0);
    // Only the owner may read and write. The payload starts with a shell line, yet no execute bit
    // may be set.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"setup_2.9.0.run"});
}

TEST_F(UrlDownloadTest, EveryFailureLeavesNothingBehind) {
    const std::string payload(200000, 'p');
    struct Case {
        const char* what;
        HttpRoute route;
        bool checkAccepts;
        DownloadResult expected;
    };
    HttpRoute truncated = HttpRoute::Ok(payload);
    truncated.mode = HttpRoute::Mode::TruncateAfter;
    // The cut comes after half of the 200,000 bytes, far below the size limit, so neither this
    // case nor the stalled one can end as TooLarge.
    truncated.cut = 100000;
    HttpRoute stalled = HttpRoute::Ok(payload);
    stalled.mode = HttpRoute::Mode::StallAfter;
    stalled.cut = 100000;
    HttpRoute tooBig = HttpRoute::Ok(std::string(2 << 20, 'b'));
    HttpRoute tooBigNoLength = tooBig;
    // The same 2 MiB body, but without an announced length the limit can only be noticed by
    // counting the bytes as they arrive.
    tooBigNoLength.mode = HttpRoute::Mode::NoLength;
    HttpRoute notFound;
    notFound.status = 404;
    notFound.body = "gone";
    HttpRoute serverError;
    serverError.status = 500;
    const Case cases[] = {
        {"404", notFound, true, DownloadResult::HttpStatus},
        {"500", serverError, true, DownloadResult::HttpStatus},
        {"truncated", truncated, true, DownloadResult::Failed},
        {"stalled", stalled, true, DownloadResult::Stalled},
        {"over the limit, declared", tooBig, true, DownloadResult::TooLarge},
        {"over the limit, no length", tooBigNoLength, true, DownloadResult::TooLarge},
        {"refused by the check", HttpRoute::Ok(payload), false, DownloadResult::Rejected},
        {"redirect to another scheme", HttpRoute::Redirect("file:///etc/hostname"), true, DownloadResult::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows reuse one path and one target. A file left by one row would therefore show up
        // in the folder check of that row and of those after it.
        server.SetRoute("/f", c.route);
        // The check ignores the file and gives the row's answer. Only one row says no, after its
        // whole body has arrived, and even then the folder must end up empty.
        const auto result =
            URLDownloadToFile(Url("/f"), Target(), options, [&](int, std::int64_t) { return c.checkAccepts; });
        EXPECT_EQ(result, c.expected) << tvx::net::DownloadResultName(result);
        EXPECT_TRUE(FolderEntries().empty());
    }
}

TEST_F(UrlDownloadTest, ARedirectIsFollowed) {
    server.SetRoute("/download/a.run", HttpRoute::Redirect("/mirror/a.run", 301));
    server.SetRoute("/mirror/a.run", HttpRoute::Ok("payload"));
    // No check is passed: that argument is optional, and the file is then kept without one.
    ASSERT_EQ(URLDownloadToFile(Url("/download/a.run"), Target(), options), DownloadResult::Ok);
    EXPECT_EQ(tvx::test::ReadBytes(fs::path(Target()).string()), "payload");
}

TEST_F(UrlDownloadTest, TheRenameReplacesALinkWithoutFollowingIt) {
    const fs::path victim = folder / "victim.txt";
    ASSERT_TRUE(tvx::test::WriteBytes(victim.string(), "keep me"));
    // The target name already exists as a link to another file. Opening it for writing would go
    // through the link and overwrite victim.txt.
    fs::create_symlink(victim, Target());
    server.SetRoute("/f", HttpRoute::Ok("new"));
    ASSERT_EQ(URLDownloadToFile(Url("/f"), Target(), options), DownloadResult::Ok);
    EXPECT_FALSE(fs::is_symlink(Target()));
    EXPECT_EQ(tvx::test::ReadBytes(fs::path(Target()).string()), "new");
    EXPECT_EQ(tvx::test::ReadBytes(victim.string()), "keep me");
}

TEST_F(UrlDownloadTest, AFolderThatCannotTakeTheFileFails) {
    server.SetRoute("/f", HttpRoute::Ok("x"));
    // SetUp creates only the test's folder, so "missing" does not exist, and the download must not
    // create it.
    const std::wstring target = (folder / "missing" / "x.run").wstring();
    EXPECT_EQ(URLDownloadToFile(Url("/f"), target, options), DownloadResult::LocalFile);
    EXPECT_TRUE(server.Requests().empty());  // nothing fetched that could not be kept
}

}  // namespace
