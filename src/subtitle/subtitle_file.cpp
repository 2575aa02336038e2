// External subtitle files: search, choice, SRT conversion, UTF-8 copies and the file renderer.
#include "subtitle/subtitle_file.h"

extern "C" {
#include <ass/ass.h>
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "app/app_folder.h"
#include "app/file_path.h"
#include "app/logger.h"
#include "app/misc_func.h"
#include "subtitle/stdio_file_ex.h"
#include "subtitle/subtitle_internal.h"

const char* const kConvertedScriptHeader =
    "[Script Info]\r\nTitle: Tavix Player Auto-Converted Subtitle\r\nCollisions: Normal\r\nPlayResY: 600\r\n"
    "\r\n[V4 Styles]\r\n[Events]\r\nFormat: Marked, Start, End, Text\r\n";

std::string FormatAssTime(std::int64_t ms) {
    if (ms < 0) ms = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64 ":%02d:%02d.%02d", ms / 3600000, static_cast<int>(ms / 60000 % 60),
                  static_cast<int>(ms / 1000 % 60), static_cast<int>(ms / 10 % 100));
    return text;
}

namespace {

// The module lists (candidates, opened files, current subtitle). Lock order: module lock -> this.
std::mutex g_list_lock;
std::vector<std::wstring> g_candidates;
std::vector<std::wstring> g_opened;
std::wstring g_current;

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

std::wstring Trim(const std::wstring& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::iswspace(static_cast<wint_t>(text[begin]))) ++begin;
    while (end > begin && std::iswspace(static_cast<wint_t>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

bool SameFile(const std::wstring& a, const std::wstring& b) {
    std::error_code ec;
    return std::filesystem::equivalent(ToFsPath(a), ToFsPath(b), ec) && !ec;
}

// Where a converted or copied script goes: the temporary folder under name + extension, or, when
// that would be the source itself, under name + ".utf8" + extension.
std::wstring TempTarget(const std::wstring& source, const std::wstring& name, const std::wstring& dot_ext) {
    const std::wstring folder = CFilePath(CFilePath::TempFolder).FullPath();
    std::wstring target = folder + name + dot_ext;
    std::wstring infix = name;
    while (SameFile(target, source)) {
        infix += L".utf8";
        target = folder + infix + dot_ext;
    }
    return target;
}

// The Text field of the decoder's "ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text".
std::string DialogueTextOf(const char* ass) {
    std::string line = ass;
    std::size_t pos = 0;
    for (int commas = 0; commas < 8; ++commas) {
        pos = line.find(',', pos);
        if (pos == std::string::npos) return {};
        ++pos;
    }
    std::string text = line.substr(pos);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}

// One SubRip decoder for a conversion; times come from the packet (this FFmpeg's decoder no
// longer reads the timing line).
class SrtDecoder {
public:
    SrtDecoder() {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_SUBRIP);
        if (codec == nullptr) return;
        context_ = avcodec_alloc_context3(codec);
        if (context_ == nullptr) return;
        context_->pkt_timebase = AVRational{1, 1000};
        if (avcodec_open2(context_, codec, nullptr) < 0) avcodec_free_context(&context_);
    }
    ~SrtDecoder() { avcodec_free_context(&context_); }
    bool Ok() const { return context_ != nullptr; }

    // The converted dialogue line for one block's text, or empty when nothing came out.
    std::string Convert(const std::string& text, std::int64_t start_ms, std::int64_t end_ms) {
        AVPacket* packet = av_packet_alloc();
        if (packet == nullptr) return {};
        std::string line;
        const int size = static_cast<int>(text.size()) + 1;
        if (av_new_packet(packet, size) == 0) {
            std::memcpy(packet->data, text.c_str(), static_cast<std::size_t>(size));
            packet->pts = start_ms;
            packet->duration = end_ms - start_ms;
            AVSubtitle subtitle{};
            int got = 0;
            if (avcodec_decode_subtitle2(context_, &subtitle, &got, packet) >= 0 && got && subtitle.num_rects > 0 &&
                subtitle.rects[0]->ass != nullptr) {
                const char* ass = subtitle.rects[0]->ass;
                if (std::strncmp(ass, "Dialogue:", 9) == 0) {
                    line = ass;
                    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
                } else {
                    line = "Dialogue: 0," + FormatAssTime(start_ms) + "," + FormatAssTime(end_ms) + "," +
                           DialogueTextOf(ass);
                }
                line += "\r\n";
            }
            if (got) avsubtitle_free(&subtitle);
        }
        av_packet_free(&packet);
        return line;
    }

private:
    AVCodecContext* context_ = nullptr;
};

}  // namespace

// ---- lists ----

bool HasCurrentSubtitleFile() {
    std::lock_guard<std::mutex> lock(g_list_lock);
    return !g_current.empty();
}

void SetCurrentSubtitleFile(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(g_list_lock);
    g_current = path;
}

std::wstring CurrentSubtitleFile() {
    std::lock_guard<std::mutex> lock(g_list_lock);
    return g_current;
}

void ListSubtitleFiles(const std::wstring& media_path, std::vector<std::wstring>& list, std::wstring& current) {
    std::vector<std::wstring> candidates;
    if (!media_path.empty()) CAppFolder().SubtitleCandidates(media_path, candidates);
    std::lock_guard<std::mutex> lock(g_list_lock);
    g_candidates = candidates;
    list = candidates;
    list.insert(list.end(), g_opened.begin(), g_opened.end());
    current = g_current;
}

void RememberSubtitleFile(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(g_list_lock);
    const std::wstring lowered = Lower(path);
    for (const std::wstring& known : g_opened) {
        if (Lower(known) == lowered) return;
    }
    g_opened.push_back(path);
}

std::wstring ChooseSubtitleFile(const std::vector<std::wstring>& candidates) {
    for (const char* wanted : {"ass", "srt"}) {
        for (const std::wstring& c : candidates) {
            if (Lower(CFilePath(c).Extension()) == FromAnsi(wanted)) return c;
        }
    }
    return {};
}

PreparedSubtitle PrepareExternalSubtitle(const std::wstring& path) {
    PreparedSubtitle result;
    std::vector<std::wstring> candidates;
    // An empty path names no folder; searching "" would search the working directory.
    if (!path.empty()) CAppFolder().SubtitleCandidates(path, candidates);
    {
        std::lock_guard<std::mutex> lock(g_list_lock);
        g_candidates = candidates;
    }
    result.subtitle = ChooseSubtitleFile(candidates);
    if (result.subtitle.empty()) return result;
    result.chosen = true;
    const std::wstring converted = ConvertSubtitleFile(result.subtitle);
    const std::wstring utf8 = converted.empty() ? std::wstring() : EnsureUtf8Copy(converted);
    result.track_path = ToAnsiCopy(utf8);
    return result;
}

// ---- conversion ----

namespace {
constexpr long long kMaxSrtHours = 99999;
}

bool ParseSrtTiming(const std::wstring& line, std::int64_t& start_ms, std::int64_t& end_ms) {
    const std::string text = ToAnsiCopy(line);
    long long h1, m1, s1, f1, h2, m2, s2, f2;
    char sep1, sep2;
    int used = 0;
    if (std::sscanf(text.c_str(), " %lld:%lld:%lld%c%lld --> %lld:%lld:%lld%c%lld%n", &h1, &m1, &s1, &sep1, &f1, &h2,
                    &m2, &s2, &sep2, &f2, &used) != 10)
        return false;
    if ((sep1 != ',' && sep1 != '.') || (sep2 != ',' && sep2 != '.')) return false;
    if (h1 < 0 || m1 < 0 || s1 < 0 || f1 < 0 || h2 < 0 || m2 < 0 || s2 < 0 || f2 < 0) return false;
    if (m1 > 59 || s1 > 59 || m2 > 59 || s2 > 59 || f1 > 999 || f2 > 999) return false;
    // Hours beyond any real subtitle would overflow the millisecond sums.
    if (h1 > kMaxSrtHours || h2 > kMaxSrtHours) return false;
    start_ms = ((h1 * 60 + m1) * 60 + s1) * 1000 + f1;
    end_ms = ((h2 * 60 + m2) * 60 + s2) * 1000 + f2;
    return end_ms >= start_ms;
}

bool ReadSrtBlock(CStdioFileEx& reader, std::wstring& block) {
    try {
        block.clear();
        std::wstring line, trimmed;
        for (;;) {
            if (!reader.ReadString(line)) return false;
            trimmed = Trim(line);
            if (!trimmed.empty()) break;
        }
        // The first line is the block number. A file that leaves the numbers out starts the
        // block with its timing line, which is kept.
        std::int64_t a, b;
        if (ParseSrtTiming(trimmed, a, b)) block = trimmed + L"\n";
        while (reader.ReadString(line)) {
            trimmed = Trim(line);
            if (trimmed.empty()) break;
            block += trimmed + L"\n";
        }
        return true;
    } catch (...) {
        return false;
    }
}

std::string CutAtFontClose(const std::string& line) {
    const std::string::size_type at = line.find("</font>");
    if (at == std::string::npos) return line;
    return line.substr(0, at) + "\r\n";
}

std::wstring ConvertSubtitleFile(const std::wstring& path) {
    const CFilePath original(path);
    const std::wstring ext = Lower(original.Extension());
    if (ext == L"ass") return path;
    if (ext != L"srt") return {};
    std::wstring out = TempTarget(path, original.Name(), L".ass");
    try {
        CStdioFileEx reader, writer;
        SrtDecoder decoder;
        if (!decoder.Ok()) {
            Print(LogSite("ConvertSubtitleFile", LogLevel::Error), "No SubRip decoder for %s",
                  ToThreadAnsi(path).c_str());
            return {};
        }
        if (!reader.OpenRead(path) || !writer.OpenWrite(out, true)) return {};
        bool ok = writer.WriteBytes(kConvertedScriptHeader);
        std::wstring block;
        while (ok && ReadSrtBlock(reader, block)) {
            const std::wstring::size_type eol = block.find(L'\n');
            std::int64_t start_ms = 0, end_ms = 0;
            if (eol == std::wstring::npos || !ParseSrtTiming(block.substr(0, eol), start_ms, end_ms)) continue;
            const std::string text = ToAnsiCopy(block.substr(eol + 1));
            if (text.empty()) continue;
            std::string line = decoder.Convert(text, start_ms, end_ms);
            if (line.empty()) continue;
            ok = writer.WriteBytes(CutAtFontClose(line));
        }
        if (!writer.Close() || !ok) return {};
        return out;
    } catch (...) {
        return {};
    }
}

std::wstring EnsureUtf8Copy(const std::wstring& path) {
    try {
        const CFilePath original(path);
        if (path.empty() || !original.Exists()) return {};
        {
            std::ifstream in(ToFsPath(path), std::ios::binary);
            char mark[3] = {};
            if (in.read(mark, 3) && std::string_view(mark, 3) == "\xEF\xBB\xBF") return path;
        }
        const std::wstring target = TempTarget(path, original.Name(), original.ExtensionPart());
        CStdioFileEx reader, writer;
        if (!reader.OpenRead(path) || !writer.OpenWrite(target, true)) return {};
        std::wstring line;
        bool ok = true;
        while (ok && reader.ReadString(line)) ok = writer.WriteString(line + L"\r\n");
        if (!writer.Close() || !ok) return {};
        return target;
    } catch (...) {
        return path;
    }
}

// ---- the file renderer ----

CSubtitleFile::CSubtitleFile(int slot) : CSubtitleAss(slot, kSubtitleExternalFile) {}

CSubtitleFile::~CSubtitleFile() { DropTrack(); }

void CSubtitleFile::DropTrack() {
    if (track_ != nullptr) ass_free_track(track_);
    track_ = nullptr;
}

void CSubtitleFile::Feed(SubtitleKind kind, const void* data) {
    if (kind != kSubtitleExternalFile || data == nullptr) return;
    PreparedSubtitle prepared = PrepareExternalSubtitle(static_cast<const wchar_t*>(data));
    if (prepared.chosen) Apply(prepared.subtitle, prepared.track_path);
}

void CSubtitleFile::Apply(const std::wstring& chosen, const std::string& track_path) {
    SetCurrentSubtitleFile(chosen);
    track_file_path_ = track_path;
    RebuildTrack();
}

void CSubtitleFile::Render(std::uint8_t* picture, int width, int height, std::int64_t time_ms, int& base_line,
                           int line_length) {
    if (!HasCurrentSubtitleFile()) return;
    DrawTrack(picture, width, height, track_, time_ms, base_line, line_length);
}

void CSubtitleFile::Reset() { SetCurrentSubtitleFile(std::wstring()); }

void CSubtitleFile::RebuildTrack() {
    if (track_file_path_.empty()) return;
    DropTrack();
    SubtitleModuleState& state = SubtitleState();
    if (state.library != nullptr) {
        track_ = ass_read_file(state.library, const_cast<char*>(track_file_path_.c_str()), nullptr);
    }
    if (track_ != nullptr) {
        Print(LogSite("CSubtitleFile::RebuildTrack", LogLevel::Info),
              "External subtitle file loaded. m_ass_track: 0x%" PRIxPTR, reinterpret_cast<std::uintptr_t>(track_));
        ApplySubtitleStyle(track_);
    } else {
        Print(LogSite("CSubtitleFile::RebuildTrack", LogLevel::Error),
              "Can not read an ass track from external subtitle file: %s", track_file_path_.c_str());
    }
}
