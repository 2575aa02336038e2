#pragma once
// Bytes and text of external subtitle files: the one capped read every subtitle file goes
// through, the encoding rule, and the encodings the user chose per file.
//
// Encoding rule for a file's bytes, first match wins:
//   1. FF FE: UTF-16 little-endian; EF BB BF: UTF-8 (the mark is dropped).
//   2. The encoding the user chose for that file (remembered in the state file below).
//   3. Valid UTF-8.
//   4. uchardet's guess, converted with iconv (a guess iconv cannot convert is not taken;
//      ISO-8859-1 is read as its superset Windows-1252, as browsers do).
//   5. The 8-bit rule of the platform: UTF-8 with every invalid byte read as Windows-1252.
//
// Remembered encodings: one line per file, "<encoding>\t<path>", in
// $XDG_STATE_HOME/TVX/subtitle_encodings (~/.local/state/TVX; folder 0700, file 0600), never in
// the settings file. Loaded on first use; written whole (new file renamed over the old) on change.
//
// Threads: everything here may run on any thread. The remembered encodings are guarded by a small
// lock of their own, never held while another lock is taken.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Largest subtitle file (or converted script) read into memory; every path into libass is held
// to it.
inline constexpr std::size_t kMaxSubtitleFileBytes = 64u << 20;

// Reads a regular file of at most kMaxSubtitleFileBytes (never blocking on a FIFO or device).
// False, with a log line naming the file and the reason, otherwise.
bool ReadSubtitleBytes(const std::wstring& path, std::string& bytes);

// The text of bytes by the rule above. forced: an encoding to use in place of steps 2-4 (empty:
// the rule). encoding: the encoding that was used ("UTF-8", "UTF-16LE", "WINDOWS-1251", ...).
std::wstring DecodeSubtitleBytes(std::string_view bytes, const std::string& forced, std::string& encoding);

// The encodings the subtitle menu offers, in menu order.
const std::vector<std::string>& SubtitleEncodingChoices();

// The encoding remembered for path (exact spelling), or empty.
std::string RememberedSubtitleEncoding(const std::wstring& path);
// Remembers (or, with an empty encoding, forgets) the choice for path and saves the state file.
// False when it could not be saved (the choice still holds for this run).
bool RememberSubtitleEncoding(const std::wstring& path, const std::string& encoding);
// The state file's path ("$XDG_STATE_HOME/TVX/subtitle_encodings").
std::string SubtitleEncodingStateFile();
// Tests: forget what was loaded, so the next call reads the state file again.
void ReloadSubtitleEncodingState();

// The user's choice "Apply my style to styled subtitles too" (off by default): subtitles that
// carry their own styling (ASS/SSA tracks and files) keep their styles, positions, colours and
// fades unless it is on; the user's style always applies to those without (SRT, plain text,
// converted files). Kept in $XDG_STATE_HOME/TVX/subtitle_options ("apply_style_to_styled=1"),
// never in the settings file; read on first use.
bool ApplyStyleToStyledSubtitles();
// Sets and saves the choice (false: not saved; it holds for this run). ReloadSubtitleFonts then
// applies it to what is showing.
bool SetApplyStyleToStyledSubtitles(bool on);
std::string SubtitleOptionsStateFile();
// Tests: forget what was read, so the next call reads the file again.
void ReloadSubtitleOptionsState();
