// The tags of music files in each container's form, read through the probe, and the rules for
// track numbers, years and the old ID3v1 block.
#include "pipeline/media_tags.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/file_path.h"
#include "app/misc_func.h"
#include "pipeline/playback_info.h"
#include "support/probe_support.h"

using probe_test::Fixture;

namespace {

MediaTags Tags(const wchar_t* title, const wchar_t* artist, const wchar_t* album, int track, int year) {
    MediaTags t;
    t.title = title;
    t.artist = artist;
    t.album = album;
    t.track = track;
    t.year = year;
    return t;
}

// A 128-byte ID3v1 block of the given raw fields (each NUL padded).
std::string Id3v1Block(const std::string& title, const std::string& artist, const std::string& album,
                       const std::string& year, int track) {
    std::string block = "TAG";
    for (const auto& [text, size] : {std::pair{title, 30u}, {artist, 30u}, {album, 30u}, {year, 4u}}) {
        std::string field = text.substr(0, size);
        field.resize(size, '\0');
        block += field;
    }
    block += std::string(28, '\0');
    block += '\0';
    block += static_cast<char>(track);
    block += static_cast<char>(0);  // genre
    return block;
}

}  // namespace

TEST(MediaTags, EachContainerFormReadsThroughTheProbe) {
    const struct {
        const char* file;
        MediaTags expected;
    } cases[] = {
        {"music/tagged_cover.mp3", Tags(L"Blue Orchid", L"The Testers", L"Fixture Songs", 3, 2001)},  // ID3v2
        {"music/tagged.flac", Tags(L"Blue Orchid", L"The Testers", L"Fixture Songs", 7, 1999)},       // FLAC comments
        {"music/tagged.ogg", Tags(L"Blue Orchid", L"The Testers", L"Fixture Songs", 7, 1999)},        // on the stream
        {"music/tagged.m4a", Tags(L"Blue Orchid", L"The Testers", L"Fixture Songs", 5, 2010)},        // MP4 atoms
        {"music/tagged.mka", Tags(L"Blue Orchid", L"The Testers", L"Fixture Songs", 4, 2015)},        // Matroska tags
        {"music/untagged.mp3", MediaTags()},
        // ID3v1 in Windows-1251: detected and decoded, not read as Latin-1.
        {"music/id3v1_cp1251.mp3", Tags(L"Группа крови на рукаве", L"Кино", L"Звезда по имени Солнце", 9, 1989)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CPlaybackInfo probe;
        ASSERT_EQ(probe.ParseMediaContext(Fixture(c.file)), S_OK);
        const MediaTags tags = probe.Tags();
        EXPECT_EQ(tags.title, c.expected.title);
        EXPECT_EQ(tags.artist, c.expected.artist);
        EXPECT_EQ(tags.album, c.expected.album);
        EXPECT_EQ(tags.track, c.expected.track);
        EXPECT_EQ(tags.year, c.expected.year);
    }
}

TEST(MediaTags, CoverArtIsTheAttachedPicturesPacket) {
    CPlaybackInfo probe;
    ASSERT_EQ(probe.ParseMediaContext(Fixture("music/tagged_cover.mp3")), S_OK);
    std::string bytes;
    ASSERT_TRUE(probe.CoverArt(bytes));
    std::ifstream png(ToFsPath(Fixture("music/cover.png")), std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(bytes, expected);

    CPlaybackInfo plain;
    ASSERT_EQ(plain.ParseMediaContext(Fixture("music/untagged.mp3")), S_OK);
    EXPECT_FALSE(plain.CoverArt(bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST(MediaTags, TrackNumbersAndYears) {
    const struct {
        const char* text;
        int track;
        int year;
    } cases[] = {
        {"7", 7, 0},
        {"07/12", 7, 0},
        {" 3 ", 3, 0},
        {"", 0, 0},
        {"x3", 0, 0},
        {"2001", 2001, 2001},
        {"1999-05-01", 1999, 1999},
        {"1999-05-01T10:00:00Z", 1999, 1999},
        {"19990", 19990, 0},
        {"199", 199, 0},
        {"May 1999", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseTrackNumber(c.text), c.track) << c.text;
        EXPECT_EQ(ParseYear(c.text), c.year) << c.text;
    }
}

TEST(MediaTags, Id3v1BlockFields) {
    Id3v1Fields f;
    EXPECT_TRUE(ParseId3v1(Id3v1Block("Song   ", "Band", "Record", "1977", 12), f));
    EXPECT_EQ(f.title, "Song");  // trailing spaces cut
    EXPECT_EQ(f.artist, "Band");
    EXPECT_EQ(f.album, "Record");
    EXPECT_EQ(f.year, "1977");
    EXPECT_EQ(f.track, 12);
    // A full 30-byte title has no NUL.
    EXPECT_TRUE(ParseId3v1(Id3v1Block(std::string(30, 'a'), "", "", "", 0), f));
    EXPECT_EQ(f.title, std::string(30, 'a'));
    EXPECT_EQ(f.track, 0);
    EXPECT_FALSE(ParseId3v1(std::string(128, '\0'), f));                            // no "TAG"
    EXPECT_FALSE(ParseId3v1(Id3v1Block("a", "b", "c", "1", 1).substr(0, 127), f));  // short
}

TEST(MediaTags, Id3v1TextIsMendedOnlyWhereTheDemuxerTookItFromTheBlock) {
    // "Привет" / "Мир" / "Альбом" in Windows-1251.
    const std::string title = "\xCF\xF0\xE8\xE2\xE5\xF2", artist = "\xCC\xE8\xF0", album = "\xC0\xEB\xFC\xE1\xEE\xEC";
    Id3v1Fields v1;
    ASSERT_TRUE(ParseId3v1(Id3v1Block(title, artist, album, "2000", 1), v1));

    struct Case {
        const char* name;
        MediaTags demuxed;
        MediaTags expected;
    } cases[] = {
        // The bytes as they stand (FromAnsi reads invalid UTF-8 as Windows-1252, as the probe does).
        {"raw bytes", Tags(FromAnsi(title).c_str(), FromAnsi(artist).c_str(), FromAnsi(album).c_str(), 1, 2000),
         Tags(L"Привет", L"Мир", L"Альбом", 1, 2000)},
        // A newer tag named the title: it stays; the rest came from the block.
        {"newer title kept", Tags(L"Hello", FromAnsi(artist).c_str(), FromAnsi(album).c_str(), 1, 2000),
         Tags(L"Hello", L"Мир", L"Альбом", 1, 2000)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        MendId3v1Text(c.demuxed, v1);
        EXPECT_EQ(c.demuxed, c.expected);
    }
    // ASCII reads the same in any encoding: nothing changes.
    Id3v1Fields ascii;
    ASSERT_TRUE(ParseId3v1(Id3v1Block("Plain", "Text", "Only", "", 0), ascii));
    MediaTags plain = Tags(L"Plain", L"Text", L"Only", 0, 0);
    MendId3v1Text(plain, ascii);
    EXPECT_EQ(plain, Tags(L"Plain", L"Text", L"Only", 0, 0));
}
