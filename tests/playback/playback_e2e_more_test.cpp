// End to end: the AVI and MPEG-TS fixtures and every audio-only format load, play from their
// start to their end in real time, and report their end in order.
#include "support/playback_fixture.h"

namespace {

TEST_F(PlaybackE2E, OtherContainersAndAudioOnlyFixturesPlayToTheirEnd) {
    for (const char* name :
         {"mpeg4_mp3.avi", "mpeg2_mp2.ts", "audio.mp3", "audio.flac", "audio.wav", "audio.ogg", "audio.opus"})
        PlayToEnd(name);
}

}  // namespace
