// libFuzzer target for external subtitle files: the search beside the media, the choice, the
// encoding detection, the SRT conversion through FFmpeg's SubRip decoder, the WebVTT, MicroDVD and
// SubViewer conversion through libavformat's demuxers, the UTF-8 copy, libass reading the script
// from memory as a track, and drawing it onto a small picture at a few times: the whole path a
// subtitle file downloaded from anywhere takes through the player.
//
// Input: the first byte chooses the file (bit 0: .srt or .ass, unless bits 3-4 say otherwise:
// 1 .vtt, 2 .sub, 3 .ssa) and how the rest is stored (bits 1-2: as it is, behind a UTF-16LE mark,
// behind a UTF-8 mark, or as it is); the rest is the file's content. The mark variants let the
// fuzzer reach the UTF-16 and UTF-8 branches at once; 8-bit text in any code page comes as it is
// (and goes through uchardet and iconv).
//
// Set-up: a profile of its own in a fresh folder under TMPDIR (XDG_DATA_HOME and TMPDIR point
// there, so converted scripts land there too), and the renderers set up once for 64 x 48.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/logger.h"
#include "app/misc_func.h"
#include "subtitle/subtitle.h"
#include "subtitle/subtitle_file.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

std::string g_folder;  // "<tmp>/tvx-fuzz-subtitle-<pid>/media/"

void Check(bool condition) {
    if (!condition) std::abort();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/tvx-fuzz-subtitle-" + std::to_string(::getpid());
    std::string cmd = "mkdir -p '" + base + "/data' '" + base + "/tmp' '" + base + "/media'";
    if (std::system(cmd.c_str()) != 0) std::abort();
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("TMPDIR", (base + "/tmp/").c_str(), 1);
    g_folder = base + "/media/";
    av_log_set_level(AV_LOG_QUIET);
    CLogger::Instance().EnableOutput(false);
    CSubtitle::Setup(64, 48);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const char* const kExtensions[] = {"srt", "ass", "vtt", "sub", "ssa"};
    const int format = (data[0] >> 3) & 3;
    const char* ext = format == 0 ? ((data[0] & 1) != 0 ? "srt" : "ass") : kExtensions[format + 1];
    std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
    switch ((data[0] >> 1) & 3) {
        case 1: content.insert(0, "\xFF\xFE", 2); break;
        case 2: content.insert(0, "\xEF\xBB\xBF", 3); break;
        default: break;
    }
    for (const char* other : kExtensions) ::unlink((g_folder + "clip." + other).c_str());
    const std::string subtitle = g_folder + "clip." + ext;
    WriteAll(subtitle, content);

    const std::wstring media = FromAnsi(g_folder + "clip.mkv");
    SubmitSubtitle(kSubtitleExternalFile, 0, media.c_str());
    WaitForSubtitleLoads();
    // The file beside the media is always found and becomes the current subtitle.
    Check(CurrentSubtitleFile() == FromAnsi(subtitle));

    std::vector<std::uint8_t> picture(64 * 48 * 3 / 2, 0x10);  // YV12
    for (std::int64_t t : {0LL, 1500LL, 62000LL, 3600000LL}) {
        int base_line = 48;
        RenderSubtitles(picture.data(), 64, 48, t, base_line, 64);
    }
    std::vector<std::uint8_t> rgb(64 * 3 * 48, 0);
    SetSubtitleRgbOutput(true);
    int base_line = 48;
    RenderSubtitles(rgb.data(), 64, -48, 1500, base_line, 64);
    SetSubtitleRgbOutput(false);
    ResetSubtitles(kSubtitleExternalFile);
    return 0;
}
