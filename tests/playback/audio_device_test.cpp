// The sound device: SDL's devices listed (through its dummy driver), a switch while playing that
// keeps the position, a device that is gone played on the default one, and the choice remembered
// in its state file.
#include "playback/audio_device_state.h"
#include "support/playback_fixture.h"

namespace {

constexpr REFERENCE_TIME kMs = 10000;

class AudioDeviceTest : public PlaybackE2E {
protected:
    void TearDown() override {
        PlaybackE2E::TearDown();
        controller_.SetAudioDevice(std::wstring());  // the next test starts on the default
    }
    // The audio clock, which runs only while sound is handed to an output.
    REFERENCE_TIME Clock() { return engine().GetRendererStats().audioClock100ns; }
};

TEST_F(AudioDeviceTest, SwitchingWhilePlayingKeepsThePositionAndAGoneDeviceFallsBack) {
    const std::vector<std::wstring> devices = controller_.AudioDevices();
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(devices.front(), L"System audio output device");  // what SDL's dummy driver offers

    CClipInfo clip(FixturePathW("h264_aac.mkv"));
    ASSERT_TRUE(controller_.Load(&clip));
    controller_.TogglePlay();
    ASSERT_TRUE(WaitUntil([&] { return Clock() > 800 * kMs; }, 10000));
    EXPECT_EQ(controller_.PlayingAudioDevice(), L"");

    const REFERENCE_TIME before = controller_.GetPositionTime();
    controller_.SetAudioDevice(devices.front());
    EXPECT_EQ(controller_.PlayingAudioDevice(), devices.front());
    EXPECT_EQ(controller_.GetStateName(), L"Playing");
    const REFERENCE_TIME after = controller_.GetPositionTime();
    EXPECT_GE(after, before);
    EXPECT_LT(after, before + 500 * kMs);
    // The sound goes on from there on the new device.
    const REFERENCE_TIME clockThen = Clock();
    ASSERT_TRUE(WaitUntil([&] { return Clock() > clockThen + 300 * kMs; }, 5000));

    // A device that is not there: the sound plays on the default one, the choice stays.
    controller_.SetAudioDevice(L"USB Headset That Is Gone");
    EXPECT_EQ(controller_.PlayingAudioDevice(), L"");
    EXPECT_EQ(controller_.GetAudioDevice(), L"USB Headset That Is Gone");
    const REFERENCE_TIME clockGone = Clock();
    ASSERT_TRUE(WaitUntil([&] { return Clock() > clockGone + 300 * kMs; }, 5000));
    EXPECT_EQ(controller_.GetStateName(), L"Playing");
}

TEST_F(AudioDeviceTest, TheChoiceIsRememberedAndOpensTheNextItem) {
    const std::vector<std::wstring> devices = controller_.AudioDevices();
    ASSERT_FALSE(devices.empty());
    controller_.SetAudioDevice(devices.front());
    EXPECT_EQ(RememberedAudioDevice(), devices.front());
    {
        // The next run: its controller starts with the remembered device.
        QWidget other;
        CPlaybackController next;
        ASSERT_TRUE(next.Init(&other));
        EXPECT_EQ(next.GetAudioDevice(), devices.front());
    }
    // Chosen while stopped: the next item's sound opens there.
    CClipInfo clip(FixturePathW("audio.flac"));
    ASSERT_TRUE(controller_.Load(&clip));
    controller_.TogglePlay();
    ASSERT_TRUE(WaitUntil([&] { return Clock() > 100 * kMs; }, 10000));
    EXPECT_EQ(controller_.PlayingAudioDevice(), devices.front());

    controller_.SetAudioDevice(std::wstring());
    EXPECT_EQ(RememberedAudioDevice(), L"");
    EXPECT_EQ(controller_.PlayingAudioDevice(), L"");
}

TEST(AudioDeviceState, NamesAreOneLine) {
    const struct {
        const wchar_t* name;
        const wchar_t* remembered;
    } cases[] = {
        {L"Built-in Audio Analog Stereo", L"Built-in Audio Analog Stereo"},
        {L"Kopfhörer (USB) — 2", L"Kopfhörer (USB) — 2"},
        {L"Speakers\nsecond line", L"Speakers"},
        {L"", L""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(RememberAudioDevice(c.name));
        EXPECT_EQ(RememberedAudioDevice(), c.remembered);
    }
    EXPECT_NE(AudioDeviceStateFile().find("/TVX/audio_device"), std::string::npos);
}

}  // namespace

namespace {

// SDL's dummy device takes any channel count: a 5.1 stream goes out with its six channels, a
// mono one with one.
TEST_F(AudioDeviceTest, FiveOneGoesOutWithSixChannelsToADeviceThatTakesThem) {
    const struct {
        const char* file;
        int channels;
    } cases[] = {{"music/center_51.flac", 6}, {"audio.flac", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CClipInfo clip(FixturePathW(c.file));
        ASSERT_TRUE(controller_.Load(&clip));
        controller_.TogglePlay();
        ASSERT_TRUE(WaitUntil([&] { return Clock() > 100 * kMs; }, 10000));
        EXPECT_EQ(engine().GetRendererStats().audioOutputChannels, c.channels);
        engine().Stop();
    }
}

}  // namespace
