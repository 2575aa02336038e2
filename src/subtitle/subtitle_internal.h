#pragma once
// Module state shared by the renderer sources and visible to the tests. Everything here is
// guarded by the module lock (SubtitleLock(), subtitle.h) unless said otherwise.
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "subtitle/subtitle.h"

// The subtitle settings as the last set-up read them. The delivery thread styles every picture's
// track from this copy and never reads the settings store, which the UI thread may be writing
// (the store has no lock); new settings apply through ReloadSubtitleFonts.
struct SubtitleStyleSettings {
    double font_scale = 4.5;
    double border_size = 2;
    std::uint32_t primary = 0xCCFFFF00u;
    std::uint32_t secondary = 0xFFFFCC00u;
    std::uint32_t outline = 0x00000000u;
    std::uint32_t shadow = 0x22222200u;
    bool apply_to_styled = false;  // ApplyStyleToStyledSubtitles (subtitle_text.h)
};

struct SubtitleModuleState {
    std::vector<std::unique_ptr<CSubtitle>> renderers;  // creation order; owned
    ASS_Library* library = nullptr;
    ASS_Renderer* renderer = nullptr;
    int frame_width = 0;
    int frame_height = 0;
    SubtitleStyleSettings style;
    std::wstring font_file;   // the chosen font file (once per run, again after the options)
    std::string font_family;  // its family: the default family and the style's font name
    bool fonts_ready = false;  // ass_set_fonts done on the current renderer
    int embedded_fonts = 0;    // fonts of the current media given to the library
};

// Reads the style settings into the module state. UI thread, module lock held (Setup).
void LoadSubtitleStyleSettings();

// The one module state. Caller holds the module lock.
SubtitleModuleState& SubtitleState();
// The renderer (kind, slot), or null. Caller holds the module lock.
CSubtitle* FindSubtitle(SubtitleKind kind, int slot);
// The renderer (kind, slot), created and appended when missing (null for an unknown kind).
// Caller holds the module lock.
CSubtitle* FindOrCreateSubtitle(SubtitleKind kind, int slot);

// Millisecond tick count for the 2.5-second hold: CLOCK_MONOTONIC, or the test's source.
std::int64_t SubtitleTickCount();
using SubtitleTickSource = std::int64_t (*)();
// Tests only: replaces the tick source (null restores the monotonic clock). Any thread.
void SetSubtitleTickSource(SubtitleTickSource source);

// How long a subtitle stays on screen at least after it first appeared.
constexpr std::int64_t kSubtitleHoldMs = 2500;
// Gap between stacked text subtitles.
constexpr int kSubtitleStackGap = 5;

// Index of the track's "first style": libass puts its own fallback style first in every new track,
// so for a track read from a script the script's first style follows it.
int FirstStyleIndex(const ASS_Track* track);
// Inline size tags: when the first "{\fsN}" tag of text asks for a size below font_size, removes
// every such tag and returns true; otherwise leaves text as it is. Pure; any thread.
bool RemoveShrinkingSizeTags(std::string& text, double font_size);
// Whether the current external subtitle is set (list lock taken inside). Any thread.
bool HasCurrentSubtitleFile();
// Sets or empties the current external subtitle (list lock taken inside).
void SetCurrentSubtitleFile(const std::wstring& path);
// libass message callback: levels below 6 to the log at info level.
void SubtitleAssMessage(int level, const char* format, va_list args, void* data);
