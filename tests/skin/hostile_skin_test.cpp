// Skins are files users download: a description must not reach files outside its folder, one
// picture named in many ways is decoded once, a header claiming a huge picture is refused before
// anything is decoded, what one skin decodes is bounded, and an image that is not a regular file
// (a FIFO, a socket, a device) is never opened.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <QImage>

#include "app/file_path.h"
#include "skin/mem_dc.h"
#include "support/log_capture.h"
#include "support/non_regular_files.h"
#include "support/skin_test_support.h"

namespace fs = std::filesystem;

namespace {

void Put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, std::uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// A run-length encoded 8-bit BMP of w x h whose pixel data is one "end of picture": some hundred
// bytes on disk for a picture of any size. `colour` makes files of different bytes.
std::string RleBmp(int w, int h, unsigned char colour = 0) {
    const std::string data("\x00\x01", 2);
    const std::uint32_t offset = 14 + 40 + 8;
    std::string b = "BM";
    Put32(b, offset + static_cast<std::uint32_t>(data.size()));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, static_cast<std::uint32_t>(w));
    Put32(b, static_cast<std::uint32_t>(h));
    Put16(b, 1);
    Put16(b, 8);
    Put32(b, 1);  // BI_RLE8
    Put32(b, static_cast<std::uint32_t>(data.size()));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 2);
    Put32(b, 0);
    b += std::string{static_cast<char>(colour), 0, 0, 0};
    b += std::string("\xff\xff\xff\x00", 4);
    return b + data;
}

void SaveBmp(const std::wstring& path, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdWString(path), "BMP"));
}

// root/outside.bmp beside root/skin/ (the skin folder) with its own images, a subfolder, links
// pointing in and out, and a folder named like an image.
struct HostileSkinFolder {
    explicit HostileSkinFolder(const std::string& name) {
        root = MakeTempFolder(name);
        skin = root + L"skin/";
        fs::create_directories(fs::path(skin) / "img" / "dir.bmp");
        SaveBmp(root + L"outside.bmp", 40, 10);
        SaveBmp(skin + L"b120.bmp", 120, 20);
        SaveBmp(skin + L"img/sub.bmp", 60, 10);
        fs::create_symlink(fs::path(root + L"outside.bmp"), fs::path(skin + L"link-out.bmp"));
        fs::create_symlink("b120.bmp", fs::path(skin + L"link-in.bmp"));
    }
    // Writes a description into the skin folder and returns its path.
    std::wstring Describe(const std::string& text) const {
        const std::wstring path = skin + L"hostile.ini";
        EXPECT_TRUE(WriteFileBytes(path, text));
        return path;
    }
    std::wstring root, skin;
};

TEST(HostileSkins, ImagePathsStayInsideTheSkinFolder) {
    const HostileSkinFolder f("hostile-paths");
    const struct Case {
        const char* image;
        bool loads;
    } cases[] = {
        {"b120.bmp", true},
        {"img/sub.bmp", true},
        {"link-in.bmp", true},
        {"./img/../b120.bmp", true},
        {"../outside.bmp", false},
        {"img/../../outside.bmp", false},
        {"/../outside.bmp", false},
        {"link-out.bmp", false},
        {"img/dir.bmp", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        CSkinTestWnd window;
        LogCapture log;
        ASSERT_TRUE(window.LoadSkin(f.Describe(std::string("[stop]\nimage=") + c.image + "\n")));
        ASSERT_NE(window.stop.GetImage(), nullptr);
        EXPECT_EQ(!window.stop.GetImage()->IsEmpty(), c.loads);
        const bool outside = std::string(c.image).find("out") != std::string::npos;
        EXPECT_EQ(log.Contains("Skin image outside the skin's folder, not loaded"), outside);
    }
}

TEST(HostileSkins, OneFileIsDecodedOnceHoweverItIsNamed) {
    const HostileSkinFolder f("hostile-spellings");
    CSkinTestWnd window;
    ASSERT_TRUE(window.LoadSkin(f.Describe("[stop]\nimage=b120.bmp\n[prev]\nimage=./b120.bmp\n"
                                           "[next]\nimage=img/../b120.bmp\n[open]\nimage=link-in.bmp\n"
                                           "[menu]\nimage=.//b120.bmp\n[playlist_add]\nimage=img/sub.bmp\n")));
    const CMemDC2* image = window.stop.GetImage();
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->IsEmpty());
    for (CSkinCtrl* control : {static_cast<CSkinCtrl*>(&window.prev), static_cast<CSkinCtrl*>(&window.next),
                               static_cast<CSkinCtrl*>(&window.open), static_cast<CSkinCtrl*>(&window.menu)})
        EXPECT_EQ(control->GetImage(), image);
    EXPECT_NE(window.playlistAdd.GetImage(), image);
    EXPECT_EQ(window.DecodedPixels(), 120 * 20 + 60 * 10);
}

TEST(HostileSkins, ImageSizesAreCheckedBeforeDecodingAndBounded) {
    const std::wstring folder = MakeTempFolder("hostile-sizes");
    SaveBmp(folder + L"wide.bmp", CMemDC2::kMaxImageSide + 1, 1);
    SaveBmp(folder + L"tall.bmp", 1, CMemDC2::kMaxImageSide + 1);
    SaveBmp(folder + L"edge.bmp", CMemDC2::kMaxImageSide, 1);
    ASSERT_TRUE(WriteFileBytes(folder + L"rle.bmp", RleBmp(64, 32)));
    ASSERT_TRUE(WriteFileBytes(folder + L"huge.bmp", RleBmp(9000, 9000)));
    // So large that the reader itself calls the header broken: empty too, nothing decoded.
    ASSERT_TRUE(WriteFileBytes(folder + L"absurd.bmp", RleBmp(100000, 100000)));
    const struct Case {
        const wchar_t* file;
        int width, height;  // 0 x 0: refused
        const char* logged;
    } cases[] = {
        {L"wide.bmp", 0, 0, "pixels a side"},
        {L"tall.bmp", 0, 0, "pixels a side"},
        {L"huge.bmp", 0, 0, "pixels a side"},
        {L"absurd.bmp", 0, 0, nullptr},
        {L"edge.bmp", CMemDC2::kMaxImageSide, 1, nullptr},
        {L"rle.bmp", 64, 32, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fs::path(c.file).string());
        CSkinTestWnd window;
        LogCapture log;
        const CMemDC2* image = window.LoadImageFile(folder + c.file);
        EXPECT_EQ(image->Width(), c.width);
        EXPECT_EQ(image->Height(), c.height);
        EXPECT_EQ(log.Contains("Skin image not loaded"), c.logged != nullptr);
        if (c.logged) {
            EXPECT_TRUE(log.Contains(c.logged));
        }
    }
}

TEST(HostileSkins, WhatOneSkinDecodesIsBounded) {
    // Four small files, each a picture of a third of the budget and a bit: in the order the
    // sections are applied (stop, open, prev, next), the third and the fourth are refused.
    const std::wstring folder = MakeTempFolder("hostile-budget");
    const int side = 3400;  // 11.56 Mi pixels each, 46 MB as RGB32
    std::string text;
    const char* sections[] = {"stop", "prev", "next", "open"};
    for (int i = 0; i < 4; ++i) {
        const std::wstring name = L"big" + std::to_wstring(i) + L".bmp";
        ASSERT_TRUE(WriteFileBytes(folder + name, RleBmp(side, side, static_cast<unsigned char>(i))));
        text += std::string("[") + sections[i] + "]\nimage=big" + std::to_string(i) + ".bmp\n";
    }
    ASSERT_TRUE(WriteFileBytes(folder + L"big.ini", text));
    CSkinTestWnd window;
    LogCapture log;
    ASSERT_TRUE(window.LoadSkin(folder + L"big.ini"));
    EXPECT_FALSE(window.stop.GetImage()->IsEmpty());
    EXPECT_FALSE(window.open.GetImage()->IsEmpty());
    EXPECT_TRUE(window.prev.GetImage()->IsEmpty());
    EXPECT_TRUE(window.next.GetImage()->IsEmpty());
    EXPECT_EQ(window.DecodedPixels(), 2LL * side * side);
    EXPECT_EQ(log.Count("over the skin's pixel budget"), 2);
    // A new skin starts a new budget.
    ASSERT_TRUE(window.LoadSkin(folder + L"big.ini"));
    EXPECT_EQ(window.DecodedPixels(), 2LL * side * side);
}

// A skin naming a large picture in every section, each its own small file: the process's peak
// memory stays far below what decoding them all would take (22 x 64 MB as RGB32).
TEST(HostileSkins, ManyLargePicturesStayWithinTheMemoryBound) {
    const std::wstring folder = MakeTempFolder("hostile-memory");
    const char* sections[] = {"window",          "screen",          "sizer",         "playlist",      "stop",
                              "open",            "mute",            "prev",          "playpause",     "next",
                              "menu",            "minimize",        "close",         "playlist_open", "playlist_add",
                              "playlist_delete", "playlist_mode",   "playlist_sort", "position_bar",  "volume_bar",
                              "progress_string", "title_string"};
    std::string text;
    int i = 0;
    for (const char* section : sections) {
        const std::string name = "pic" + std::to_string(i) + ".bmp";
        ASSERT_TRUE(WriteFileBytes(folder + fs::path(name).wstring(), RleBmp(4096, 4096, static_cast<unsigned char>(i))));
        text += std::string("[") + section + "]\nimage=" + name + "\nbox_image=" + name + "\n";
        ++i;
    }
    ASSERT_TRUE(WriteFileBytes(folder + L"memory.ini", text));
    CSkinTestWnd window;
    ASSERT_TRUE(window.LoadSkin(folder + L"memory.ini"));
    EXPECT_LE(window.DecodedPixels(), CSkinWnd::kMaxDecodedPixels);
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
    EXPECT_LT(usage.ru_maxrss / 1024, 700) << "peak resident megabytes";
}

TEST(HostileSkins, ImagesThatAreNotRegularFilesAreNeverOpened) {
    const std::wstring folder = MakeTempFolder("hostile-nonregular");
    const auto files = hostile::MakeNonRegularFiles(ToFsPath(folder) + "nonregular", ".bmp");
    ASSERT_EQ(files.size(), 4u);
    CSkinTestWnd window;
    for (const auto& file : files) {
        const std::wstring path = FromFsPath(file.path);
        const std::string name = fs::path(file.path).filename().string();
        ASSERT_TRUE(WriteFileBytes(folder + L"nonregular/skin.ini", "[stop]\nimage=" + name + "\n"));
        const struct Reader {
            const char* what;
            std::function<bool()> refuses;
        } readers[] = {
            {"image file", [&] { return CMemDC2::FromFile(path)->IsEmpty(); }},
            {"window cache", [&] { return window.LoadImageFile(path)->IsEmpty(); }},
            {"skin load",
             [&] { return window.LoadSkin(folder + L"nonregular/skin.ini") && window.stop.GetImage()->IsEmpty(); }},
        };
        for (const Reader& reader : readers) {
            SCOPED_TRACE(std::string(reader.what) + " on " + file.what);
            const auto answer = hostile::RunInChild(reader.refuses);
            EXPECT_EQ(answer, hostile::ChildAnswer::True) << hostile::ChildAnswerName(answer);
        }
    }
}

}  // namespace
