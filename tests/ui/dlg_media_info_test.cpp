// The media information box: the rows from a table of probe records, the facts read from real
// files through the probe, and the dialog opened from its command with an item playing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>

#include "app/file_path.h"
#include "app/misc_func.h"
#include "pipeline/playback_info.h"
#include "playback/clip_info.h"
#include "playback/playback_controller.h"
#include "support/dialogs_test_support.h"
#include "ui/dlg_media_info.h"

namespace {

using Rows = std::vector<MediaInfoRow>;

// The figures are chosen so that each conversion shows. 1572864 bytes is 1.5 x 1048576, so
// "1.5MB"; 3930.4 seconds is 1 hour, 5 minutes and 30 seconds, so "1:05:30"; 2048000 / 1024 gives
// "2000 kb" and 128000 / 1024 gives "125 kb"; 23.976 rounds to "24.0 fps". Several tests start
// from this record, so a changed value here changes their expected rows too.
MediaInfoFacts VideoAudioFacts() {
    MediaInfoFacts f;
    f.path = L"/media/films/film.mkv";
    f.fileSize = 1572864;
    f.durationSeconds = 3930.4;
    f.width = 1280;
    f.height = 720;
    f.hasVideo = true;
    f.videoCodec = L"h264";
    f.videoBitRate = 2048000;
    f.frameRate = 23.976f;
    f.hasAudio = true;
    f.audioCodec = L"aac";
    f.channels = 2;
    f.audioBitRate = 128000;
    f.sampleRate = 48000;
    f.sampleBits = 16;
    f.sampleFormat = L"fltp";
    return f;
}

// The expected rows, a section at a time: the general rows, then the video and the audio
// sections, each after an empty row.
Rows General(const wchar_t* size, const wchar_t* length, const wchar_t* resolution) {
    // These four rows come first for every item, which lets later tests address them by position:
    // index 1 is the size, index 2 the length and index 3 the resolution.
    return {{L"General:", L""}, {L"+ File Size:", size}, {L"+ File Length:", length}, {L"+ Resolution:", resolution}};
}
Rows Video(const wchar_t* codec, const wchar_t* bitRate, const wchar_t* frameRate) {
    // The pair of empty strings is the separating row. It belongs to the section that follows it,
    // so an item without video has no stray gap.
    return {
        {L"", L""}, {L"Video:", L""}, {L"+ Codec:", codec}, {L"+ Bit Rate:", bitRate}, {L"+ Frame Rate:", frameRate}};
}
Rows Audio(const wchar_t* codec, const wchar_t* channels, const wchar_t* bitRate, const wchar_t* sampleRate,
           const wchar_t* sampleBits, const wchar_t* sampleFormat) {
    // Eight rows with the separator and the heading, against five for video; the row count in the
    // command test rests on these sums.
    return {{L"", L""},
            {L"Audio:", L""},
            {L"+ Codec:", codec},
            {L"+ Channels:", channels},
            {L"+ Bit Rate:", bitRate},
            {L"+ Sample Rate:", sampleRate},
            {L"+ Sample Bits:", sampleBits},
            {L"+ Sample Format:", sampleFormat}};
}
// Keeps the order of the arguments, which is the order in which the rows have to appear in the
// box.
Rows Join(std::initializer_list<Rows> sections) {
    Rows rows;
    for (const Rows& section : sections) rows.insert(rows.end(), section.begin(), section.end());
    return rows;
}

class MediaInfoTest : public ::testing::Test {
protected:
    void SetUp() override { dlgtest::App(); }
};

}  // namespace

TEST_F(MediaInfoTest, RowsOfEachKindOfItem) {
    // The width and height are left at their defaults, and the resolution row is still expected,
    // as "0 x 0".
    MediaInfoFacts audioOnly;
    audioOnly.path = L"/m/song.mp3";
    audioOnly.fileSize = 512;
    // The fraction is cut and not rounded: 65.9 seconds has to show as "01:05". Below one hour the
    // minutes take two digits and there is no hour part.
    audioOnly.durationSeconds = 65.9;
    audioOnly.hasAudio = true;
    audioOnly.audioCodec = L"mp3float";
    audioOnly.channels = 1;
    audioOnly.audioBitRate = 128000;
    audioOnly.sampleRate = 22050;
    audioOnly.sampleBits = 16;
    audioOnly.sampleFormat = L"fltp";

    // A probe that lacks values: no readable size, no duration, video without a decoder name or
    // bit rate, audio without figures.
    MediaInfoFacts missing;
    // The rows are built from the record alone, so the path need not exist; the size stays 0 and
    // shows as "0". A section is expected because its flag is set, even when its codec is empty
    // and its bit rate is 0.
    missing.path = L"/gone/file.avi";
    missing.hasVideo = true;
    missing.frameRate = 30.0f;
    missing.hasAudio = true;
    missing.sampleBits = 16;

    // 3 GiB + 512 MiB is 3758096384 bytes, more than a signed 32-bit number can hold. The ull
    // suffixes make the multiplication run in 64 bits.
    MediaInfoFacts huge = VideoAudioFacts();
    huge.fileSize = 3ull * 1024 * 1024 * 1024 + 512ull * 1024 * 1024;
    // The audio fields keep the values copied from the base record, so this shows that the flag
    // alone decides whether the section appears.
    huge.hasAudio = false;

    // The chapter row has no separator of its own: it is expected directly after the resolution,
    // ahead of the empty row that opens the video section.
    MediaInfoFacts inChapter = VideoAudioFacts();
    inChapter.chapter = L"Middle";

    struct Case {
        const char* name;
        MediaInfoFacts facts;
        Rows expected;
    } cases[] = {
        {"video and audio", VideoAudioFacts(),
         Join({General(L"1.5MB", L"1:05:30", L"1280 x 720"), Video(L"h264", L"2000 kb", L"24.0 fps"),
               Audio(L"aac", L"2", L"125 kb", L"48000 hz", L"16", L"fltp")})},
        {"audio only", audioOnly,
         Join({General(L"512", L"01:05", L"0 x 0"), Audio(L"mp3float", L"1", L"125 kb", L"22050 hz", L"16", L"fltp")})},
        {"missing values", missing,
         Join({General(L"0", L"00:00", L"0 x 0"), Video(L"", L"0 kb", L"30.0 fps"),
               Audio(L"", L"0", L"0 kb", L"0 hz", L"16", L"")})},
        {"in a chapter", inChapter,
         Join({General(L"1.5MB", L"1:05:30", L"1280 x 720"), Rows{{L"+ Chapter:", L"Middle"}},
               Video(L"h264", L"2000 kb", L"24.0 fps"), Audio(L"aac", L"2", L"125 kb", L"48000 hz", L"16", L"fltp")})},
        {"file of 3.5 GiB", huge,
         Join({General(L"3.5GB", L"1:05:30", L"1280 x 720"), Video(L"h264", L"2000 kb", L"24.0 fps")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rows rows = BuildMediaInfoRows(c.facts);
        // A differing count ends the test here, because the loop below indexes both lists with the
        // same number.
        ASSERT_EQ(rows.size(), c.expected.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].title, c.expected[i].title) << "row " << i;
            EXPECT_EQ(rows[i].value, c.expected[i].value) << "row " << i;
        }
    }
}

// Below 1024 the plain number stands without a unit. 2147483647 is one byte short of 2 GiB and
// rounds to "2.0GB", the same text as the next value, where a signed 32-bit size would turn
// negative. GB is the largest unit, so 5 TiB reads "5120.0GB".
TEST_F(MediaInfoTest, FileSizesAroundTheThirtyTwoBitLimit) {
    struct Case {
        std::uint64_t bytes;
        const wchar_t* expected;
    } cases[] = {
        {0, L"0"},
        {1023, L"1023"},
        {1024, L"1.0KB"},
        {1572864, L"1.5MB"},
        {2147483647ull, L"2.0GB"},
        {2147483648ull, L"2.0GB"},
        {5ull * 1024 * 1024 * 1024 * 1024, L"5120.0GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFileSizeForInfo(c.bytes), c.expected) << c.bytes;
}

TEST_F(MediaInfoTest, FactsReadThroughTheProbeOfRealFiles) {
    {
        // Each block has its own probe, so nothing from one file can carry over to the next.
        CPlaybackInfo probe;
        ASSERT_EQ(probe.ParseMediaContext(dlgtest::FixtureW("dialogs/av_sub.mkv")), S_OK);
        const MediaInfoFacts f = GatherMediaInfoFacts(probe);
        EXPECT_EQ(f.path, dlgtest::FixtureW("dialogs/av_sub.mkv"));
        EXPECT_EQ(f.fileSize, std::filesystem::file_size(dlgtest::Fixture("dialogs/av_sub.mkv")));
        // The length of a container seldom matches the nominal one exactly, since the last audio
        // frame may run past the last picture; hence a tolerance of a tenth of a second.
        EXPECT_NEAR(f.durationSeconds, 2.0, 0.1);
        EXPECT_EQ(f.width, 160);
        EXPECT_EQ(f.height, 120);
        EXPECT_TRUE(f.hasVideo);
        EXPECT_EQ(f.videoCodec, L"h264");
        EXPECT_FLOAT_EQ(f.frameRate, 25.0f);
        EXPECT_TRUE(f.hasAudio);
        EXPECT_EQ(f.audioCodec, L"aac");
        EXPECT_EQ(f.channels, 2);
        EXPECT_EQ(f.sampleRate, 44100);
        EXPECT_EQ(f.sampleBits, 16);
        EXPECT_EQ(f.sampleFormat, L"fltp");
    }
    {
        CPlaybackInfo probe;
        ASSERT_EQ(probe.ParseMediaContext(dlgtest::FixtureW("dialogs/audio_only.mp3")), S_OK);
        const MediaInfoFacts f = GatherMediaInfoFacts(probe);
        EXPECT_FALSE(f.hasVideo);
        EXPECT_EQ(f.width, 0);
        EXPECT_EQ(f.height, 0);
        EXPECT_TRUE(f.hasAudio);
        EXPECT_EQ(f.channels, 1);
        // The fact is in bits per second; the division by 1024 happens when the rows are built,
        // where the same value is checked as "125 kb" below.
        EXPECT_EQ(f.audioBitRate, 128000);
        EXPECT_EQ(f.sampleRate, 22050);
        EXPECT_EQ(f.sampleBits, 16);
        const Rows rows = BuildMediaInfoRows(f);
        std::vector<std::wstring> titles;
        for (const auto& r : rows) titles.push_back(r.title);
        // The titles are compared as one list, which checks the order and the absence of a video
        // section together.
        EXPECT_EQ(titles, (std::vector<std::wstring>{L"General:", L"+ File Size:", L"+ File Length:", L"+ Resolution:",
                                                     L"", L"Audio:", L"+ Codec:", L"+ Channels:", L"+ Bit Rate:",
                                                     L"+ Sample Rate:", L"+ Sample Bits:", L"+ Sample Format:"}));
        // The positions follow from the list above: 0 to 3 are the general rows, 4 the empty row,
        // 5 the heading, 6 the codec, 7 the channels, 8 the bit rate, 9 the sample rate and 10 the
        // sample bits.
        EXPECT_EQ(rows[3].value, L"0 x 0");
        EXPECT_EQ(rows[8].value, L"125 kb");
        EXPECT_EQ(rows[10].value, L"16");
    }
    {
        // Two audio tracks: the facts are those of the chosen one.
        CPlaybackInfo probe;
        ASSERT_EQ(probe.ParseMediaContext(dlgtest::FixtureW("dialogs/two_audio.mkv")), S_OK);
        std::vector<int> tracks;
        // The call fills the list of tracks and returns the chosen one. The test does not fix
        // which track that is.
        const int chosen = probe.AudioStreams(tracks);
        ASSERT_EQ(tracks.size(), 2u);
        const MediaInfoFacts f = GatherMediaInfoFacts(probe);
        // The two tracks differ in sample rate, 44100 against 48000, so the rate tells which of
        // them the facts describe.
        EXPECT_EQ(f.sampleRate, chosen == tracks[0] ? 44100 : 48000);
        // Opening the second track and gathering again shows that the facts follow the probe's
        // present choice and are not kept from the first reading.
        ASSERT_TRUE(probe.OpenStream(CPlaybackInfo::kAudio, tracks[1]));
        const MediaInfoFacts g = GatherMediaInfoFacts(probe);
        EXPECT_EQ(g.sampleRate, 48000);
        EXPECT_EQ(g.audioCodec, L"aac");
    }
}

TEST_F(MediaInfoTest, AFileWhoseSizeCannotBeReadShowsZero) {
    // The file name is appended directly, so the folder text has to end with a separator. A copy
    // is used because the test deletes the file.
    const std::wstring folder = dlgtest::FreshFolder("gone");
    const std::string copy = ToFsPath(folder) + "film.mp3";
    std::filesystem::copy_file(dlgtest::Fixture("dialogs/audio_only.mp3"), copy);
    CPlaybackInfo probe;
    ASSERT_EQ(probe.ParseMediaContext(FromAnsi(copy)), S_OK);
    // Deleting an open file works this way on POSIX systems: the name goes at once, while the open
    // handle can still be read.
    std::filesystem::remove(copy);  // the probe keeps the file open; its attributes are gone
    const MediaInfoFacts f = GatherMediaInfoFacts(probe);
    EXPECT_EQ(f.fileSize, 0u);
    EXPECT_EQ(BuildMediaInfoRows(f)[1].value, L"0");
    // The stream facts survive the loss of the name; the size is the value that falls back to 0.
    EXPECT_TRUE(f.hasAudio);
}

TEST_F(MediaInfoTest, DialogShowsNameFolderAndRowsInTwoColumnsWithoutHeader) {
    CDlgMediaInfo dlg(nullptr, VideoAudioFacts());
    EXPECT_EQ(dlg.windowTitle(), "Media Infomation");
    EXPECT_EQ(dlg.FileNameLabel()->text(), "film.mkv");
    // The folder is shown with its closing slash, so the two labels joined give the full path
    // again.
    EXPECT_EQ(dlg.PathLabel()->text(), "/media/films/");
    QTreeWidget* list = dlg.List();
    EXPECT_TRUE(list->isHeaderHidden());
    EXPECT_EQ(list->columnCount(), 2);
    // The header is hidden but its texts are still set, so they can be read from the header item.
    EXPECT_EQ(list->headerItem()->text(0), "Title");
    EXPECT_EQ(list->headerItem()->text(1), "Info");
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    // The expected rows come from the builder itself. This test therefore checks their way into
    // the list, while the texts are checked by the table test above.
    const Rows expected = BuildMediaInfoRows(VideoAudioFacts());
    ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        EXPECT_EQ(list->topLevelItem(i)->text(0).toStdWString(), expected[i].title);
        EXPECT_EQ(list->topLevelItem(i)->text(1).toStdWString(), expected[i].value);
    }
    dlg.show();
    // The width checks wait until the dialog is visible, because the layout gives the list its
    // final size when it is shown.
    ASSERT_TRUE(dlgtest::WaitFor([&] { return dlg.isVisible(); }));
    EXPECT_GE(list->columnWidth(0), 100);
    // Measured with the list's own font, so the check holds whichever font the machine supplies.
    const QFontMetrics metrics(list->font());
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        EXPECT_LE(metrics.horizontalAdvance(list->topLevelItem(i)->text(0)), list->columnWidth(0)) << i;
    // The two columns fill the visible width exactly, which leaves no gap at the right and no need
    // to scroll sideways.
    EXPECT_EQ(list->columnWidth(0) + list->columnWidth(1), list->viewport()->width());
    EXPECT_NE(dlg.findChild<QLabel*>("text1001"), nullptr);
}

TEST_F(MediaInfoTest, CommandShowsTheLoadedItemAndNothingWithoutOne) {
    QWidget main;
    main.resize(320, 240);
    main.show();
    // The locals are destroyed in reverse order: the clip, then the controller, then the window
    // that was handed to Init.
    CPlaybackController controller;
    ASSERT_TRUE(controller.Init(&main));
    // Nothing loaded: no box.
    EXPECT_FALSE(ShowMediaInfoDialog(&main, controller));

    CClipInfo clip(dlgtest::FixtureW("dialogs/av_sub.mkv"));
    ASSERT_TRUE(controller.Load(&clip));
    controller.TogglePlay();
    std::vector<std::wstring> titles;
    QString name;
    bool seen = false;
    // The texts are copied out while the box is open, so that they can be compared after the
    // command has returned.
    dlgtest::OnModalOf<CDlgMediaInfo>(
        [&](CDlgMediaInfo* dlg) {
            name = dlg->FileNameLabel()->text();
            for (int i = 0; i < dlg->List()->topLevelItemCount(); ++i)
                titles.push_back(dlg->List()->topLevelItem(i)->text(0).toStdWString());
            dlg->findChild<QPushButton*>("ok1")->click();
        },
        &seen);
    EXPECT_TRUE(ShowMediaInfoDialog(&main, controller));
    EXPECT_TRUE(seen);
    EXPECT_EQ(name, "av_sub.mkv");
    // 4 general rows, 5 for video and 8 for audio make 17, so this file adds no chapter, tag or
    // track rows.
    EXPECT_EQ(titles.size(), 17u);
    // Playback is ended while the clip and the window still exist.
    controller.GetEngine().Stop();
}

// The resolution row adds the shape the picture is shown in when it differs from the coded size
// (pixel aspect ratio, a quarter turn).
TEST(DlgMediaInfo, ResolutionAddsTheDisplayShapeWhenItDiffers) {
    // Each case gives the coded size, the display size and the text. 1024 x 576 divides by 64 to
    // 16:9, and 768 x 576 by 192 to 4:3. 853 and 480 have no common divisor, so the shape is
    // written as a decimal: 853 / 480 is about 1.777, shown as "1.78:1". Equal sizes add nothing,
    // and neither does a display size of 0 x 0. The turned picture, 720 x 1280, gives 9:16.
    const struct {
        int w, h, dw, dh;
        const wchar_t* text;
    } cases[] = {
        {720, 576, 1024, 576, L"720 x 576 (16:9)"}, {720, 576, 768, 576, L"720 x 576 (4:3)"},
        {1440, 1080, 1920, 1080, L"1440 x 1080 (16:9)"}, {1280, 720, 1280, 720, L"1280 x 720"},
        {1280, 720, 0, 0, L"1280 x 720"},            {1280, 720, 720, 1280, L"1280 x 720 (9:16)"},
        {720, 480, 853, 480, L"720 x 480 (1.78:1)"}, {0, 0, 0, 0, L"0 x 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatResolution(c.w, c.h, c.dw, c.dh), c.text);

    // The table feeds the formatter directly; this part runs the same rule from a real file
    // through the probe and the row builder.
    CPlaybackInfo probe;
    ASSERT_EQ(probe.ParseMediaContext(dlgtest::FixtureW("anamorphic_720x576.mpg")), S_OK);
    const Rows rows = BuildMediaInfoRows(GatherMediaInfoFacts(probe));
    ASSERT_GT(rows.size(), 3u);
    EXPECT_EQ(rows[3].value, L"720 x 576 (16:9)");
}

// Tags and track names: rows for what the file has, none for what it lacks.
TEST(DlgMediaInfo, TagAndTrackRows) {
    // Sets the audio flag as well, so the expected rows end with the empty row that opens the
    // audio section. This pins the tags ahead of the audio rows.
    MediaInfoFacts tagged;
    tagged.hasAudio = true;
    tagged.tags.title = L"Blue Orchid";
    tagged.tags.artist = L"The Testers";
    tagged.tags.album = L"Fixture Songs";
    tagged.tags.track = 3;
    tagged.tags.year = 2001;
    // One tag is enough for the heading, and the other tags leave no empty rows behind.
    MediaInfoFacts titleOnly;
    titleOnly.tags.title = L"Only a Title";
    // Two audio tracks are listed even though the second has neither language nor name. The lone
    // unnamed subtitle track gets no row, while the pair of unnamed ones in the next record does.
    MediaInfoFacts named;
    named.audioTracks = {{L"eng", L"Commentary"}, {L"", L""}};
    named.subtitleTracks = {{L"", L""}};
    MediaInfoFacts unnamedPair;
    unnamedPair.subtitleTracks = {{L"", L""}, {L"", L""}};
    MediaInfoFacts single;
    single.audioTracks = {{L"", L""}};

    // The rows after the four general ones (and after the audio section, when there is one).
    auto tail = [](const MediaInfoFacts& f) {
        // Relies on the four general rows being present for every record; with fewer, the iterator
        // would start past the end.
        Rows rows = BuildMediaInfoRows(f);
        Rows after(rows.begin() + 4, rows.end());
        after.erase(std::remove_if(after.begin(), after.end(),
                                   [](const MediaInfoRow& r) {
                                       // rfind with position 0 tests whether the title starts with
                                       // the text. The prefix "+ Ch" would also drop a chapter
                                       // row, so a case with a chapter cannot use this helper as
                                       // it stands. Empty rows are kept, since their places are
                                       // part of what is checked.
                                       return r.title.rfind(L"+ Codec", 0) == 0 || r.title.rfind(L"+ Ch", 0) == 0 ||
                                              r.title.rfind(L"+ Bit", 0) == 0 || r.title.rfind(L"+ Sample", 0) == 0 ||
                                              r.title == L"Audio:";
                                   }),
                    after.end());
        return after;
    };
    const struct {
        const char* name;
        MediaInfoFacts facts;
        Rows expected;
    } cases[] = {
        {"every tag",
         tagged,
         {{L"", L""},
          {L"Tags:", L""},
          {L"+ Title:", L"Blue Orchid"},
          {L"+ Artist:", L"The Testers"},
          {L"+ Album:", L"Fixture Songs"},
          {L"+ Track:", L"3"},
          {L"+ Year:", L"2001"},
          {L"", L""}}},
        {"a title alone", titleOnly, {{L"", L""}, {L"Tags:", L""}, {L"+ Title:", L"Only a Title"}}},
        {"named tracks",
         named,
         {{L"", L""},
          {L"Tracks:", L""},
          {L"+ Dubbing 1:", L"English \u2014 Commentary"},
          {L"+ Dubbing 2:", L"(no name)"}}},
        {"two unnamed subtitles",
         unnamedPair,
         {{L"", L""}, {L"Tracks:", L""}, {L"+ Subtitle 1:", L"(no name)"}, {L"+ Subtitle 2:", L"(no name)"}}},
        {"one unnamed track", single, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty expected list means that nothing may follow the general rows.
        EXPECT_EQ(tail(c.facts), c.expected);
    }
}

TEST(DlgMediaInfo, TagsAndTrackNamesOfRealFiles) {
    {
        CPlaybackInfo probe;
        ASSERT_EQ(probe.ParseMediaContext(dlgtest::FixtureW("music/tagged_cover.mp3")), S_OK);
        const MediaInfoFacts f = GatherMediaInfoFacts(probe);
        EXPECT_EQ(f.tags.title, L"Blue Orchid");
        EXPECT_EQ(f.tags.artist, L"The Testers");
        EXPECT_EQ(f.tags.album, L"Fixture Songs");
        EXPECT_EQ(f.tags.track, 3);
        EXPECT_EQ(f.tags.year, 2001);
        EXPECT_TRUE(f.tags.hasCover);
        EXPECT_FALSE(f.hasVideo);  // the cover is no video
        const Rows rows = BuildMediaInfoRows(f);
        // The search compares title and value together and leaves the position open, so the test
        // does not depend on how many rows come before.
        EXPECT_NE(std::find(rows.begin(), rows.end(), MediaInfoRow{L"+ Artist:", L"The Testers"}), rows.end());
    }
    {
        CPlaybackInfo probe;
        ASSERT_EQ(probe.ParseMediaContext(dlgtest::FixtureW("languages/tracks.mkv")), S_OK);
        const MediaInfoFacts f = GatherMediaInfoFacts(probe);
        // Every track keeps its place in the list, including the third audio track with no
        // language and no name; otherwise the numbers in the row titles would shift.
        EXPECT_EQ(f.audioTracks, (std::vector<TrackNaming>{{L"eng", L"Commentary"}, {L"jpn", L""}, {L"", L""}}));
        EXPECT_EQ(f.subtitleTracks, (std::vector<TrackNaming>{{L"", L"Signs only"}, {L"rus", L""}}));
        const Rows rows = BuildMediaInfoRows(f);
        // With a code and a name the row shows both, as for "eng"; a code alone gives the
        // language, so "jpn" becomes "Japanese"; a name alone stands by itself.
        for (const MediaInfoRow& expected :
             {MediaInfoRow{L"+ Dubbing 1:", L"English \u2014 Commentary"}, MediaInfoRow{L"+ Dubbing 2:", L"Japanese"},
              MediaInfoRow{L"+ Subtitle 1:", L"Signs only"}, MediaInfoRow{L"+ Subtitle 2:", L"Russian"}})
            EXPECT_NE(std::find(rows.begin(), rows.end(), expected), rows.end()) << ToAnsiCopy(expected.title);
        // Gathering a second time from the same probe must not add the tracks again.
        EXPECT_EQ(BuildMediaInfoRows(GatherMediaInfoFacts(probe)).size(), rows.size());
    }
    {
        CPlaybackInfo probe;
        ASSERT_EQ(probe.ParseMediaContext(dlgtest::FixtureW("music/untagged.mp3")), S_OK);
        const MediaInfoFacts f = GatherMediaInfoFacts(probe);
        // Compared with a default record, so a file without tags has to leave every compared field
        // at its default.
        EXPECT_EQ(f.tags, MediaTagFacts());
    }
}

TEST(NowPlaying, CaptionFromTheTags) {
    // The title decides: with one, the artist is added after a dash if there is any. An artist
    // without a title is not enough, and the caption falls back to the given file name.
    const struct {
        const wchar_t* title;
        const wchar_t* artist;
        const wchar_t* expected;
    } cases[] = {
        {L"Blue Orchid", L"The Testers", L"Blue Orchid \u2014 The Testers"},
        {L"Blue Orchid", L"", L"Blue Orchid"},
        {L"", L"The Testers", L"song.mp3"},
        {L"", L"", L"song.mp3"},
    };
    for (const auto& c : cases) {
        MediaTagFacts tags;
        tags.title = c.title;
        tags.artist = c.artist;
        EXPECT_EQ(NowPlayingCaption(tags, L"song.mp3"), c.expected) << ToAnsiCopy(c.expected);
    }
}
