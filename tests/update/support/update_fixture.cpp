/*
 * Builds a private world for one update run: folders on disk, routes on a local HTTP server, and a
 * context that points the run at both. The constructor prepares the folders and limits; the tests
 * then start the server, write the version and key, and publish an answer and an installer,
 * leaving out or replacing the piece they examine. The server's address reaches the context
 * through SetAnswer, so a run needs that call, or an address set by hand. Afterwards the folder
 * listing, the marker and WaitChild show what the run left behind.
 */
#include "support/update_fixture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace fs = std::filesystem;

namespace tvx::test {

CUpdateFixture::CUpdateFixture() {
    ClearProxyEnvironment();
    // Null outside a running test, so the fixture has to be created in a test body or as a member
    // of a test class.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root = fs::path(TVX_TEST_HOME) / "update" / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(root);
    program = root / "program";
    installer = root / "Installer";
    fs::create_directories(program);
    fs::create_directories(installer);
    keyFile = root / "update-key.pem";
    marker = root / "installed.marker";
    context.publicKeyFile = keyFile.wstring();
    context.programFolder = program.wstring() + L"/";
    context.installerFolder = installer.wstring() + L"/";
    // 1048576 bytes, small enough that a 10 MB body exceeds it; the one-second stall limit below
    // likewise keeps the stalling cases short.
    context.maxDownloadBytes = 1 << 20;
    context.stallLimitMs = 1000;
}

void CUpdateFixture::WriteVersion(const std::string& major, const std::string& minor, const std::string& build,
                                  bool beta) {
    WriteBytes((program / "TVX.ini").string(), "[Version]\r\nMajor=" + major + "\r\nMinor=" + minor +
                                                   "\r\nBuild=" + build + "\r\nBeta=" + (beta ? "1" : "0") + "\r\n");
}

void CUpdateFixture::PutStandInUpgrader() { WriteBytes((program / "Patchwell").string(), "stand-in"); }

void CUpdateFixture::PutRealUpgrader() {
    fs::copy_file(TVX_PATCHWELL, program / "Patchwell", fs::copy_options::overwrite_existing);
}

void CUpdateFixture::WriteKey() { key.WritePublicPem(keyFile.string()); }

void CUpdateFixture::SetAnswer(const std::string& body, bool beta, int status) {
    HttpRoute route = HttpRoute::Ok(body, "text/plain");
    route.status = status;
    server.SetRoute(std::string("/upgrade/retrieve_latest_tvx") + (beta ? "_beta" : ""), route);
    context.server = server.BaseUrlW();
}

std::string CUpdateFixture::InstallerTarget(const std::string& name, bool beta) const {
    return std::string(beta ? "/download/beta/" : "/download/") + name;
}

void CUpdateFixture::OfferInstaller(const std::string& name, const std::string& content, bool beta,
                                    const std::string& signedName) {
    server.SetRoute(InstallerTarget(name, beta), HttpRoute::Ok(content));
    // The signature covers a file name as well as the content. The route uses the name as the URL
    // spells it, so signedName is needed when the plain file name differs, as with "%20" for a
    // blank.
    server.SetRoute(InstallerTarget(name, beta) + ".sig",
                    HttpRoute::Ok(key.SignInstaller(signedName.empty() ? name : signedName, content)));
}

std::string CUpdateFixture::MarkerInstaller() const {
    return "#!/bin/sh\necho installed > '" + marker.string() + "'\n";
}

std::vector<std::string> CUpdateFixture::InstallerFolderEntries() const {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overloads make a missing or unreadable folder end the loop instead of
    // throwing.
    for (fs::directory_iterator it(installer, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // Directory order is unspecified; sorting lets tests compare whole lists, with "x.run" ahead
    // of "x.run.sig".
    std::sort(names.begin(), names.end());
    return names;
}

// Polls so that a hanging child cannot block the test. An exit code of 3 returns 3; an end by
// signal 9 returns 128 + 9 = 137. The process must be a child of the caller, and it is reaped on
// both paths, so wait for it once.
int WaitChild(pid_t pid, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

}  // namespace tvx::test
