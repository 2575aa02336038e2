#pragma once
// Helpers shared by the subtitle tests: pictures, a controllable tick source, files.
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "app/logger.h"
#include "support/log_capture.h"

// A YV12 picture: luma filled with y, both chroma planes with c.
std::vector<std::uint8_t> MakeYv12(int width, int height, std::uint8_t y = 16, std::uint8_t c = 128);
// An RGB24 picture (bottom-up, rows padded to 4 bytes) filled with one byte value.
std::vector<std::uint8_t> MakeRgb24(int width, int height, std::uint8_t value);

// Test tick source: SetSubtitleTickSource(TestTicks) and set g_test_ticks.
extern std::int64_t g_test_ticks;
std::int64_t TestTicks();

// Subtitle state for one test: the test tick source at 1000 ms, YV12 output, libass set up for
// width x height. EndSubtitleTest shuts the module down and restores the tick source and output.
void BeginSubtitleTest(int width, int height);
void EndSubtitleTest();

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
// A fresh empty folder under the test's home: TVX_TEST_HOME/<name>/ (trailing '/').
std::string FreshFolder(const std::string& name);
std::string TempDir();  // $TMPDIR with a trailing '/'
std::string ConvertedDir();  // the private folder of converted scripts, trailing '/'

// SubmitSubtitle(kSubtitleExternalFile, 0, path), then waits for the loader thread to finish.
void SubmitExternalAndWait(const wchar_t* path);

// Bounding box of the luma samples that differ between two YV12 pictures; false when none.
struct Box {
    int left, top, right, bottom;
};
bool ChangedLuma(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int width, int height,
                 Box& box);

// A decoded bitmap subtitle allocated the way FFmpeg's decoders do: one rectangle at (x, y) of
// w x h pixels with palette entry 1 = colour, rows padded with index 3 (a green that must never
// show), the top-left pixel on the transparent entry 0.
AVSubtitle MakeBitmap(int x, int y, int w, int h, std::uint32_t colour);

// Writes a YV12 picture (Y, V, U planes; line length = width) or an RGB24 picture (bottom-up rows
// of B, G, R padded to 4 bytes) as a PNG file, through FFmpeg's scaler and PNG encoder, so a test
// can leave what it drew in the build tree for a person to look at. False on failure.
bool SaveYv12Png(const std::string& path, const std::vector<std::uint8_t>& picture, int width, int height);
bool SaveRgb24Png(const std::string& path, const std::vector<std::uint8_t>& picture, int width, int height);
