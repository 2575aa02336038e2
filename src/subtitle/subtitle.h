#pragma once
// Subtitle renderers and the shared libass state.
//
// The player draws subtitles itself, into each decoded picture before it leaves the source filter.
// One process-wide module state holds the renderer list and the libass library/renderer handles:
//   - CSubtitleBitmap (kind 1): embedded bitmap subtitles (DVD, PGS, DVB...), slot 0.
//   - CSubtitleAss    (kind 3): embedded text subtitles as one "Dialogue:" line, slots 0 and 1.
//   - CSubtitleFile   (kind 10): an external SRT/ASS file read as a whole track (subtitle_file.h).
// A renderer is identified by (kind, slot), created on first use by SubmitSubtitle and owned by
// the list until ShutdownSubtitles.
//
// Threads and the lock
//   The module functions below are called from two threads:
//   - the user-interface thread: CSubtitle::Setup (source filter load), SeekSubtitles, the
//     external SubmitSubtitle(10, ...), ResetSubtitles, ReloadSubtitleFonts, ShutdownSubtitles;
//   - the video pin's delivery thread: SubmitSubtitle(1|3, ...) and RenderSubtitles (through the
//     video decoder, which holds the probe's lock while it calls them).
//   One module lock (a recursive mutex, SubtitleLock()) guards the renderer list, every renderer's
//   fields, the libass handles and the frame size. Every module function takes it for its whole
//   run, so a Setup, reload, reset or shutdown on the UI thread never releases or replaces a
//   renderer, track or libass handle while a Render uses it, and a Render never sees a half-built
//   state. The renderers' own methods assume the caller holds it.
//   Lock order: probe lock -> subtitle lock. While holding the subtitle lock this module takes no
//   other lock of the pipeline (it only logs, reads the settings store and calls libass/FFmpeg
//   objects it owns). The slow part of loading an external file (search, SRT conversion, UTF-8
//   copy) runs before the lock is taken.
//   The RGB output flag is an atomic written by the video pin before each picture.
//   The settings store has no lock and the UI thread writes it, so the delivery thread never reads
//   it: Setup copies the style settings into the module state, and every picture's track is
//   styled from that copy. New settings apply through ReloadSubtitleFonts.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
struct ass_library;
struct ass_renderer;
struct ass_track;
struct ass_image;
struct AVSubtitle;
struct AVFormatContext;
}
typedef struct ass_library ASS_Library;
typedef struct ass_renderer ASS_Renderer;
typedef struct ass_track ASS_Track;
typedef struct ass_image ASS_Image;

// Renderer kinds: FFmpeg's subtitle rectangle types for embedded subtitles, 10 for external files.
enum SubtitleKind : int {
    kSubtitleBitmap = 1,
    kSubtitleAss = 3,
    kSubtitleExternalFile = 10,
};

// The abstract renderer. Fields are guarded by the module lock.
class CSubtitle {
public:
    CSubtitle(SubtitleKind kind, int slot) : kind_(kind), slot_(slot) {}
    virtual ~CSubtitle() = default;
    CSubtitle(const CSubtitle&) = delete;
    CSubtitle& operator=(const CSubtitle&) = delete;

    // kind 1: AVSubtitle* (see SubmitSubtitle), kind 3: const char* Dialogue line,
    // kind 10: const wchar_t* media or subtitle path.
    virtual void Feed(SubtitleKind kind, const void* data) = 0;
    // picture: YV12 (Y, then V, then U; line length = width in pixels) or RGB24 (bottom-up rows
    // of B,G,R, rows padded to 4 bytes; line length in pixels). time_ms: the picture's time.
    // base_line: in/out, the bottom of the next text subtitle; text renderers that draw move it up.
    virtual void Render(std::uint8_t* picture, int width, int height, std::int64_t time_ms, int& base_line,
                        int line_length) = 0;
    virtual void Reset() {}
    virtual void RebuildTrack() {}
    virtual void OnSeek(std::int64_t /*position*/) {}

    SubtitleKind Kind() const { return kind_; }
    int Slot() const { return slot_; }

    // Sets the libass renderer up for pictures of width x height. The library, the renderer and
    // its fonts (the settings' font as the default family, fontconfig as the provider for every
    // character it lacks) are made once per run; later set-ups only set the frame size and read
    // the style settings. UI thread; takes the lock.
    static void Setup(int width, int height);
    // fontconfig's match for "sans-serif" (logged as the AssocSystemFont); without one, the first
    // *.ttf under the system font folders; empty when there is none.
    static std::wstring GetSystemDefaultFontFile();

protected:
    // Grows the canvas to at least size bytes (never shrinks).
    void EnsureCanvas(int size);

    SubtitleKind kind_;
    int slot_;
    // 32 bits per pixel: blue, green, red, coverage; rows packed.
    std::unique_ptr<std::uint8_t[]> canvas_;
    int canvas_capacity_ = 0;
};

// Embedded bitmap subtitles. Holds the decoded subtitle whose first rectangle it draws until its
// end time (pts + end_display_time, when the stream gives one), the next subtitle (a clear packet
// without rectangles ends it too), Reset or OnSeek.
class CSubtitleBitmap : public CSubtitle {
public:
    explicit CSubtitleBitmap(int slot);
    ~CSubtitleBitmap() override;
    void Feed(SubtitleKind kind, const void* data) override;
    void Render(std::uint8_t* picture, int width, int height, std::int64_t time_ms, int& base_line,
                int line_length) override;
    void Reset() override;
    void OnSeek(std::int64_t position) override;

    bool HasRectangle() const;

private:
    void Release();
    std::unique_ptr<AVSubtitle> subtitle_;  // owns the rectangles (avsubtitle_free on release)
    std::int64_t shown_until_ms_ = 0;       // INT64_MAX: until the next subtitle
};

// Embedded text subtitles: every "Dialogue:" line received that has not ended before the newest
// one starts (at most kMaxHeldLines), drawn through one libass track, so lines that overlap in
// time all show, stacked or placed as libass places them. Also the drawing core of CSubtitleFile.
//
// Styling: a stream that carries its own (ASS/SSA, SetScriptHeader with styled) is drawn with its
// script header's styles, and libass's images stay where libass puts them (\pos, \an, margins,
// colours, fades), unless the user applies their style to styled subtitles too
// (ApplyStyleToStyledSubtitles, subtitle_text.h). Any other stream gets the user's style and is
// placed centred on the base line, with the 2.5-second hold.
class CSubtitleAss : public CSubtitle {
public:
    explicit CSubtitleAss(int slot, SubtitleKind kind = kSubtitleAss);
    ~CSubtitleAss() override;

    // The stream's script header (FFmpeg's subtitle header) and whether the stream is styled;
    // the lines held so far are kept. Module lock held.
    void SetScriptHeader(const std::string& header, bool styled);
    // Whether lines are drawn with their own styles and positions now.
    bool KeepsOwnStyle() const;
    static constexpr std::size_t kMaxHeldLines = 64;

    void Feed(SubtitleKind kind, const void* data) override;
    void Render(std::uint8_t* picture, int width, int height, std::int64_t time_ms, int& base_line,
                int line_length) override;
    void Reset() override;
    void OnSeek(std::int64_t position) override;
    void RebuildTrack() override;

    struct Placement {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool Empty() const { return right <= left || bottom <= top; }
    };
    const Placement& LastPlacement() const { return placement_; }
    bool Holding() const { return hold_start_ != 0; }
    const std::string& CurrentText() const { return text_; }
    std::size_t HeldLines() const { return lines_.size(); }

protected:
    // Draws a track at time t: libass render, bounding box, the canvas, blending. as_placed: the
    // images stay where libass put them (no hold, the base line unchanged); otherwise the box is
    // centred on the base line with the 2.5-second hold. Used by both text renderers.
    void DrawTrack(std::uint8_t* picture, int width, int height, ASS_Track* track, std::int64_t time_ms, int& base_line,
                   int line_length, bool as_placed = false);

    std::string text_;  // the last line received
    std::int64_t hold_start_ = 0;  // tick count (ms) of first appearance; 0 when not holding
    Placement placement_;
    int canvas_offset_x_ = 0, canvas_offset_y_ = 0;
    bool had_image_ = false;

private:
    struct HeldLine {
        std::string text;
        std::int64_t start_ms = 0, end_ms = 0;
    };
    // Makes lines_track_ hold lines_ (after a change of the lines, the header or the styling).
    void BuildLinesTrack();

    std::vector<HeldLine> lines_;
    ASS_Track* lines_track_ = nullptr;
    bool lines_dirty_ = true;
    bool track_kept_style_ = false;  // how lines_track_ was built
    std::string header_;
    bool styled_ = false;
};

// ---- module functions (each takes the module lock) ----

// Finds or creates the renderer (kind, slot) and feeds it.
//   kind 1: data is an AVSubtitle* decoded by the caller. The renderer takes over its contents
//           (the struct is moved and the caller's copy zeroed), so the caller may always call
//           avsubtitle_free on its own record afterwards. Delivery thread.
//   kind 3: data is a NUL-terminated UTF-8 "Dialogue: Layer,Start,End,Style,..." line, copied.
//   kind 10: data is a NUL-terminated wide path (media or subtitle file). The search, conversion
//           and UTF-8 copy run before the lock is taken. UI thread.
//   Other kinds create nothing (a kind-1 subtitle handed in is then left to the caller).
void SubmitSubtitle(SubtitleKind kind, int slot, const void* data);
// The script header of the embedded text stream in slot (FFmpeg's subtitle_header) and whether
// the stream carries its own styling (ASS/SSA). Delivery thread, before the slot's lines.
void SetSubtitleScriptHeader(int slot, const char* header, bool styled);
// Calls Render on every renderer in list order, with the height made positive and time_ms (the
// picture's time) shifted by the subtitle delay (SetSubtitleDelay).
void RenderSubtitles(std::uint8_t* picture, int width, int height, std::int64_t time_ms, int& base_line,
                     int line_length);
void ResetSubtitles(SubtitleKind kind);
void SeekSubtitles(std::int64_t position);
// Releases the libass handles, sets up again with the current frame size (re-reading the font
// settings) and rebuilds every renderer's track, so new settings apply. UI thread.
void ReloadSubtitleFonts();
// Deletes every renderer, drops loads still running and removes the converted scripts. The libass
// library and renderer (with its font provider) stay for the next media, except that fonts the
// media carried are dropped with their renderer. UI thread (engine closing the media).
void ShutdownSubtitles();
// Gives libass the fonts attached to the media (Matroska attachments: TrueType and OpenType
// streams), so scripts that name them draw with them. After Setup; caller holds the probe's lock
// (the context is the probe's). UI thread.
void AddSubtitleFontsFromMedia(const AVFormatContext* media);

// Written by the video pin before each picture: true for RGB24 output, false for YV12.
void SetSubtitleRgbOutput(bool rgb);
bool SubtitleRgbOutput();

// The subtitle delay, 100-ns units (an atomic, not under the module lock): positive shows every
// subtitle later, negative earlier, embedded and external alike. RenderSubtitles draws for the
// picture at t what is due at t - delay; the video decoder hands embedded lines over by the same
// shifted time (SubtitleLookupTime), so bitmap subtitles move with them. Written by the playback
// controller on the UI thread, read by the video pin's delivery thread; a new value applies from
// the next decoded picture on.
void SetSubtitleDelay(std::int64_t delay);
std::int64_t SubtitleDelay();
// The subtitle time a picture at picture_time (100-ns units) shows: picture_time - delay.
std::int64_t SubtitleLookupTime(std::int64_t picture_time);

// The module lock (see the header comment). Exposed for the lock-order documentation and tests.
std::recursive_mutex& SubtitleLock();

// "H:MM:SS.cc", the time form of ASS Dialogue lines (centiseconds; a negative time reads as 0).
// Pure; any thread.
std::string FormatAssTime(std::int64_t ms);

// ---- font and style helpers ----

// The font file libass uses: the settings font by its English name (bold face preferred), or the
// system default font. Writes the default font's family into "subtitle::font_name" (and saves)
// when the setting is empty. UI thread (reads and may write the settings store).
std::wstring get_app_font_file();
// The system default font's family (fontconfig's "sans-serif"); "Arial" when there is none.
std::wstring GetDefaultFontPackage();
// Font of the installed list whose lower-cased "family style" name contains face + " Bold"
// (when bold) or face. value_name: that display name; file_name: its full path. False: no match.
bool GetFontFile(const std::wstring& face, bool bold, std::wstring& value_name, std::wstring& file_name);
// English family name of the font fontconfig matches for face (from its 'name' table). False when
// no font or no usable record was found.
bool GetEnglishFontName(const std::wstring& face, std::string& english);

// Fills the track's first style (the script's first style for a track read from a file) from the
// subtitle settings as the last set-up read them, and the frame size. Nothing when the track has
// no style. Module lock held (it reads the module state); any thread.
void ApplySubtitleStyle(ASS_Track* track);
// "subtitle::font_size" + 4.5, limited to 2.0 .. 5.0 (percent of the frame height).
double SubtitleFontScale();
// "subtitle::font_border_size": -10 -> 0, -1 -> 1, 1 -> 3, anything else -> 2.
double SubtitleBorderSize();
// RRGGBB setting -> libass RRGGBBAA (alpha 0); 0 when unparsable; 0xFFFFFFFF when unset.
std::uint32_t SubtitleColor(const std::wstring& key);

// Pure forms of the two level mappings (the options page offers these values).
double SubtitleFontScaleForLevel(int level);
double SubtitleBorderSizeForLevel(int level);
// Pure form of SubtitleColor over the setting's text.
std::uint32_t SubtitleColorFromText(const std::wstring& text);
