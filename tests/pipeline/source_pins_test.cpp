// The source filter's output pins: the media types they offer and accept, the buffers they ask
// for, the seeking interface, the pictures and PCM they deliver (plane order, row order, time
// stamps, discontinuities) and the delivery loop's answers to FillBuffer results.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "pipeline/orvik_audio_stream.h"
#include "pipeline/orvik_source.h"
#include "pipeline/orvik_video_stream.h"
#include "rig/source_rig.h"
#include "support/probe_support.h"

extern "C" {
#include <libavutil/imgutils.h>
}

using namespace std::chrono_literals;
using probe_test::Fixture;

namespace {

// REFERENCE_TIME counts in units of 100 ns, so a second is 10,000,000 of them and a millisecond
// 10,000.
constexpr REFERENCE_TIME kSecond = 10000000;
constexpr REFERENCE_TIME kMillisecond = 10000;
constexpr std::chrono::milliseconds kLong = 60s;

// ---- Video media types ----------------------------------------------------------------------------

struct VideoTypeCase {
    const char* file;
    int position;
    bool rgb;
    LONG width;
    LONG height;
    // For YV12 this is width x height x 3 / 2, as in 640 x 360 x 3 / 2 = 345,600; for RGB24 it is
    // the padded row size times the height.
    DWORD image_size;
    LONG row_bytes;  // RGB24 only
};

class VideoPinTypes : public ::testing::TestWithParam<VideoTypeCase> {};

// Asks the pin for the type at one position, compares the whole format block field by field, then
// hands the same type back to CheckMediaType: a type the pin offers must also be one it accepts.
TEST_P(VideoPinTypes, OffersYv12ThenRgb24WithTheVideoInfoBlock) {
    const VideoTypeCase& c = GetParam();
    COrvikSource source;
    ASSERT_EQ(S_OK, source.Load(Fixture(c.file).c_str(), nullptr));
    COrvikVideoStream* pin = source.VideoPin();
    ASSERT_NE(nullptr, pin);

    CMediaType mt;
    ASSERT_EQ(S_OK, pin->GetMediaType(c.position, &mt));
    EXPECT_EQ(MEDIATYPE_Video, *mt.Type());
    EXPECT_EQ(c.rgb ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_YV12, *mt.Subtype());
    EXPECT_EQ(FORMAT_VideoInfo, *mt.FormatType());
    EXPECT_TRUE(mt.IsFixedSize());
    EXPECT_FALSE(mt.IsTemporalCompressed());
    EXPECT_EQ(c.image_size, mt.GetSampleSize());
    // The size of a VIDEOINFOHEADER: two rectangles (32), two DWORDs (8), the 64-bit frame time
    // (8) and the BITMAPINFOHEADER (40).
    ASSERT_EQ(88u, mt.FormatLength());
    ASSERT_NE(nullptr, mt.Format());

    VIDEOINFOHEADER vih;
    // Copied out rather than cast, so the fields are read from a properly aligned structure
    // whatever the address of the format bytes.
    std::memcpy(&vih, mt.Format(), sizeof vih);
    for (const RECT& r : {vih.rcSource, vih.rcTarget}) {
        EXPECT_EQ(0, r.left);
        EXPECT_EQ(0, r.top);
        EXPECT_EQ(c.width, r.right);
        EXPECT_EQ(c.height, r.bottom);
    }
    EXPECT_EQ(0u, vih.dwBitRate);
    EXPECT_EQ(0u, vih.dwBitErrorRate);
    // The type announces no frame rate. Picture times travel with the samples instead, which
    // VideoTimesCountFromTheAudioStartAndAudioCarriesNone checks.
    EXPECT_EQ(0, vih.AvgTimePerFrame);
    const BITMAPINFOHEADER& bmi = vih.bmiHeader;
    EXPECT_EQ(40u, bmi.biSize);
    EXPECT_EQ(c.width, bmi.biWidth);
    // The height is positive for both types. For RGB24 that means a bottom-up picture, the row
    // order Rgb24RowsStartWithTheBottomLine relies on.
    EXPECT_EQ(c.height, bmi.biHeight);
    EXPECT_EQ(1, bmi.biPlanes);
    // YV12 has 8 bits of luma per pixel and two quarter-size chroma planes, which add 2 bits each:
    // 12 in total.
    EXPECT_EQ(c.rgb ? 24 : 12, bmi.biBitCount);
    EXPECT_EQ(c.rgb ? static_cast<DWORD>(BI_RGB) : static_cast<DWORD>(FOURCC_YV12), bmi.biCompression);
    EXPECT_EQ(c.image_size, bmi.biSizeImage);
    EXPECT_EQ(0, bmi.biXPelsPerMeter);
    EXPECT_EQ(0, bmi.biYPelsPerMeter);
    EXPECT_EQ(0u, bmi.biClrUsed);
    EXPECT_EQ(0u, bmi.biClrImportant);
    // YV12 cases leave row_bytes at 0 and skip this. RGB24 rows are padded to a multiple of four
    // bytes: 854 x 3 = 2,562 becomes 2,564, and 2,564 x 480 gives 1,230,720.
    if (c.rgb) {
        EXPECT_EQ(c.row_bytes, DibRowBytes(c.width, 24));
        EXPECT_EQ(static_cast<DWORD>(c.row_bytes * c.height), c.image_size);
    }
    EXPECT_EQ(S_OK, pin->CheckMediaType(&mt));
}

// 854 and 66 are widths whose RGB24 rows need padding (2,562 to 2,564 and 198 to 200 bytes); 640
// needs none, since 1,920 already divides by four. An image size computed without padding would
// pass for 640 alone.
INSTANTIATE_TEST_SUITE_P(Sizes, VideoPinTypes,
                         ::testing::Values(VideoTypeCase{"src_640x360.mkv", 0, false, 640, 360, 345600, 0},
                                           VideoTypeCase{"src_640x360.mkv", 1, true, 640, 360, 691200, 1920},
                                           VideoTypeCase{"src_854x480.mkv", 0, false, 854, 480, 614880, 0},
                                           VideoTypeCase{"src_854x480.mkv", 1, true, 854, 480, 1230720, 2564},
                                           VideoTypeCase{"probe_red_over_blue.mkv", 1, true, 66, 48, 9600, 200}));

TEST(VideoPin, PositionsPastTheTwoTypesAndBadArguments) {
    COrvikSource source;
    ASSERT_EQ(S_OK, source.Load(Fixture("src_640x360.mkv").c_str(), nullptr));
    COrvikVideoStream* pin = source.VideoPin();
    CMediaType mt;
    // Position 2 is the first one past YV12 (0) and RGB24 (1). VFW_S_NO_MORE_ITEMS is a success
    // code, so a caller that lists types has to compare for S_OK; a FAILED test would not end its
    // loop.
    EXPECT_EQ(VFW_S_NO_MORE_ITEMS, pin->GetMediaType(2, &mt));
    EXPECT_EQ(E_INVALIDARG, pin->GetMediaType(-1, &mt));
    EXPECT_EQ(E_POINTER, pin->GetMediaType(0, nullptr));
    EXPECT_EQ(E_POINTER, pin->CheckMediaType(nullptr));
}

TEST(VideoPin, AcceptsVideoInfoYv12AndRgb24Only) {
    COrvikSource source;
    ASSERT_EQ(S_OK, source.Load(Fixture("src_640x360.mkv").c_str(), nullptr));
    COrvikVideoStream* pin = source.VideoPin();
    struct Case {
        const char* what;
        GUID major;
        GUID subtype;
        GUID format;
        bool block;
        HRESULT expected;
    };
    // The first two rows are the accepted types. Each later row differs from the YV12 row in a
    // single respect, so a wrong answer points at the check responsible.
    const Case cases[] = {
        {"YV12", MEDIATYPE_Video, MEDIASUBTYPE_YV12, FORMAT_VideoInfo, true, S_OK},
        {"RGB24", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, true, S_OK},
        {"audio major type", MEDIATYPE_Audio, MEDIASUBTYPE_YV12, FORMAT_VideoInfo, true, E_INVALIDARG},
        {"PCM subtype", MEDIATYPE_Video, MEDIASUBTYPE_PCM, FORMAT_VideoInfo, true, E_INVALIDARG},
        {"second video-info form", MEDIATYPE_Video, MEDIASUBTYPE_YV12, FORMAT_VideoInfo2, true, E_INVALIDARG},
        {"no format block", MEDIATYPE_Video, MEDIASUBTYPE_YV12, FORMAT_VideoInfo, false, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        CMediaType mt;
        mt.SetType(&c.major);
        mt.SetSubtype(&c.subtype);
        mt.SetFormatType(&c.format);
        // The test writes no picture size into the block, yet the first two cases expect S_OK:
        // acceptance needs a block to be there, not one that repeats the pin's own dimensions.
        if (c.block) mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER));
        EXPECT_EQ(c.expected, pin->CheckMediaType(&mt)) << c.what;
    }
}

// ---- Audio media type -----------------------------------------------------------------------------

struct AudioTypeCase {
    const char* file;
    WORD channels;
    DWORD rate;
    // Bytes per sample frame: channels x 2 for 16-bit PCM, so 4 for stereo and 2 for mono.
    WORD block;
    // The rate times the block size, such as 44,100 x 4 = 176,400 for ac3_51.mkv.
    DWORD bytes_per_second;
};

class AudioPinTypes : public ::testing::TestWithParam<AudioTypeCase> {};

TEST_P(AudioPinTypes, Offers16BitPcmInTheTargetFormat) {
    const AudioTypeCase& c = GetParam();
    COrvikSource source;
    ASSERT_EQ(S_OK, source.Load(Fixture(c.file).c_str(), nullptr));
    COrvikAudioStream* pin = source.AudioPin();
    ASSERT_NE(nullptr, pin);

    CMediaType mt;
    ASSERT_EQ(S_OK, pin->GetMediaType(0, &mt));
    EXPECT_EQ(MEDIATYPE_Audio, *mt.Type());
    EXPECT_EQ(MEDIASUBTYPE_PCM, *mt.Subtype());
    EXPECT_EQ(FORMAT_WaveFormatEx, *mt.FormatType());
    // The packed size of a WAVEFORMATEX: 2 + 2 + 4 + 4 + 2 + 2 + 2 bytes, without padding at the
    // end.
    ASSERT_EQ(18u, mt.FormatLength());
    WAVEFORMATEX wfx;
    std::memcpy(&wfx, mt.Format(), sizeof wfx);
    EXPECT_EQ(WAVE_FORMAT_PCM, wfx.wFormatTag);
    EXPECT_EQ(c.channels, wfx.nChannels);
    EXPECT_EQ(c.rate, wfx.nSamplesPerSec);
    EXPECT_EQ(16, wfx.wBitsPerSample);
    EXPECT_EQ(c.block, wfx.nBlockAlign);
    EXPECT_EQ(c.bytes_per_second, wfx.nAvgBytesPerSec);
    EXPECT_EQ(0, wfx.cbSize);
    // For PCM the media type's sample size is one block, not one buffer.
    EXPECT_EQ(static_cast<ULONG>(c.block), mt.GetSampleSize());

    // Unlike the video pin there is a single type, so position 1 is already past the end.
    EXPECT_EQ(VFW_S_NO_MORE_ITEMS, pin->GetMediaType(1, &mt));
    EXPECT_EQ(E_INVALIDARG, pin->GetMediaType(-1, &mt));
    EXPECT_EQ(E_POINTER, pin->GetMediaType(0, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Files, AudioPinTypes,
                         ::testing::Values(
                             // 5.1 is delivered as stereo.
                             AudioTypeCase{"ac3_51.mkv", 2, 44100, 4, 176400},
                             AudioTypeCase{"probe_flac_51.mka", 2, 48000, 4, 192000},
                             AudioTypeCase{"audio.flac", 1, 48000, 2, 96000},
                             AudioTypeCase{"audio.wav", 1, 44100, 2, 88200}));

TEST(AudioPin, AcceptsItsOwnMajorTypeSubtypeAndFormatTypeWithoutComparingTheBlock) {
    COrvikSource source;
    ASSERT_EQ(S_OK, source.Load(Fixture("audio.flac").c_str(), nullptr));
    COrvikAudioStream* pin = source.AudioPin();
    CMediaType own;
    ASSERT_EQ(S_OK, pin->GetMediaType(0, &own));
    EXPECT_EQ(S_OK, pin->CheckMediaType(&own));
    // A different block (another rate) is still accepted.
    CMediaType other_block = own;
    // Changes the rate alone. The byte rate still says 96,000, so the block no longer agrees with
    // itself, and the pin is expected to accept it nevertheless.
    reinterpret_cast<WAVEFORMATEX*>(other_block.Format())->nSamplesPerSec = 8000;
    EXPECT_EQ(S_OK, pin->CheckMediaType(&other_block));
    CMediaType other_subtype = own;
    other_subtype.SetSubtype(&MEDIASUBTYPE_YV12);
    // A mismatch answers E_FAIL here, while the video pin answers E_INVALIDARG for the same kind
    // of mismatch.
    EXPECT_EQ(E_FAIL, pin->CheckMediaType(&other_subtype));
    CMediaType other_major = own;
    other_major.SetType(&MEDIATYPE_Video);
    EXPECT_EQ(E_FAIL, pin->CheckMediaType(&other_major));
    CMediaType other_format = own;
    other_format.SetFormatType(&FORMAT_VideoInfo);
    EXPECT_EQ(E_FAIL, pin->CheckMediaType(&other_format));
    EXPECT_EQ(E_POINTER, pin->CheckMediaType(nullptr));
}

// ---- Buffers and the seeking interface ------------------------------------------------------------

struct BufferCase {
    const char* file;
    bool rgb;           // connect the video pin as RGB24
    LONG video_buffer;  // 0: no video pin
    LONG audio_buffer;  // 0: no audio pin
    double duration_s;  // 0: the container has none
};

class PinBuffers : public ::testing::TestWithParam<BufferCase> {};

// Lets the rig connect the pins, then reads back what the connections agreed: one buffer per pin,
// of the size in the table, and a stop position equal to the duration.
TEST_P(PinBuffers, OneBufferOfThePictureOrAudioSizeAndTheDuration) {
    const BufferCase& c = GetParam();
    // Without a requested subtype the connection is expected to settle on YV12, the type at
    // position 0; RGB24 comes about just when the rig is told to ask for it.
    CSourceRig rig(c.rgb ? std::optional<GUID>(MEDIASUBTYPE_RGB24) : std::nullopt);
    ASSERT_EQ(S_OK, rig.Load(Fixture(c.file)));
    COrvikSource* source = rig.source();
    struct PinAndSize {
        CSeekableStream* pin;
        LONG size;
    };
    for (const PinAndSize& p :
         {PinAndSize{source->VideoPin(), c.video_buffer}, PinAndSize{source->AudioPin(), c.audio_buffer}}) {
        // A size of 0 in the table stands for a missing pin, so this checks that a pin exists
        // exactly when a size is given.
        ASSERT_EQ(p.size != 0, p.pin != nullptr);
        if (!p.pin) continue;
        ALLOCATOR_PROPERTIES props;
        ASSERT_EQ(S_OK, p.pin->Allocator()->GetProperties(&props));
        EXPECT_EQ(1, props.cBuffers);
        EXPECT_EQ(p.size, props.cbBuffer);
        // Start at -1, a value none of the calls should produce, so that a call which returns S_OK
        // without writing its result shows up below.
        LONGLONG duration = -1, stop = -1, current = -1;
        EXPECT_EQ(S_OK, p.pin->GetDuration(&duration));
        EXPECT_EQ(S_OK, p.pin->GetStopPosition(&stop));
        EXPECT_EQ(S_OK, p.pin->GetPositions(&current, nullptr));
        EXPECT_NEAR(c.duration_s, static_cast<double>(duration) / kSecond, 0.06) << c.file;
        EXPECT_EQ(duration, stop);
        EXPECT_EQ(0, current);
    }
    if (c.video_buffer) {
        EXPECT_EQ(c.rgb ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_YV12, *rig.video_sink()->ConnectedType().Subtype());
        EXPECT_EQ(c.rgb, source->VideoPin()->RgbOutput());
        // Looking at the offered types afterwards does not change what the connection agreed.
        CMediaType other;
        // Asks for the type that was not connected: position 0 (YV12) on an RGB24 connection,
        // position 1 (RGB24) on a YV12 one. RgbOutput must follow the connection and not the last
        // type somebody looked at.
        ASSERT_EQ(S_OK, source->VideoPin()->GetMediaType(c.rgb ? 0 : 1, &other));
        EXPECT_EQ(c.rgb, source->VideoPin()->RgbOutput());
    }
}

// The picture buffers are 320 x 240 x 3 / 2 = 115,200 bytes for YV12 and 640 x 360 x 3 = 691,200
// for RGB24. The audio buffer is the same 576,000 bytes for both files that have audio.
INSTANTIATE_TEST_SUITE_P(Files, PinBuffers,
                         ::testing::Values(BufferCase{"h264_aac.mkv", false, 320 * 240 * 3 / 2, 576000, 5.0},
                                           BufferCase{"src_640x360.mkv", true, 691200, 0, 0.4},
                                           BufferCase{"src_854x480.mkv", true, 1230720, 0, 0.4},
                                           BufferCase{"audio.wav", false, 0, 576000, 3.0}));

TEST(PinBuffers, AFileThatParsesWithNeitherUsableVideoNorAudioLoadsWithoutPins) {
    // Raw H.264 has no container duration, so the probe does not use its video.
    COrvikSource source;
    EXPECT_EQ(S_OK, source.Load(Fixture("no_duration.h264").c_str(), nullptr));
    // Load succeeds because the file parses, so S_OK does not promise a pin: callers have to look
    // at the pin count or at SeekingPin before they use one.
    EXPECT_EQ(0, source.GetPinCount());
    EXPECT_EQ(nullptr, source.SeekingPin());
    // State changes must still be answered when there is no pin to deliver anything.
    EXPECT_EQ(S_OK, source.Run(0));
    EXPECT_TRUE(source.QueuesFull()) << "without pins the worker reads nothing";
    EXPECT_EQ(S_OK, source.Stop());
}

// Grants less than asked: fewer buffers or smaller ones.
class StingyAllocator final : public IMemAllocator {
public:
    // (0, 1) grants one byte too few, (1, 0) one buffer too few, and (0, 0) exactly what was
    // asked.
    StingyAllocator(LONG buffers_less, LONG bytes_less) : buffers_less_(buffers_less), bytes_less_(bytes_less) {}
    // Keeps the untouched request for the test to inspect, then answers S_OK even when it grants
    // less. The pin can notice the shortfall only by comparing `actual` with what it wanted.
    HRESULT SetProperties(const ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override {
        requested = *request;
        *actual = *request;
        actual->cBuffers -= buffers_less_;
        actual->cbBuffer -= bytes_less_;
        return S_OK;
    }
    // Reports the request, not the reduced grant, so the shortage is visible nowhere but in the
    // result of SetProperties.
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) override {
        *props = requested;
        return S_OK;
    }
    // The test calls DecideBufferSize directly and never connects or runs, so memory and samples
    // are not needed and the rest of the interface refuses.
    HRESULT Commit() override { return E_NOTIMPL; }
    HRESULT Decommit() override { return E_NOTIMPL; }
    HRESULT GetBuffer(IMediaSample**, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) override { return E_NOTIMPL; }
    HRESULT ReleaseBuffer(IMediaSample*) override { return E_NOTIMPL; }
    ALLOCATOR_PROPERTIES requested;

private:
    LONG buffers_less_;
    LONG bytes_less_;
};

TEST(PinBuffers, AnAllocatorGrantingLessFailsTheConnection) {
    COrvikSource source;
    ASSERT_EQ(S_OK, source.Load(Fixture("h264_aac.mkv").c_str(), nullptr));
    // Plays the part of the downstream pin's wishes. The unusual alignment and prefix make it
    // visible who wins: the video pin passes 16 and 8 on, the audio pin replaces them with 1 and
    // 0.
    ALLOCATOR_PROPERTIES request;
    request.cbAlign = 16;
    request.cbPrefix = 8;

    // One byte short, 115,199 instead of 115,200, is already too little for a whole picture.
    StingyAllocator smaller_video(0, 1);
    EXPECT_EQ(E_FAIL, source.VideoPin()->DecideBufferSize(&smaller_video, &request));
    StingyAllocator exact_video(0, 0);
    EXPECT_EQ(S_OK, source.VideoPin()->DecideBufferSize(&exact_video, &request));
    // The video pin keeps the downstream pin's alignment and prefix; one buffer of a YV12 picture.
    EXPECT_EQ(1, exact_video.requested.cBuffers);
    // 115,200 bytes, with no padding between rows. FFmpeg's YUV420P has the same size as YV12; the
    // two differ in the order of the chroma planes.
    EXPECT_EQ(av_image_get_buffer_size(AV_PIX_FMT_YUV420P, 320, 240, 1), exact_video.requested.cbBuffer);
    EXPECT_EQ(16, exact_video.requested.cbAlign);
    EXPECT_EQ(8, exact_video.requested.cbPrefix);

    StingyAllocator smaller_audio(0, 1);
    EXPECT_EQ(E_FAIL, source.AudioPin()->DecideBufferSize(&smaller_audio, &request));
    // One buffer asked for, less one, leaves a grant of none, which must fail although the byte
    // size is right.
    StingyAllocator fewer_audio(1, 0);
    EXPECT_EQ(E_FAIL, source.AudioPin()->DecideBufferSize(&fewer_audio, &request));
    StingyAllocator exact_audio(0, 0);
    EXPECT_EQ(S_OK, source.AudioPin()->DecideBufferSize(&exact_audio, &request));
    EXPECT_EQ(1, exact_audio.requested.cBuffers);
    EXPECT_EQ(576000, exact_audio.requested.cbBuffer);
    EXPECT_EQ(1, exact_audio.requested.cbAlign);
    EXPECT_EQ(0, exact_audio.requested.cbPrefix);
}

TEST(PinSeeking, RateIsStoredStopAndRateChangesAreNotImplemented) {
    COrvikSource source;
    ASSERT_EQ(S_OK, source.Load(Fixture("h264_aac.mkv").c_str(), nullptr));
    for (CSeekableStream* pin :
         {static_cast<CSeekableStream*>(source.VideoPin()), static_cast<CSeekableStream*>(source.AudioPin())}) {
        // A rate must be above zero: zero and negative values are refused before anything is
        // stored.
        EXPECT_EQ(E_INVALIDARG, pin->SetRate(0.0));
        EXPECT_EQ(E_INVALIDARG, pin->SetRate(-1.0));
        EXPECT_EQ(S_OK, pin->SetRate(2.0));
        double rate = 0;
        EXPECT_EQ(S_OK, pin->GetRate(&rate));
        EXPECT_EQ(2.0, rate);
        LONGLONG stop = 2 * kSecond;
        // The current position is left alone and a stop position alone is given, which is the part
        // of SetPositions these pins do not support.
        EXPECT_EQ(E_NOTIMPL,
                  pin->SetPositions(nullptr, AM_SEEKING_NoPositioning, &stop, AM_SEEKING_AbsolutePositioning));
        EXPECT_EQ(E_NOTIMPL, pin->Notify(nullptr, Quality{}));
    }
}

// ---- What the pins deliver ------------------------------------------------------------------------

int Mean(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t count) {
    // The range must lie inside `bytes` and `count` must not be 0; the caller asserts the
    // picture's size first. The division drops the fraction, which is small beside the tolerance
    // of 4 used with it.
    long long sum = 0;
    for (std::size_t i = from; i < from + count; ++i) sum += bytes[i];
    return static_cast<int>(sum / static_cast<long long>(count));
}

TEST(VideoPinPictures, Yv12PlanesAreYThenVThenUAt1280x720) {
    CSourceRig rig;
    ASSERT_EQ(S_OK, rig.Load(Fixture("probe_red_720p.mkv")));
    // Has to be set before Run, because the first picture may arrive as soon as the graph starts.
    rig.video_sink()->KeepFirstPicture(true);
    ASSERT_EQ(S_OK, rig.Run());
    ASSERT_TRUE(rig.WaitForEnd(kLong));
    const std::vector<std::uint8_t> picture = rig.video_sink()->FirstPicture();
    // The luma plane takes 921,600 bytes, so the second plane starts there and the third at
    // 921,600 + 230,400 = 1,152,000, for 1,382,400 in total. Red has V and U far apart (240 and
    // 90), so swapped chroma planes miss the tolerance of 4 clearly.
    const std::size_t y = 1280 * 720;
    ASSERT_EQ(y * 3 / 2, picture.size());
    // Solid red in limited-range BT.601: Y 81, U 90, V 240.
    EXPECT_NEAR(81, Mean(picture, 0, y), 4);
    EXPECT_NEAR(240, Mean(picture, y, y / 4), 4) << "V plane second";
    EXPECT_NEAR(90, Mean(picture, y + y / 4, y / 4), 4) << "U plane last";
}

TEST(VideoPinPictures, Rgb24RowsStartWithTheBottomLine) {
    CSourceRig rig(MEDIASUBTYPE_RGB24);
    ASSERT_EQ(S_OK, rig.Load(Fixture("probe_red_over_blue.mkv")));
    rig.video_sink()->KeepFirstPicture(true);
    ASSERT_EQ(S_OK, rig.Run());
    ASSERT_TRUE(rig.WaitForEnd(kLong));
    const std::vector<std::uint8_t> picture = rig.video_sink()->FirstPicture();
    const std::size_t row = 200;  // 66 x 3 = 198, padded to 4
    ASSERT_EQ(row * 48, picture.size());
    // Blue, green, red per pixel. The first row is the bottom (blue) line, the last the top (red).
    const std::uint8_t* bottom = &picture[0];
    // The start of the last of 48 rows, at byte 9,400.
    const std::uint8_t* top = &picture[row * 47];
    // The first, a middle and the last pixel of the row. The last one ends at byte 197, just
    // before the two padding bytes; a wrong row size would shift the top row and miss the expected
    // colours.
    for (int x : {0, 33, 65}) {
        EXPECT_GT(bottom[x * 3 + 0], 200) << x;
        EXPECT_LT(bottom[x * 3 + 2], 60) << x;
        EXPECT_LT(top[x * 3 + 0], 60) << x;
        EXPECT_GT(top[x * 3 + 2], 200) << x;
    }
}

TEST(PinDelivery, FirstSampleAfterRunStopAndEverySeekIsADiscontinuity) {
    CSourceRig rig;
    ASSERT_EQ(S_OK, rig.Load(Fixture("h264_aac.mkv")));
    COrvikSource* source = rig.source();
    // Near the end of the 5 s file a single audio sample holds what is left.
    auto check = [&](const char* when, int audio_samples = 2) {
        for (CNullSink* sink : {rig.video_sink(), rig.audio_sink()}) {
            // A failed ASSERT returns from the lambda only, so the test goes on with the next
            // position. The wait comes first because records[0] needs at least one sample.
            ASSERT_TRUE(sink->WaitForSamplesSinceFlush(sink == rig.audio_sink() ? audio_samples : 2, kLong)) << when;
            const auto records = sink->RecordsSinceFlush();
            EXPECT_TRUE(records[0].discontinuity) << when;
            for (std::size_t i = 1; i < records.size(); ++i) EXPECT_FALSE(records[i].discontinuity) << when << " " << i;
        }
    };
    ASSERT_EQ(S_OK, rig.Run());
    check("after Run");
    // Forwards, back to the beginning, close to the end and back again, so that both directions
    // and both ends of the file are covered.
    for (REFERENCE_TIME position : {2 * kSecond, 0 * kSecond, 4 * kSecond, 1 * kSecond}) {
        ASSERT_EQ(S_OK, rig.Seek(position));
        // The temporary string lives until the call returns, so the pointer from c_str() stays
        // valid inside the lambda.
        check(("after a seek to " + std::to_string(position / kSecond) + " s").c_str(),
              position >= 3 * kSecond ? 1 : 2);
    }
    // Stop, then run again: the delivery loops start afresh.
    ASSERT_EQ(S_OK, rig.Stop());
    // Drops what the first run recorded, so that the last check judges samples of the second run
    // alone.
    rig.video_sink()->ClearRecord();
    rig.audio_sink()->ClearRecord();
    // The last seek left the source at 1 s. Seeking while stopped also shows that the new position
    // is kept for the next Run.
    ASSERT_EQ(S_OK, rig.Seek(0));
    ASSERT_EQ(S_OK, rig.Run());
    check("after Stop and Run");
    EXPECT_EQ(0, rig.events().Count(EC_ERRORABORT));
    (void)source;
}

TEST(PinDelivery, VideoTimesCountFromTheAudioStartAndAudioCarriesNone) {
    CSourceRig rig;
    ASSERT_EQ(S_OK, rig.Load(Fixture("h264_aac.mkv")));
    COrvikSource* source = rig.source();
    ASSERT_EQ(S_OK, rig.Run());
    ASSERT_TRUE(rig.WaitForEnd(kLong));
    const auto video = rig.video_sink()->Records();
    ASSERT_GT(video.size(), 10u);
    // Sample times are relative to the audio start, so the first picture carries the offset
    // between the two streams: it is not necessarily 0, and is negative when the video begins
    // first.
    EXPECT_EQ(source->VideoStart() - source->AudioStart(), video.front().start);
    // The first and the last picture are left out of the duration check. At 25 pictures a second
    // the others last 10,000,000 / 25 = 400,000 units.
    for (std::size_t i = 1; i + 1 < video.size(); ++i) {
        ASSERT_TRUE(video[i].has_time && video[i].stop_set);
        EXPECT_TRUE(video[i].sync_point);
        // 25 pictures a second.
        EXPECT_EQ(400000, video[i].stop - video[i].start) << i;
        // Times must join without gap or overlap. At i = 1 this also covers the stop time of the
        // first picture, whose duration is not checked.
        EXPECT_EQ(video[i].start, video[i - 1].stop) << i;
    }
    for (const auto& a : rig.audio_sink()->Records()) {
        EXPECT_FALSE(a.has_time);
        EXPECT_TRUE(a.sync_point);
    }
    // Every audio sample but the last carries at least 192,000 bytes.
    const auto audio = rig.audio_sink()->Records();
    // Written as i + 1 < size because size() - 1 would wrap round to a huge number for an empty
    // vector.
    for (std::size_t i = 0; i + 1 < audio.size(); ++i) EXPECT_GE(audio[i].length, 192000) << i;
}

TEST(PinDelivery, RealMediaAudioSamplesCarryAStartAndAnOpenEnd) {
    CSourceRig rig;
    ASSERT_EQ(S_OK, rig.Load(Fixture("src_real.rm")));
    ASSERT_NE(nullptr, rig.audio_sink());
    ASSERT_EQ(S_OK, rig.Run());
    ASSERT_TRUE(rig.WaitForEnd(kLong));
    const auto audio = rig.audio_sink()->Records();
    // Four seconds of mono AC-3 at 44.1 kHz (88,200 bytes a second): one sample of at least
    // 192,000 bytes, then what is left.
    ASSERT_EQ(2u, audio.size()) << rig.audio_sink()->Bytes() << " bytes";
    // Where the PCM delivered so far ends, and therefore where the next sample should begin.
    REFERENCE_TIME expected_start = 0;
    for (const SinkSampleRecord& r : audio) {
        ASSERT_TRUE(r.has_time && r.stop_set);
        // MAX_TIME as the stop time leaves the end open: the sample tells when it begins but not
        // when it ends.
        EXPECT_EQ(MAX_TIME, r.stop);
        // Within an AC-3 frame (1,536 samples, 35 ms) of where the PCM before it ended.
        EXPECT_NEAR(static_cast<double>(expected_start), static_cast<double>(r.start), 40.0 * kMillisecond);
        // Turns bytes into time: 192,000 bytes at 88,200 a second last about 2.18 s. The length is
        // widened to 64 bits before the multiplication, which would overflow 32 bits. Counting on
        // from the sample's real start keeps a small deviation from adding up.
        expected_start = r.start + static_cast<REFERENCE_TIME>(r.length) * kSecond / 88200;
    }
    // Stricter than the 40 ms allowed in the loop: the first sample must start at exactly 0.
    EXPECT_EQ(0, audio.front().start) << "the first packet is the audio start";
}

// ---- The delivery loop's answers to FillBuffer ----------------------------------------------------

// A pin whose FillBuffer answers what the test asks, on a real source filter.
class ScriptedStream final : public CSeekableStream {
public:
    // The four ways a FillBuffer call can end: a sample, the end of the stream, a failure code or
    // an exception.
    enum class Mode { Data, EndOfStream, Error, Throw };
    ScriptedStream(HRESULT* phr, COrvikSource* filter, Mode mode)
        : CSeekableStream(L"ScriptedStream", phr, filter, filter, L"Scripted"), mode_(mode) {}
    HRESULT GetMediaType(CMediaType* mt) override {
        mt->SetType(&MEDIATYPE_Audio);
        mt->SetSubtype(&MEDIASUBTYPE_PCM);
        mt->SetFormatType(&FORMAT_WaveFormatEx);
        mt->AllocFormatBuffer(sizeof(WAVEFORMATEX));
        return S_OK;
    }
    // Ignores the downstream wishes and asks for one small buffer; the 4 bytes FillBuffer declares
    // fit well within its 64.
    HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES*) override {
        ALLOCATOR_PROPERTIES wanted, actual;
        wanted.cBuffers = 1;
        wanted.cbBuffer = 64;
        wanted.cbAlign = 1;
        return alloc->SetProperties(&wanted, &actual);
    }
    // FillBuffer never waits for input here, so there is nothing to wake when the filter stops or
    // seeks.
    void AbortInput() override {}
    void ResumeInput() override {}
    // Atomic because the delivery thread counts while the test thread reads.
    std::atomic<int> fills{0};

protected:
    // The count and the data length are set before the mode is looked at. That matters for Throw:
    // the loop is expected to deliver the sample after containing the exception, and it then
    // already has a valid length.
    HRESULT FillBuffer(IMediaSample* sample) override {
        ++fills;
        sample->SetActualDataLength(4);
        switch (mode_) {
            case Mode::Data: return S_OK;
            // S_FALSE is a success code with a meaning of its own, so the loop has to tell it from
            // S_OK and not merely test for failure.
            case Mode::EndOfStream: return S_FALSE;
            case Mode::Error: return E_OUTOFMEMORY;
            case Mode::Throw: throw std::runtime_error("fault in FillBuffer");
        }
        return S_OK;
    }
    void LogEndOfStream() override {}

private:
    Mode mode_;
};

struct LoopCase {
    const char* what;
    ScriptedStream::Mode mode;
    bool end_of_stream;
    bool error_abort;
    // True when the loop must go on calling FillBuffer; false when it must end after the first
    // call.
    bool keeps_delivering;
};

class DeliveryLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(DeliveryLoop, AnswersFillBufferResults) {
    const LoopCase& c = GetParam();
    LogCapture log;
    CNullSink sink(L"Null");
    // The sink and the event log are declared outside the inner block, so they outlive the source
    // that delivers and reports to them.
    CFilterEventLog events;
    {
        COrvikSource source;
        ASSERT_EQ(S_OK, source.Load(Fixture("audio.wav").c_str(), nullptr));
        // Joined before Run, so that an error raised by the very first FillBuffer already has
        // somewhere to be reported.
        source.JoinFilterGraph(&events, L"Source");
        HRESULT hr = S_OK;
        auto* pin = new ScriptedStream(&hr, &source, c.mode);  // owned by the filter
        // Just the scripted pin is connected; the file's own audio pin stays unconnected and
        // delivers nothing to this sink.
        ASSERT_EQ(S_OK, pin->Connect(sink.InputPin(), nullptr));
        // The sink is started before the source, so the receiving side is ready when the first
        // sample comes.
        sink.Run(0);
        ASSERT_EQ(S_OK, source.Run(0));
        // Twenty samples show that the loop goes on: in the exception case FillBuffer throws on
        // each call, and the loop must survive each one.
        if (c.keeps_delivering) {
            ASSERT_TRUE(sink.WaitFor([](CNullSink& s) { return s.Samples() >= 20; }, kLong)) << c.what;
        } else {
            // A failure also ends the stream, so the sink is not left waiting for data that will
            // not come.
            ASSERT_TRUE(sink.WaitForEndOfStream(kLong)) << c.what;
        }
        EXPECT_EQ(S_OK, source.Stop());
        sink.Stop();
        if (!c.keeps_delivering) {
            EXPECT_EQ(1, pin->fills.load()) << c.what << ": the loop ended after one FillBuffer";
            // FillBuffer had already given the sample a length; the loop must drop it nevertheless
            // when the answer is not S_OK.
            EXPECT_EQ(0, sink.Samples()) << c.what;
        }
        // Both ends are disconnected while both pins still exist, since the source and its pin go
        // at the end of this block and the sink does not.
        pin->Disconnect();
        sink.InputPin()->Disconnect();
    }
    // Read after Stop and after the source is gone, so no delivery thread can still change the
    // counts.
    EXPECT_EQ(c.end_of_stream ? 1 : 0, sink.EndOfStreamCount()) << c.what;
    EXPECT_EQ(c.error_abort ? 1 : 0, events.Count(EC_ERRORABORT)) << c.what;
    if (c.error_abort) {
        // The event carries the HRESULT that FillBuffer returned. E_OUTOFMEMORY is 8007000e in
        // hexadecimal, the number the log line below shows.
        EXPECT_EQ(static_cast<LONG_PTR>(E_OUTOFMEMORY), events.Events().back().second);
        EXPECT_EQ(1, log.Count("CSeekableStream::DoBufferProcessingLoop: Scripted: Error!! No:8007000e"));
    }
}

INSTANTIATE_TEST_SUITE_P(Results, DeliveryLoop,
                         ::testing::Values(LoopCase{"S_OK", ScriptedStream::Mode::Data, false, false, true},
                                           LoopCase{"S_FALSE", ScriptedStream::Mode::EndOfStream, true, false, false},
                                           LoopCase{"failure", ScriptedStream::Mode::Error, true, true, false},
                                           // Contained: hr keeps its value (S_OK), so the sample is delivered.
                                           LoopCase{"exception", ScriptedStream::Mode::Throw, false, false, true}),
                         [](const ::testing::TestParamInfo<LoopCase>& info) {
                             // GoogleTest takes letters, digits and underscores in a test name, so
                             // other characters become underscores. The cast is needed because
                             // isalnum is undefined for negative char values.
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// A delivery thread that waits inside FillBuffer (here for the probe, which the test holds so the
// demuxer and the decoders cannot go on) must not hold the seeking lock: the application thread
// asks the pins for their duration and position at every seek and every 250 ms, and would wait as
// long as the pipeline waits. The generous limit only keeps a regression from hanging the run.
TEST(PinSeeking, DurationAnswersWhileTheDeliveryThreadsWaitForInput) {
    CSourceRig rig;
    ASSERT_EQ(S_OK, rig.Load(Fixture("h264_aac.mkv")));
    COrvikSource* source = rig.source();
    ASSERT_EQ(S_OK, rig.Run());
    // Makes sure that delivery is under way before the probe is held; otherwise the quiet period
    // below could be mere start-up time.
    ASSERT_TRUE(rig.audio_sink()->WaitForSamplesSinceFlush(1, kLong));

    std::unique_lock<std::recursive_mutex> probe(source->Probe()->Lock());
    // Once no sample has arrived for a while, both delivery threads sit in FillBuffer.
    for (int quiet = 0, rounds = 0; quiet < 3 && rounds < 600; ++rounds) {
        // Three rounds of 100 ms in a row without a new sample count as quiet, and one arriving
        // sample sets the count back to 0. The limit of 600 rounds bounds the wait at about a
        // minute.
        const int before = rig.audio_sink()->Samples() + rig.video_sink()->Samples();
        std::this_thread::sleep_for(100ms);
        quiet = (before == rig.audio_sink()->Samples() + rig.video_sink()->Samples()) ? quiet + 1 : 0;
    }
    for (CSeekableStream* pin :
         {static_cast<CSeekableStream*>(source->AudioPin()), static_cast<CSeekableStream*>(source->VideoPin())}) {
        // Asked from another thread so that a blocked call can be timed. This thread also holds
        // the probe's recursive lock and would pass straight through it, which would hide a
        // GetDuration that waits for the probe.
        auto answer = std::async(std::launch::async, [pin] {
            LONGLONG duration = -1;
            return pin->GetDuration(&duration) == S_OK ? duration : -1;
        });
        const bool answered = answer.wait_for(10s) == std::future_status::ready;
        // The future from std::async waits for its call when it is destroyed. If the ASSERT below
        // returned with the probe still locked, that wait would come before the unlock and the
        // test would hang instead of failing.
        if (!answered) probe.unlock();  // let the blocked call finish before failing
        ASSERT_TRUE(answered) << "GetDuration waited for the delivery thread";
        EXPECT_NEAR(5.0, static_cast<double>(answer.get()) / kSecond, 0.06);
    }
    // Released before Stop, which has to end threads that are held up waiting for the probe.
    probe.unlock();
    EXPECT_EQ(S_OK, rig.Stop());
}

}  // namespace
