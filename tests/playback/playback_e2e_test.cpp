// End to end: every Matroska and MP4 fixture (H.264 with AAC, AC-3 5.1, two audio streams, video
// only, and a raw stream whose source offers no pin) loads, plays from its start to its end in real
// time, and reports its end in order. The other containers are in playback_e2e_more_test.cpp.
#include "support/playback_fixture.h"

namespace {

TEST_F(PlaybackE2E, MatroskaAndMp4FixturesPlayToTheirEnd) {
    for (const char* name : {"h264_aac.mkv", "h264_aac.mp4", "side/movie.mp4", "two_audio.mkv", "ac3_51.mkv",
                             "src_video_only.mkv", "no_duration.h264"})
        PlayToEnd(name);
}

}  // namespace
