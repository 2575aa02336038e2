// The source filter on its own: load results, pins and queues by present stream kinds, the video
// and audio starts, seeks through the seeking pin only, the worker's end markers, the packet
// services the decoders wait on (VideoNotReady, the 260-packet rule) and prompt answers to the
// filter's state changes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "pipeline/orvik_audio_stream.h"
#include "pipeline/orvik_source.h"
#include "pipeline/orvik_video_stream.h"
#include "rig/source_rig.h"
#include "support/probe_support.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using probe_test::Fixture;
using probe_test::MakePacket;

namespace {

constexpr REFERENCE_TIME kSecond = 10000000;
constexpr REFERENCE_TIME kMillisecond = 10000;
// Generous: the suite runs on a loaded two-core machine.
constexpr std::chrono::milliseconds kLong = 60s;
constexpr int kLongMs = 60000;

// Runs `call` on another thread and returns its result, or fails the test when it does not return
// within the time-out (a hang shows as a failure, not as a stuck suite; the thread is then left
// behind, which ends the test program soon after anyway).
template <typename Call>
HRESULT ReturnsPromptly(Call call, const char* what) {
    auto result = std::async(std::launch::async, call);
    if (result.wait_for(kLong) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not return";
        std::abort();
    }
    return result.get();
}

// Takes every record of the queue: the number of real packets before the end marker, and whether
// the end marker came (rather than an empty, interrupted wait).
struct Drained {
    int packets = 0;
    bool ended = false;
};
Drained Drain(CPacketQueue2* queue) {
    Drained d;
    while (queue->Size() > 0) {
        AVPacket packet{};
        if (queue->Get(&packet)) {
            ++d.packets;
            CPacketQueue2::FreePacket(&packet);
        } else {
            d.ended = !queue->WasInterrupted();
            break;
        }
    }
    return d;
}

// ---- Load ----------------------------------------------------------------------------------------

TEST(SourceLoad, NullPathIsRejected) {
    COrvikSource source;
    EXPECT_EQ(E_POINTER, source.Load(nullptr, nullptr));
    EXPECT_EQ(E_POINTER, source.GetCurFile(nullptr, nullptr));
    EXPECT_EQ(0, source.GetPinCount());
}

TEST(SourceLoad, FilesWithNeitherVideoNorAudioFailWithTheLogLine) {
    for (const char* file : {"empty.mkv", "random.mkv", "no_such_file.mkv"}) {
        LogCapture log;
        COrvikSource source;
        const HRESULT hr = source.Load(Fixture(file).c_str(), nullptr);
        EXPECT_TRUE(FAILED(hr)) << file;
        EXPECT_EQ(0, source.GetPinCount()) << file;
        EXPECT_EQ(nullptr, source.SeekingPin()) << file;
        EXPECT_EQ(1, log.Count("COrvikSource::Load: Faild to load file: ")) << file;
        EXPECT_EQ(0, log.Count("File loaded successfully.")) << file;
    }
}

struct PinCase {
    const char* file;
    bool video;
    bool audio;
    bool subtitle;
};

class SourcePins : public ::testing::TestWithParam<PinCase> {};

TEST_P(SourcePins, PinsQueuesAndSeekingPinFollowThePresentKinds) {
    const PinCase& c = GetParam();
    LogCapture log;
    COrvikSource source;
    const std::wstring path = Fixture(c.file);
    ASSERT_EQ(S_OK, source.Load(path.c_str(), nullptr));
    EXPECT_EQ(1, log.Count("COrvikSource::Load: File loaded successfully."));

    EXPECT_EQ((c.video ? 1 : 0) + (c.audio ? 1 : 0), source.GetPinCount());
    EXPECT_EQ(c.video, source.VideoPin() != nullptr);
    EXPECT_EQ(c.video, source.VideoQueue() != nullptr);
    EXPECT_EQ(c.audio, source.AudioPin() != nullptr);
    EXPECT_EQ(c.audio, source.AudioQueue() != nullptr);
    EXPECT_EQ(c.subtitle, source.SubtitleQueue() != nullptr);
    if (c.video) {
        EXPECT_EQ(L"Video", source.VideoPin()->Name());
    }
    if (c.audio) {
        EXPECT_EQ(L"Audio", source.AudioPin()->Name());
    }

    // The audio pin seeks when there is one.
    CSeekableStream* expected =
        c.audio ? static_cast<CSeekableStream*>(source.AudioPin()) : static_cast<CSeekableStream*>(source.VideoPin());
    ASSERT_EQ(expected, source.SeekingPin());
    EXPECT_EQ(S_OK, source.SeekingPin()->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME));

    std::wstring current;
    EXPECT_EQ(S_OK, source.GetCurFile(&current, nullptr));
    EXPECT_EQ(path, current);
    // A filter plays one file.
    EXPECT_EQ(E_UNEXPECTED, source.Load(path.c_str(), nullptr));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SourcePins,
                         ::testing::Values(PinCase{"h264_aac.mkv", true, true, true},
                                           PinCase{"h264_aac.mp4", true, true, false},
                                           PinCase{"audio.mp3", false, true, false},
                                           PinCase{"src_video_only.mkv", true, false, false}));

// ---- Video start and audio start after the load ---------------------------------------------------

struct StartCase {
    const char* file;
    REFERENCE_TIME video_start;  // expected, within 10 ms
    bool audio_equals_video;     // else the audio start is `audio_start`
    REFERENCE_TIME audio_start;  // within 10 ms
};

class SourceStarts : public ::testing::TestWithParam<StartCase> {};

TEST_P(SourceStarts, AudioStartIsTheFirstAudioUnlessTwoSecondsFromTheVideo) {
    const StartCase& c = GetParam();
    COrvikSource source;
    ASSERT_EQ(S_OK, source.Load(Fixture(c.file).c_str(), nullptr));
    EXPECT_NEAR(static_cast<double>(c.video_start), static_cast<double>(source.VideoStart()), 10.0 * kMillisecond)
        << c.file;
    if (c.audio_equals_video) {
        EXPECT_EQ(source.VideoStart(), source.AudioStart()) << c.file;
    } else {
        EXPECT_NEAR(static_cast<double>(c.audio_start), static_cast<double>(source.AudioStart()), 10.0 * kMillisecond)
            << c.file;
    }
}

// The video queue stamps the first picture only when it lies more than 3 ms after the previous
// one, so a file whose first picture is at 0 has it restamped one default frame (333,333) before
// the second (400,000): a video start of 66,667.
INSTANTIATE_TEST_SUITE_P(Files, SourceStarts,
                         ::testing::Values(
                             // Video only: the audio start equals the video start.
                             StartCase{"src_video_only.mkv", 66667, true, 0},
                             // Audio only: the video start is 0; the first audio packet (AAC priming puts it 23 ms
                             // before the offset) counts when less than two whole seconds away from it.
                             StartCase{"src_audio_at_1s.mka", 0, false, 9770000},
                             StartCase{"src_audio_at_1_6s.mka", 0, false, 15770000},
                             StartCase{"src_audio_at_3s.mka", 0, true, 0},
                             // Audio 5 s after the video: reset to the video start.
                             StartCase{"src_late_audio.mkv", 66667, true, 0}));

// ---- Seeking --------------------------------------------------------------------------------------

TEST(SourceSeek, TheNonSeekingPinAnswersNotImplAndNothingMoves) {
    CSourceRig rig;
    ASSERT_EQ(S_OK, rig.Load(Fixture("h264_aac.mkv")));
    COrvikSource* source = rig.source();
    ASSERT_EQ(S_OK, rig.Run());
    ASSERT_TRUE(rig.video_sink()->WaitFor([](CNullSink& s) { return s.Samples() >= 3; }, kLong));
    const REFERENCE_TIME video_start = source->VideoStart();
    const REFERENCE_TIME audio_start = source->AudioStart();

    // Directly and through the pin's seeking interface, as the graph passes it to every pin.
    EXPECT_EQ(E_NOTIMPL, source->Seek(3 * kSecond, source->VideoPin()));
    EXPECT_EQ(E_NOTIMPL, source->Seek(3 * kSecond, nullptr));
    LONGLONG position = 3 * kSecond;
    EXPECT_EQ(E_NOTIMPL, source->VideoPin()->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                                          AM_SEEKING_NoPositioning));
    EXPECT_EQ(video_start, source->VideoStart());
    EXPECT_EQ(audio_start, source->AudioStart());
    // No flush reached the sinks: every record is still "since the last flush".
    EXPECT_EQ(rig.video_sink()->Records().size(), rig.video_sink()->RecordsSinceFlush().size());
    EXPECT_EQ(rig.audio_sink()->Records().size(), rig.audio_sink()->RecordsSinceFlush().size());

    // The audio pin seeks.
    EXPECT_EQ(S_OK, source->AudioPin()->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                                     AM_SEEKING_NoPositioning));
    EXPECT_NEAR(3.0, static_cast<double>(source->VideoStart()) / kSecond, 1.05);
    EXPECT_GT(source->VideoStart(), 1 * kSecond);
    EXPECT_EQ(S_OK, rig.Stop());
}

TEST(SourceSeek, TheDemuxWorkerReadsTheFileForASeekNotTheCaller) {
    // Subtitles too: their read-back before the target is part of the same refill.
    for (const char* file : {"h264_aac.mkv", "cf_long_line.mkv"}) {
        SCOPED_TRACE(file);
        CSourceRig rig;
        ASSERT_EQ(S_OK, rig.Load(Fixture(file)));
        COrvikSource* source = rig.source();
        EXPECT_EQ(std::this_thread::get_id(), source->LastRefillThread()) << "a load reads on its caller";
        ASSERT_EQ(S_OK, rig.Run());
        LONGLONG position = 2 * kSecond;
        ASSERT_EQ(S_OK, source->SeekingPin()->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                                           AM_SEEKING_NoPositioning));
        const std::thread::id reader = source->LastRefillThread();
        EXPECT_NE(std::thread::id(), reader);
        EXPECT_NE(std::this_thread::get_id(), reader) << "the seek's refill ran on the caller's thread";
        // The refill still did its work: the queues start at the target.
        EXPECT_EQ(2 * kSecond, source->AudioStart());
        EXPECT_NEAR(2.0, static_cast<double>(source->VideoStart()) / kSecond, 1.05);
        EXPECT_EQ(S_OK, rig.Stop());
    }
}

TEST(SourceSeek, AVideoOnlyFileSeeksThroughItsVideoPin) {
    CSourceRig rig;
    ASSERT_EQ(S_OK, rig.Load(Fixture("src_video_only.mkv")));
    COrvikSource* source = rig.source();
    ASSERT_EQ(static_cast<CSeekableStream*>(source->VideoPin()), source->SeekingPin());
    ASSERT_EQ(S_OK, rig.Run());
    // Played to its end first: a seek after the end refills the queues and restarts the pin.
    ASSERT_TRUE(rig.WaitForEnd(kLong));

    LONGLONG position = 1 * kSecond;
    ASSERT_EQ(S_OK, source->VideoPin()->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                                     AM_SEEKING_NoPositioning));
    // Key frames lie every second: the seek lands on the one at 1 s.
    EXPECT_NEAR(1.0, static_cast<double>(source->VideoStart()) / kSecond, 0.05);
    EXPECT_EQ(source->VideoStart(), source->AudioStart());
    ASSERT_TRUE(rig.video_sink()->WaitFor([](CNullSink& s) { return s.EndOfStreamCount() >= 2; }, kLong));
    const auto records = rig.video_sink()->RecordsSinceFlush();
    ASSERT_FALSE(records.empty());
    EXPECT_TRUE(records.front().discontinuity);
    // Times restart near 0 at the new position; the second half of the file follows.
    EXPECT_LT(std::llabs(records.front().start), 50 * kMillisecond);
    EXPECT_NEAR(25, static_cast<int>(records.size()), 1);
    EXPECT_EQ(S_OK, rig.Stop());
}

// ---- The worker -----------------------------------------------------------------------------------

TEST(SourceWorker, AtTheEndEveryQueueHoldsExactlyOneEndMarkerAndStopAnswersAtOnce) {
    // Nothing is connected, so nothing consumes: the short file is read to its end.
    LogCapture log;
    COrvikSource source;
    ASSERT_EQ(S_OK, source.Load(Fixture("src_short_av.mkv").c_str(), nullptr));
    ASSERT_NE(nullptr, source.VideoQueue());
    ASSERT_NE(nullptr, source.AudioQueue());
    ASSERT_NE(nullptr, source.SubtitleQueue());

    ASSERT_EQ(S_OK, ReturnsPromptly([&] { return source.Pause(); }, "Pause"));
    ASSERT_TRUE(WaitUntil([&] { return !source.WorkerParsing(); }, kLongMs));

    Drained video = Drain(source.VideoQueue());
    Drained audio = Drain(source.AudioQueue());
    Drained subtitle = Drain(source.SubtitleQueue());
    // Ten pictures; twenty audio packets, less the one before the video start; two events. The
    // load's queue seek put the first of each kind.
    EXPECT_EQ(10, video.packets);
    EXPECT_TRUE(video.ended);
    EXPECT_EQ(19, audio.packets);
    EXPECT_TRUE(audio.ended);
    EXPECT_EQ(2, subtitle.packets);
    EXPECT_TRUE(subtitle.ended);

    // Pause and Run restart the parsing loop at the end of the file: it puts no second marker.
    ASSERT_EQ(S_OK, ReturnsPromptly([&] { return source.Pause(); }, "Pause"));
    ASSERT_TRUE(WaitUntil([&] { return !source.WorkerParsing(); }, kLongMs));
    ASSERT_EQ(S_OK, ReturnsPromptly([&] { return source.Run(0); }, "Run"));
    ASSERT_TRUE(WaitUntil([&] { return !source.WorkerParsing(); }, kLongMs));
    EXPECT_EQ(0, source.VideoQueue()->Size());
    EXPECT_EQ(0, source.AudioQueue()->Size());
    EXPECT_EQ(0, source.SubtitleQueue()->Size());
    EXPECT_EQ(0, source.VideoPacketsPut());
    EXPECT_EQ(0, source.AudioPacketsPut());

    // The worker is idle; Stop is answered at once.
    EXPECT_EQ(S_OK, ReturnsPromptly([&] { return source.Stop(); }, "Stop"));
    EXPECT_EQ(1, log.Count("COrvikSource::ThreadProc: Worker thread initializing..."));
}

TEST(SourceWorker, PauseAndRunWhileParsingAreAnsweredByTheParsingLoop) {
    COrvikSource source;
    ASSERT_EQ(S_OK, source.Load(Fixture("h264_aac.mkv").c_str(), nullptr));
    ASSERT_EQ(S_OK, ReturnsPromptly([&] { return source.Pause(); }, "Pause"));
    // Nothing consumes, so the loop keeps polling with both queues over ten packets.
    ASSERT_TRUE(WaitUntil([&] { return source.QueuesFull(); }, kLongMs));
    EXPECT_TRUE(source.WorkerParsing());
    EXPECT_GT(source.VideoQueue()->Size(), COrvikSource::kQueueFullPackets);
    EXPECT_GT(source.AudioQueue()->Size(), COrvikSource::kQueueFullPackets);
    EXPECT_EQ(S_OK, ReturnsPromptly([&] { return source.Pause(); }, "Pause while parsing"));
    EXPECT_EQ(S_OK, ReturnsPromptly([&] { return source.Run(0); }, "Run while parsing"));
    EXPECT_TRUE(source.WorkerParsing());
    EXPECT_EQ(S_OK, ReturnsPromptly([&] { return source.Stop(); }, "Stop while parsing"));
    EXPECT_FALSE(source.WorkerParsing());
    // Stop flushes the video and the audio queue.
    EXPECT_EQ(0, source.VideoQueue()->Size());
    EXPECT_EQ(0, source.AudioQueue()->Size());
}

// ---- Packet services for the decoders -------------------------------------------------------------

TEST(SourceServices, VideoNotReadyHoldsForOneToFourRealPacketsUntilTheEnd) {
    COrvikSource source;
    ASSERT_EQ(S_OK, source.Load(Fixture("h264_aac.mkv").c_str(), nullptr));
    CPacketQueueVideo* video = source.VideoQueue();
    video->Flush();
    EXPECT_FALSE(source.VideoNotReady()) << "empty";
    for (int n = 1; n <= 5; ++n) {
        AVPacket packet = MakePacket(n * 40);
        video->Put(&packet);
        EXPECT_EQ(n < COrvikSource::kVideoReadyPackets, source.VideoNotReady()) << n << " packets";
    }
    // The end marker first: nothing more is coming.
    video->Flush();
    video->PutEndOfFile();
    AVPacket packet = MakePacket(400);
    video->Put(&packet);
    EXPECT_FALSE(source.VideoNotReady());
}

TEST(SourceServices, VideoNotReadyEndsOnceTheWorkerQueuedTheEndMarker) {
    // Fewer than five pictures left at the end of a file must not hold the decoder forever.
    COrvikSource source;
    ASSERT_EQ(S_OK, source.Load(Fixture("src_short_av.mkv").c_str(), nullptr));
    ASSERT_EQ(S_OK, source.Pause());
    ASSERT_TRUE(WaitUntil([&] { return !source.WorkerParsing(); }, kLongMs));
    CPacketQueueVideo* video = source.VideoQueue();
    while (video->Size() > 3) {
        AVPacket packet{};
        ASSERT_TRUE(video->Get(&packet));
        CPacketQueue2::FreePacket(&packet);
    }
    // Two real packets and the end marker.
    EXPECT_FALSE(source.VideoNotReady());
    EXPECT_EQ(S_OK, source.Stop());
}

// Over 260 queued video packets the audio waits for the video to catch up, but it never ends
// for it: a video that is not consumed opens the gate after a short stall, a wait can always be
// aborted, and at 260 the audio is taken at once.
TEST(SourceServices, TakeAudioPacketWaitsBehindAVideoBacklogButNeverEndsTheAudio) {
    COrvikSource source;
    ASSERT_EQ(S_OK, source.Load(Fixture("h264_aac.mkv").c_str(), nullptr));
    CPacketQueueVideo* video = source.VideoQueue();
    CPacketQueue2* audio = source.AudioQueue();
    int stamp = 0;
    auto pile_video_up_to = [&](int size) {
        while (video->Size() < size) {
            AVPacket packet = MakePacket(1000 + 40 * stamp++);
            video->Put(&packet);
        }
    };
    auto add_audio = [&] {
        AVPacket packet = MakePacket(5000 + 40 * stamp++);
        audio->Put(&packet);
    };
    AVPacket taken{};

    // A video that is being read holds the audio back until it is down to 260.
    pile_video_up_to(CVideoBacklogGate::kPackets + 6);
    add_audio();
    std::thread reader([&] {
        while (video->Size() > CVideoBacklogGate::kPackets - 1) {
            std::this_thread::sleep_for(20ms);
            AVPacket dropped{};
            if (video->Get(&dropped)) CPacketQueue2::FreePacket(&dropped);
        }
    });
    EXPECT_EQ(S_OK, ReturnsPromptly([&] { return source.TakeAudioPacket(&taken) ? S_OK : S_FALSE; },
                                    "TakeAudioPacket behind a draining video"));
    EXPECT_LE(video->Size(), CVideoBacklogGate::kPackets);
    CPacketQueue2::FreePacket(&taken);
    reader.join();

    // Nobody reads the video: after the stall the audio packet is taken all the same.
    pile_video_up_to(CVideoBacklogGate::kPackets + 1);
    add_audio();
    const int audio_before = audio->Size();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(S_OK, ReturnsPromptly([&] { return source.TakeAudioPacket(&taken) ? S_OK : S_FALSE; },
                                    "TakeAudioPacket behind a stalled video"));
    EXPECT_GE(std::chrono::steady_clock::now() - started, CVideoBacklogGate::kStall);
    EXPECT_EQ(audio_before - 1, audio->Size());
    CPacketQueue2::FreePacket(&taken);

    // An aborted wait (a stop or seek) answers false at once, as an interruption, not an end.
    audio->Abort();
    EXPECT_EQ(S_OK, ReturnsPromptly([&] { return source.TakeAudioPacket(&taken) ? S_FALSE : S_OK; },
                                    "TakeAudioPacket on an aborted queue"));
    EXPECT_TRUE(audio->WasInterrupted());
    audio->Resume();
}

TEST(SourceServices, AudioAloneReachesItsEndThoughTheUnreadVideoPilesUp) {
    // Only the audio pin is connected: the video queue grows with nobody reading it, far past 260
    // packets; the audio still plays to the end of its stream.
    CNullSink audio_sink(L"Null Audio");
    auto source = std::make_unique<COrvikSource>();
    ASSERT_EQ(S_OK, source->Load(Fixture("src_dense_video.mkv").c_str(), nullptr));
    ASSERT_NE(nullptr, source->VideoPin());
    ASSERT_EQ(S_OK, source->AudioPin()->Connect(audio_sink.InputPin(), nullptr));
    audio_sink.Run(0);
    ASSERT_EQ(S_OK, source->Run(0));
    ASSERT_TRUE(audio_sink.WaitForEndOfStream(kLong));
    EXPECT_GT(source->VideoQueue()->Size(), CVideoBacklogGate::kPackets);
    const double seconds = static_cast<double>(audio_sink.Bytes()) / (48000 * 2);
    EXPECT_GT(seconds, 5.8) << "the 6 s of audio were cut short";
    EXPECT_EQ(1, audio_sink.EndOfStreamCount());
    EXPECT_EQ(S_OK, ReturnsPromptly([&] { return source->Stop(); }, "Stop"));
    audio_sink.Stop();
    source.reset();
}

}  // namespace
