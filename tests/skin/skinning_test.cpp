// Reading skin descriptions into the window's controls: the loader's cases as a table, the
// built-in skin, a description that cannot be read (the skin in use stays), and the listing of skins.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <QDir>
#include <QImage>

#include "app/app_folder.h"
#include "app/file_path.h"
#include "app/ini_document.h"
#include "app/misc_func.h"
#include "skin/mem_dc.h"
#include "support/skin_test_support.h"

namespace {

// A skin folder with a few BMP images of known sizes.
std::wstring MakeSkinFolder(const std::string& name) {
    // The returned path ends in a slash, and both the image names here and the description names
    // in the tests are appended to it directly.
    const std::wstring folder = MakeTempFolder(name);
    auto bmp = [&folder](const char* file, int w, int h, QColor color) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(color);
        image.save(QString::fromStdWString(folder) + file, "BMP");
    };
    // The widths are chosen for the piece arithmetic in the cases: 120 gives 30 for four pieces
    // and 40 for three.
    bmp("b120.bmp", 120, 20, Qt::red);
    bmp("b80.bmp", 80, 18, Qt::blue);
    bmp("track.bmp", 14, 10, Qt::gray);
    // 14 does not divide by four, which lets the slider case show that the piece width is rounded
    // down.
    bmp("thumb.bmp", 14, 10, Qt::white);
    // Six pieces of 8 pixels each, 40 high.
    bmp("box.bmp", 48, 40, Qt::yellow);
    bmp("window.bmp", 100, 60, Qt::darkGray);
    return folder;
}

// One row of the loader table: the description is written out as a skin file, loaded into a fresh
// window, and check then looks at the controls. An ASSERT inside check leaves only that lambda, so
// the remaining rows still run.
struct LoaderCase {
    const char* name;
    std::string description;
    std::function<void(CSkinTestWnd&)> check;
};

}  // namespace

// Most rows name a single section and leave the other controls alone, so a row's expected values
// follow from its own few keys, the images made by MakeSkinFolder and the built-in values for
// whatever the description doesn't set.
TEST(SkinLoader, DescriptionCases) {
    const std::wstring folder = MakeSkinFolder("loader");
    const LoaderCase cases[] = {
        {"image_pieces 0 reads as 4", "[stop]\nimage=b120.bmp\nimage_pieces=0\n",
         [](CSkinTestWnd& w) {
             // Zero pieces would be a division by zero; read as 4 it gives 120 / 4 = 30, and the
             // height is the full 20 of the image.
             EXPECT_EQ(w.stop.GetGeometry(), (SkinGeometry{0, 0, 30, 20}));
         }},
        {"pieces divide the width, the height is the image's",
         "[prev]\nimage=b120.bmp\nimage_pieces=3\nleft=4\ntop=-30\n",
         [](CSkinTestWnd& w) {
             // 120 / 3 = 40. The negative top is stored as written; GetGeometry returns the
             // description's values, not resolved window coordinates.
             EXPECT_EQ(w.prev.GetGeometry(), (SkinGeometry{4, -30, 40, 20}));
         }},
        {"width 0 with a negative right stretches", "[stop]\nimage=b120.bmp\nwidth=0\nright=-10\nleft=20\n",
         [](CSkinTestWnd& w) {
             // The right value takes the place of the width, so a negative width means a right
             // edge counted from the window's right side.
             EXPECT_EQ(w.stop.GetGeometry(), (SkinGeometry{20, 0, -10, 20}));
             // Resolved in the 300-pixel window: the right edge is at 290 and the left at 20,
             // which leaves a width of 270.
             EXPECT_EQ(w.stop.geometry(), QRect(20, 0, w.width() - 10 - 20, 20));
         }},
        {"a positive right is ignored", "[stop]\nimage=b120.bmp\nright=10\n",
         [](CSkinTestWnd& w) { EXPECT_EQ(w.stop.GetGeometry().width, 30); }},
        {"a negative bottom sets the height", "[screen]\nleft=5\ntop=25\nbottom=-40\nright=-20\n",
         [](CSkinTestWnd& w) {
             // Right and bottom land in the width and height fields, -20 and -40. The section
             // names no image, so no size is derived from one.
             EXPECT_EQ(w.screen.GetGeometry(), (SkinGeometry{5, 25, -20, -40}));
         }},
        {"a present section without left puts the control at x 0", "[stop]\nimage=b120.bmp\ntop=-24\n",
         [](CSkinTestWnd& w) { EXPECT_EQ(w.stop.GetGeometry().x, 0); }},
        {"malformed numbers read 0, trailing text is ignored",
         "[stop]\nimage=b120.bmp\nleft=abc\ntop=12px\nwidth= 25 \n",
         [](CSkinTestWnd& w) {
             // "abc" has no leading number and reads 0, "12px" reads 12, and " 25 " reads 25. The
             // explicit width replaces the 30 that the image would give, while the height still
             // comes from the image.
             EXPECT_EQ(w.stop.GetGeometry(), (SkinGeometry{0, 12, 25, 20}));
         }},
        {"a missing image gives an empty image and a derived size of 0", "[stop]\nimage=nothing.bmp\n",
         [](CSkinTestWnd& w) {
             // A failed load still leaves an image object behind, so callers test IsEmpty rather
             // than the pointer.
             ASSERT_NE(w.stop.GetImage(), nullptr);
             EXPECT_TRUE(w.stop.GetImage()->IsEmpty());
             // The empty image has no width to divide and no height, so both derived sizes are 0.
             EXPECT_EQ(w.stop.GetGeometry(), (SkinGeometry{0, 0, 0, 0}));
         }},
        {"the image name is appended as written (a leading blank is part of it)", "[stop]\nimage= b120.bmp\n",
         [](CSkinTestWnd& w) { EXPECT_TRUE(w.stop.GetImage()->IsEmpty()); }},
        {"section names ignore case", "[Screen]\nleft=7\ntop=30\nwidth=-100\nheight=-50\n",
         [](CSkinTestWnd& w) {
             // Negative sizes written directly as width and height are stored just like those that
             // come from right and bottom.
             EXPECT_EQ(w.screen.GetGeometry(), (SkinGeometry{7, 30, -100, -50}));
         }},
        {"two colour numbers leave the colour, blanks around numbers do not matter",
         "[title_string]\ntext_color=255,0\nbackground_color= 255 , 0 , 0\n",
         [](CSkinTestWnd& w) {
             // The incomplete text colour is dropped whole and the built-in 222 grey stays. The
             // background colour in the same section is still applied, so one bad key does not
             // discard its neighbours.
             EXPECT_EQ(w.titleString.GetTextColor(), SkinRgb(222, 222, 222));
             EXPECT_EQ(w.titleString.GetBackgroundColor(), SkinRgb(255, 0, 0));
         }},
        {"font_width without font_height leaves the font", "[progress_string]\nfont_width=8\n",
         [](CSkinTestWnd& w) {
             // The font size is taken only as a pair: the lone 8 is dropped and both values stay
             // at the built-in 12.
             EXPECT_EQ(w.progressString.GetFontWidth(), 12);
             EXPECT_EQ(w.progressString.GetFontHeight(), 12);
         }},
        {"both font keys set both", "[progress_string]\nfont_width=9\nfont_height=15\ntext_focus_color=1,2,3\n",
         [](CSkinTestWnd& w) {
             EXPECT_EQ(w.progressString.GetFontWidth(), 9);
             EXPECT_EQ(w.progressString.GetFontHeight(), 15);
             EXPECT_EQ(w.progressString.GetTextFocusColor(), SkinRgb(1, 2, 3));
         }},
        {"slider: horz, thumb image and the thumb at the track's size",
         "[volume_bar]\nimage=track.bmp\nbox_image=thumb.bmp\nhorz=0\n",
         [](CSkinTestWnd& w) {
             EXPECT_FALSE(w.volumeBar.IsHorizontal());
             // The description gives no thumb size, so it comes from an image, 14 by 10, and not
             // from the built-in thumb size.
             EXPECT_EQ(w.volumeBar.GetThumbSize(), QSize(14, 10));
             ASSERT_NE(w.volumeBar.GetThumbImage(), nullptr);
             EXPECT_EQ(w.volumeBar.GetThumbImage()->Width(), 14);
             // The track itself is still cut into pieces: 14 / 4 is 3 in whole numbers, with the
             // image's height of 10.
             EXPECT_EQ(w.volumeBar.GetGeometry(), (SkinGeometry{0, 0, 3, 10}));  // 14 / 4 pieces
         }},
        {"sizer: box image, pieces and background colour",
         "[sizer]\nbox_image=box.bmp\nbox_pieces=6\nbackground_color=1,2,3\n",
         [](CSkinTestWnd& w) {
             // 48 / 6 = 8. The box has its own geometry, separate from that of the sizer around
             // it.
             EXPECT_EQ(w.sizer.Box().GetGeometry().width, 8);
             EXPECT_EQ(w.sizer.Box().GetGeometry().height, 40);
             EXPECT_EQ(w.sizer.GetBackgroundColor(), SkinRgb(1, 2, 3));
         }},
        {"sizer: box_pieces 0 does not divide by zero (read as the box's 6 pieces)",
         "[sizer]\nbox_image=box.bmp\nbox_pieces=0\n",
         [](CSkinTestWnd& w) { EXPECT_EQ(w.sizer.Box().GetGeometry().width, 8); }},
        {"list colours go to the list view, malformed ones are ignored",
         "[playlist]\ntext_color=10,20,30\ntext_background_color=1,2\ntext_error_color=200,0,0\n"
         "text_highlight_color=0,200,0\ntext_highlight_background_color=0,0,200\n",
         [](CSkinTestWnd& w) {
             // The colours belong to the list view inside the playlist control, so they are read
             // from there.
             const CListCtrlApp& v = w.playlist.View();
             EXPECT_EQ(v.GetTextColor(), SkinRgb(10, 20, 30));
             // Only two numbers were given, so the built-in background stays while the other four
             // colours change.
             EXPECT_EQ(v.GetBackgroundColor(), SkinRgb(225, 225, 255));
             EXPECT_EQ(v.GetErrorColor(), SkinRgb(200, 0, 0));
             EXPECT_EQ(v.GetHighlightColor(), SkinRgb(0, 200, 0));
             EXPECT_EQ(v.GetHighlightBackgroundColor(), SkinRgb(0, 0, 200));
         }},
        {"frame pieces: four numbers set a piece, three leave it empty, unknown keys are ignored",
         "[window]\nimage=window.bmp\ntitlebar_left=0,0,20,25\ntitlebar_fill=70,0,10\nbogus=1\n",
         [](CSkinTestWnd& w) {
             EXPECT_EQ(w.Frame().Piece(kTitlebarLeft), QRect(0, 0, 20, 25));
             // Three numbers do not make a rectangle, so the piece is the null QRect, the same
             // result as for the background piece below, whose key is absent.
             EXPECT_EQ(w.Frame().Piece(kTitlebarFill), QRect());
             EXPECT_EQ(w.Frame().Piece(kBackgroundFill), QRect());
             ASSERT_NE(w.Frame().Image(), nullptr);
             EXPECT_EQ(w.Frame().Image()->Size(), QSize(100, 60));
         }},
        {"an absent section keeps the geometry and gets the built-in image", "[screen]\nleft=1\n",
         [](CSkinTestWnd& w) {
             // With no [stop] section the control keeps the geometry it was created with, where a
             // section without left would have moved it to x 0.
             EXPECT_EQ(w.stop.GetGeometry(), (SkinGeometry{43, -24, 20, 20}));
             ASSERT_NE(w.stop.GetImage(), nullptr);
             // The built-in image is 80 by 20, four pieces of the 20-pixel button width.
             EXPECT_EQ(w.stop.GetImage()->Size(), QSize(80, 20));
             EXPECT_EQ(w.positionBar.GetThumbImage()->Size(), QSize(12, 12));
         }},
    };
    for (const LoaderCase& c : cases) {
        // Adds the row's name to each failure reported below, including those raised inside the
        // check.
        SCOPED_TRACE(c.name);
        // A new window for each row starts from the built-in skin, so nothing set by one
        // description can carry over to the next.
        CSkinTestWnd window(QSize(300, 200));
        const std::wstring path = folder + L"case.ini";
        // Each row overwrites the same file, so the write has to succeed before the load, or the
        // previous row's text would be tested.
        ASSERT_TRUE(WriteFileBytes(path, c.description));
        ASSERT_TRUE(window.LoadSkin(path));
        c.check(window);
    }
}

TEST(SkinLoader, ReadsUtf16Descriptions) {
    const std::wstring folder = MakeSkinFolder("utf16");
    const std::wstring text = L"[stop]\r\nimage=b120.bmp\r\nleft=-60\r\n[title_string]\r\ntext_color=1,2,3\r\n";
    CSkinTestWnd window(QSize(300, 200));
    // The two leading bytes are the little-endian byte order mark, and the text follows as
    // UTF-16LE, with Windows line ends.
    ASSERT_TRUE(WriteFileBytes(folder + L"wide.ini", std::string("\xFF\xFE", 2) + ToUtf16Le(text)));
    ASSERT_TRUE(window.LoadSkin(folder + L"wide.ini"));
    // The negative left survives the conversion, and the image name was decoded well enough to
    // find the file: 120 / 4 = 30 wide, 20 high.
    EXPECT_EQ(window.stop.GetGeometry(), (SkinGeometry{-60, 0, 30, 20}));
    EXPECT_EQ(window.titleString.GetTextColor(), SkinRgb(1, 2, 3));
}

TEST(SkinLoader, AppliesSectionsInTableOrderAndListsEveryControl) {
    CSkinTestWnd window(QSize(640, 400));
    ASSERT_TRUE(window.LoadSkin(EmberSkinPath()));
    const auto& controls = window.Controls();
    // Stops on a wrong count, because the loop below indexes both lists with the same i.
    ASSERT_EQ(controls.size(), BuiltInMainControls().size());
    // After a skin file is loaded the control list follows the order of Elements; after the
    // built-in skin it follows BuiltInMainLayoutOrder instead.
    for (std::size_t i = 0; i < controls.size(); ++i) EXPECT_EQ(controls[i], window.Elements()[i].control) << i;
}

TEST(SkinLoader, UnreadableDescriptionLeavesTheSkinInUse) {
    const std::wstring folder = MakeTempFolder("unreadable");
    ASSERT_TRUE(WriteFileBytes(folder + L"empty.ini", ""));
    ASSERT_TRUE(WriteFileBytes(folder + L"blank.ini", "\n\n; nothing here\n"));
    CSkinTestWnd window(QSize(640, 400));
    ASSERT_TRUE(window.LoadSkin(EmberSkinPath()));
    EXPECT_EQ(CSkinning::CurrentSkin(), EmberSkinPath());
    const SkinGeometry emberStop = window.stop.GetGeometry();
    // Ember has to place this button elsewhere than the built-in skin does. Otherwise a failed
    // load that fell back to the built-in skin would pass the geometry check below.
    ASSERT_NE(emberStop, (SkinGeometry{43, -24, 20, 20}));
    // Kept to compare addresses: an image that was released and loaded again would normally have a
    // new one, even with identical pixels.
    CMemDC2* const emberStopImage = window.stop.GetImage();
    CMemDC2* const emberFrame = window.Frame().Image();
    const QRect emberBackground = window.Frame().Piece(kBackgroundFill);
    const std::size_t controls = window.Controls().size();
    // A missing file, a folder, and descriptions without a single section are not skins.
    for (const std::wstring& path : {folder + L"missing.ini", folder, folder + L"empty.ini", folder + L"blank.ini"}) {
        SCOPED_TRACE(ToThreadAnsi(path));
        // Both entry points must refuse the path: the read returns no value, and the load returns
        // false without applying anything.
        EXPECT_FALSE(CSkinning::ReadSkin(path).has_value());
        EXPECT_FALSE(window.LoadSkin(path));
        // Nothing was touched: the same images (not released, not reloaded), places and list.
        EXPECT_EQ(CSkinning::CurrentSkin(), EmberSkinPath());
        EXPECT_EQ(window.stop.GetGeometry(), emberStop);
        EXPECT_EQ(window.stop.GetImage(), emberStopImage);
        EXPECT_EQ(window.Frame().Image(), emberFrame);
        EXPECT_EQ(window.Frame().Piece(kBackgroundFill), emberBackground);
        EXPECT_EQ(window.Controls().size(), controls);
    }
    // Nothing was created on disk.
    EXPECT_FALSE(CFilePath(folder + L"missing.ini").Exists());
}

TEST(SkinLoader, ASkinIsReadIntoAValueBeforeItIsApplied) {
    const std::optional<SkinDescription> ember = CSkinning::ReadSkin(EmberSkinPath());
    ASSERT_TRUE(ember.has_value());
    EXPECT_FALSE(ember->IsBuiltIn());
    EXPECT_EQ(ember->path, EmberSkinPath());
    EXPECT_EQ(ember->folder, CSkinning::SkinFolderOf(EmberSkinPath()));
    // The sections come with the value, so they can be looked up before any window is involved.
    ASSERT_NE(ember->sections->FindSection(L"stop"), nullptr);
    // Reading touches no window; applying the value gives what loading the file gives.
    CSkinTestWnd loaded(QSize(640, 400)), applied(QSize(640, 400));
    ASSERT_TRUE(loaded.LoadSkin(EmberSkinPath()));
    // CurrentSkin is static and shared by both windows. Loading the built-in skin here sets it
    // back to the default name, so the Ember path seen after ApplySkin can only have been set by
    // ApplySkin.
    applied.LoadDefaultSkin();
    EXPECT_EQ(CSkinning::CurrentSkin(), kDefaultSkinName);
    // Applies the value read at the top of the test; the file is not named again here.
    CSkinning::ApplySkin(applied, applied.Frame(), *ember, applied.Elements());
    EXPECT_EQ(CSkinning::CurrentSkin(), EmberSkinPath());
    for (std::size_t i = 0; i < loaded.Elements().size(); ++i)
        EXPECT_EQ(applied.Elements()[i].control->GetGeometry(), loaded.Elements()[i].control->GetGeometry()) << i;
    // The frame's pieces are not part of Elements and need a comparison of their own.
    for (int i = 0; i < kFramePieceCount; ++i) EXPECT_EQ(applied.Frame().Piece(i), loaded.Frame().Piece(i)) << i;
}

TEST(SkinLoader, DefaultRestoresEveryBuiltInGeometryAfterASkin) {
    CSkinTestWnd window(QSize(640, 400));
    ASSERT_TRUE(window.LoadSkin(EmberSkinPath()));
    // Shows that Ember really moved something, so that the restored values below mean something.
    EXPECT_NE(window.stop.GetGeometry(), (SkinGeometry{43, -24, 20, 20}));
    window.LoadDefaultSkin();
    // Goes through every slot and compares with the built-in row it is paired with, so a control
    // added to the table is covered without changing this test.
    for (const SkinSlot& slot : window.Elements())
        EXPECT_EQ(slot.control->GetGeometry(), slot.builtIn->geometry)
            << QString::fromWCharArray(slot.builtIn->section).toStdString();
    // The built-in control list order.
    const auto& order = BuiltInMainLayoutOrder();
    ASSERT_EQ(window.Controls().size(), order.size());
    // The order list holds section names, which Control turns into pointers; an unknown name would
    // give null and fail here.
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(window.Controls()[i], window.Control(order[i])) << i;
}

TEST(SkinImages, CacheLoadsOnceAndKeepsFailuresAsEmptyImages) {
    const std::wstring folder = MakeSkinFolder("cache");
    CSkinTestWnd window;
    // Starts from an empty cache, so that the count checked below covers only the two names loaded
    // here.
    window.ReleaseImages();
    CMemDC2* a = window.LoadImageFile(folder + L"b120.bmp");
    // The same pointer shows that the second request was answered from the cache.
    EXPECT_EQ(window.LoadImageFile(folder + L"b120.bmp"), a);
    CMemDC2* missing = window.LoadImageFile(folder + L"gone.bmp");
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->IsEmpty());
    // A failure is cached as well: the second request for the missing file returns the same empty
    // image.
    EXPECT_EQ(window.LoadImageFile(folder + L"gone.bmp"), missing);
    // Four requests for two names leave two entries, the missing file being one of them.
    EXPECT_EQ(window.CachedImageCount(), 2u);
    // Only BMP: a PNG named .bmp is not an image of a skin.
    QImage png(4, 4, QImage::Format_RGB32);
    png.fill(Qt::red);
    // The content is a valid PNG and only the name says BMP, so the load must go by the format of
    // the bytes.
    png.save(QString::fromStdWString(folder) + "fake.bmp", "PNG");
    EXPECT_TRUE(window.LoadImageFile(folder + L"fake.bmp")->IsEmpty());
    window.ReleaseImages();
    EXPECT_EQ(window.CachedImageCount(), 0u);
}

TEST(SkinImages, EveryBuiltInImageHasItsSizeAndASharpTwin) {
    for (const BuiltInImage& expected : BuiltInImages()) {
        auto image = CMemDC2::FromResource(expected.id);
        // An empty image ends the test here, before its size and its twin are compared.
        ASSERT_FALSE(image->IsEmpty()) << expected.id;
        EXPECT_EQ(image->Size(), QSize(expected.width, expected.height)) << expected.id;
        EXPECT_EQ(image->Image2x().size(), QSize(expected.width * 2, expected.height * 2)) << expected.id;
        // A piece's width is a whole-number quotient, so a remainder would leave columns that
        // belong to no piece.
        EXPECT_EQ(expected.width % expected.pieces, 0) << expected.id;
    }
    // An id without an image gives an empty image object, not null.
    EXPECT_TRUE(CMemDC2::FromResource(4242)->IsEmpty());
}

TEST(SkinFiles, ListsDescriptionsRecursively) {
    TestApp();
    const std::wstring skins = CAppFolder().Skins();
    // Removes files left by an earlier run, which would otherwise be in the list taken as the
    // starting point.
    QDir(QString::fromStdWString(skins)).removeRecursively();
    std::vector<std::wstring> before;
    CSkinning::ListSkinFiles(before);
    // Only the skins shipped with the program are listed now.
    const std::wstring shipped = CSkinning::SystemSkinsFolder();
    // rfind with position 0 matches only at the very start, so this is a prefix test: each path
    // must lie under the shipped folder.
    for (const std::wstring& path : before) EXPECT_EQ(path.rfind(shipped, 0), 0u) << ToAnsiCopy(path);
    CreateFolders(skins + L"Nested/Deeper/");
    ASSERT_TRUE(WriteFileBytes(skins + L"Top.ini", "[stop]\n"));
    ASSERT_TRUE(WriteFileBytes(skins + L"Nested/Deeper/Inner.ini", "[stop]\n"));
    // Not a description, so it must not be counted.
    ASSERT_TRUE(WriteFileBytes(skins + L"Nested/readme.txt", "x"));
    std::vector<std::wstring> list;
    CSkinning::ListSkinFiles(list);
    // Measured against the first listing, so the number of shipped skins may change: Top.ini and
    // Inner.ini add two and readme.txt none.
    EXPECT_EQ(list.size(), before.size() + 2);
    EXPECT_NE(std::find(list.begin(), list.end(), skins + L"Nested/Deeper/Inner.ini"), list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), skins + L"Top.ini"), list.end());
}
