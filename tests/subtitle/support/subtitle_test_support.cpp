/*
 * Prepares the subtitle module for a test and supplies its inputs and checks. BeginSubtitleTest
 * installs a clock that reads g_test_ticks, so time moves only when that variable is changed, and
 * EndSubtitleTest takes the clock out again. Pictures are plain byte vectors: the Make functions
 * fill them, ChangedLuma compares two of them, and the Save functions describe their planes to
 * SavePng, which converts and encodes through FFmpeg. The rest reads and writes files, builds
 * folder paths and submits an external subtitle.
 */
#include "support/subtitle_test_support.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include "app/logger.h"
#include "app/misc_func.h"
#include "subtitle/subtitle.h"
#include "subtitle/subtitle_blend.h"
#include "subtitle/subtitle_file.h"
#include "subtitle/subtitle_internal.h"

std::int64_t g_test_ticks = 1000;
std::int64_t TestTicks() { return g_test_ticks; }

void BeginSubtitleTest(int width, int height) {
    SetSubtitleTickSource(TestTicks);
    g_test_ticks = 1000;
    SetSubtitleRgbOutput(false);
    CSubtitle::Setup(width, height);
}

void EndSubtitleTest() {
    ShutdownSubtitles();
    SetSubtitleTickSource(nullptr);
    SetSubtitleRgbOutput(false);
}

std::vector<std::uint8_t> MakeYv12(int width, int height, std::uint8_t y, std::uint8_t c) {
    // A 4 x 2 picture has 8 luma bytes and 12 in all; the last 4 are the two chroma planes of 2
    // bytes each.
    const std::size_t luma = static_cast<std::size_t>(width) * height;
    std::vector<std::uint8_t> picture(luma + luma / 2, c);
    std::fill(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(luma), y);
    return picture;
}

std::vector<std::uint8_t> MakeRgb24(int width, int height, std::uint8_t value) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(Rgb24Stride(width)) * height, value);
}

std::string ReadBytes(const std::string& path) {
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string FreshFolder(const std::string& name) {
    std::string folder = std::string(TVX_TEST_HOME) + "/" + name + "/";
    // Deletes whatever an earlier run left under this name; a folder that does not exist is no
    // error.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::string TempDir() {
    const char* tmp = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp/, so dir is not empty when back() reads
    // it.
    std::string dir = (tmp && *tmp) ? tmp : "/tmp/";
    if (dir.back() != '/') dir += '/';
    return dir;
}

bool ChangedLuma(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int width, int height,
                 Box& box) {
    // Starts inverted so that the first differing sample sets all four edges. Right and bottom are
    // exclusive: a single change at (3, 2) gives 3, 2, 4, 3. With no change the box stays
    // inverted, so look at the result before using it.
    box = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    bool any = false;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            if (a[at] == b[at]) continue;
            any = true;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    return any;
}

// Every block comes from av_mallocz so that avsubtitle_free can release the whole subtitle; the
// caller owns the result.
AVSubtitle MakeBitmap(int x, int y, int w, int h, std::uint32_t colour) {
    AVSubtitle sub{};
    sub.num_rects = 1;
    sub.rects = static_cast<AVSubtitleRect**>(av_mallocz(sizeof(AVSubtitleRect*)));
    AVSubtitleRect* r = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
    sub.rects[0] = r;
    r->type = SUBTITLE_BITMAP;
    r->x = x;
    r->y = y;
    r->w = w;
    r->h = h;
    r->nb_colors = 4;
    const int line = std::max(w, 0) + 3;  // a padded row: the renderer must use the line size
    const int rows = std::max(h, 0);
    r->linesize[0] = line;
    // With w = 4 a row is 7 bytes, 1 1 1 1 3 3 3. The extra byte keeps the allocation non-empty
    // when h is zero or negative.
    r->data[0] = static_cast<std::uint8_t*>(av_mallocz(static_cast<std::size_t>(line) * rows + 1));
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < line; ++j) r->data[0][i * line + j] = j < w ? 1 : 3;
    if (rows > 0 && w > 0) r->data[0][0] = 0;  // top-left pixel uses the transparent entry
    r->data[1] = static_cast<std::uint8_t*>(av_mallocz(AVPALETTE_SIZE));
    auto* palette = reinterpret_cast<std::uint32_t*>(r->data[1]);
    palette[1] = colour;
    palette[3] = 0xFF00FF00u;  // would show as green if padding were read
    return sub;
}

namespace {

// Converts one picture to RGB24 with the scaler and encodes it as PNG.
bool SavePng(const std::string& path, const std::uint8_t* const src[4], const int src_lines[4], AVPixelFormat format,
             int width, int height) {
    SwsContext* sws =
        sws_getContext(width, height, format, width, height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
    AVFrame* frame = av_frame_alloc();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    bool ok = sws && frame && context && packet;
    if (ok) {
        frame->format = AV_PIX_FMT_RGB24;
        frame->width = width;
        frame->height = height;
        ok = av_frame_get_buffer(frame, 0) == 0;
    }
    if (ok) ok = sws_scale(sws, src, src_lines, 0, height, frame->data, frame->linesize) == height;
    if (ok) {
        context->width = width;
        context->height = height;
        context->pix_fmt = AV_PIX_FMT_RGB24;
        context->time_base = AVRational{1, 25};
        // The null frame ends the stream, so the encoder hands out the packet instead of asking
        // for more input.
        ok = avcodec_open2(context, codec, nullptr) == 0 && avcodec_send_frame(context, frame) == 0 &&
             avcodec_send_frame(context, nullptr) == 0 && avcodec_receive_packet(context, packet) == 0;
    }
    if (ok) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(packet->data), packet->size);
        ok = static_cast<bool>(out);
    }
    // Reached on success and failure alike; these free functions accept null, so a partly
    // completed setup is released too.
    av_packet_free(&packet);
    avcodec_free_context(&context);
    av_frame_free(&frame);
    sws_freeContext(sws);
    return ok;
}

}  // namespace

bool SaveYv12Png(const std::string& path, const std::vector<std::uint8_t>& picture, int width, int height) {
    const std::size_t luma = static_cast<std::size_t>(width) * height;
    // For 4 x 2 the V plane starts at byte 8 and U at 10, so 8 + 2 * 2 = 12 bytes are needed.
    if (picture.size() < luma + 2 * (luma / 4)) return false;
    // YV12 keeps V before U; the scaler's YUV420P wants U second.
    const std::uint8_t* src[4] = {picture.data(), picture.data() + luma + luma / 4, picture.data() + luma, nullptr};
    const int lines[4] = {width, width / 2, width / 2, 0};
    return SavePng(path, src, lines, AV_PIX_FMT_YUV420P, width, height);
}

bool SaveRgb24Png(const std::string& path, const std::vector<std::uint8_t>& picture, int width, int height) {
    const int stride = Rgb24Stride(width);
    if (picture.size() < static_cast<std::size_t>(stride) * height) return false;
    // Bottom-up rows: start at the last row and walk backwards.
    const std::uint8_t* src[4] = {picture.data() + static_cast<std::size_t>(stride) * (height - 1), nullptr, nullptr,
                                  nullptr};
    // The negative stride makes the scaler step back one row at a time: with stride 16 and 3 rows
    // it reads from bytes 32, 16 and 0.
    const int lines[4] = {-stride, 0, 0, 0};
    return SavePng(path, src, lines, AV_PIX_FMT_BGR24, width, height);
}

std::string ConvertedDir() { return ToAnsiCopy(ConvertedSubtitleFolder()); }

void SubmitExternalAndWait(const wchar_t* path) {
    SubmitSubtitle(kSubtitleExternalFile, 0, path);
    WaitForSubtitleLoads();
}
