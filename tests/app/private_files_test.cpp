// What the player keeps (the settings, the log, the playlists, its folders) names what the user
// watched: other users of the machine must not read it. Folders the player makes are 0700 and files
// 0600 whatever the umask; a folder or file of ours left readable by others (by an older build) is
// tightened when the player uses the folder or writes the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "app/app_folder.h"
#include "app/file_path.h"
#include "app/ini_document.h"
#include "app/logger.h"
#include "app/safe_file.h"
#include "support/test_env.h"

using testenv::FreshDir;
using testenv::ScopedEnv;
using testenv::WriteFile;

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0xFFFF;
    return st.st_mode & 07777;
}

// Runs `make` under a umask that would let everyone read.
void UnderOpenUmask(const std::function<void()>& make) {
    const mode_t old = ::umask(022);
    make();
    ::umask(old);
}

TEST(PrivateFiles, TheFoldersThePlayerUsesAre0700) {
    struct Case {
        const char* name;
        bool existing;  // made 0755 beforehand, as an older build did
    } cases[] = {{"fresh profile", false}, {"folders of an older build", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = FreshDir(std::string("folders-") + (c.existing ? "old" : "new"));
        const char* subs[] = {"TVX", "TVX/Skins", "TVX/Subtitles", "TVX/Temp", "TVX/Temp/Installer", "TVX/Playlists"};
        if (c.existing)
            for (const char* sub : subs) ASSERT_EQ(::mkdir((data + sub).c_str(), 0755), 0) << sub;
        ScopedEnv env("XDG_DATA_HOME", data);
        UnderOpenUmask([] {
            CAppFolder folders;
            folders.Skins();
            folders.Subtitles();
            folders.Installer();
            folders.Playlists();
        });
        for (const char* sub : subs) EXPECT_EQ(ModeOf(data + sub), 0700u) << sub;
    }
}

TEST(PrivateFiles, FilesThePlayerWritesAre0600) {
    struct Case {
        const char* name;
        std::function<bool(const std::string& path)> write;
        bool writesExisting = true;  // false: only makes a missing file (an existing one is only read)
    } cases[] = {
        {"settings or playlist (safe replacement)",
         [](const std::string& path) { return ReplaceFileContents(path, "rows\r\n"); }},
        {"INI document", [](const std::string& path) {
             CIniDocument doc;
             doc.AddSection(L"settings")->SetValue(L"loop_mode", L"playlist_loop");
             return doc.Write(FromFsPath(path));
         }},
        {"INI file made by its first read",
         [](const std::string& path) {
             CIniDocument doc;
             return doc.Read(FromFsPath(path));
         },
         false},
        {"log file", [](const std::string& path) { return CLogger::Instance().OpenFile(path); }},
    };
    const std::string dir = FreshDir("files");
    int n = 0;
    for (const Case& c : cases) {
        for (bool existing : {false, true}) {
            if (existing && !c.writesExisting) continue;
            SCOPED_TRACE(std::string(c.name) + (existing ? ", existing file 0644" : ", new file"));
            const std::string path = dir + "f" + std::to_string(n++);
            if (existing) {
                WriteFile(path, "old");
                ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
            }
            bool ok = false;
            UnderOpenUmask([&] { ok = c.write(path); });
            ASSERT_TRUE(ok);
            EXPECT_EQ(ModeOf(path), 0600u);
        }
    }
}

}  // namespace
