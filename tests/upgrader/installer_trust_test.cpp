// Patchwell runs only the installer it checked: the file opened once, its signature checked
// through that descriptor when a key is given, and that very descriptor run, whatever the name
// points to afterwards.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "test_signing_key.h"
#include "upgrader/upgrader.h"

namespace fs = std::filesystem;

namespace {

// A path that cannot be opened gives an empty string, so a marker that was never written fails the
// comparison with the expected text.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class InstallerTrustTest : public ::testing::Test {
protected:
    // Each test works in a folder named after itself and emptied first. The key variable is
    // cleared before and after, so a key from the environment or another test cannot change an
    // outcome.
    void SetUp() override {
        dir_ = fs::path(TVX_TEST_HOME) / "installer-trust" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        marker_ = dir_ / "ran.marker";
        ::unsetenv("TVX_UPDATE_PUBLIC_KEY");
    }
    void TearDown() override { ::unsetenv("TVX_UPDATE_PUBLIC_KEY"); }
    // A script that writes `word` to the marker (mode 0600, as the update check leaves it).
    std::string Script(const std::string& word) const {
        // The script appends, so a second run would show as a second line. The single quotes keep
        // a marker path with blanks as one word.
        return "#!/bin/sh\necho " + word + " >> '" + marker_.string() + "'\n";
    }
    void Write(const fs::path& path, const std::string& bytes) const {
        // A failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(tvx::test::WriteBytes(path.string(), bytes));
        ::chmod(path.c_str(), 0600);
    }

    fs::path dir_, marker_;
};

TEST_F(InstallerTrustTest, AnInstallerSwappedAfterItsCheckIsNeverRun) {
    const fs::path installer = dir_ / "tvx_2.9.0.run";
    Write(installer, Script("checked"));
    int fd = -1;
    // A null result means the installer was accepted, and `fd` then holds the open file the run
    // must use.
    ASSERT_EQ(upgrader::CheckInstaller(installer.string(), fd), nullptr);
    ASSERT_GE(fd, 0);
    // Between the check and the run, another file takes the installer's name.
    const fs::path other = dir_ / "other.run";
    Write(other, Script("swapped"));
    ::chmod(other.c_str(), 0700);
    // The rename replaces only the directory entry. The checked script lives on behind `fd`, while
    // the name now leads to the executable "swapped" script.
    ASSERT_EQ(::rename(other.c_str(), installer.c_str()), 0);
    EXPECT_TRUE(upgrader::StartCheckedInstaller(fd, installer.string()));
    ::close(fd);
    // Exactly one "checked" line proves both that the checked script ran and that the other did
    // not.
    EXPECT_EQ(ReadFile(marker_), "checked\n");
}

TEST_F(InstallerTrustTest, WithAKeyOnlyAnInstallerSignedForItsNameRuns) {
    tvx::test::CTestSigningKey key, stranger;
    const fs::path keyFile = dir_ / "update-key.pem";
    ASSERT_TRUE(key.WritePublicPem(keyFile.string()));
    const std::string name = "tvx_2.9.0.run";
    const fs::path installer = dir_ / name;
    const fs::path signature = dir_ / (name + ".sig");
    const std::string script = Script("installed");
    struct Case {
        const char* what;
        const char* keyVariable;  // null: unset
        std::string signature;    // empty: no .sig file
        bool runs;
    };
    const std::string good = key.SignInstaller(name, script);
    // The cases keep raw pointers into `keyFile`, so it must outlive the table.
    const Case cases[] = {
        {"signed for its name", keyFile.c_str(), good, true},
        {"no signature beside it", keyFile.c_str(), "", false},
        {"signed over the bytes alone", keyFile.c_str(), key.Sign(script), false},
        {"signed for an older name", keyFile.c_str(), key.SignInstaller("tvx_2.7.0.run", script), false},
        {"signed by another key", keyFile.c_str(), stranger.SignInstaller(name, script), false},
        {"a signature with a byte more", keyFile.c_str(), good + "x", false},
        {"a key that cannot be read", "/nonexistent/key.pem", good, false},
        {"no key given: the owner and mode checks only", "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The marker and signature of the case before would falsify this one, and `Write` also
        // takes back the executable bit that an accepted run sets.
        fs::remove(marker_);
        fs::remove(signature);
        Write(installer, script);
        if (!c.signature.empty()) Write(signature, c.signature);
        if (c.keyVariable)
            ::setenv("TVX_UPDATE_PUBLIC_KEY", c.keyVariable, 1);
        else
            ::unsetenv("TVX_UPDATE_PUBLIC_KEY");
        const pid_t pid = Spawn({TVX_PATCHWELL, installer.string()});
        ASSERT_GT(pid, 0);
        // Patchwell ends with 0 for refused installers too, so only the marker and the file mode
        // tell the cases apart.
        EXPECT_EQ(WaitExit(pid), 0);
        EXPECT_EQ(fs::exists(marker_), c.runs);
        // A refused installer is not made executable either.
        struct stat st;
        ASSERT_EQ(::stat(installer.c_str(), &st), 0);
        EXPECT_EQ((st.st_mode & S_IXUSR) != 0, c.runs);
    }
}

}  // namespace
