// Seek-bar previews: the second reader decodes the keyframe of the asked moment (a fixture whose
// pictures are a grey of luma 8 x their time), the worker answers only the latest of a burst of
// requests, caches per file, and stops at once even while a decode runs.
#include "playback/seek_previews.h"

#include <gtest/gtest.h>

#include <QColor>
#include <atomic>
#include <chrono>
#include <vector>

#include "pipeline/preview_decoder.h"
#include "support/fixture_paths.h"
#include "support/test_app.h"
#include "support/wait.h"

namespace {

// The grey a picture of luma Y (limited range) becomes in RGB.
int GreyOf(int luma) { return std::clamp(static_cast<int>(std::lround((luma - 16) * 255.0 / 219.0)), 0, 255); }

int CentreGrey(const QImage& image) { return QColor(image.pixel(image.width() / 2, image.height() / 2)).green(); }

}  // namespace

TEST(PreviewDecoder, ThePictureOfTheAskedMoment) {
    CPreviewDecoder decoder;
    ASSERT_TRUE(decoder.Open(FixturePathW("chapters/chapters.mkv")));
    struct Case {
        REFERENCE_TIME asked;
        REFERENCE_TIME keyframe;  // a keyframe every second
    } cases[] = {
        {5000000, 0},
        {52000000, 5 * UNITS},
        {125000000, 12 * UNITS},
        {12 * UNITS, 12 * UNITS},
        {299000000, 29 * UNITS},
        {3 * UNITS, 3 * UNITS},  // backwards again
    };
    for (const Case& c : cases) {
        PreviewPicture picture;
        ASSERT_TRUE(decoder.Decode(c.asked, 192, 108, picture)) << c.asked;
        EXPECT_EQ(picture.time, c.keyframe) << c.asked;
        // 64x48 fits 192x108 as 144x108: the shape kept.
        ASSERT_EQ(picture.width, 144);
        ASSERT_EQ(picture.height, 108);
        const QImage image(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width, picture.height,
                           QImage::Format_RGB32);
        const int expected = GreyOf(static_cast<int>(8 * (c.keyframe / UNITS)));
        EXPECT_NEAR(CentreGrey(image), expected, 4) << c.asked;
    }
}

TEST(PreviewDecoder, NoVideoNoReader) {
    CPreviewDecoder decoder;
    EXPECT_FALSE(decoder.Open(FixturePathW("audio.mp3")));
    EXPECT_FALSE(decoder.IsOpen());
    EXPECT_FALSE(decoder.Open(FixturePathW("no/such/file.mkv")));
    PreviewPicture picture;
    EXPECT_FALSE(decoder.Decode(UNITS, 192, 108, picture));
}

TEST(PreviewDecoder, BoxesKeepTheDisplayShape) {
    struct Case {
        int w, h, sarNum, sarDen, boxW, boxH, outW, outH;
    } cases[] = {
        {1920, 1080, 1, 1, 192, 108, 192, 108}, {64, 48, 1, 1, 192, 108, 144, 108},
        {720, 576, 64, 45, 192, 108, 192, 108},  // anamorphic PAL: shown 16:9
        {1080, 1920, 1, 1, 192, 108, 61, 108},   // portrait
        {100, 1, 0, 1, 192, 108, 192, 2},        // no pixel aspect given: square; at least 1 px
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        CPreviewDecoder::FitInBox(c.w, c.h, c.sarNum, c.sarDen, c.boxW, c.boxH, &w, &h);
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
    }
}

class SeekPreviewsTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }
};

TEST_F(SeekPreviewsTest, OnlyTheLatestOfABurstIsDecodedAndCached) {
    std::vector<REFERENCE_TIME> answered;
    std::atomic<bool> firstEntered{false}, release{false};
    {
        CSeekPreviews previews;
        previews.SetReadyHandler([&](REFERENCE_TIME position, const QImage& picture) {
            answered.push_back(position);
            EXPECT_EQ(picture.size(), QSize(144, 108));
            EXPECT_NEAR(CentreGrey(picture), GreyOf(static_cast<int>(8 * (position / UNITS))), 4);
        });
        // The first decode waits until the burst has been asked, as a slow disk would make it.
        previews.SetBeforeDecodeForTests([&] {
            if (firstEntered.exchange(true)) return;
            while (!release.load() && !previews.Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        previews.SetMedia(FixturePathW("chapters/chapters.mkv"));
        previews.Request(2 * UNITS);
        ASSERT_TRUE(WaitUntil([&] { return firstEntered.load(); }));
        // The pointer sweeps the bar: every second from 3 to 27 is asked while the first runs.
        for (int s = 3; s <= 27; ++s) previews.Request(s * UNITS + 4000000);
        release.store(true);
        ASSERT_TRUE(WaitUntil([&] { return answered.size() >= 2; }));
        SpinFor(100);
        EXPECT_EQ(answered, (std::vector<REFERENCE_TIME>{2 * UNITS, 27 * UNITS}));
        EXPECT_EQ(previews.DecodesRun(), 2) << "the requests that waited are replaced, not queued";
        QImage cached;
        EXPECT_TRUE(previews.Cached(275000000, cached));
        EXPECT_FALSE(previews.Cached(15 * UNITS, cached));
        // A cached second is not decoded again.
        previews.Request(27 * UNITS);
        SpinFor(100);
        EXPECT_EQ(previews.DecodesRun(), 2);
        // Another file: the cache goes with the old one.
        previews.SetMedia(FixturePathW("chapters/chapters.mp4"));
        EXPECT_FALSE(previews.Cached(27 * UNITS, cached));
        previews.Request(27 * UNITS);
        ASSERT_TRUE(WaitUntil([&] { return answered.size() == 3; }));
        EXPECT_EQ(previews.DecodesRun(), 3);
    }
}

TEST_F(SeekPreviewsTest, AnAudioOnlyFileGetsNoPreviews) {
    int answers = 0;
    CSeekPreviews previews;
    previews.SetReadyHandler([&](REFERENCE_TIME, const QImage&) { ++answers; });
    previews.SetMedia(FixturePathW("audio.mp3"));
    previews.Request(UNITS);
    previews.Request(2 * UNITS);
    SpinFor(300);
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(previews.DecodesRun(), 0);
}

TEST_F(SeekPreviewsTest, StoppingWhileADecodeRunsEndsAtOnceAndAnswersNothing) {
    int answers = 0;
    std::atomic<bool> entered{false};
    auto previews = std::make_unique<CSeekPreviews>();
    previews->SetReadyHandler([&](REFERENCE_TIME, const QImage&) { ++answers; });
    CSeekPreviews* raw = previews.get();
    // The decode under way lasts until the previews are told to stop.
    previews->SetBeforeDecodeForTests([&entered, raw] {
        entered.store(true);
        while (!raw->Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    previews->SetMedia(FixturePathW("chapters/chapters.mkv"));
    previews->Request(10 * UNITS);
    ASSERT_TRUE(WaitUntil([&] { return entered.load(); }));
    const auto start = std::chrono::steady_clock::now();
    previews.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(5));
    SpinFor(100);
    EXPECT_EQ(answers, 0) << "the cancelled decode answers nothing";
}

TEST_F(SeekPreviewsTest, TheSecondBeingDecodedIsNotAskedTwice) {
    // The pointer moves within one second while its picture is decoded: one decode, one answer.
    int answers = 0;
    std::atomic<bool> entered{false}, release{false};
    CSeekPreviews previews;
    previews.SetReadyHandler([&](REFERENCE_TIME, const QImage&) { ++answers; });
    previews.SetBeforeDecodeForTests([&] {
        entered.store(true);
        while (!release.load() && !previews.Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    previews.SetMedia(FixturePathW("chapters/chapters.mkv"));
    previews.Request(7 * UNITS);
    ASSERT_TRUE(WaitUntil([&] { return entered.load(); }));
    for (int i = 1; i < 10; ++i) previews.Request(7 * UNITS + i * 1000000);
    release.store(true);
    ASSERT_TRUE(WaitUntil([&] { return answers == 1; }));
    SpinFor(100);
    EXPECT_EQ(previews.DecodesRun(), 1);
    EXPECT_EQ(answers, 1);
}
