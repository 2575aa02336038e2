// Playlists of other programs: M3U, M3U8 and PLS read into entries (relative names against the
// list's folder, titles, URLs kept, other schemes left out), M3U8 written back, and the control
// center adding their rows and saving .m3u8 beside .mpl.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QWidget>

#include "app/file_path.h"
#include "playback/clip_info.h"
#include "playlist/control_center.h"
#include "playlist/foreign_playlist.h"
#include "playlist/memory_playlist.h"
#include "playlist/playlist_file.h"
#include "support/playlist_test_support.h"

using namespace playlist_test;

namespace {

// The parsers get the text of a list and this folder separately, so the ParseM3u and ParsePls
// tests need no file on disk. It ends in a slash, and the relative name "sub/c.flac" is expected
// back as "/lists/sub/c.flac".
const std::wstring kFolder = L"/lists/";

}  // namespace

// A title waits for the next item and is then used up: "Radio" survives the #EXTVLCOPT line and
// goes to the https address, while plain.ogg after it gets none. Blanks around a title are
// trimmed. A file URI is unescaped to a plain path, but one that names a host is dropped.
TEST(ForeignPlaylistTest, M3uLinesAndTitles) {
    struct Case {
        const char* name;
        // A std::string rather than a C string, because one case holds a NUL. Its length of 20
        // stops right after "/m/ok.mp3", so that case also checks a last line with no line break.
        std::string bytes;
        std::vector<PlaylistEntry> entries;
    } cases[] = {
        {"plain, relative and absolute",
         "a.mp3\n/abs/b.mkv\nsub/c.flac\n",
         {{L"/lists/a.mp3", L""}, {L"/abs/b.mkv", L""}, {L"/lists/sub/c.flac", L""}}},
        {"extended with titles, CR LF, mark",
         "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:123, Artist - Song \r\nsong.mp3\r\n#EXTINF:-1,Radio\r\n"
         "#EXTVLCOPT:network-caching=1000\r\nhttps://radio.example/live.m3u8\r\nplain.ogg\r\n",
         {{L"/lists/song.mp3", L"Artist - Song"}, {L"https://radio.example/live.m3u8", L"Radio"}, {L"/lists/plain.ogg", L""}}},
        {"file URIs, schemes the player does not open, blank lines",
         "file:///music/a%20b.mp3\n\nftp://host/x.mp3\nrtsp://cam/stream\nHTTP://h/x.mp4\nfile://elsewhere/x.mp3\n",
         {{L"/music/a b.mp3", L""}, {L"HTTP://h/x.mp4", L""}}},
        {"names that are not UTF-8 are kept as bytes",
         "caf\xe9.mp3\n#EXTINF:1,Caf\xc3\xa9\n/m/\xff.mkv\n",
         {{FromFsPath("/lists/caf\xe9.mp3"), L""}, {FromFsPath("/m/\xff.mkv"), L"Caf\u00e9"}}},
        {"a title without an item is dropped",
         "#EXTINF:5,Orphan\n", {}},
        {"a NUL in a line", std::string("/m/a\0b.mp3\n/m/ok.mp3\n", 20), {{L"/m/ok.mp3", L""}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseM3u(c.bytes, kFolder), c.entries) << c.name;
}

// Order comes from the number in the key, compared as a number: the lines stand as 2, 1, 10 and
// come out as 1, 2, 10, where sorting as text would put 10 before 2. Keys match in either case,
// and an entry with an empty file or a key without a number is left out. NumberOfEntries says 4,
// yet three entries are right.
TEST(ForeignPlaylistTest, PlsEntriesInTheOrderOfTheirNumbers) {
    const std::string bytes =
        "; a comment\n[other]\nFile1=/not/this.mp3\n[playlist]\r\nNumberOfEntries=4\r\n"
        "File2=two.mp3\r\nTitle2=Second\r\nfile1=http://stream.example/one\r\nTITLE1=First\r\n"
        "File10=/abs/ten.mkv\r\nFileX=/bad/key.mp3\r\nFile3=\r\nTitle3=No file\r\nLength1=-1\r\nVersion=2\r\n";
    EXPECT_EQ(ParsePls(bytes, kFolder), (std::vector<PlaylistEntry>{{L"http://stream.example/one", L"First"},
                                                                     {L"/lists/two.mp3", L"Second"},
                                                                     {L"/abs/ten.mkv", L""}}));
    EXPECT_TRUE(ParsePls("File1=/outside/section.mp3\n", kFolder).empty());
}

TEST(ForeignPlaylistTest, KindsOfPathAndTheBoundedReader) {
    struct Case {
        const wchar_t* path;
        // Expected results of IsForeignPlaylistPath, IsM3uPath and IsAnyPlaylistPath. The last
        // differs from the first in two ways: it takes .mpl too, and it refuses web addresses.
        bool foreign, m3u, any;
    } cases[] = {
        {L"/a/x.m3u", true, true, true},   {L"/a/X.M3U8", true, true, true},  {L"/a/x.Pls", true, false, true},
        {L"/a/x.mpl", false, false, true}, {L"/a/x.mp3", false, false, false}, {L"/a.m3u/x", false, false, false},
        // An .m3u8 address is an HLS stream that plays, not a list to read.
        {L"https://example.invalid/live.m3u8", true, true, false}, {L"http://example.invalid/l.pls", true, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsForeignPlaylistPath(c.path), c.foreign) << ToFsPath(c.path);
        EXPECT_EQ(IsM3uPath(c.path), c.m3u) << ToFsPath(c.path);
        EXPECT_EQ(IsAnyPlaylistPath(c.path), c.any) << ToFsPath(c.path);
    }
    const std::wstring folder = FreshFolder("foreign-reader");
    std::vector<PlaylistEntry> entries;
    // Opening a FIFO that has no writer normally blocks, so a reader that simply opened it would
    // hang here. The assertion matters because a FIFO that was never made would be refused just
    // for being absent.
    ASSERT_EQ(::mkfifo(ToFsPath(folder + L"fifo.m3u").c_str(), 0600), 0);
    EXPECT_FALSE(ReadForeignPlaylist(folder + L"fifo.m3u", entries));
    EXPECT_FALSE(ReadForeignPlaylist(folder + L"absent.pls", entries));
    {
        // One byte over the limit is the smallest size that must be refused. The inner block frees
        // this large buffer before the read.
        std::string huge(kMaxPlaylistFileBytes + 1, '#');
        WriteBytes(folder + L"huge.m3u8", huge);
    }
    EXPECT_FALSE(ReadForeignPlaylist(folder + L"huge.m3u8", entries));
    // The refused reads must leave the caller's vector untouched.
    EXPECT_TRUE(entries.empty());
    WriteBytes(folder + L"list.m3u8", "one.mp3\n");
    ASSERT_TRUE(ReadForeignPlaylist(folder + L"list.m3u8", entries));
    EXPECT_EQ(entries, (std::vector<PlaylistEntry>{{folder + L"one.mp3", L""}}));
}

TEST(ForeignPlaylistTest, M3u8WrittenAndReadBack) {
    // Each entry tests one limit of a format with one item per line. A path with a line break
    // cannot be written and is skipped; a title with one is dropped but its path stays. A trailing
    // blank would be trimmed on reading, so that path is written as a file URI ending in %20. The
    // \xff byte goes out unchanged.
    const std::vector<PlaylistEntry> entries = {{L"/m/a b.mp3", L"Song \u00e9"},
                                                {L"https://h/live.m3u8", L""},
                                                {FromFsPath("/m/\xff.mkv"), L""},
                                                {L"/m/new\nline.mp3", L"Split"},
                                                {L"/m/ok.mp3", L"Two\nlines"},
                                                {L"/m/trailing blank.mp3 ", L""}};
    const std::string text = SerializeM3u8(entries);
    EXPECT_EQ(text,
              "#EXTM3U\n#EXTINF:-1,Song \xc3\xa9\n/m/a b.mp3\nhttps://h/live.m3u8\n/m/\xff.mkv\n/m/ok.mp3\n"
              "file:///m/trailing%20blank.mp3%20\n");
    EXPECT_EQ(ParseM3u(text, kFolder),
              (std::vector<PlaylistEntry>{entries[0], entries[1], entries[2], {L"/m/ok.mp3", L""}, entries[5]}));
}

namespace {

class ForeignPlaylistCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent_.resize(320, 240);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // center that failed to start.
        ASSERT_TRUE(center_.Init(&parent_, &list_, 500));
    }
    void TearDown() override { center_.Clear(); }
    // Pairs the path in the item data with the text shown in the row, so an entry that had no
    // title in its list appears here with its file name.
    std::vector<PlaylistEntry> Rows() {
        std::vector<PlaylistEntry> rows;
        for (int i = 0; i < list_.GetCount(); ++i) rows.push_back({list_.GetItemData(i)->path, list_.GetItemText(i)});
        return rows;
    }
    // Members are destroyed in reverse order, so center_ goes first, while the widget and list
    // whose addresses Init received still exist. Keep center_ last.
    QWidget parent_;
    CMemoryPlaylist list_;
    CControlCenter center_;
};

}  // namespace

// An .m3u8 of three files (one relative) adds all three, titled as the list says; saved as .m3u8
// it reads back the same, and .mpl beside it stays the player's own format.
TEST_F(ForeignPlaylistCenterTest, ListsOfOtherProgramsAddTheirRowsAndSaveAsM3u8) {
    const std::wstring folder = FreshFolder("foreign-center");
    WriteBytes(folder + L"three.m3u8", "#EXTM3U\n#EXTINF:10,First\n/m/one.mp3\nrel/two.mkv\nhttp://h/three.mp4\n");
    WriteBytes(folder + L"radio.pls", "[playlist]\nFile1=/m/four.mp3\nTitle1=Fourth\n");
    // Rows must follow the order of the arguments, with each list expanded in its own place:
    // three.m3u8 gives the first three, then between.mp3, then the entry of radio.pls.
    center_.AddFiles({folder + L"three.m3u8", L"/m/between.mp3", folder + L"radio.pls"}, true);
    ASSERT_TRUE(WaitForPlaylistWork(center_));
    const std::vector<PlaylistEntry> rows = {{L"/m/one.mp3", L"First"},
                                             {folder + L"rel/two.mkv", L"two.mkv"},
                                             {L"http://h/three.mp4", L"three.mp4"},
                                             {L"/m/between.mp3", L"between.mp3"},
                                             {L"/m/four.mp3", L"Fourth"}};
    EXPECT_EQ(Rows(), rows);

    ASSERT_TRUE(center_.SavePlaylistFile(folder + L"saved.m3u8"));
    // Only "First" and "Fourth" get an #EXTINF line; a row whose text is just its file name is
    // saved without a title. The relative name is now written with its full folder, and the
    // duration of 10 comes back as -1.
    EXPECT_EQ(ReadBytes(folder + L"saved.m3u8"),
              "#EXTM3U\n#EXTINF:-1,First\n/m/one.mp3\n" + ToFsPath(folder) +
                  "rel/two.mkv\nhttp://h/three.mp4\n/m/between.mp3\n#EXTINF:-1,Fourth\n/m/four.mp3\n");
    ASSERT_TRUE(center_.SavePlaylistFile(folder + L"saved.mpl"));
    std::vector<std::wstring> mpl;
    ASSERT_TRUE(ReadPlaylistFile(folder + L"saved.mpl", mpl));
    // FF FE is the UTF-16 little-endian byte order mark, which shows that the extension chose the
    // format: the .m3u8 above starts directly with its header.
    EXPECT_EQ(ReadBytes(folder + L"saved.mpl").substr(0, 2), std::string("\xFF\xFE", 2));
    EXPECT_EQ(mpl.size(), rows.size());

    // Emptied first, so that the rows compared below can only come from the saved file.
    center_.Clear();
    ASSERT_TRUE(LoadPlaylistAndWait(center_, folder + L"saved.m3u8"));
    EXPECT_EQ(Rows(), rows);
}
