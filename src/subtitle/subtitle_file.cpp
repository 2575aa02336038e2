// External subtitle files: search, choice, SRT conversion, UTF-8 copies and the file renderer.
#include "subtitle/subtitle_file.h"

extern "C" {
#include <ass/ass.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <deque>
#include <map>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/app_folder.h"
#include "app/app_ini.h"
#include "app/settings_keys.h"
#include "app/file_path.h"
#include "app/logger.h"
#include "app/misc_func.h"
#include "app/regular_file.h"
#include "subtitle/stdio_file_ex.h"
#include "subtitle/subtitle_internal.h"
#include "subtitle/subtitle_text.h"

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
std::wstring g_candidates_for;  // the media path g_candidates were searched for
std::vector<std::wstring> g_opened;
std::wstring g_current;
std::string g_current_encoding;
// The media whose subtitles are being chosen now (set when its search starts or its menu lists
// them; emptied when the media closes), and, for each media of this run, the subtitle file the
// user chose for it: a reload of the same item (a loop, a replay) takes that file again.
std::wstring g_media;
std::map<std::wstring, std::wstring> g_chosen_for_media;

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
    const std::wstring folder = ConvertedSubtitleFolder();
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

// Reads UTF-8 text held in memory for libavformat.
struct MemoryReader {
    const std::string* text;
    std::size_t pos = 0;
    static int Read(void* opaque, std::uint8_t* buf, int size) {
        auto* self = static_cast<MemoryReader*>(opaque);
        const std::size_t left = self->text->size() - self->pos;
        if (left == 0) return AVERROR_EOF;
        const std::size_t n = std::min(left, static_cast<std::size_t>(size));
        std::memcpy(buf, self->text->data() + self->pos, n);
        self->pos += n;
        return static_cast<int>(n);
    }
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        auto* self = static_cast<MemoryReader*>(opaque);
        const std::int64_t size = static_cast<std::int64_t>(self->text->size());
        if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE) return size;
        std::int64_t target = offset;
        switch (whence & ~AVSEEK_FORCE) {
            case SEEK_SET: break;
            case SEEK_CUR: target += static_cast<std::int64_t>(self->pos); break;
            case SEEK_END: target += size; break;
            default: return -1;
        }
        if (target < 0 || target > size) return -1;
        self->pos = static_cast<std::size_t>(target);
        return target;
    }
};

// The text subtitle demuxers a .vtt or .sub file may be read with, tried in this order; the first
// that yields an event wins. A .sub of another kind (VobSub data, a binary file) yields none and
// is refused rather than read as something else.
const char* const kVttDemuxers[] = {"webvtt"};
const char* const kSubDemuxers[] = {"microdvd", "subviewer", "subviewer1"};

// Converts one text subtitle file (already decoded to UTF-8, mark dropped) into the converted
// script's dialogue lines through the named libavformat demuxer and the stream's decoder. False
// when the demuxer does not take the text or nothing came out.
bool ConvertWithDemuxer(const std::string& utf8, const char* name, std::string& lines) {
    const AVInputFormat* format = av_find_input_format(name);
    if (format == nullptr) return false;
    MemoryReader reader{&utf8};
    constexpr int kBufferSize = 1 << 15;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (buffer == nullptr) return false;
    AVIOContext* io = avio_alloc_context(buffer, kBufferSize, 0, &reader, MemoryReader::Read, nullptr,
                                         MemoryReader::Seek);
    if (io == nullptr) {
        av_free(buffer);
        return false;
    }
    AVFormatContext* context = avformat_alloc_context();
    bool ok = false;
    if (context != nullptr) {
        context->pb = io;
        context->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input(&context, nullptr, format, nullptr) == 0) {
            ok = context->nb_streams > 0 && context->streams[0]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE;
            const AVCodec* codec = ok ? avcodec_find_decoder(context->streams[0]->codecpar->codec_id) : nullptr;
            AVCodecContext* decoder = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
            ok = decoder != nullptr && avcodec_parameters_to_context(decoder, context->streams[0]->codecpar) >= 0;
            if (ok) {
                const AVRational base = context->streams[0]->time_base;
                decoder->pkt_timebase = base;
                ok = avcodec_open2(decoder, codec, nullptr) >= 0;
                AVPacket* packet = ok ? av_packet_alloc() : nullptr;
                while (packet != nullptr && av_read_frame(context, packet) >= 0) {
                    // One event's text is capped before the decoder sees it, as for SRT: the
                    // decoders turn markup into override tags.
                    if (packet->size > static_cast<int>(kMaxEventBytes)) packet->size = static_cast<int>(kMaxEventBytes);
                    if (packet->stream_index == 0 && packet->pts != AV_NOPTS_VALUE) {
                        const std::int64_t start = av_rescale_q(packet->pts, base, AVRational{1, 1000});
                        const std::int64_t end =
                            start + (packet->duration > 0 ? av_rescale_q(packet->duration, base, AVRational{1, 1000})
                                                          : 0);
                        AVSubtitle subtitle{};
                        int got = 0;
                        if (avcodec_decode_subtitle2(decoder, &subtitle, &got, packet) >= 0 && got) {
                            if (subtitle.num_rects > 0 && subtitle.rects[0]->ass != nullptr) {
                                const std::string text = LimitEventText(DialogueTextOf(subtitle.rects[0]->ass));
                                if (!text.empty())
                                    lines += "Dialogue: 0," + FormatAssTime(start) + "," +
                                             FormatAssTime(end > start ? end : start) + "," + text + "\r\n";
                            }
                            avsubtitle_free(&subtitle);
                        }
                    }
                    av_packet_unref(packet);
                }
                av_packet_free(&packet);
            }
            avcodec_free_context(&decoder);
            avformat_close_input(&context);
        } else {
            context = nullptr;  // freed by the failed open
        }
        if (context != nullptr) avformat_free_context(context);
    }
    av_freep(&io->buffer);
    avio_context_free(&io);
    return ok && !lines.empty();
}

}  // namespace

// ---- caps on one event ----

std::string LimitEventText(const std::string& text) {
    std::string out;
    out.reserve(std::min(text.size(), kMaxEventBytes));
    int tags = 0;
    std::size_t i = 0;
    while (i < text.size() && out.size() < kMaxEventBytes) {
        const char c = text[i];
        if (c == '<' || c == '{') {
            const char close = c == '<' ? '>' : '}';
            const std::size_t end = text.find(close, i + 1);
            if (end != std::string::npos) {
                if (++tags > kMaxEventTags) {  // dropped: its text goes on after it
                    i = end + 1;
                    continue;
                }
                if (out.size() + (end + 1 - i) > kMaxEventBytes) break;
                out.append(text, i, end + 1 - i);
                i = end + 1;
                continue;
            }
        }
        out.push_back(c);
        ++i;
    }
    // Cut on a character boundary: drop a UTF-8 sequence left incomplete at the end.
    if (i < text.size()) {
        std::size_t keep = out.size();
        std::size_t back = 0;
        while (keep > 0 && back < 4 && (static_cast<unsigned char>(out[keep - 1]) & 0xC0) == 0x80) {
            --keep;
            ++back;
        }
        if (keep > 0 && (static_cast<unsigned char>(out[keep - 1]) & 0x80) != 0) {
            const unsigned char lead = static_cast<unsigned char>(out[keep - 1]);
            const std::size_t need = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
            if (need != back) out.resize(keep - 1);
        }
    }
    return out;
}

// ---- the private folder ----

std::wstring ConvertedSubtitleFolder() {
    const std::wstring folder = CAppFolder().Temp() + L"Subtitles/";
    const std::string fs = ToFsPath(folder);
    if (::mkdir(fs.c_str(), 0700) != 0 && errno != EEXIST) {
        Print(LogSite("ConvertedSubtitleFolder", LogLevel::Error), "Cannot create %s", fs.c_str());
    }
    // A folder found there keeps its owner but is made private; one of another user, or a link,
    // is no place for our files and is refused (conversions then fail and log).
    struct stat st {};
    if (::lstat(fs.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return {};
    if ((st.st_mode & 0777) != 0700) ::chmod(fs.c_str(), 0700);
    return folder;
}

void RemoveConvertedSubtitles() {
    const std::wstring folder = ConvertedSubtitleFolder();
    if (folder.empty()) return;
    const std::string fs = ToFsPath(folder);
    DIR* dir = ::opendir(fs.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        struct stat st {};
        const std::string path = fs + name;
        if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
    }
}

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
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(g_list_lock);
        known = !media_path.empty() && g_candidates_for == media_path;
    }
    std::vector<std::wstring> candidates;
    if (!known && !media_path.empty()) CAppFolder().SubtitleCandidates(media_path, candidates);
    std::lock_guard<std::mutex> lock(g_list_lock);
    if (!media_path.empty()) g_media = media_path;
    if (!known) {
        g_candidates = candidates;
        g_candidates_for = media_path;
    }
    list = g_candidates;
    list.insert(list.end(), g_opened.begin(), g_opened.end());
    current = g_current;
}

void ForgetSubtitleMedia() {
    std::lock_guard<std::mutex> lock(g_list_lock);
    g_media.clear();
}

bool IsSubtitleFilePath(const std::wstring& path) {
    const std::wstring ext = Lower(CFilePath(path).Extension());
    for (const wchar_t* known : {L"ass", L"ssa", L"srt", L"vtt", L"sub"})
        if (ext == known) return true;
    return false;
}

void RememberSubtitleFile(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(g_list_lock);
    const std::wstring lowered = Lower(path);
    for (const std::wstring& known : g_opened) {
        if (Lower(known) == lowered) return;
    }
    g_opened.push_back(path);
}

std::string CurrentSubtitleEncoding() {
    std::lock_guard<std::mutex> lock(g_list_lock);
    return g_current.empty() ? std::string() : g_current_encoding;
}

std::wstring ChooseSubtitleFile(const std::vector<std::wstring>& candidates) {
    for (const char* wanted : {"ass", "ssa", "srt", "vtt", "sub"}) {
        for (const std::wstring& c : candidates) {
            if (Lower(CFilePath(c).Extension()) == FromAnsi(wanted)) return c;
        }
    }
    return {};
}

namespace {

// The choice for a media or subtitle path. A subtitle file is itself the choice (a search around
// its name would prefer movie.en.ass to the movie.srt the user chose), remembered for the media
// it was chosen for. A media path is searched; the file chosen for it earlier in the run wins
// while it is still listed, otherwise the first by extension (ChooseSubtitleFile).
std::wstring SearchAndChoose(const std::wstring& path, const std::wstring& for_media,
                             const std::wstring& default_folder) {
    if (IsSubtitleFilePath(path)) {
        std::lock_guard<std::mutex> lock(g_list_lock);
        if (!for_media.empty()) g_chosen_for_media[for_media] = path;
        return path;
    }
    std::vector<std::wstring> candidates;
    // An empty path names no folder; searching "" would search the working directory.
    if (!path.empty()) CAppFolder().SubtitleCandidates(path, default_folder, candidates);
    std::lock_guard<std::mutex> lock(g_list_lock);
    g_candidates = candidates;
    g_candidates_for = path;
    const auto chosen = g_chosen_for_media.find(path);
    if (chosen != g_chosen_for_media.end()) {
        const auto listed = [&](const std::vector<std::wstring>& files) {
            return std::find(files.begin(), files.end(), chosen->second) != files.end();
        };
        if (listed(candidates) || listed(g_opened)) return chosen->second;
    }
    return ChooseSubtitleFile(candidates);
}

PreparedSubtitle PrepareChosen(const std::wstring& chosen, const std::string& forced) {
    PreparedSubtitle result;
    result.subtitle = chosen;
    if (chosen.empty()) return result;
    result.chosen = true;
    const std::string encoding = forced.empty() ? RememberedSubtitleEncoding(chosen) : forced;
    const std::wstring converted = ConvertSubtitleFile(chosen, encoding, &result.encoding);
    std::string copy_encoding;
    const std::wstring utf8 = converted.empty() ? std::wstring() : EnsureUtf8Copy(converted, encoding, &copy_encoding);
    // An ASS script is read only by the copy step; a converted one was read by the conversion.
    if (result.encoding.empty()) result.encoding = copy_encoding;
    result.track_path = ToAnsiCopy(utf8);
    return result;
}

}  // namespace

PreparedSubtitle PrepareExternalSubtitle(const std::wstring& path, const std::wstring& default_folder) {
    return PrepareChosen(SearchAndChoose(path, {}, default_folder), {});
}

PreparedSubtitle PrepareExternalSubtitle(const std::wstring& path) {
    return PrepareExternalSubtitle(path, GetAppIni().GetString(settings_keys::kDefaultSubtitlePath));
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
        // No line of a real block comes near the event cap; longer ones are cut while reading, so
        // a hostile line is never copied whole.
        const std::size_t max_line = kMaxEventBytes + 64;
        for (;;) {
            if (!reader.ReadString(line, max_line)) return false;
            trimmed = Trim(line);
            if (!trimmed.empty()) break;
        }
        // The first line is the block number. A file that leaves the numbers out starts the
        // block with its timing line, which is kept.
        std::int64_t a, b;
        if (ParseSrtTiming(trimmed, a, b)) block = trimmed + L"\n";
        while (reader.ReadString(line, max_line)) {
            trimmed = Trim(line);
            if (trimmed.empty()) break;
            if (block.size() < 2 * max_line) block += trimmed + L"\n";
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

std::wstring ConvertSubtitleFile(const std::wstring& path, const std::string& encoding, std::string* used) {
    const CFilePath original(path);
    const std::wstring ext = Lower(original.Extension());
    if (ext == L"ass" || ext == L"ssa") return path;
    if (ext != L"srt" && ext != L"vtt" && ext != L"sub") return {};
    std::wstring out = TempTarget(path, original.Name(), L".ass");
    try {
        CStdioFileEx reader, writer;
        if (ext != L"srt") {
            // WebVTT, MicroDVD, SubViewer: the text, decoded by the encoding rule, through
            // libavformat's demuxer and its decoder.
            std::string bytes;
            if (!ReadSubtitleBytes(path, bytes)) return {};
            std::string read_in;
            std::wstring text = DecodeSubtitleBytes(bytes, encoding, read_in);
            bytes.clear();
            text.erase(std::remove(text.begin(), text.end(), L'\0'), text.end());
            const std::string utf8 = ToAnsiCopy(text);
            text.clear();
            std::string lines;
            bool converted = false;
            if (ext == L"vtt") {
                for (const char* name : kVttDemuxers) converted = converted || ConvertWithDemuxer(utf8, name, lines);
            } else {
                // MicroDVD lines start with "{frame}"; SubViewer files never do.
                const std::size_t first = utf8.find_first_not_of(" \t\r\n");
                const bool microdvd = first != std::string::npos && utf8[first] == '{';
                for (const char* name : kSubDemuxers) {
                    if ((std::strcmp(name, "microdvd") == 0) != microdvd) continue;
                    lines.clear();
                    if ((converted = ConvertWithDemuxer(utf8, name, lines))) break;
                }
            }
            if (!converted) {
                Print(LogSite("ConvertSubtitleFile", LogLevel::Error), "No subtitle demuxer reads %s",
                      ToThreadAnsi(path).c_str());
                return {};
            }
            if (!writer.OpenWrite(out, true)) return {};
            bool ok = writer.WriteBytes(kConvertedScriptHeader) && writer.WriteBytes(lines);
            if (!writer.Close() || !ok) return {};
            if (used != nullptr) *used = read_in;
            return out;
        }
        SrtDecoder decoder;
        if (!decoder.Ok()) {
            Print(LogSite("ConvertSubtitleFile", LogLevel::Error), "No SubRip decoder for %s",
                  ToThreadAnsi(path).c_str());
            return {};
        }
        if (!reader.OpenRead(path, encoding) || !writer.OpenWrite(out, true)) return {};
        bool ok = writer.WriteBytes(kConvertedScriptHeader);
        std::wstring block;
        while (ok && ReadSrtBlock(reader, block)) {
            const std::wstring::size_type eol = block.find(L'\n');
            std::int64_t start_ms = 0, end_ms = 0;
            if (eol == std::wstring::npos || !ParseSrtTiming(block.substr(0, eol), start_ms, end_ms)) continue;
            // Capped before the decoder sees it: nested markup is what the decoder and libass
            // multiply.
            const std::string text = LimitEventText(ToAnsiCopy(block.substr(eol + 1)));
            if (text.empty()) continue;
            std::string line = decoder.Convert(text, start_ms, end_ms);
            if (line.empty()) continue;
            ok = writer.WriteBytes(CutAtFontClose(line));
        }
        if (!writer.Close() || !ok) return {};
        if (used != nullptr) *used = reader.Encoding();
        return out;
    } catch (...) {
        return {};
    }
}

std::wstring EnsureUtf8Copy(const std::wstring& path, const std::string& encoding, std::string* used) {
    try {
        const CFilePath original(path);
        if (path.empty() || !original.Exists()) return {};
        if (!IsRegularFile(ToFsPath(path))) {
            Print(LogSite("EnsureUtf8Copy", LogLevel::Error), "Subtitle file skipped (not a regular file): %s",
                  ToThreadAnsi(path).c_str());
            return {};
        }
        {
            std::string head;
            const int fd = OpenRegularFileForReading(ToFsPath(path));
            if (fd >= 0) {
                char mark[3] = {};
                const ssize_t n = ::read(fd, mark, 3);
                ::close(fd);
                if (n == 3 && std::string_view(mark, 3) == "\xEF\xBB\xBF") {
                    if (used != nullptr) *used = "UTF-8";
                    return path;
                }
            }
        }
        const std::wstring target = TempTarget(path, original.Name(), original.ExtensionPart());
        CStdioFileEx reader, writer;
        if (!reader.OpenRead(path, encoding) || !writer.OpenWrite(target, true)) return {};
        std::wstring line;
        bool ok = true;
        while (ok && reader.ReadString(line)) ok = writer.WriteString(line + L"\r\n");
        if (!writer.Close() || !ok) return {};
        if (used != nullptr) *used = reader.Encoding();
        return target;
    } catch (...) {
        return path;
    }
}

ASS_Track* ReadTrackFile(ASS_Library* library, const std::string& path) {
    if (library == nullptr || path.empty()) return nullptr;
    std::string bytes;
    if (!ReadSubtitleBytes(FromFsPath(path), bytes) || bytes.empty()) return nullptr;
    return ass_read_memory(library, bytes.data(), bytes.size(), nullptr);
}

// ---- the loader thread ----

namespace {

struct LoadRequest {
    std::wstring path;            // media or subtitle path to search for; empty with `reread`
    std::wstring media;           // the media a subtitle path is chosen for (may be empty)
    std::wstring default_folder;  // the default subtitle folder setting, read by the caller
    std::wstring reread;          // a chosen subtitle file to read again in `encoding`
    std::string encoding;
    std::uint64_t generation = 0;
};

// One worker for every external load. Guarded by its own lock (after the module lock).
class SubtitleLoader {
public:
    void Post(LoadRequest request) {
        std::lock_guard<std::mutex> lock(lock_);
        if (stopped_) return;
        request.generation = ++generation_;
        pending_ = std::move(request);
        has_pending_ = true;
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        wake_.notify_all();
    }
    // Jobs beside the loads (the clean-up at start, a refresh of the candidate list) run in
    // order before the next load and are never cancelled: the clean-up cannot remove a script
    // a load of this run has just written.
    void PostJob(std::function<void()> job) {
        std::lock_guard<std::mutex> lock(lock_);
        if (stopped_) return;
        jobs_.push_back(std::move(job));
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        wake_.notify_all();
    }
    void Cancel() {
        std::lock_guard<std::mutex> lock(lock_);
        ++generation_;
        has_pending_ = false;
        wake_.notify_all();
    }
    void WaitIdle() {
        std::unique_lock<std::mutex> lock(lock_);
        idle_.wait(lock, [this] { return stopped_ || (!has_pending_ && jobs_.empty() && !busy_); });
    }
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(lock_);
            stopped_ = true;
            has_pending_ = false;
            ++generation_;
            wake_.notify_all();
        }
        if (thread_.joinable()) thread_.join();
        idle_.notify_all();
    }
    bool Current(std::uint64_t generation) {
        std::lock_guard<std::mutex> lock(lock_);
        return generation == generation_ && !stopped_;
    }

private:
    void Run() {
        for (;;) {
            LoadRequest request;
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(lock_);
                busy_ = false;
                idle_.notify_all();
                wake_.wait(lock, [this] { return stopped_ || has_pending_ || !jobs_.empty(); });
                if (stopped_) return;
                busy_ = true;
                if (!jobs_.empty()) {
                    job = std::move(jobs_.front());
                    jobs_.pop_front();
                } else {
                    request = std::move(pending_);
                    has_pending_ = false;
                }
            }
            if (job)
                job();
            else
                Load(request);
        }
    }
    void Load(const LoadRequest& request) {
        PreparedSubtitle prepared =
            request.reread.empty()
                ? PrepareChosen(SearchAndChoose(request.path, request.media, request.default_folder), {})
                : PrepareChosen(request.reread, request.encoding);
        if (!prepared.chosen || !Current(request.generation)) return;
        ASS_Library* library = nullptr;
        {
            std::lock_guard<std::recursive_mutex> module(SubtitleLock());
            library = SubtitleState().library;
        }
        // The library lives until the run ends (after this thread is joined): parsed without the
        // module lock, so drawing goes on meanwhile.
        ASS_Track* track = ReadTrackFile(library, prepared.track_path);
        std::lock_guard<std::recursive_mutex> module(SubtitleLock());
        if (!Current(request.generation) || SubtitleState().library != library) {
            if (track != nullptr) ass_free_track(track);
            return;
        }
        auto* file = static_cast<CSubtitleFile*>(FindOrCreateSubtitle(kSubtitleExternalFile, 0));
        if (file == nullptr) {
            if (track != nullptr) ass_free_track(track);
            return;
        }
        file->Install(prepared.subtitle, prepared.track_path, prepared.encoding, track);
    }

    std::mutex lock_;
    std::condition_variable wake_, idle_;
    std::thread thread_;
    LoadRequest pending_;
    bool has_pending_ = false;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool stopped_ = false;
    std::uint64_t generation_ = 0;
};

SubtitleLoader& Loader() {
    // Never destroyed: stopped explicitly (StopSubtitleLoader) before libass is released at exit.
    static SubtitleLoader* loader = new SubtitleLoader;
    return *loader;
}

}  // namespace

void StartExternalSubtitleLoad(const std::wstring& path) {
    LoadRequest request;
    request.path = path;
    {
        std::lock_guard<std::mutex> lock(g_list_lock);
        if (IsSubtitleFilePath(path))
            request.media = g_media;
        else
            g_media = path;
    }
    request.default_folder = GetAppIni().GetString(settings_keys::kDefaultSubtitlePath);
    Loader().Post(std::move(request));
}

void RemoveConvertedSubtitlesAtStart() { Loader().PostJob([] { RemoveConvertedSubtitles(); }); }

void RefreshSubtitleFiles(const std::wstring& media_path) {
    if (media_path.empty()) return;
    const std::wstring default_folder = GetAppIni().GetString(settings_keys::kDefaultSubtitlePath);
    Loader().PostJob([media_path, default_folder] {
        std::vector<std::wstring> candidates;
        CAppFolder().SubtitleCandidates(media_path, default_folder, candidates);
        std::lock_guard<std::mutex> lock(g_list_lock);
        if (g_candidates_for == media_path) g_candidates = std::move(candidates);
    });
}

void ChooseSubtitleEncoding(const std::string& encoding) {
    const std::wstring current = CurrentSubtitleFile();
    if (current.empty()) return;
    RememberSubtitleEncoding(current, encoding);
    LoadRequest request;
    request.reread = current;
    request.encoding = encoding;
    Loader().Post(std::move(request));
}

void WaitForSubtitleLoads() { Loader().WaitIdle(); }
void CancelSubtitleLoads() { Loader().Cancel(); }
void StopSubtitleLoader() { Loader().Stop(); }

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
    if (prepared.chosen) Apply(prepared.subtitle, prepared.track_path, prepared.encoding);
}

void CSubtitleFile::Apply(const std::wstring& chosen, const std::string& track_path, const std::string& encoding) {
    Install(chosen, track_path, encoding, ReadTrackFile(SubtitleState().library, track_path));
}

void CSubtitleFile::Install(const std::wstring& chosen, const std::string& track_path, const std::string& encoding,
                            ASS_Track* track) {
    SetCurrentSubtitleFile(chosen);
    {
        std::lock_guard<std::mutex> lock(g_list_lock);
        g_current_encoding = encoding;
    }
    const std::wstring ext = Lower(CFilePath(chosen).Extension());
    styled_file_ = ext == L"ass" || ext == L"ssa";
    track_file_path_ = track_path;
    if (track_file_path_.empty()) {
        if (track != nullptr) ass_free_track(track);
        return;
    }
    DropTrack();
    track_ = track;
    LogTrackLoaded();
}

void CSubtitleFile::LogTrackLoaded() {
    if (track_ != nullptr) {
        Print(LogSite("CSubtitleFile::RebuildTrack", LogLevel::Info),
              "External subtitle file loaded. m_ass_track: 0x%" PRIxPTR, reinterpret_cast<std::uintptr_t>(track_));
        track_restyled_ = !KeepsOwnStyle();
        if (track_restyled_) ApplySubtitleStyle(track_);
    } else {
        Print(LogSite("CSubtitleFile::RebuildTrack", LogLevel::Error),
              "Can not read an ass track from external subtitle file: %s", track_file_path_.c_str());
    }
}

void CSubtitleFile::Render(std::uint8_t* picture, int width, int height, std::int64_t time_ms, int& base_line,
                           int line_length) {
    if (!HasCurrentSubtitleFile()) return;
    DrawTrack(picture, width, height, track_, time_ms, base_line, line_length, KeepsOwnStyle());
}

bool CSubtitleFile::KeepsOwnStyle() const { return styled_file_ && !SubtitleState().style.apply_to_styled; }

void CSubtitleFile::Reset() { SetCurrentSubtitleFile(std::wstring()); }

void CSubtitleFile::RebuildTrack() {
    if (track_file_path_.empty()) return;
    // The library lives for the whole run, so a loaded track stays valid: new settings only
    // restyle it (no read of the file on the user-interface thread).
    if (track_ != nullptr) {
        if (!KeepsOwnStyle()) {
            ApplySubtitleStyle(track_);
            track_restyled_ = true;
        } else if (track_restyled_) {
            // The script's own style was overwritten: it is read again (on the loader thread).
            const std::wstring current = CurrentSubtitleFile();
            if (!current.empty()) {
                LoadRequest request;
                request.reread = current;
                request.encoding = RememberedSubtitleEncoding(current);
                Loader().Post(std::move(request));
            }
        }
        return;
    }
    track_ = ReadTrackFile(SubtitleState().library, track_file_path_);
    LogTrackLoaded();
}
