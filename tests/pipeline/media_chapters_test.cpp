// The chapters of a container, read by the probe's parse: starts exact in 100-ns units, titles,
// time order, and nothing for a file without chapters.
#include "pipeline/media_chapters.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include "pipeline/playback_info.h"
#include "support/probe_support.h"

using probe_test::Fixture;

TEST(MediaChapters, EachContainerFormReadsThroughTheProbe) {
    const std::vector<MediaChapter> expected = {
        {0, 10 * UNITS, L"Opening"}, {10 * UNITS, 20 * UNITS, L"Middle"}, {20 * UNITS, 30 * UNITS, L"Ending"}};
    for (const char* file : {"chapters/chapters.mkv", "chapters/chapters.mp4"}) {
        SCOPED_TRACE(file);
        CPlaybackInfo probe;
        ASSERT_EQ(probe.ParseMediaContext(Fixture(file)), S_OK);
        const std::vector<MediaChapter> got = probe.Chapters();
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].start, expected[i].start) << i;
            EXPECT_EQ(got[i].title, expected[i].title) << i;
            // MP4's chapter track gives no ends of its own; FFmpeg derives them from the next start.
            EXPECT_EQ(got[i].end, expected[i].end) << i;
        }
    }
    CPlaybackInfo plain;
    ASSERT_EQ(plain.ParseMediaContext(Fixture("h264_aac.mkv")), S_OK);
    EXPECT_TRUE(plain.Chapters().empty());
}

TEST(MediaChapters, OddTimeBasesUnsortedAndBrokenChapters) {
    // A demuxer context made by hand: chapters in any order, each in its own time base
    // (avformat_free_context frees the chapters, their tags and the array).
    AVFormatContext* format = avformat_alloc_context();
    ASSERT_NE(format, nullptr);
    struct Made {
        AVRational base;
        std::int64_t start, end;
        const char* title;
    } made[] = {
        {{1, 90000}, 900000, 1800000, "Ten \xC3\xA9"},  // 10 s in MPEG ticks; UTF-8 title
        {{1, 1000}, 2500, 2500, nullptr},               // 2.5 s, no title, no end of its own
        {{0, 1}, 100, 200, "broken base"},              // left out
        {{1, 1000}, -5, 10, "negative start"},          // left out
        {{1, 3}, 1, 2, "third"},                        // 1/3 s
    };
    const unsigned count = std::size(made);
    format->chapters = static_cast<AVChapter**>(av_calloc(count, sizeof(AVChapter*)));
    ASSERT_NE(format->chapters, nullptr);
    for (const Made& m : made) {
        AVChapter* c = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        ASSERT_NE(c, nullptr);
        c->time_base = m.base;
        c->start = m.start;
        c->end = m.end;
        if (m.title) av_dict_set(&c->metadata, "title", m.title, 0);
        format->chapters[format->nb_chapters++] = c;
    }
    const std::vector<MediaChapter> got = ReadMediaChapters(format);
    const std::vector<MediaChapter> expected = {
        {3333333, 6666667, L"third"},
        {25000000, 25000000, L""},
        {10 * UNITS, 20 * UNITS, L"Ten \u00E9"},
    };
    EXPECT_EQ(got, expected);
    avformat_free_context(format);
    EXPECT_TRUE(ReadMediaChapters(nullptr).empty());
}
