// Leftovers of interrupted saves: a save removes the temporary files that killed saves of the same
// file left behind, and nothing else (other names, links, folders, FIFOs, other users' files, a
// temporary file a live writer still holds). The kill itself is exercised by
// tests/playlist/interrupted_save_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/safe_file.h"
#include "support/test_env.h"

using testenv::FreshDir;
using testenv::ReadFile;
using testenv::WriteFile;

namespace {

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(SafeFileTest, TemporaryNamesAreRecognisedExactly) {
    struct Case {
        const char* name;
        bool ours;
    } const cases[] = {
        {"list.mpl.tvx-Ab3dE9", true},   {"list.mpl.tvx-000000", true},
        {"list.mpl.tvx-Ab3dE", false},                                // five random characters
        {"list.mpl.tvx-Ab3dE9x", false},                              // seven
        {"list.mpl.tvx-Ab_dE9", false},                               // not a letter or digit
        {"list.mpl.tvx-Ab.dE9", false},  {"list.mpl.backup", false},  // a user's copy with a six-letter suffix
        {"list.mpl.Ab3dE9", false},      {"list.mpl-tvx-Ab3dE9", false},
        {"list.mpl.TVX-Ab3dE9", false},  {"xlist.mpl.tvx-Ab3dE9", false},  // the temporary of another file
        {"ist.mpl.tvx-Ab3dE9", false},   {"list.mpl", false},
        {".tvx-Ab3dE9", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsTemporaryNameOf(c.name, "list.mpl"), c.ours) << c.name;
    EXPECT_FALSE(IsTemporaryNameOf(".tvx-Ab3dE9", ""));
}

TEST(SafeFileTest, SaveRemovesLeftoversOfTheSameFileAndNothingElse) {
    const std::string folder = FreshDir("leftovers");
    const std::string outside = FreshDir("leftovers-outside");
    const std::string file = folder + "list.mpl";
    WriteFile(file, "old");
    WriteFile(outside + "victim", "keep me");

    // Leftovers of killed saves: removed.
    const std::vector<std::string> stale = {"list.mpl.tvx-Ab3dE9", "list.mpl.tvx-zzzzzz", "list.mpl.tvx-012345"};
    for (const std::string& n : stale) WriteFile(folder + n, "half a playl");

    // Everything else stays, whatever it is.
    std::vector<std::string> kept = {"list.mpl"};
    for (const char* n : {"list.mpl.backup", "list.mpl.tvx-Ab3dE", "list.mpl.tvx-Ab3dE9x", "list.mpl.tvx-Ab_dE9",
                          "other.mpl.tvx-Ab3dE9", "xlist.mpl.tvx-Ab3dE9", "list.mpl.bak"}) {
        WriteFile(folder + n, "user data");
        kept.push_back(n);
    }
    ASSERT_EQ(::symlink((outside + "victim").c_str(), (folder + "list.mpl.tvx-LINK01").c_str()), 0);
    kept.push_back("list.mpl.tvx-LINK01");
    ASSERT_EQ(::mkdir((folder + "list.mpl.tvx-DIR001").c_str(), 0700), 0);
    WriteFile(folder + "list.mpl.tvx-DIR001/inside", "x");
    kept.push_back("list.mpl.tvx-DIR001");
    // Opening a FIFO for reading would wait for a writer: the save must neither open nor remove it.
    ASSERT_EQ(::mkfifo((folder + "list.mpl.tvx-FIFO01").c_str(), 0600), 0);
    kept.push_back("list.mpl.tvx-FIFO01");
    // A save in progress elsewhere: its writer holds the lock.
    WriteFile(folder + "list.mpl.tvx-LIVE01", "being written");
    const int live = ::open((folder + "list.mpl.tvx-LIVE01").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    kept.push_back("list.mpl.tvx-LIVE01");
    // Another user's file (only root can make one).
    if (::geteuid() == 0) {
        WriteFile(folder + "list.mpl.tvx-OTHER1", "someone else's");
        ASSERT_EQ(::chown((folder + "list.mpl.tvx-OTHER1").c_str(), 65534, 65534), 0);
        kept.push_back("list.mpl.tvx-OTHER1");
    }

    ASSERT_TRUE(ReplaceFileContents(file, "new"));
    ::close(live);

    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Entries(folder), kept);
    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_EQ(ReadFile(outside + "victim"), "keep me");
    EXPECT_EQ(ReadFile(folder + "list.mpl.tvx-LIVE01"), "being written");
    EXPECT_EQ(ReadFile(folder + "list.mpl.tvx-DIR001/inside"), "x");
    struct stat st {};
    ASSERT_EQ(::lstat((folder + "list.mpl.tvx-LINK01").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // Once its writer is gone (a killed process drops its lock), the next save takes it too.
    ASSERT_TRUE(ReplaceFileContents(file, "newer"));
    EXPECT_FALSE(testenv::PathExists(folder + "list.mpl.tvx-LIVE01"));
    EXPECT_EQ(ReadFile(file), "newer");
}

TEST(SafeFileTest, LeftoversOfALinkedFileAreLookedForBesideTheRealFile) {
    const std::string folder = FreshDir("leftovers-link");
    WriteFile(folder + "real.mpl", "old");
    ASSERT_EQ(::symlink("real.mpl", (folder + "link.mpl").c_str()), 0);
    WriteFile(folder + "real.mpl.tvx-Stale1", "half");
    WriteFile(folder + "link.mpl.tvx-Other1", "not a temporary of the real file");
    EXPECT_EQ(RemoveStaleTemporaries(folder + "link.mpl"), 1);
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"link.mpl", "link.mpl.tvx-Other1", "real.mpl"}));
    EXPECT_EQ(RemoveStaleTemporaries(folder + "link.mpl"), 0);
    EXPECT_EQ(RemoveStaleTemporaries(folder + "missing/none.mpl"), 0);  // no folder: nothing to do
}

TEST(SafeFileTest, WritersSavingTheSameFileAtOnceNeverRemoveEachOthersFile) {
    // Each save cleans the folder first; without the writers' locks, one thread's clean-up would
    // take the other's temporary file between its creation and its rename, and that save would
    // fail.
    const std::string folder = FreshDir("concurrent");
    const std::string file = folder + "tvx_data.ini";
    const std::string a(4096, 'a'), b(3000, 'b');
    std::atomic<int> failures{0};
    constexpr int kSaves = 300;
    auto writer = [&](const std::string& bytes) {
        for (int i = 0; i < kSaves; ++i)
            if (!ReplaceFileContents(file, bytes)) ++failures;
    };
    std::thread first(writer, a), second(writer, b);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    const std::string now = ReadFile(file);
    EXPECT_TRUE(now == a || now == b) << now.size() << " bytes";
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"tvx_data.ini"});
}
