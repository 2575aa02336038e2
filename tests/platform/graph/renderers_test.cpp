// The video and audio renderers driven directly by a synthetic source: timing, dropping, end of
// stream, flush, pictures, the widget, gain on the disk driver's output, the null output.
#include <gtest/gtest.h>

#include <SDL.h>

#include <QImage>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/graph/audio_renderer.h"
#include "platform/graph/audio_tempo.h"
#include "platform/graph/reference_clock.h"
#include "platform/graph/video_renderer.h"
#include "support/test_filters.h"

using namespace std::chrono_literals;

namespace {

// Source -> renderer on the system clock (or the renderer's own clock), outside a graph.
template <class Renderer>
struct Chain {
    explicit Chain(TestStreamConfig config)
        : source(std::make_unique<CTestSource>(std::vector<TestStreamConfig>{config})) {
        renderer = std::make_unique<Renderer>();
        source->JoinFilterGraph(&events, L"Source");
        renderer->JoinFilterGraph(&events, L"Renderer");
        EXPECT_EQ(source->GetPin(0)->Connect(renderer->GetPin(0), nullptr), S_OK);
        UseClock(&system_clock);
    }
    ~Chain() {
        renderer->Stop();
        source->Stop();
        source->GetPin(0)->Disconnect();
        renderer->GetPin(0)->Disconnect();
        source.reset();  // threads first
        renderer.reset();
    }
    void UseClock(IReferenceClock* clock) {
        source->SetSyncSource(clock);
        renderer->SetSyncSource(clock);
        this->clock = clock;
    }
    void Pause() {
        ASSERT_EQ(renderer->Pause(), S_OK);
        ASSERT_EQ(source->Pause(), S_OK);
    }
    // Run with stream time 0 at `offset` from now.
    void Run(REFERENCE_TIME offset = 0) {
        REFERENCE_TIME now = 0;
        clock->GetTime(&now);
        ASSERT_EQ(renderer->Run(now + offset), S_OK);
        ASSERT_EQ(source->Run(now + offset), S_OK);
    }
    CEventRecorder events;
    CSystemClock system_clock;
    IReferenceClock* clock = nullptr;
    std::unique_ptr<CTestSource> source;
    std::unique_ptr<Renderer> renderer;
};

TestStreamConfig Frames(int n, REFERENCE_TIME duration, bool times = true) {
    TestStreamConfig c;
    c.samples = n;
    c.frame_duration = duration;
    c.stamp_times = times;
    return c;
}

// ---- Video renderer ----------------------------------------------------------------------------

TEST(VideoRendererTest, AcceptsYv12AndRgb24Only) {
    CVideoRenderer r;
    auto* pin = r.GetPin(0);
    CMediaType yv12 = MakeVideoInfoType(MEDIASUBTYPE_YV12, 320, 240);
    CMediaType rgb = MakeVideoInfoType(MEDIASUBTYPE_RGB24, 320, 240);
    CMediaType pcm = MakePcmType(2, 48000);
    CMediaType tiny = MakeVideoInfoType(MEDIASUBTYPE_YV12, 0, 240);
    CMediaType noFormat(MEDIATYPE_Video);
    noFormat.SetSubtype(&MEDIASUBTYPE_YV12);
    noFormat.SetFormatType(&FORMAT_VideoInfo);
    EXPECT_EQ(pin->QueryAccept(&yv12), S_OK);
    EXPECT_EQ(pin->QueryAccept(&rgb), S_OK);
    EXPECT_EQ(pin->QueryAccept(&pcm), S_FALSE);
    EXPECT_EQ(pin->QueryAccept(&tiny), S_FALSE);
    EXPECT_EQ(pin->QueryAccept(&noFormat), S_FALSE);
    long w = 0, h = 0;
    EXPECT_EQ(r.GetVideoSize(&w, &h), VFW_E_NOT_CONNECTED);
}

TEST(VideoRendererTest, ShowsFramesNoEarlierThanTheirTimeAndCompletes) {
    Chain<CVideoRenderer> c(Frames(6, 1000000));  // 6 frames of 100 ms
    c.Pause();
    const auto start = std::chrono::steady_clock::now();
    c.Run();
    ASSERT_TRUE(c.events.WaitFor(EC_COMPLETE, 20000));
    // The last frame starts at 0.5 s; completion follows it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 480ms);
    const auto s = c.renderer->GetStats();
    EXPECT_EQ(s.received, 6);
    EXPECT_EQ(s.presented + s.dropped, 6);
    EXPECT_GE(s.presented, 1);
    EXPECT_GE(s.max_lateness, s.mean_lateness);
    EXPECT_GE(s.mean_lateness, 0);
}

TEST(VideoRendererTest, DropsLateFramesAndShowsUntimedOnesAtOnce) {
    {
        // Stream time is already 2 s when 10 frames of 0..0.4 s arrive: all late. One is shown
        // anyway because nothing was shown for a while; the rest are dropped.
        Chain<CVideoRenderer> c(Frames(10, 400000));
        c.Pause();
        c.Run(-2 * UNITS);
        ASSERT_TRUE(c.events.WaitFor(EC_COMPLETE, 20000));
        const auto s = c.renderer->GetStats();
        EXPECT_GE(s.dropped, 8);
        EXPECT_LE(s.presented, 2);
    }
    {
        // Untimed frames do not wait, even with stream time far from reaching anything.
        Chain<CVideoRenderer> c(Frames(5, 400000, /*times=*/false));
        c.Pause();
        c.Run(100 * UNITS);
        ASSERT_TRUE(c.events.WaitFor(EC_COMPLETE, 20000));
        EXPECT_EQ(c.renderer->GetStats().presented, 5);
    }
}

// A clock that stands still, as the audio clock does until the device has played the first sound.
class CFrozenClock : public IReferenceClock {
public:
    HRESULT GetTime(REFERENCE_TIME* time) override {
        *time = 50 * UNITS;
        return S_OK;
    }
};

TEST(VideoRendererTest, ShowsTheFirstPictureWhileTheClockStandsStillWhenItIsDueSoon) {
    const struct {
        REFERENCE_TIME early;  // how far the first picture lies ahead of the stream time
        long long shown;       // pictures shown while the clock stands still
    } cases[] = {
        {UNITS / 10, 1},  // 100 ms ahead: shown as a pause shows it; the next one waits
        {2 * UNITS, 0},   // 2 s ahead: waits for the clock like every other picture
    };
    for (const auto& tc : cases) {
        Chain<CVideoRenderer> c(Frames(5, 400000));
        CFrozenClock frozen;
        c.UseClock(&frozen);
        // Straight to running (the renderer first, so no picture arrives while it is paused, when
        // the first one would be shown anyway).
        c.Run(tc.early);
        ASSERT_TRUE(WaitUntil([&] { return c.renderer->GetStats().received >= 2; }, 10000));
        if (tc.shown > 0) {
            ASSERT_TRUE(WaitUntil([&] { return c.renderer->GetStats().presented >= tc.shown; }, 10000));
        }
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(c.renderer->GetStats().presented, tc.shown) << "ahead by " << tc.early;
        EXPECT_EQ(c.renderer->GetStats().dropped, 0);
    }
}

// The audio delay moves when a picture is due against the clock (positive: the sound later, so
// the picture earlier); the picture's own time stays what is reported as shown. Pictures of
// 400 ms at 0, 0.4, 0.8, ... and a clock that stands at stream time 1.0 s.
TEST(VideoRendererTest, TheAudioDelayShiftsWhenPicturesAreDue) {
    const struct {
        REFERENCE_TIME delay;
        long long handled;           // pictures shown or dropped as late: due at 1.0 s or before
        REFERENCE_TIME lastShown;    // the last picture shown (its own time)
    } cases[] = {
        {0, 3, 8000000},                 // 0, 0.4, 0.8 due; 0.4 late by more than its length
        {UNITS / 2, 4, 12000000},        // due 0.5 s earlier: 1.2 too
        {-UNITS / 2, 2, 4000000},        // due 0.5 s later: 0 and 0.4 only
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(CVideoRenderer::PictureDueTime(12000000, tc.delay), 12000000 - tc.delay);
        Chain<CVideoRenderer> c(Frames(6, 4000000));
        CFrozenClock frozen;  // 50 s: stream time 1.0 s when the run starts at 49 s
        c.UseClock(&frozen);
        c.renderer->SetAudioDelay(tc.delay);
        ASSERT_EQ(c.renderer->Run(49 * UNITS), S_OK);
        ASSERT_EQ(c.source->Run(49 * UNITS), S_OK);
        auto handled = [&] {
            const auto s = c.renderer->GetStats();
            return s.presented + s.dropped;
        };
        ASSERT_TRUE(WaitUntil([&] { return handled() >= tc.handled; }, 10000)) << tc.delay;
        std::this_thread::sleep_for(300ms);
        const auto s = c.renderer->GetStats();
        EXPECT_EQ(s.presented + s.dropped, tc.handled) << "delay " << tc.delay;
        EXPECT_TRUE(s.last_presented);
        EXPECT_EQ(s.last_start, tc.lastShown) << "delay " << tc.delay;
    }
}

TEST(VideoRendererTest, RejectsSamplesAfterEndOfStream) {
    Chain<CVideoRenderer> c(Frames(2, 400000, false));
    c.Pause();
    c.Run();
    ASSERT_TRUE(c.events.WaitFor(EC_COMPLETE, 20000));
    auto alloc = CMemAllocator::Create();
    ALLOCATOR_PROPERTIES req{1, 64 * 48 * 2, 1, 0}, actual;
    alloc->SetProperties(&req, &actual);
    alloc->Commit();
    IMediaSample* s = nullptr;
    ASSERT_EQ(alloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
    auto* input = dynamic_cast<IMemInputPin*>(c.renderer->GetPin(0));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->Receive(s), VFW_E_SAMPLE_REJECTED_EOS);
    // A flush clears the end of stream.
    c.renderer->GetPin(0)->BeginFlush();
    c.renderer->GetPin(0)->EndFlush();
    EXPECT_EQ(input->Receive(s), S_OK);
    s->Release();
}

TEST(VideoRendererTest, FlushDropsQueuedFramesAndPauseFreezesThePicture) {
    Chain<CVideoRenderer> c(Frames(500, 400000));
    c.Pause();
    // Paused: the first frame is shown, the others wait in the queue.
    ASSERT_TRUE(WaitUntil([&] { return c.renderer->GetStats().presented == 1; }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return c.renderer->GetStats().received >= 3; }, 10000));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(c.renderer->GetStats().presented, 1) << "paused: only the first picture";

    auto* alloc = dynamic_cast<CMemAllocator*>(static_cast<CBaseOutputPin*>(c.source->Stream(0))->Allocator());
    ASSERT_NE(alloc, nullptr);
    EXPECT_GE(alloc->OutstandingSamples(), 2);
    c.renderer->GetPin(0)->BeginFlush();
    EXPECT_TRUE(WaitUntil([&] { return alloc->OutstandingSamples() == 0; }, 10000)) << "queued frames released";
    const auto s = c.renderer->GetStats();
    EXPECT_GT(s.received, s.presented + s.dropped) << "dropped without being shown";
    c.renderer->GetPin(0)->EndFlush();
}

// The index the test source writes into the first bytes of every picture.
int PictureIndex(const CVideoRenderer::NativePicture& picture) {
    int index = -1;
    if (picture.data.size() >= sizeof index) std::memcpy(&index, picture.data.data(), sizeof index);
    return index;
}

TEST(VideoRendererTest, QueueHoldsFewPicturesWhileTheDecoderKeepsUp) {
    Chain<CVideoRenderer> c(Frames(500, 400000));
    c.Pause();
    // Paused: the first picture is shown and the queue fills to its bound; the sender then waits.
    ASSERT_TRUE(WaitUntil([&] { return c.renderer->GetStats().presented == 1; }, 10000));
    const long long bound = static_cast<long long>(c.renderer->QueueLimit());
    EXPECT_EQ(bound, 3);
    ASSERT_TRUE(WaitUntil([&] { return c.renderer->GetStats().received >= 1 + bound; }, 10000));
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(c.renderer->GetStats().received, 1 + bound) << "no more than the bound waits";
    auto* alloc = dynamic_cast<CMemAllocator*>(static_cast<CBaseOutputPin*>(c.source->Stream(0))->Allocator());
    ASSERT_NE(alloc, nullptr);
    // The queued pictures, the one on screen, and the one the sender holds while it waits.
    EXPECT_LE(alloc->OutstandingSamples(), bound + 2);
}

TEST(VideoRendererTest, QueueGrowsOnlyWhenItRanDryWhilePlaying) {
    const struct {
        int stall_every;
        bool grows;
    } cases[] = {
        {0, false},  // the source keeps up: the queue stays short
        {18, true},  // 700 ms stalls run a queue of 300 ms dry
    };
    for (const auto& tc : cases) {
        TestStreamConfig config = Frames(40, 1000000);  // 100 ms pictures
        config.stall_every = tc.stall_every;
        config.stall = 700ms;
        Chain<CVideoRenderer> c(config);
        c.Pause();
        c.Run();
        ASSERT_TRUE(c.events.WaitFor(EC_COMPLETE, 30000));
        if (tc.grows)
            EXPECT_GT(c.renderer->QueueLimit(), 3u) << "stalls every " << tc.stall_every;
        else
            EXPECT_EQ(c.renderer->QueueLimit(), 3u);
        EXPECT_LE(c.renderer->QueueLimit(), 10u);
    }
}

TEST(VideoRendererTest, ShownPictureStaysForAScreenshotAfterFlushAndStop) {
    Chain<CVideoRenderer> c(Frames(500, 400000));
    CVideoRenderer::NativePicture picture;
    EXPECT_FALSE(c.renderer->CopyLastPicture(picture)) << "nothing shown yet";
    c.Pause();
    ASSERT_TRUE(WaitUntil([&] { return c.renderer->GetStats().presented == 1; }, 10000));
    ASSERT_TRUE(c.renderer->CopyLastPicture(picture));
    EXPECT_EQ(PictureIndex(picture), 0);
    EXPECT_EQ(picture.width, 64);
    EXPECT_EQ(picture.height, 48);
    EXPECT_FALSE(picture.bgr24);
    ASSERT_EQ(picture.data.size(), 64u * 48u * 3u / 2u);
    EXPECT_EQ(picture.data[100], 16) << "the first picture's luma";
    // The copy is the caller's own: the renderer's picture is untouched by changes to it.
    picture.data[100] = 99;
    CVideoRenderer::NativePicture again;
    ASSERT_TRUE(c.renderer->CopyLastPicture(again));
    EXPECT_EQ(again.data[100], 16);

    // Playing on, the shown picture follows.
    c.Run();
    ASSERT_TRUE(WaitUntil([&] { return c.renderer->GetStats().presented >= 3; }, 10000));
    auto* alloc = dynamic_cast<CMemAllocator*>(static_cast<CBaseOutputPin*>(c.source->Stream(0))->Allocator());
    ASSERT_NE(alloc, nullptr);
    ASSERT_EQ(c.renderer->Pause(), S_OK);
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(c.renderer->CopyLastPicture(picture));
    const int shown = PictureIndex(picture);
    EXPECT_GE(shown, 2);
    EXPECT_EQ(picture.data[100], 16 + (shown * 20) % 220);

    // A flush gives every sample back; the picture on screen stays for a screenshot.
    c.renderer->GetPin(0)->BeginFlush();
    EXPECT_TRUE(WaitUntil([&] { return alloc->OutstandingSamples() == 0; }, 10000));
    ASSERT_TRUE(c.renderer->CopyLastPicture(again));
    EXPECT_EQ(PictureIndex(again), shown);
    EXPECT_EQ(again.data, picture.data);
    // Stopped (still flushing, so no new picture comes): the same picture.
    ASSERT_EQ(c.renderer->Stop(), S_OK);
    ASSERT_TRUE(c.renderer->CopyLastPicture(again));
    EXPECT_EQ(again.data, picture.data);
}

TEST(VideoRendererTest, PauseWhileRunningFreezesThePicture) {
    Chain<CVideoRenderer> c(Frames(500, 400000));
    c.Pause();
    c.Run();
    ASSERT_TRUE(WaitUntil([&] { return c.renderer->GetStats().presented >= 3; }, 10000));
    ASSERT_EQ(c.renderer->Pause(), S_OK);
    std::this_thread::sleep_for(50ms);
    const auto frozen = c.renderer->GetStats().presented;
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(c.renderer->GetStats().presented, frozen);
}

TEST(VideoRendererTest, ConvertsPicturesToRgb32) {
    const struct {
        bool rgb;
        int index;
        int expected;  // grey level
    } cases[] = {
        {false, 0, 0},    // luma 16: black
        {false, 5, 116},  // luma 116
        {true, 6, 120},   // RGB24 bytes 120
    };
    for (const auto& tc : cases) {
        TestStreamConfig cfg = Frames(tc.index + 1, 400000, false);
        cfg.offer_rgb_first = tc.rgb;
        Chain<CVideoRenderer> c(cfg);
        c.Pause();
        c.Run();
        ASSERT_TRUE(c.events.WaitFor(EC_COMPLETE, 20000));
        const QImage img = c.renderer->LastFrame();
        ASSERT_EQ(img.size(), QSize(64, 48));
        const QRgb px = img.pixel(32, 24);
        EXPECT_NEAR(qRed(px), tc.expected, 6) << tc.rgb << " " << tc.index;
        EXPECT_NEAR(qGreen(px), tc.expected, 6);
        EXPECT_NEAR(qBlue(px), tc.expected, 6);
    }
}

// The colour the source attaches to each picture (matrix, range) decides what the window shows:
// green #20C040 written in BT.709 limited and full range and in BT.601.
TEST(VideoRendererTest, ConvertsWithTheColourEachPictureCarries) {
    const struct {
        VideoColor color;
        std::uint8_t y, cb, cr;
    } cases[] = {
        {{VideoMatrix::BT709, false}, 144, 88, 63},
        {{VideoMatrix::BT709, true}, 149, 82, 54},
        {{VideoMatrix::BT601, false}, 127, 96, 67},
    };
    for (const auto& tc : cases) {
        TestStreamConfig cfg = Frames(2, 400000, false);
        cfg.color = tc.color;
        cfg.luma = tc.y;
        cfg.cb = tc.cb;
        cfg.cr = tc.cr;
        Chain<CVideoRenderer> c(cfg);
        c.Pause();
        c.Run();
        ASSERT_TRUE(c.events.WaitFor(EC_COMPLETE, 20000));
        const QRgb px = c.renderer->LastFrame().pixel(32, 24);
        const int matrix = static_cast<int>(tc.color.matrix);
        EXPECT_NEAR(qRed(px), 0x20, 4) << matrix << " full " << tc.color.full_range;
        EXPECT_NEAR(qGreen(px), 0xC0, 4) << matrix << " full " << tc.color.full_range;
        EXPECT_NEAR(qBlue(px), 0x40, 4) << matrix << " full " << tc.color.full_range;
    }
}

TEST(VideoRendererTest, PaintsIntoAChildWidgetAtItsSize) {
    TestApp();
    QWidget parent;
    parent.resize(400, 300);
    Chain<CVideoRenderer> c(Frames(500, 400000));
    ASSERT_EQ(c.renderer->put_Owner(&parent), S_OK);
    ASSERT_EQ(c.renderer->SetWindowPosition(10, 20, 160, 120), S_OK);
    parent.show();
    QWidget* video = c.renderer->VideoWidget();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->parentWidget(), &parent);
    EXPECT_EQ(video->geometry(), QRect(10, 20, 160, 120));
    // Black before any picture.
    QImage before = video->grab().toImage();
    EXPECT_EQ(qRed(before.pixel(80, 60)), 0);
    EXPECT_EQ(qGreen(before.pixel(80, 60)), 0);

    c.Pause();
    c.Run();
    ASSERT_TRUE(WaitUntil([&] { return c.renderer->LastFrame().size() == QSize(160, 120); }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return qGreen(video->grab().toImage().pixel(80, 60)) > 40; }, 10000))
        << "a grey frame is painted";
    // A resize is followed by pictures at the new size.
    c.renderer->SetWindowPosition(0, 0, 200, 100);
    EXPECT_TRUE(WaitUntil([&] { return c.renderer->LastFrame().size() == QSize(200, 100); }, 10000));
    // An odd size, not a multiple of 8 wide: the picture fills the widget to its last column and row.
    c.renderer->SetWindowPosition(0, 0, 157, 89);
    ASSERT_TRUE(WaitUntil([&] { return c.renderer->LastFrame().size() == QSize(157, 89); }, 10000));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const QImage shown = video->grab().toImage();
            return shown.size() == QSize(157, 89) && qGreen(shown.pixel(156, 88)) > 40 &&
                   qGreen(shown.pixel(0, 0)) > 40;
        },
        10000));
    c.renderer->put_Owner(nullptr);
    EXPECT_FALSE(video->isVisible());
}

TEST(VideoRendererTest, SurvivesItsWidgetBeingDestroyedWithTheParent) {
    TestApp();
    Chain<CVideoRenderer> c(Frames(500, 400000));
    {
        QWidget parent;
        parent.resize(100, 100);
        c.renderer->put_Owner(&parent);
        c.renderer->SetWindowPosition(0, 0, 100, 100);
        c.Pause();
        c.Run();
        ASSERT_TRUE(WaitUntil([&] { return c.renderer->GetStats().presented >= 2; }, 10000));
    }
    EXPECT_EQ(c.renderer->VideoWidget(), nullptr);
    const auto before = c.renderer->GetStats().presented;
    ASSERT_TRUE(WaitUntil([&] { return c.renderer->GetStats().presented > before + 2; }, 10000));
    EXPECT_EQ(c.renderer->LastFrame().size(), QSize(64, 48)) << "native size without a widget";
}

// ---- Audio renderer ----------------------------------------------------------------------------

class ScopedAudioDriver {
public:
    ScopedAudioDriver(const char* driver, const std::string& file = {}) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        if (!file.empty()) setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    }
    ~ScopedAudioDriver() {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
    }
};

TestStreamConfig Tone(int samples, int amplitude = 8000) {
    TestStreamConfig c;
    c.video = false;
    c.samples = samples;
    c.amplitude = amplitude;
    return c;
}

TEST(AudioRendererTest, GainFollowsHundredthsOfDecibels) {
    const struct {
        long volume;
        double gain;
    } cases[] = {{0, 1.0}, {-600, 0.501187}, {-2000, 0.1}, {-6000, 0.001}, {-9999, 1.00115e-5}, {-10000, 0.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(CAudioRenderer::GainForVolume(c.volume), c.gain, c.gain * 1e-4 + 1e-12) << c.volume;
    CAudioRenderer r;
    EXPECT_EQ(r.put_Volume(1), E_INVALIDARG);
    EXPECT_EQ(r.put_Volume(-10001), E_INVALIDARG);
    EXPECT_EQ(r.put_Volume(-10000), S_OK);
    // 16-bit integers or 32-bit floats, one to eight channels (up to 7.1).
    auto asFloat = [](CMediaType mt) {
        WAVEFORMATEX wfx;
        std::memcpy(&wfx, mt.Format(), sizeof wfx);
        wfx.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
        mt.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof wfx);
        return mt;
    };
    const struct {
        const char* name;
        CMediaType type;
        HRESULT accepted;
    } types[] = {
        {"8-bit mono", MakePcmType(1, 44100, 8), S_FALSE},
        {"16-bit stereo", MakePcmType(2, 44100), S_OK},
        {"16-bit 5.1", MakePcmType(6, 48000), S_OK},
        {"16-bit 7.1", MakePcmType(8, 48000), S_OK},
        {"16-bit, nine channels", MakePcmType(9, 48000), S_FALSE},
        {"32-bit integer", MakePcmType(2, 48000, 32), S_FALSE},
        {"32-bit float 5.1", asFloat(MakePcmType(6, 48000, 32)), S_OK},
        {"16 bits tagged float", asFloat(MakePcmType(2, 48000)), S_FALSE},
    };
    for (const auto& t : types) EXPECT_EQ(r.GetPin(0)->QueryAccept(&t.type), t.accepted) << t.name;
}

// Plays `samples` of the tone at `volume` into the disk driver's file and returns what was written.
std::vector<std::int16_t> PlayToDisk(long volume, int samples, const std::string& name) {
    const std::string path = std::string(TVX_TEST_HOME) + "/tmp/" + name;
    std::remove(path.c_str());
    {
        ScopedAudioDriver driver("disk", path);
        Chain<CAudioRenderer> c(Tone(samples));
        c.UseClock(c.renderer.get());
        EXPECT_FALSE(c.renderer->UsingNullOutput());
        c.renderer->put_Volume(volume);
        c.Pause();
        c.Run();
        EXPECT_TRUE(c.events.WaitFor(EC_COMPLETE, 20000));
        c.renderer->Stop();  // closes the device: the file is complete
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}

// Plays `samples` of a `hz` tone (100 ms each, 48 kHz stereo) at playback rate `rate` into the
// disk driver's file; returns what was written and, through `clockAdvance` and `wall`, how far the
// renderer's clock and the wall clock moved from Run to the end of stream.
std::vector<std::int16_t> PlayAtRateToDisk(double rate, int samples, double hz, const std::string& name,
                                           REFERENCE_TIME& clockAdvance, std::chrono::milliseconds& wall) {
    const std::string path = std::string(TVX_TEST_HOME) + "/tmp/" + name;
    std::remove(path.c_str());
    {
        ScopedAudioDriver driver("disk", path);
        TestStreamConfig config = Tone(samples);
        config.tone_hz = hz;
        Chain<CAudioRenderer> c(config);
        c.UseClock(c.renderer.get());
        EXPECT_EQ(c.renderer->SetPlaybackRate(rate), S_OK);
        EXPECT_DOUBLE_EQ(c.renderer->ClockRate(), rate);
        c.Pause();
        REFERENCE_TIME t0 = 0, t1 = 0;
        c.renderer->GetTime(&t0);
        const auto start = std::chrono::steady_clock::now();
        c.Run();
        EXPECT_TRUE(c.events.WaitFor(EC_COMPLETE, 20000));
        wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        c.renderer->GetTime(&t1);
        clockAdvance = t1 - t0;
        c.renderer->Stop();
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}

// Sign changes of the left channel over the frames that carry sound (silence before or after,
// which the disk driver writes while the device waits, is left out): two per period of a tone.
struct ToneShape {
    long long soundFrames = 0;
    long long crossings = 0;
    double Hz(int sampleRate) const {
        return soundFrames ? crossings / 2.0 * sampleRate / static_cast<double>(soundFrames) : 0;
    }
};
ToneShape MeasureTone(const std::vector<std::int16_t>& stereo) {
    std::size_t first = stereo.size(), last = 0;
    for (std::size_t i = 0; i + 1 < stereo.size(); i += 2)
        if (std::abs(stereo[i]) > 200) {
            first = std::min(first, i);
            last = i;
        }
    ToneShape shape;
    if (first >= last) return shape;
    shape.soundFrames = static_cast<long long>((last - first) / 2 + 1);
    int sign = 0;
    for (std::size_t i = first; i <= last; i += 2) {
        const int s = stereo[i] > 0 ? 1 : stereo[i] < 0 ? -1 : 0;
        if (s != 0 && sign != 0 && s != sign) ++shape.crossings;
        if (s != 0) sign = s;
    }
    return shape;
}

// At another rate the sound lasts 1/rate as long with its pitch kept (a 1 kHz tone stays at
// 1 kHz, where a plain resampling would move it to rate x 1 kHz), and the clock, which the
// pictures follow, counts media time: a second of tone at 2x takes half a second and moves it one.
TEST(AudioRendererTest, AnotherRateChangesTheTempoKeepsThePitchAndTheClockFollows) {
    const struct {
        double rate;
    } cases[] = {{1.0}, {2.0}, {0.5}, {4.0}, {0.25}};
    const int samples = 10;  // 1 s of tone
    int n = 0;
    for (const auto& c : cases) {
        REFERENCE_TIME advance = 0;
        std::chrono::milliseconds wall{};
        const auto pcm = PlayAtRateToDisk(c.rate, samples, 1000.0, "rate" + std::to_string(n++) + ".raw", advance, wall);
        const ToneShape tone = MeasureTone(pcm);
        const double expectedFrames = samples * 4800 / c.rate;
        EXPECT_NEAR(tone.soundFrames, expectedFrames, expectedFrames * 0.05 + 2400) << "rate " << c.rate;
        EXPECT_NEAR(tone.Hz(48000), 1000.0, 30.0) << "rate " << c.rate;
        // The clock counted the second of media (within what the device buffers), in 1 s / rate.
        // After the end it runs on at the rate, so reading it late (a loaded machine) adds to it:
        // the upper bound allows for that, and still refuses a clock that counted output time.
        EXPECT_GE(static_cast<double>(advance) / UNITS, 0.85) << "rate " << c.rate;
        EXPECT_LE(static_cast<double>(advance) / UNITS, 1.15 + 0.5 * c.rate) << "rate " << c.rate;
        EXPECT_GE(wall.count(), static_cast<long long>(1000 / c.rate * 0.85)) << "rate " << c.rate;
    }
}

// The rate changes while it plays: the chain made for the old rate is drained first, so every
// part of the tone is heard, and the clock still ends on the media's length.
TEST(AudioRendererTest, ARateChangeWhilePlayingLosesNoSound) {
    const std::string path = std::string(TVX_TEST_HOME) + "/tmp/rate_change.raw";
    std::remove(path.c_str());
    REFERENCE_TIME t0 = 0, t1 = 0;
    {
        ScopedAudioDriver driver("disk", path);
        TestStreamConfig config = Tone(30);  // 3 s
        config.tone_hz = 1000.0;
        Chain<CAudioRenderer> c(config);
        c.UseClock(c.renderer.get());
        c.Pause();
        c.renderer->GetTime(&t0);
        c.Run();
        std::this_thread::sleep_for(400ms);
        EXPECT_EQ(c.renderer->SetPlaybackRate(2.0), S_OK);
        std::this_thread::sleep_for(400ms);
        EXPECT_EQ(c.renderer->SetPlaybackRate(0.5), S_OK);
        std::this_thread::sleep_for(400ms);
        EXPECT_EQ(c.renderer->SetPlaybackRate(1.0), S_OK);
        EXPECT_TRUE(c.events.WaitFor(EC_COMPLETE, 20000));
        c.renderer->GetTime(&t1);
        c.renderer->Stop();
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    const ToneShape tone = MeasureTone(pcm);
    EXPECT_NEAR(tone.Hz(48000), 1000.0, 40.0);
    EXPECT_NEAR(static_cast<double>(t1 - t0) / UNITS, 3.0, 0.3) << "the clock counted every part of the media";
    EXPECT_EQ(CAudioRenderer().SetPlaybackRate(0.0), E_INVALIDARG);
}

TEST(AudioTempoTest, StagesStayWithinWhatOneFilterTakes) {
    const struct {
        double tempo, lowest, highest;
        std::vector<double> stages;
    } cases[] = {
        {1.0, 0.5, 100.0, {1.0}},     {2.0, 0.5, 100.0, {2.0}},        {4.0, 0.5, 100.0, {4.0}},
        {0.5, 0.5, 100.0, {0.5}},     {0.25, 0.5, 100.0, {0.5, 0.5}},  {0.75, 0.5, 100.0, {0.75}},
        {4.0, 0.5, 2.0, {2.0, 2.0}},  {3.0, 0.5, 2.0, {2.0, 1.5}},     {0.3, 0.5, 2.0, {0.5, 0.6}},
        {0.1, 0.5, 2.0, {0.5, 0.5, 0.5, 0.8}},
    };
    for (const auto& c : cases) {
        const std::vector<double> got = CAudioTempo::Stages(c.tempo, c.lowest, c.highest);
        ASSERT_EQ(got.size(), c.stages.size()) << c.tempo << " in " << c.lowest << ".." << c.highest;
        double product = 1;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i], c.stages[i], 1e-9) << c.tempo;
            product *= got[i];
        }
        EXPECT_NEAR(product, c.tempo, 1e-9);
    }
    double lowest = 0, highest = 0;
    CAudioTempo::StageLimits(lowest, highest);
    EXPECT_LE(lowest, 0.5);
    EXPECT_GE(highest, 2.0);
    // The installed filter builds the whole range the player offers, both sample formats.
    for (bool floatSamples : {false, true})
        for (double tempo : {0.25, 0.5, 1.5, 4.0}) {
            CAudioTempo t;
            EXPECT_TRUE(t.Open({44100, 2, floatSamples}, tempo)) << tempo;
        }
    CAudioTempo refused;
    EXPECT_FALSE(refused.Open({44100, 0, false}, 2.0));
    EXPECT_FALSE(refused.IsOpen());
}

// The system clock at another rate: continuous at the change, then rate x system time; never
// back, however the rate changes.
TEST(SystemClockTest, RunsAtTheRateFromWhereItWas) {
    CSystemClock clock;
    EXPECT_DOUBLE_EQ(clock.ClockRate(), 1.0);
    REFERENCE_TIME a = 0, b = 0, c = 0;
    clock.GetTime(&a);
    EXPECT_NEAR(static_cast<double>(a - CSystemClock::Now()), 0.0, 0.01 * UNITS) << "at 1: the system time";
    clock.SetRate(3.0);
    EXPECT_DOUBLE_EQ(clock.ClockRate(), 3.0);
    const REFERENCE_TIME s0 = CSystemClock::Now();
    clock.GetTime(&b);
    EXPECT_GE(b, a);
    EXPECT_LT(b - a, UNITS / 50) << "no jump at the change";
    std::this_thread::sleep_for(200ms);
    clock.GetTime(&c);
    const REFERENCE_TIME s1 = CSystemClock::Now();
    EXPECT_NEAR(static_cast<double>(c - b) / static_cast<double>(s1 - s0), 3.0, 0.1);
    clock.SetRate(0.25);
    REFERENCE_TIME d = 0;
    clock.GetTime(&d);
    EXPECT_GE(d, c);
    clock.SetRate(-1.0);  // refused: the rate stays
    EXPECT_DOUBLE_EQ(clock.ClockRate(), 0.25);
}

TEST(AudioRendererTest, DiskOutputCarriesTheToneAtTheSetGain) {
    const struct {
        long volume;
        int peak;
    } cases[] = {{0, 8000}, {-600, 4009}, {-10000, 0}};
    int n = 0;
    for (const auto& c : cases) {
        const auto pcm = PlayToDisk(c.volume, 3, "tone" + std::to_string(n++) + ".raw");
        ASSERT_GE(pcm.size(), 3u * 4800 * 2) << "all of the tone was played";
        int peak = 0;
        long long nonzero = 0;
        for (std::int16_t s : pcm) {
            peak = std::max(peak, std::abs(static_cast<int>(s)));
            nonzero += s != 0;
        }
        EXPECT_NEAR(peak, c.peak, 3) << c.volume;
        if (c.peak > 0) {
            EXPECT_GE(nonzero, 3 * 4800 * 2 * 9 / 10) << "the whole tone, not a part";
        }
    }
}

TEST(AudioRendererTest, ClockFollowsPlayedAudioAndStandsStillWhilePaused) {
    Chain<CAudioRenderer> c(Tone(10));  // 1 s
    c.UseClock(c.renderer.get());
    REFERENCE_TIME t0 = 0, t1 = 0;
    c.renderer->GetTime(&t0);
    c.Pause();
    std::this_thread::sleep_for(200ms);
    c.renderer->GetTime(&t1);
    EXPECT_EQ(t0, t1) << "paused before playing: no time passes";
    const auto start = std::chrono::steady_clock::now();
    c.Run();
    ASSERT_TRUE(c.events.WaitFor(EC_COMPLETE, 20000));
    // The device consumes in real time: one second of audio takes about a second.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
    REFERENCE_TIME t2 = 0;
    c.renderer->GetTime(&t2);
    EXPECT_GE(t2 - t1, 9 * UNITS / 10) << "the clock advanced with the played second";
    // After the end of stream the clock keeps running (for a longer video).
    std::this_thread::sleep_for(100ms);
    REFERENCE_TIME t3 = 0;
    c.renderer->GetTime(&t3);
    EXPECT_GT(t3, t2);
}

// The clock's arithmetic with simulated pulls: over a run it follows what the device consumed,
// whether its pulls come early, late or bunched, and stands still while starved or paused.
TEST(AudioClockTest, FollowsTheDevicesConsumptionHoweverItsPullsCome) {
    constexpr unsigned kRate = 48000;
    constexpr long long kChunk = 1024;                             // frames per pull
    constexpr REFERENCE_TIME kChunkTime = kChunk * UNITS / kRate;  // 21.33 ms
    struct Case {
        const char* name;
        REFERENCE_TIME period;  // system time between pulls
        int burst;              // pulls that come together each period
    } cases[] = {
        {"pulls exactly as fast as it plays", kChunkTime, 1},
        {"pulls a little early (a timer in whole milliseconds)", 21 * 10000, 1},
        {"pulls two chunks at once every other period", 2 * kChunkTime, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioClock clock;
        REFERENCE_TIME now = 1000 * UNITS;  // any system time
        clock.Resume(now);
        long long pulled = 0;
        for (int i = 0; i < 500; ++i) {
            for (int b = 0; b < c.burst; ++b) {
                clock.OnPull(kChunk, kRate, false, now);
                pulled += kChunk;
            }
            now += c.period;
        }
        const REFERENCE_TIME played = pulled * UNITS / kRate;
        const REFERENCE_TIME t = clock.Time(now);
        // Within what the device holds of the audio handed over, with no drift over 10 s.
        EXPECT_LE(t, played);
        EXPECT_GE(t, played - c.burst * kChunkTime - 10000);
    }

    // Starved: the next pull is 50 ms late; the clock stops at the end of the audio handed over
    // and goes on from there, so the gap is not counted as played.
    CAudioClock clock;
    REFERENCE_TIME now = 0;
    clock.Resume(now);
    clock.OnPull(kChunk, kRate, false, now);
    now += kChunkTime + 500000;
    EXPECT_EQ(clock.Time(now), kChunkTime);
    clock.OnPull(kChunk, kRate, false, now);
    EXPECT_EQ(clock.Time(now + 10000), kChunkTime + 10000);
    // Paused: still; resumed: runs through what the device still held, then waits for a pull.
    clock.Pause(now + 10000);
    EXPECT_EQ(clock.Time(now + 5 * UNITS), kChunkTime + 10000);
    now += 5 * UNITS;
    clock.Resume(now);
    EXPECT_EQ(clock.Time(now + UNITS), 2 * kChunkTime);
    // Closed device: what it held is gone; the clock never goes back.
    clock.Pause(now + UNITS);
    clock.Discard();
    clock.Resume(now + 2 * UNITS);
    EXPECT_EQ(clock.Time(now + 3 * UNITS), 2 * kChunkTime);
    // After the drained end of stream it runs on with the system clock.
    clock.OnPull(0, kRate, true, now + 3 * UNITS);
    EXPECT_EQ(clock.Time(now + 4 * UNITS), 2 * kChunkTime + UNITS);
}

TEST(AudioRendererTest, NullOutputConsumesInRealTimeWhenNoDeviceOpens) {
    ScopedAudioDriver driver("no-such-driver");
    Chain<CAudioRenderer> c(Tone(8));  // 0.8 s
    c.UseClock(c.renderer.get());
    c.Pause();
    EXPECT_TRUE(c.renderer->UsingNullOutput());
    const auto start = std::chrono::steady_clock::now();
    c.Run();
    ASSERT_TRUE(c.events.WaitFor(EC_COMPLETE, 20000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 700ms);
    EXPECT_EQ(c.renderer->PlayedFrames(), 8 * 4800);
    c.renderer->Stop();
    EXPECT_FALSE(c.renderer->UsingNullOutput());
}

// The program's hold: SDL's audio stays initialised from one renderer to the next (a load does not
// connect to the sound server afresh) until it is released; without it each renderer initialises
// it and ends it.
TEST(AudioRendererTest, TheProgramsHoldKeepsSdlAudioBetweenRenderers) {
    ScopedAudioDriver driver("dummy");
    {
        CAudioRenderer alone;
        EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);

    CAudioRenderer::PrepareAudioOutput();
    { CAudioRenderer first; }  // made while the preparing thread may still run: waits for it
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    { CAudioRenderer second; }
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    CAudioRenderer::ReleaseAudioOutput();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);

    // Released before any renderer came: the preparing thread is waited for, nothing stays held.
    CAudioRenderer::PrepareAudioOutput();
    CAudioRenderer::ReleaseAudioOutput();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST(AudioRendererTest, FlushDropsQueuedAudioAndStopWakesTheSender) {
    Chain<CAudioRenderer> c(Tone(1000));
    c.Pause();
    // Paused: the queue fills to its limit (2 s) and the sender waits.
    ASSERT_TRUE(WaitUntil([&] { return c.renderer->QueuedBytes() >= 2 * 192000; }, 10000));
    std::this_thread::sleep_for(50ms);
    const int filled = c.source->Stream(0)->filled.load();
    std::this_thread::sleep_for(200ms);
    EXPECT_LE(c.source->Stream(0)->filled.load(), filled + 1) << "the sender waits while the queue is full";
    c.renderer->GetPin(0)->BeginFlush();
    EXPECT_EQ(c.renderer->QueuedBytes(), 0);
    c.renderer->GetPin(0)->EndFlush();
    // A sender woken by the flush gives up that delivery and waits for its next command (a
    // source restarts its pins after a flush); whether it woke before the flush ended is timing,
    // so restart it as a source does.
    ASSERT_EQ(c.source->Stop(), S_OK);
    ASSERT_EQ(c.source->Pause(), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return c.renderer->QueuedBytes() >= 2 * 192000; }, 10000));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(c.renderer->Stop(), S_OK);
    ASSERT_EQ(c.source->Stop(), S_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

}  // namespace
