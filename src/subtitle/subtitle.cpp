// Module state, the bitmap and ASS renderers, set-up and the module functions.
#include "subtitle/subtitle.h"

extern "C" {
#include <ass/ass.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <strings.h>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "app/logger.h"
#include "app/file_path.h"
#include "app/misc_func.h"
#include "platform/sys/font_name_table.h"
#include "subtitle/subtitle_blend.h"
#include "subtitle/subtitle_file.h"
#include "subtitle/subtitle_internal.h"
#include "subtitle/subtitle_text.h"

namespace {

std::recursive_mutex g_lock;
SubtitleModuleState g_state;
std::atomic<bool> g_rgb_output{false};
std::atomic<std::int64_t> g_delay{0};  // 100-ns units, see SetSubtitleDelay
std::atomic<SubtitleTickSource> g_tick_source{nullptr};

std::int64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Frees the libass renderer, and the fonts the media handed to the library. The library itself
// stays: it lives for the whole run (the loader thread parses tracks from it without the module
// lock), and a renderer made again on it finds the same font provider set-up cost only once more.
void ReleaseRendererLocked() {
    if (g_state.renderer != nullptr) ass_renderer_done(g_state.renderer);
    g_state.renderer = nullptr;
    g_state.fonts_ready = false;
    if (g_state.library != nullptr && g_state.embedded_fonts > 0) ass_clear_fonts(g_state.library);
    g_state.embedded_fonts = 0;
}

// At exit: the loader first (it may be parsing from the library), then every renderer and track,
// then libass.
void TeardownSubtitlesAtExit() {
    StopSubtitleLoader();
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    g_state.renderers.clear();
    ReleaseRendererLocked();
    if (g_state.library != nullptr) ass_library_done(g_state.library);
    g_state.library = nullptr;
}

// The font the settings choose and its family, looked up once per run and again when the options
// change (the look-up walks the installed fonts and reads a name table).
void ChooseFontLocked() {
    g_state.font_file = get_app_font_file();
    const std::optional<std::string> family = ReadEnglishFamilyName(ToFsPath(g_state.font_file));
    g_state.font_family = family ? *family : std::string();
}

// Hands the fonts to the renderer: the chosen font file and its family as the defaults, and
// fontconfig as the provider, so every character the chosen font lacks comes from a system font
// that has it. Only when the renderer is new or the chosen font changed: the provider's set-up
// reads the whole font configuration.
void ConfigureFontsLocked(bool font_changed) {
    if (g_state.renderer == nullptr || (g_state.fonts_ready && !font_changed)) return;
    const std::string font = ToThreadAnsi(g_state.font_file);
    const char* font_arg = font.empty() ? nullptr : font.c_str();
    const char* family_arg = g_state.font_family.empty() ? nullptr : g_state.font_family.c_str();
    ass_set_fonts(g_state.renderer, font_arg, family_arg, ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
    g_state.fonts_ready = true;
    Print(LogSite("CSubtitle::Setup", LogLevel::Info), "ass_set_fonts succssfully: %s", font.c_str());
}

std::unique_ptr<CSubtitle> CreateRenderer(SubtitleKind kind, int slot) {
    switch (kind) {
        case kSubtitleBitmap: return std::make_unique<CSubtitleBitmap>(slot);
        case kSubtitleAss: return std::make_unique<CSubtitleAss>(slot);
        case kSubtitleExternalFile: return std::make_unique<CSubtitleFile>(slot);
        default: return nullptr;
    }
}

}  // namespace

CSubtitle* FindOrCreateSubtitle(SubtitleKind kind, int slot) {
    if (CSubtitle* found = FindSubtitle(kind, slot)) return found;
    std::unique_ptr<CSubtitle> created = CreateRenderer(kind, slot);
    if (!created) return nullptr;
    g_state.renderers.push_back(std::move(created));
    return g_state.renderers.back().get();
}

namespace {

// Name for the one style of a Dialogue line's track: the line's Style field (the fourth
// comma-separated part) the way libass looks it up (leading '*' dropped, "default" in any case
// read as "Default"), so the lookup finds the style instead of logging a fallback warning for
// every picture. Whatever the name, the line is drawn with this style: it is the only one.
std::string StyleNameOf(const std::string& text) {
    if (text.rfind("Dialogue:", 0) != 0) return {};
    std::vector<std::string> parts;
    Split(text, ",", parts);
    if (parts.size() <= 3) return {};
    std::string name = parts[3];
    name.erase(0, name.find_first_not_of('*') == std::string::npos ? name.size() : name.find_first_not_of('*'));
    if (strcasecmp(name.c_str(), "Default") == 0) name = "Default";
    return name;
}

void ReplaceString(char*& field, const std::string& value) {
    std::free(field);
    field = strdup(value.c_str());
}

// Inline size tags may enlarge a subtitle but never shrink it below the configured size.
void DropShrinkingSizeTags(ASS_Track* track) {
    if (track->n_styles <= 0) return;
    for (int i = 0; i < track->n_events; ++i) {
        ASS_Event& event = track->events[i];
        if (event.Text == nullptr) continue;
        const int style_index = (event.Style >= 0 && event.Style < track->n_styles) ? event.Style : 0;
        std::string text = event.Text;
        if (RemoveShrinkingSizeTags(text, track->styles[style_index].FontSize)) ReplaceString(event.Text, text);
    }
}

}  // namespace

// ---- inline size tags ----

namespace {

// One "{\fsN}" tag: [begin, end) in the text, its digits [digits_begin, digits_end).
struct SizeTag {
    std::size_t begin, end, digits_begin, digits_end;
};

// The tags of a text, leftmost first and not overlapping: what the regular expression
// \{\\fs(\d+)\} finds. Scanned by hand: std::regex recurses once per character of a match, so
// a tag with some ten thousand digits in a stream's line overflowed the delivery thread's stack.
std::vector<SizeTag> FindSizeTags(const std::string& text) {
    static constexpr char kOpen[] = "{\\fs";
    constexpr std::size_t kOpenLength = sizeof kOpen - 1;
    std::vector<SizeTag> tags;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(kOpen, from);
        if (at == std::string::npos) break;
        std::size_t end = at + kOpenLength;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end > at + kOpenLength && end < text.size() && text[end] == '}') {
            tags.push_back({at, end + 1, at + kOpenLength, end});
            from = end + 1;
        } else {
            from = at + 1;
        }
    }
    return tags;
}

}  // namespace

bool RemoveShrinkingSizeTags(std::string& text, double font_size) {
    const std::vector<SizeTag> tags = FindSizeTags(text);
    if (tags.empty()) return false;
    const SizeTag& first = tags.front();
    const double size =
        std::strtod(text.substr(first.digits_begin, first.digits_end - first.digits_begin).c_str(), nullptr);
    if (!(size < font_size)) return false;
    std::string kept;
    kept.reserve(text.size());
    std::size_t from = 0;
    for (const SizeTag& tag : tags) {
        kept.append(text, from, tag.begin - from);
        from = tag.end;
    }
    kept.append(text, from, std::string::npos);
    text = std::move(kept);
    return true;
}

// ---- module state ----

std::recursive_mutex& SubtitleLock() { return g_lock; }
SubtitleModuleState& SubtitleState() { return g_state; }

CSubtitle* FindSubtitle(SubtitleKind kind, int slot) {
    for (auto& r : g_state.renderers) {
        if (r->Kind() == kind && r->Slot() == slot) return r.get();
    }
    return nullptr;
}

std::int64_t SubtitleTickCount() {
    SubtitleTickSource tick_source = g_tick_source.load();
    return tick_source != nullptr ? tick_source() : MonotonicMs();
}
void SetSubtitleTickSource(SubtitleTickSource tick_source) { g_tick_source.store(tick_source); }

void SetSubtitleRgbOutput(bool rgb) { g_rgb_output.store(rgb); }
bool SubtitleRgbOutput() { return g_rgb_output.load(); }

void SetSubtitleDelay(std::int64_t delay) { g_delay.store(delay); }
std::int64_t SubtitleDelay() { return g_delay.load(); }

std::int64_t SubtitleLookupTime(std::int64_t picture_time) { return picture_time - g_delay.load(); }

// ---- CSubtitle ----

void CSubtitle::EnsureCanvas(int size) {
    if (size < 0) size = 0;
    if (canvas_capacity_ < size || !canvas_) {
        canvas_.reset(new std::uint8_t[std::max(size, 4)]);
        canvas_capacity_ = std::max(size, 4);
    }
}

void CSubtitle::Setup(int width, int height) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    g_state.frame_width = width;
    g_state.frame_height = height;
    bool font_changed = false;
    if (g_state.library == nullptr) {
        g_state.library = ass_library_init();
        if (g_state.library == nullptr) {
            Print(LogSite("CSubtitle::Setup", LogLevel::Error), "ass_library_init failed");
            return;
        }
        ass_set_message_cb(g_state.library, SubtitleAssMessage, nullptr);
        static bool registered = false;
        if (!registered) {
            registered = true;
            std::atexit(TeardownSubtitlesAtExit);
        }
        ChooseFontLocked();
        font_changed = true;
    }
    if (g_state.renderer == nullptr) {
        g_state.renderer = ass_renderer_init(g_state.library);
        if (g_state.renderer == nullptr) {
            Print(LogSite("CSubtitle::Setup", LogLevel::Error), "ass_renderer_init failed");
            return;
        }
        ass_set_margins(g_state.renderer, 0, 0, 0, 0);
        ass_set_use_margins(g_state.renderer, 0);
        ass_set_font_scale(g_state.renderer, 1.0);
    }
    ass_set_frame_size(g_state.renderer, width, height);
    LoadSubtitleStyleSettings();
    ConfigureFontsLocked(font_changed);
    for (auto& r : g_state.renderers) r->RebuildTrack();
}

void AddSubtitleFontsFromMedia(const AVFormatContext* media) {
    if (media == nullptr) return;
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (g_state.library == nullptr) return;
    for (unsigned i = 0; i < media->nb_streams; ++i) {
        const AVStream* stream = media->streams[i];
        const AVCodecParameters* par = stream->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_ATTACHMENT || par->extradata == nullptr || par->extradata_size <= 0)
            continue;
        const AVDictionaryEntry* mime = av_dict_get(stream->metadata, "mimetype", nullptr, 0);
        const AVDictionaryEntry* name = av_dict_get(stream->metadata, "filename", nullptr, 0);
        const bool font = par->codec_id == AV_CODEC_ID_TTF || par->codec_id == AV_CODEC_ID_OTF ||
                          (mime != nullptr && std::strstr(mime->value, "font") != nullptr);
        if (!font) continue;
        ass_add_font(g_state.library, name != nullptr ? name->value : "attachment",
                     reinterpret_cast<const char*>(par->extradata), par->extradata_size);
        ++g_state.embedded_fonts;
        Print(LogSite("AddSubtitleFontsFromMedia", LogLevel::Info), "Font attached to the media: %s",
              name != nullptr ? name->value : "");
    }
}

// ---- CSubtitleBitmap ----

CSubtitleBitmap::CSubtitleBitmap(int slot) : CSubtitle(kSubtitleBitmap, slot) {}
CSubtitleBitmap::~CSubtitleBitmap() { Release(); }

void CSubtitleBitmap::Release() {
    if (subtitle_) {
        avsubtitle_free(subtitle_.get());
        subtitle_.reset();
    }
}

bool CSubtitleBitmap::HasRectangle() const { return subtitle_ && subtitle_->num_rects > 0; }

void CSubtitleBitmap::Feed(SubtitleKind kind, const void* data) {
    if (kind != kSubtitleBitmap || data == nullptr) return;
    AVSubtitle* in = static_cast<AVSubtitle*>(const_cast<void*>(data));
    Release();
    subtitle_ = std::make_unique<AVSubtitle>(*in);
    std::memset(in, 0, sizeof *in);  // the renderer owns the rectangles now
    // DVD and DVB subtitles carry an end time; PGS ends each one with a clear packet instead.
    const bool timed = subtitle_->pts != AV_NOPTS_VALUE &&
                       subtitle_->end_display_time > subtitle_->start_display_time &&
                       subtitle_->end_display_time != UINT32_MAX;
    shown_until_ms_ = timed ? subtitle_->pts / 1000 + subtitle_->end_display_time : INT64_MAX;
    if (!HasRectangle()) {
        Release();
        return;
    }
    // The canvas is made at once (for either output, so a later format change still draws).
    const AVSubtitleRect* rect = subtitle_->rects[0];
    // Sizes come from the stream: a rectangle beyond any picture size is refused.
    constexpr int kMaxSide = 8192;
    if (rect == nullptr || rect->type != SUBTITLE_BITMAP || rect->w <= 0 || rect->h <= 0 || rect->w > kMaxSide ||
        rect->h > kMaxSide || rect->linesize[0] < rect->w || rect->data[0] == nullptr || rect->data[1] == nullptr) {
        Release();
        return;
    }
    EnsureCanvas(rect->w * rect->h * 4);
    std::memset(canvas_.get(), 0, static_cast<std::size_t>(rect->w) * rect->h * 4);
    const auto* palette = reinterpret_cast<const std::uint32_t*>(rect->data[1]);
    const int colors = std::clamp(rect->nb_colors, 0, 256);
    for (int i = 0; i < rect->h; ++i) {
        const std::uint8_t* indices = rect->data[0] + static_cast<std::size_t>(i) * rect->linesize[0];
        for (int j = 0; j < rect->w; ++j) {
            const std::uint32_t c = indices[j] < colors ? palette[indices[j]] : 0;
            if (c == 0) continue;
            std::uint8_t* p = canvas_.get() + (static_cast<std::size_t>(i) * rect->w + j) * 4;
            p[0] = c & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = (c >> 16) & 0xFF;
            p[3] = (c >> 24) & 0xFF;
        }
    }
}

void CSubtitleBitmap::Render(std::uint8_t* picture, int width, int height, std::int64_t time_ms, int&,
                             int line_length) {
    if (!HasRectangle() || picture == nullptr || time_ms >= shown_until_ms_) return;
    const AVSubtitleRect* rect = subtitle_->rects[0];
    if (!SubtitleRgbOutput()) {
        BlendYV12(picture, line_length, height, canvas_.get(), rect->w, rect->w, rect->h, rect->x, rect->y);
        return;
    }
    // RGB24: opaque copy of every coloured pixel (no blending), clipped to the picture.
    (void)width;
    const int row_bytes = Rgb24Stride(line_length);
    const ClipRange rows = ClipToPicture(rect->y, rect->h, height);
    const ClipRange cols = ClipToPicture(rect->x, rect->w, line_length);
    for (int i = rows.begin; i < rows.end; ++i) {
        const std::int64_t row = static_cast<std::int64_t>(height) - (static_cast<std::int64_t>(rect->y) + i) - 1;
        std::uint8_t* line = picture + static_cast<std::size_t>(row) * row_bytes;
        for (int j = cols.begin; j < cols.end; ++j) {
            const std::uint8_t* p = canvas_.get() + (static_cast<std::size_t>(i) * rect->w + j) * 4;
            if ((p[0] | p[1] | p[2] | p[3]) == 0) continue;  // palette colour 0
            std::uint8_t* d = line + static_cast<std::size_t>(static_cast<std::int64_t>(rect->x) + j) * 3;
            d[0] = p[0];
            d[1] = p[1];
            d[2] = p[2];
        }
    }
}

void CSubtitleBitmap::Reset() { Release(); }
void CSubtitleBitmap::OnSeek(std::int64_t) { Release(); }

// ---- CSubtitleAss ----

namespace {

// "H:MM:SS.cc" of an ASS time field (any number of hour digits); false when it is not one.
bool ParseAssTime(const std::string& field, std::int64_t& ms) {
    unsigned h = 0, m = 0, sec = 0, cs = 0;
    char extra = 0;
    if (std::sscanf(field.c_str(), " %u:%u:%u.%u%c", &h, &m, &sec, &cs, &extra) != 4) return false;
    ms = ((static_cast<std::int64_t>(h) * 60 + m) * 60 + sec) * 1000 + static_cast<std::int64_t>(cs) * 10;
    return true;
}

// Start and end of a "Dialogue: Layer,Start,End,..." line; false when they cannot be read.
bool DialogueTimes(const std::string& line, std::int64_t& start_ms, std::int64_t& end_ms) {
    if (line.rfind("Dialogue:", 0) != 0) return false;
    const std::size_t a = line.find(',');
    const std::size_t b = a == std::string::npos ? a : line.find(',', a + 1);
    const std::size_t c = b == std::string::npos ? b : line.find(',', b + 1);
    if (c == std::string::npos) return false;
    return ParseAssTime(line.substr(a + 1, b - a - 1), start_ms) && ParseAssTime(line.substr(b + 1, c - b - 1), end_ms);
}

}  // namespace

CSubtitleAss::CSubtitleAss(int slot, SubtitleKind kind) : CSubtitle(kind, slot) {}

CSubtitleAss::~CSubtitleAss() {
    if (lines_track_ != nullptr) ass_free_track(lines_track_);
}

void CSubtitleAss::Feed(SubtitleKind kind, const void* data) {
    if (kind != kSubtitleAss) return;
    text_ = data != nullptr ? static_cast<const char*>(data) : "";
    if (text_.empty()) return;
    HeldLine line;
    line.text = text_;
    if (!DialogueTimes(line.text, line.start_ms, line.end_ms)) {
        // Times libass cannot read either: the line stands alone, as it always did.
        line.start_ms = 0;
        line.end_ms = 0;
        lines_.clear();
    }
    // The same line again (a stream read again after a seek) is held once.
    for (const HeldLine& held : lines_)
        if (held.text == line.text) return;
    // Lines that ended before the newest one starts are over: the stream hands lines in time order.
    std::erase_if(lines_, [&](const HeldLine& held) { return held.end_ms <= line.start_ms; });
    if (lines_.size() >= kMaxHeldLines) lines_.erase(lines_.begin());
    lines_.push_back(std::move(line));
    lines_dirty_ = true;
}

void CSubtitleAss::Reset() {
    text_.clear();
    lines_.clear();
    lines_dirty_ = true;
}
void CSubtitleAss::OnSeek(std::int64_t) { hold_start_ = 0; }
// New settings or frame size: the track is made again from the held lines at the next picture.
void CSubtitleAss::RebuildTrack() { lines_dirty_ = true; }

void CSubtitleAss::SetScriptHeader(const std::string& header, bool styled) {
    if (header == header_ && styled == styled_) return;
    header_ = header;
    styled_ = styled;
    lines_dirty_ = true;
}

bool CSubtitleAss::KeepsOwnStyle() const { return styled_ && !header_.empty() && !g_state.style.apply_to_styled; }

void CSubtitleAss::BuildLinesTrack() {
    const bool keep = KeepsOwnStyle();
    if (!lines_dirty_ && lines_track_ != nullptr && keep == track_kept_style_) return;
    if (lines_track_ != nullptr) ass_free_track(lines_track_);
    lines_track_ = nullptr;
    lines_dirty_ = false;
    track_kept_style_ = keep;
    if (lines_.empty()) return;
    ASS_Track* track = ass_new_track(g_state.library);
    if (track == nullptr) return;
    // libass may keep pointers into nothing it is given, but it takes char*: give it copies.
    std::vector<char> copy;
    if (keep) {
        // The stream's own script: its styles and play resolution.
        copy.assign(header_.c_str(), header_.c_str() + header_.size() + 1);
        ass_process_codec_private(track, copy.data(), static_cast<int>(copy.size()) - 1);
    } else {
        // One style, the user's, under the name the lines ask for.
        track->track_type = ASS_Track::TRACK_TYPE_ASS;
        track->PlayResX = g_state.frame_width;
        track->PlayResY = g_state.frame_height;
        track->Timer = 100.0;
        track->WrapStyle = 0;
        if (track->n_styles == 0) {
            int index = ass_alloc_style(track);
            track->styles[index].Name = strdup("");
            track->styles[index].FontName = strdup("");
        }
        ApplySubtitleStyle(track);
        ReplaceString(track->styles[0].Name, StyleNameOf(lines_.back().text));
        // No script: libass then reads the lines in the standard event format.
        static const char kEvents[] = "[Events]\n";
        copy.assign(kEvents, kEvents + sizeof kEvents);
        ass_process_codec_private(track, copy.data(), static_cast<int>(copy.size()) - 1);
    }
    for (const HeldLine& line : lines_) {
        copy.assign(line.text.c_str(), line.text.c_str() + line.text.size() + 1);
        ass_process_data(track, copy.data(), static_cast<int>(copy.size()) - 1);
    }
    if (!keep) DropShrinkingSizeTags(track);
    lines_track_ = track;
}

void CSubtitleAss::Render(std::uint8_t* picture, int width, int height, std::int64_t time_ms, int& base_line,
                          int line_length) {
    if (lines_.empty() || g_state.library == nullptr || g_state.renderer == nullptr) return;
    BuildLinesTrack();
    if (lines_track_ == nullptr) return;
    DrawTrack(picture, width, height, lines_track_, time_ms, base_line, line_length, track_kept_style_);
}

void CSubtitleAss::DrawTrack(std::uint8_t* picture, int /*width*/, int height, ASS_Track* track, std::int64_t time_ms,
                             int& base_line, int line_length, bool as_placed) {
    if (picture == nullptr || g_state.renderer == nullptr || track == nullptr) return;
    int changed = 0;
    ASS_Image* images = ass_render_frame(g_state.renderer, track, static_cast<long long>(time_ms), &changed);
    bool produced = false;
    if (images != nullptr) {
        produced = true;
        int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
        for (const ASS_Image* img = images; img != nullptr; img = img->next) {
            left = std::min(left, img->dst_x);
            top = std::min(top, img->dst_y);
            right = std::max(right, img->dst_x + img->w);
            bottom = std::max(bottom, img->dst_y + img->h);
        }
        // libass clips its images to the frame; limiting all four sides keeps the canvas within
        // the frame size whatever positions come back.
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, g_state.frame_width);
        bottom = std::min(bottom, g_state.frame_height);
        int w = std::max(0, right - left);
        int h = std::max(0, bottom - top);
        // The canvas size is an int of bytes; no real frame comes near it.
        if (static_cast<std::int64_t>(w) * h * 4 > INT_MAX) w = h = 0;
        if (as_placed) {
            // Where the script put them: the box is drawn where libass drew it.
            placement_ = {left, top, left + w, top + h};
        } else {
            placement_.left = (g_state.frame_width - w) / 2;
            placement_.right = placement_.left + w;
            placement_.bottom = base_line;
            placement_.top = base_line - h;
            if (!had_image_ && hold_start_ == 0) hold_start_ = SubtitleTickCount();
            base_line = placement_.top - kSubtitleStackGap;
        }
        had_image_ = true;
        canvas_offset_x_ = left;
        canvas_offset_y_ = top;

        EnsureCanvas(w * h * 4);
        std::memset(canvas_.get(), 0, static_cast<std::size_t>(w) * h * 4);
        for (const ASS_Image* img = images; img != nullptr; img = img->next) {
            const std::uint32_t c = img->color;
            const int a = 255 - static_cast<int>(c & 0xFF);
            const int cr = (c >> 24) & 0xFF, cg = (c >> 16) & 0xFF, cb = (c >> 8) & 0xFF;
            const int ox = img->dst_x - left, oy = img->dst_y - top;
            for (int yy = 0; yy < img->h; ++yy) {
                const int cy = oy + yy;
                if (cy < 0 || cy >= h) continue;
                const unsigned char* src = img->bitmap + static_cast<std::size_t>(yy) * img->stride;
                for (int xx = 0; xx < img->w; ++xx) {
                    const int cx = ox + xx;
                    if (cx < 0 || cx >= w) continue;
                    const int g = src[xx];
                    if (g == 0) continue;
                    const int o = g * a / 255;
                    std::uint8_t* d = canvas_.get() + (static_cast<std::size_t>(cy) * w + cx) * 4;
                    d[0] = static_cast<std::uint8_t>((cb * o + (255 - o) * d[0]) / 255);
                    d[1] = static_cast<std::uint8_t>((cg * o + (255 - o) * d[1]) / 255);
                    d[2] = static_cast<std::uint8_t>((cr * o + (255 - o) * d[2]) / 255);
                    d[3] = static_cast<std::uint8_t>((a * o + (255 - o) * d[3]) / 255);
                }
            }
        }
    } else {
        had_image_ = false;
    }

    // A styled script's timing (fades included) is its own: nothing is held past it.
    if (!produced && (as_placed || hold_start_ == 0 || SubtitleTickCount() - hold_start_ >= kSubtitleHoldMs)) {
        hold_start_ = 0;
        return;
    }
    if (placement_.Empty() || !canvas_) return;
    const int w = placement_.right - placement_.left;
    const int h = placement_.bottom - placement_.top;
    if (SubtitleRgbOutput()) {
        BlendRGB24(picture, line_length, height, canvas_.get(), w, w, h, placement_.left, placement_.top);
    } else {
        BlendYV12(picture, line_length, height, canvas_.get(), w, w, h, placement_.left, placement_.top);
    }
}

// ---- module functions ----

void SubmitSubtitle(SubtitleKind kind, int slot, const void* data) {
    if (kind == kSubtitleExternalFile) {
        // The search, the read, the conversion and the parse run on the loader thread; the track
        // is installed under the lock when it is ready (subtitle_file.h).
        const wchar_t* path = static_cast<const wchar_t*>(data);
        if (path == nullptr || *path == L'\0') return;
        {
            std::lock_guard<std::recursive_mutex> lock(g_lock);
            FindOrCreateSubtitle(kind, slot);
        }
        StartExternalSubtitleLoad(path);
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (CSubtitle* renderer = FindOrCreateSubtitle(kind, slot)) renderer->Feed(kind, data);
}

void SetSubtitleScriptHeader(int slot, const char* header, bool styled) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (auto* ass = static_cast<CSubtitleAss*>(FindOrCreateSubtitle(kSubtitleAss, slot)))
        ass->SetScriptHeader(header != nullptr ? header : "", styled);
}

void RenderSubtitles(std::uint8_t* picture, int width, int height, std::int64_t time_ms, int& base_line,
                     int line_length) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    const int positive = height < 0 ? -height : height;
    // A positive delay shows each line later: the picture at t shows what is due at t - delay.
    const std::int64_t lookup_ms = time_ms - g_delay.load() / 10000;
    for (auto& r : g_state.renderers) r->Render(picture, width, positive, lookup_ms, base_line, line_length);
}

void ResetSubtitles(SubtitleKind kind) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    // A load still running would show the subtitle again after it was hidden.
    if (kind == kSubtitleExternalFile) CancelSubtitleLoads();
    for (auto& r : g_state.renderers) {
        if (r->Kind() == kind) r->Reset();
    }
}

void SeekSubtitles(std::int64_t position) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    for (auto& r : g_state.renderers) r->OnSeek(position);
}

void ReloadSubtitleFonts() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    // The options may have changed the font: look it up again and hand it to the provider when it
    // did; the style settings are re-read and every track restyled.
    const std::wstring before = g_state.font_file;
    if (g_state.library != nullptr) ChooseFontLocked();
    const bool changed = g_state.font_file != before;
    CSubtitle::Setup(g_state.frame_width, g_state.frame_height);
    ConfigureFontsLocked(changed);
}

void ShutdownSubtitles() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    CancelSubtitleLoads();
    // Renderers (and the tracks they own) go; the library and renderer stay for the next media,
    // unless the media gave fonts of its own, which go with it.
    g_state.renderers.clear();
    if (g_state.embedded_fonts > 0) ReleaseRendererLocked();
    RemoveConvertedSubtitles();
    ForgetSubtitleMedia();
}
