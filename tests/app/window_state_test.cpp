// The window state file: what the main window keeps between runs, in its own state file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "app/file_path.h"
#include "app/window_state.h"

namespace {

// playlistShown and muted are the opposite of what the parser assumes when their lines are absent,
// so a field lost on the way shows up in a comparison.
WindowState Sample() {
    WindowState s;
    s.x = -40;  // a window partly off the left edge of the screen is still a place
    s.y = 25;
    s.width = 1024;
    s.height = 600;
    s.playlistWidth = 240;
    s.playlistShown = false;
    s.muted = true;
    // The space and the accented letter check that the path is kept whole and stored as UTF-8.
    s.skin = L"/home/u/.local/share/TVX/Skins/Ember \u00e9/Ember.ini";
    return s;
}

// Binary mode keeps the bytes as they are on disk, for an exact comparison with FormatWindowState.
std::string FileText(const std::wstring& path) {
    std::ifstream in(ToFsPath(path), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(WindowStateTest, FormatReadsBackAndNamesEachField) {
    const WindowState s = Sample();
    const std::string text = FormatWindowState(s);
    EXPECT_EQ(text,
              "TVX window state 1\nx=-40\ny=25\nwidth=1024\nheight=600\nplaylist_width=240\nplaylist_shown=0\n"
              "muted=1\nskin=/home/u/.local/share/TVX/Skins/Ember \xc3\xa9/Ember.ini\n");
    const std::optional<WindowState> back = ParseWindowState(text);
    // Stops before the dereference below if the text was refused.
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
    // The built-in skin is an empty path; a path with a line break cannot be kept and reads as it.
    WindowState builtIn = s;
    builtIn.skin.clear();
    EXPECT_EQ(ParseWindowState(FormatWindowState(builtIn)), builtIn);
    WindowState broken = s;
    broken.skin = L"/skins/a\nb.ini";
    // Only the skin is lost; the state itself still parses, which the -> relies on.
    EXPECT_EQ(ParseWindowState(FormatWindowState(broken))->skin, L"");
}

// The first line must match exactly, and the rectangle must be complete with a width above zero. A
// bad number refuses the whole text instead of being cut or clipped: 10px is not read as 10, and
// 99999999999 does not fit an int. The usable row also ends without a line feed, so its last line
// must still count.
TEST(WindowStateTest, TextThatIsNoWindowStateGivesNothing) {
    const struct {
        const char* name;
        std::string text;
        bool usable;
    } cases[] = {
        {"empty", "", false},
        {"another first line", "TVX window state 2\nx=1\ny=1\nwidth=10\nheight=10\n", false},
        {"no rectangle", "TVX window state 1\nmuted=1\n", false},
        {"zero width", "TVX window state 1\nx=0\ny=0\nwidth=0\nheight=10\n", false},
        {"number with junk", "TVX window state 1\nx=1\ny=1\nwidth=10px\nheight=10\n", false},
        {"no y", "TVX window state 1\nx=1\nwidth=10\nheight=10\n", false},
        {"unknown names and blank lines skipped", "TVX window state 1\n\ncolour=red\nx=1\ny=2\nwidth=10\nheight=20",
         true},
        {"number out of range", "TVX window state 1\nx=99999999999\ny=1\nwidth=10\nheight=10\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<WindowState> s = ParseWindowState(c.text);
        EXPECT_EQ(s.has_value(), c.usable);
        // These values belong to the one usable row; another usable row would need the same
        // numbers or its own expectations.
        if (s) {
            EXPECT_EQ(s->x, 1);
            EXPECT_EQ(s->y, 2);
            EXPECT_EQ(s->width, 10);
            EXPECT_EQ(s->height, 20);
            // The row names neither field, so these are the defaults: playlist shown, sound on.
            EXPECT_TRUE(s->playlistShown);
            EXPECT_FALSE(s->muted);
        }
    }
}

TEST(WindowStateTest, SavedInTheStateFolderPrivatelyAndLoadedBack) {
    // The path depends on XDG_STATE_HOME, which must be set before the test program starts; the
    // test fails below if it is not.
    const std::wstring file = WindowStateFile();
    EXPECT_NE(file.find(L"/TVX/window"), std::wstring::npos);
    const char* state = std::getenv("XDG_STATE_HOME");
    ASSERT_NE(state, nullptr);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(ToFsPath(file).rfind(state, 0), 0u) << "under $XDG_STATE_HOME";
    ::unlink(ToFsPath(file).c_str());
    // The file was removed just above, so a state left by an earlier run cannot be loaded here.
    EXPECT_FALSE(LoadWindowState());

    ASSERT_TRUE(SaveWindowState(Sample()));
    EXPECT_EQ(LoadWindowState(), Sample());
    EXPECT_EQ(FileText(file), FormatWindowState(Sample()));
    struct stat st {};
    ASSERT_EQ(::stat(ToFsPath(file).c_str(), &st), 0);
    // The mask leaves only the permission bits: the owner may read and write, others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Saved again over it: the new state, whole.
    WindowState other = Sample();
    other.width = 800;
    other.muted = false;
    ASSERT_TRUE(SaveWindowState(other));
    EXPECT_EQ(LoadWindowState(), other);

    // A file that is not a window state is not used.
    std::ofstream(ToFsPath(file), std::ios::binary | std::ios::trunc) << "[settings]\r\nx=1\r\n";
    // The x=1 line does not help, as the first line is not the expected one. The temporary stream
    // above is closed at the end of its statement, so the bytes are on file before this load.
    EXPECT_FALSE(LoadWindowState());
    ::unlink(ToFsPath(file).c_str());
}
