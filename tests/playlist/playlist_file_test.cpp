// The ".mpl" file (byte-exact UTF-16LE with FF FE and CR LF; 8-bit files read as UTF-8 with the
// Windows-1252 fallback) and the file-dialog filter strings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <future>
#include <sstream>

#include "app/file_path.h"

#include "playlist/playlist_file.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/playlist_test_support.h"

using namespace playlist_test;

TEST(PlaylistFileTest, SerializeIsUtf16LeWithMarkAndCrLf) {
    std::string bytes = SerializePlaylist({L"/a/b.mp3", L"/é"});
    const std::string expect(
        "\xFF\xFE/\0a\0/\0b\0.\0m\0p\0"
        "3\0\r\0\n\0/\0\xE9\0\r\0\n\0",
        2 + 2 * 10 + 2 * 4);
    EXPECT_EQ(bytes, expect);
    EXPECT_EQ(SerializePlaylist({}), std::string("\xFF\xFE", 2));
}

TEST(PlaylistFileTest, RoundTripIsByteExact) {
    const std::wstring folder = FreshFolder("roundtrip");
    const std::vector<std::wstring> paths = {
        L"/home/user/Music/Café déjà vu.mp3",
        L"/home/user/Video/MiXeD CaSe.MKV",
        L"/srv/媒体/电影.mp4",
        L"/tmp/emoji 🎵.flac",  // outside the BMP: a surrogate pair in the file
        L"relative/path.ogg",
        L"",  // an empty row survives too
        L"/last",
    };
    const std::wstring file = folder + L"list.mpl";
    ASSERT_TRUE(WritePlaylistFile(file, paths));
    const std::string first = ReadBytes(file);
    std::vector<std::wstring> back;
    ASSERT_TRUE(ReadPlaylistFile(file, back));
    EXPECT_EQ(back, paths);
    const std::wstring again = folder + L"again.mpl";
    ASSERT_TRUE(WritePlaylistFile(again, back));
    EXPECT_EQ(ReadBytes(again), first);
    // The emoji is written as a surrogate pair.
    EXPECT_NE(first.find(std::string("\x3C\xD8\xB5\xDF", 4)), std::string::npos);
}

// File names are bytes: any byte but "/" and NUL. A name that is not UTF-8 must name the same file
// after a save and a load; a name with a line feed cannot be one line of the file and is left out
// with a log line rather than splitting into rows that name nothing.
TEST(PlaylistFileTest, OddFileNamesRoundTrip) {
    const std::wstring folder = FreshFolder("oddnames");
    struct Case {
        const char* what;
        std::string name;  // bytes on disk
        bool kept;
    } cases[] = {
        {"latin-1 byte", "caf\xe9.mp3", true},
        {"bytes that look like a utf-16 mark", "\xff\xfe.mp4", true},
        {"lone utf-8 continuation bytes", "a\x80\xbf z.mkv", true},
        {"overlong utf-8", "\xc0\xaf.ogg", true},
        {"valid utf-8 next to a bad byte", "\xc3\xa9\xe9.flac", true},
        {"carriage return inside", "one\rtwo.wav", true},
        {"carriage return at the end", "ends\r", true},
        {"tab and escape", "t\tab\x1b.mp3", true},
        {"line feed inside", "line\nbreak.mp4", false},
        {"line feed at the end", "trailing\n", false},
        {"emoji", "\xf0\x9f\x8e\xb5.mp3", true},
    };
    std::vector<std::wstring> rows, expected;
    for (const Case& c : cases) {
        const std::string fsPath = ToFsPath(folder) + c.name;
        WriteBytes(FromFsPath(fsPath), "x");
        struct stat st {};
        ASSERT_EQ(::stat(fsPath.c_str(), &st), 0) << c.what;
        rows.push_back(FromFsPath(fsPath));
        if (c.kept) expected.push_back(rows.back());
    }
    // The folder walk the player adds folders with finds every one of them under the same wide name.
    std::vector<std::wstring> found;
    FindFiles(folder, L"*", false, found);
    EXPECT_EQ(found.size(), rows.size());
    for (const auto& row : rows) EXPECT_NE(std::find(found.begin(), found.end(), row), found.end());

    LogCapture log;
    const std::wstring file = folder + L"odd.mpl";
    ASSERT_TRUE(WritePlaylistFile(file, rows));
    EXPECT_EQ(log.Count("Playlist row left out"), 2);
    EXPECT_TRUE(log.Contains("line\\nbreak.mp4"));
    std::vector<std::wstring> back;
    ASSERT_TRUE(ReadPlaylistFile(file, back));
    ASSERT_EQ(back, expected);
    for (std::size_t i = 0; i < back.size(); ++i) {
        struct stat st {};
        EXPECT_EQ(::stat(ToFsPath(back[i]).c_str(), &st), 0) << i;
    }
    // Saving what was read gives the same bytes again.
    const std::wstring again = folder + L"again.mpl";
    ASSERT_TRUE(WritePlaylistFile(again, back));
    EXPECT_EQ(ReadBytes(again), ReadBytes(file));
}

TEST(PlaylistFileTest, ParsingTable) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::wstring> expect;
    } cases[] = {
        {"empty file", std::string(), {}},
        {"mark only", std::string("\xFF\xFE", 2), {}},
        {"utf8 lf", "/a.mp3\n/b.mp3\n", {L"/a.mp3", L"/b.mp3"}},
        {"utf8 crlf, no final break", "/a.mp3\r\n/b.mp3", {L"/a.mp3", L"/b.mp3"}},
        {"empty lines are rows", "/a\r\n\r\n/b\r\n", {L"/a", L"", L"/b"}},
        {"only the final CR goes", "/a\r\r\n", {L"/a\r"}},
        {"utf8 text", "/m/Caf\xC3\xA9.mp3\n", {L"/m/Café.mp3"}},
        {"windows-1252 bytes", "/m/Caf\xE9 d\xE9j\xE0 vu.mp3\r\n", {L"/m/Café déjà vu.mp3"}},
        {"utf8 mark dropped", "\xEF\xBB\xBF/a.mp3\n", {L"/a.mp3"}},
        {"utf16 without final break", std::string("\xFF\xFE/\0x\0\r\0\n\0/\0y\0", 14), {L"/x", L"/y"}},
        {"utf16 lf only", std::string("\xFF\xFE/\0x\0\n\0", 8), {L"/x"}},
        {"utf16 odd trailing byte", std::string("\xFF\xFE/\0x\0\n\0Z", 9), {L"/x"}},
        {"row with a NUL left out", std::string("/a\n/b\0c\n/d\n", 11), {L"/a", L"/d"}},
        {"utf16 row with a NUL left out", std::string("\xFF\xFE/\0\0\0\n\0/\0y\0", 12), {L"/y"}},
        {"unpaired low surrogate of a file-name byte kept", std::string("\xFF\xFE/\0\xE9\xDC", 6), {L"/\xDCE9"}},
        {"other unpaired surrogate replaced", std::string("\xFF\xFE/\0\x10\xDC", 6), {L"/\xFFFD"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::wstring> got;
        ParsePlaylist(c.bytes, got);
        EXPECT_EQ(got, c.expect);
    }
}

TEST(PlaylistFileTest, FileWithoutMarkReadsAsEightBitText) {
    const std::wstring folder = FreshFolder("eightbit");
    WriteBytes(folder + L"old.mpl", "C:\\Music\\Caf\xE9.mp3\r\n/home/x/na\xC3\xAFve.mp3\r\n");
    std::vector<std::wstring> got;
    ASSERT_TRUE(ReadPlaylistFile(folder + L"old.mpl", got));
    EXPECT_EQ(got, (std::vector<std::wstring>{L"C:\\Music\\Café.mp3", L"/home/x/naïve.mp3"}));
}

TEST(PlaylistFileTest, UnreadableFilesAddNothing) {
    const std::wstring folder = FreshFolder("unreadable");
    std::vector<std::wstring> got{L"kept"};
    EXPECT_FALSE(ReadPlaylistFile(folder + L"missing.mpl", got));
    EXPECT_FALSE(ReadPlaylistFile(folder, got));  // a folder is not a playlist
    EXPECT_EQ(got, std::vector<std::wstring>{L"kept"});
    EXPECT_FALSE(WritePlaylistFile(folder + L"no/such/folder/x.mpl", {L"/a"}));
}

namespace {

// Names in the folder other than the given ones (a temporary file left behind shows here).
std::vector<std::string> OtherEntries(const std::wstring& folder, const std::vector<std::string>& known) {
    std::vector<std::string> other;
    for (const auto& e : std::filesystem::directory_iterator(ToFsPath(folder))) {
        const std::string name = e.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) other.push_back(name);
    }
    return other;
}

}  // namespace

TEST(PlaylistFileTest, SaveThatRunsOutOfRoomLeavesThePreviousFileWhole) {
    // A file-size limit makes every write past 200 bytes fail (EFBIG) as a full disk would.
    const std::wstring folder = FreshFolder("full");
    const std::wstring file = folder + L"list.mpl";
    const std::vector<std::wstring> before = {L"/music/a.mp3", L"/music/b.mp3"};
    ASSERT_TRUE(WritePlaylistFile(file, before));
    const std::string old = ReadBytes(file);
    std::vector<std::wstring> many;
    for (int i = 0; i < 100; ++i) many.push_back(L"/music/long enough name " + std::to_wstring(i) + L".mp3");

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 200;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool wrote = WritePlaylistFile(file, many);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(wrote);
    EXPECT_EQ(ReadBytes(file), old);
    EXPECT_EQ(OtherEntries(folder, {"list.mpl"}), std::vector<std::string>{});
    // And with room again the new list replaces the old one whole.
    ASSERT_TRUE(WritePlaylistFile(file, many));
    std::vector<std::wstring> back;
    ASSERT_TRUE(ReadPlaylistFile(file, back));
    EXPECT_EQ(back, many);
    EXPECT_EQ(OtherEntries(folder, {"list.mpl"}), std::vector<std::string>{});
}

TEST(PlaylistFileTest, SaveKeepsTheFileModeAndWritesThroughALink) {
    const std::wstring folder = FreshFolder("mode");
    const std::wstring real = folder + L"real.mpl";
    ASSERT_TRUE(WritePlaylistFile(real, {L"/a"}));
    ASSERT_EQ(::chmod(ToFsPath(real).c_str(), 0600), 0);
    ASSERT_EQ(::symlink("real.mpl", ToFsPath(folder + L"link.mpl").c_str()), 0);
    ASSERT_TRUE(WritePlaylistFile(folder + L"link.mpl", {L"/b"}));
    struct stat st {};
    ASSERT_EQ(::lstat(ToFsPath(folder + L"link.mpl").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));  // still a link
    ASSERT_EQ(::stat(ToFsPath(real).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::vector<std::wstring> back;
    ASSERT_TRUE(ReadPlaylistFile(real, back));
    EXPECT_EQ(back, std::vector<std::wstring>{L"/b"});
}

TEST(PlaylistFileTest, ReadingAFifoFailsAtOnceInsteadOfWaitingForAWriter) {
    const std::wstring folder = FreshFolder("fifo");
    const std::string fifo = ToFsPath(folder + L"pipe.mpl");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto read = std::async(std::launch::async, [&] {
        std::vector<std::wstring> got;
        return ReadPlaylistFile(folder + L"pipe.mpl", got) || !got.empty();
    });
    const bool done = read.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!done) {
        // Let the blocked reader go (a writer appears) so the test program can end.
        int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    EXPECT_TRUE(done) << "reading a FIFO blocked";
    EXPECT_FALSE(read.get());
}

// The reading half of a child process (run by the test below, never on its own): reads the
// playlist named by TVX_BIG_PLAYLIST and writes "<read> <rows> <max rss KiB>" to TVX_BIG_REPORT.
TEST(PlaylistFileChild, DISABLED_ReadNamedPlaylist) {
    const char* path = std::getenv("TVX_BIG_PLAYLIST");
    const char* report = std::getenv("TVX_BIG_REPORT");
    ASSERT_TRUE(path && report);
    std::vector<std::wstring> rows;
    const bool read = ReadPlaylistFile(FromFsPath(path), rows);
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    WriteBytes(FromFsPath(report), std::to_string(read ? 1 : 0) + " " + std::to_string(rows.size()) + " " +
                                       std::to_string(usage.ru_maxrss));
}

// A playlist file is read only up to 16 MiB and 100 000 rows: a 300 MB file (it once took 4.7 GB
// and froze the player) is refused at once, in a child process watched by a time limit and
// measured by its peak memory; a file under the size cap with more rows gives the first 100 000.
TEST(PlaylistFileTest, BigPlaylistsAreCappedInSizeAndRows) {
    const std::wstring folder = FreshFolder("big");
    const std::string huge = ToFsPath(folder + L"huge.mpl");
    {
        // Sparse: 300 MB of lines "/a\r\n" would cost disk; zeros read the same way (one row).
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 300ll << 20), 0);
        ::close(fd);
    }
    std::string manyRows;
    for (int i = 0; i < 150000; ++i) manyRows += "/m/" + std::to_string(i) + "\n";
    ASSERT_LT(manyRows.size(), kMaxPlaylistFileBytes);
    WriteBytes(folder + L"rows.mpl", manyRows);
    std::string atCap(kMaxPlaylistFileBytes + 1, 'x');
    WriteBytes(folder + L"justover.mpl", atCap);

    struct Case {
        const char* name;
        std::string file;
        int read;
        std::size_t rows;
    } cases[] = {
        {"300 MB file", huge, 0, 0},
        {"one byte over 16 MiB", ToFsPath(folder + L"justover.mpl"), 0, 0},
        {"150 000 rows", ToFsPath(folder + L"rows.mpl"), 1, kMaxPlaylistRows},
    };
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string report = ToFsPath(folder) + "report";
        ::unlink(report.c_str());
        ::setenv("TVX_BIG_PLAYLIST", c.file.c_str(), 1);
        ::setenv("TVX_BIG_REPORT", report.c_str(), 1);
        const pid_t pid = Spawn({self, "--gtest_also_run_disabled_tests",
                                 "--gtest_filter=PlaylistFileChild.DISABLED_ReadNamedPlaylist"});
        ASSERT_GT(pid, 0);
        EXPECT_EQ(WaitExit(pid, 60000), 0);
        int read = -1;
        std::size_t rows = 0;
        long maxRssKiB = 0;
        std::istringstream(ReadBytes(FromFsPath(report))) >> read >> rows >> maxRssKiB;
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(rows, c.rows);
        // The test program itself (Qt, the test framework) takes some tens of MB.
        EXPECT_LT(maxRssKiB, 200 * 1024) << "peak memory " << maxRssKiB << " KiB";
    }
    ::unsetenv("TVX_BIG_PLAYLIST");
    ::unsetenv("TVX_BIG_REPORT");
}

TEST(PlaylistFileTest, PlaylistExtensionIgnoresCase) {
    EXPECT_TRUE(IsPlaylistPath(L"/a/list.mpl"));
    EXPECT_TRUE(IsPlaylistPath(L"/a/LIST.MPL"));
    EXPECT_TRUE(IsPlaylistPath(L"/a/x.Mpl"));
    EXPECT_FALSE(IsPlaylistPath(L"/a/x.mpls"));
    EXPECT_FALSE(IsPlaylistPath(L"/a/mpl"));
    EXPECT_FALSE(IsPlaylistPath(L"/a.mpl/x"));
    EXPECT_FALSE(IsPlaylistPath(L"/a/x.mp3"));
}

TEST(PlaylistFileTest, DialogFiltersAreBuiltFromTheExtensionLists) {
    using namespace playlist_filters;
    EXPECT_EQ(BuildFilter(L"Subtitles", L"ass srt"), L"Subtitles|*.ass;*.srt;|");
    EXPECT_EQ(SubtitleFilters(), L"Subtitles|*.ass;*.srt;|");
    EXPECT_EQ(PlaylistFilters(), L"Playlists|*.mpl;*.m3u;*.m3u8;*.pls;|");
    EXPECT_EQ(SavePlaylistFilters(), L"Playlists|*.mpl;|M3U8 Playlists|*.m3u8;|");
    EXPECT_EQ(EverythingFilter(), L"All File(*.*)|*.*;|");
    const std::wstring video =
        L"*.asf;*.avi;*.au;*.wmv;*.wmp;*.wm;*.rm;*.rmvb;*.ram;*.rv;*.dat;*.dv;*.m1v;*.m2v;*.mpe;*.mpg;"
        L"*.mpeg;*.mpv2;*.tp;*.ts;*.tpr;*.mp4;*.mpeg4;*.m4v;*.3gp;*.3g2;*.mov;*.qt;*.flv;*.flac;*.flic;"
        L"*.swf;*.mkv;*.mts;*.nut;*.nsv;*.vob;*.h261;*.h263;*.h264;*.webm;*.m2ts;*.m2t;*.mk3d;*.ogv;*.ogm;*.mxf;"
        L"*.f4v;*.divx;*.y4m;*.3gpp;*.wtv;*.hevc;*.h265;*.ivf;";
    const std::wstring audio =
        L"*.wma;*.wav;*.mp2;*.mp3;*.mpa;*.ra;*.aac;*.ac3;*.m1a;*.m2a;*.mka;*.ogg;*.opus;*.oga;*.m4a;*.m4b;*.aif;"
        L"*.aiff;*.aifc;*.ape;*.wv;*.amr;*.awb;*.spx;*.dts;*.eac3;*.mpc;*.tta;*.caf;*.snd;*.w64;";
    EXPECT_EQ(MediaFilters(), L"All Media|" + video + audio + L"|All Video|" + video + L"|All Audio|" + audio + L"|");
    auto qt = ToQtNameFilters(SubtitleFilters() + EverythingFilter());
    ASSERT_EQ(qt.size(), 2u);
    EXPECT_EQ(qt[0], L"Subtitles (*.ass *.ASS *.srt *.SRT)");
    EXPECT_EQ(qt[1], L"All File(*.*) (*.*)");
}
