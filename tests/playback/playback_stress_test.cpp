// End to end: a long run of loads, seeks, pauses, aborts and item changes that must never hang or
// race (run it under the thread and address sanitizer builds as well); the last item still plays
// to its end.
#include <random>

#include "support/playback_fixture.h"

namespace {

TEST_F(PlaybackE2E, ManyLoadsSeeksAndPausesNeverHang) {
    const char* files[] = {"h264_aac.mkv",  "audio.mp3",    "playback/long20.mkv", "mpeg4_mp3.avi",
                           "two_audio.mkv", "mpeg2_mp2.ts", "audio.opus",          "playback/video_only20.mkv"};
    std::mt19937 rng(20261216);
    std::vector<std::unique_ptr<CClipInfo>> clips;
    for (int i = 0; i < 40; ++i) {
        clips.push_back(std::make_unique<CClipInfo>(FixturePathW(files[i % std::size(files)])));
        CClipInfo* clip = clips.back().get();
        ASSERT_TRUE(controller_.Load(clip)) << i;
        controller_.TogglePlay();
        SpinFor(std::uniform_int_distribution<int>(30, 250)(rng));
        const int duration = static_cast<int>(engine().GetDuration());
        switch (i % 4) {
            case 0: engine().SetPosition(duration / 2); break;
            case 1:
                controller_.TogglePlay();  // pause
                engine().SetPosition(duration > 2 ? duration - 2 : 0);
                engine().SetPosition(0);
                controller_.TogglePlay();  // resume
                break;
            case 2:
                controller_.Abort();
                controller_.TogglePlay();
                break;
            case 3:
                engine().SetPosition(duration);  // right at the end
                break;
        }
        SpinFor(std::uniform_int_distribution<int>(0, 150)(rng));
        // The controller's state always follows the engine's last status ("Completed" leaves
        // the stopped state).
        const std::wstring status = engine().GetStatus();
        EXPECT_EQ(controller_.GetStateName(), status == L"Completed" ? L"Stopped" : status) << i;
    }
    // After all that the last item still plays to its end.
    events_.Clear();
    CClipInfo last(FixturePathW("h264_aac.mkv"));
    ASSERT_TRUE(controller_.Load(&last));
    controller_.TogglePlay();
    ASSERT_TRUE(WaitFor(L"MediaCompleted", 1, 60000)) << JoinNames(events_.StatusNames());
}

}  // namespace
