#pragma once
// External subtitle files (SRT and ASS) found beside the media, in the Subtitles folder or in the
// default subtitle folder; SRT converted to an ASS script through FFmpeg's SubRip decoder, any
// script not already UTF-8 with a byte-order mark copied as UTF-8, and the result read by libass
// as one whole track.
//
// Threads and locks
//   CSubtitleFile is a renderer of the module list (kind 10, slot 0) and, like every renderer, is
//   used under the module lock (subtitle.h): Feed/Reset/RebuildTrack from the UI thread, Render
//   from the video delivery thread. The module lists (candidates, opened files, current subtitle)
//   have a small lock of their own, taken only inside this file's functions; it is never held
//   while the module lock is taken (module lock -> list lock is the only order).
//   ConvertSubtitleFile, EnsureUtf8Copy and ReadSrtBlock touch no shared state: any thread.
//
// Converted and copied scripts go to the system temporary folder (CFilePath special folder 5,
// $TMPDIR). A target that would be the source file itself (a source already lying there under
// that name) gets a ".utf8" infix instead, so no file is ever truncated into its own copy.
#include <string>
#include <vector>

#include "subtitle/subtitle.h"

class CStdioFileEx;

// The header written at the start of every converted SRT script.
extern const char* const kConvertedScriptHeader;

class CSubtitleFile : public CSubtitleAss {
public:
    explicit CSubtitleFile(int slot);
    ~CSubtitleFile() override;

    // data: const wchar_t* media or subtitle path. Runs the candidate search and choice; when a
    // file is chosen it becomes the current subtitle and its (converted, UTF-8) script is read.
    void Feed(SubtitleKind kind, const void* data) override;
    // Draws the loaded track at time_ms while the current subtitle is not empty.
    void Render(std::uint8_t* picture, int width, int height, std::int64_t time_ms, int& base_line,
                int line_length) override;
    // Hides: empties the current subtitle; the track stays loaded.
    void Reset() override;
    // (Re)reads the track from the track file path and applies the subtitle style.
    void RebuildTrack() override;

    // Sets the prepared result of a search (see PrepareExternalSubtitle) under the module lock.
    void Apply(const std::wstring& chosen, const std::string& track_path);
    // Frees the track (the library it belongs to is about to be released).
    void DropTrack();

    ASS_Track* Track() const { return track_; }
    const std::string& TrackFilePath() const { return track_file_path_; }

private:
    ASS_Track* track_ = nullptr;
    std::string track_file_path_;  // UTF-8 path of the UTF-8 script libass reads
};

// The outcome of searching for and preparing an external subtitle (no lock held).
struct PreparedSubtitle {
    bool chosen = false;     // false: nothing matched; nothing changes
    std::wstring subtitle;   // the chosen subtitle file
    std::string track_path;  // UTF-8 path of the script to read (empty when unconvertible)
};
// Candidate search for path (replacing the candidate list), the choice, ConvertSubtitleFile and
// EnsureUtf8Copy.
PreparedSubtitle PrepareExternalSubtitle(const std::wstring& path);

// Candidate choice: the first "ass" (ignoring case), else the first "srt", else empty.
std::wstring ChooseSubtitleFile(const std::vector<std::wstring>& candidates);

// SRT -> converted ASS script in the temporary folder (UTF-8 with mark, the header above, one
// "Dialogue: 0,Start,End,Text" line per block); ASS -> path unchanged; anything else or a failure
// -> empty.
std::wstring ConvertSubtitleFile(const std::wstring& path);
// path itself when it begins with EF BB BF; otherwise a UTF-8 copy (with mark, CR LF lines) in the
// temporary folder; empty when the file does not exist or cannot be copied.
std::wstring EnsureUtf8Copy(const std::wstring& path);
// One SRT block: skips blank lines, drops the number line, then collects trimmed lines each
// followed by "\n" up to a blank line or the end. False at the end of the file.
bool ReadSrtBlock(CStdioFileEx& reader, std::wstring& block);
// Cuts a converted dialogue line just before its first "</font>" and ends it with "\r\n";
// a line without the tag is returned unchanged.
std::string CutAtFontClose(const std::string& line);
// Parses an SRT timing line "HH:MM:SS,mmm --> HH:MM:SS,mmm" (a '.' also accepted; coordinates
// after it ignored). False when it is not one.
bool ParseSrtTiming(const std::wstring& line, std::int64_t& start_ms, std::int64_t& end_ms);

// The candidate list for media_path followed by the opened list, and the current subtitle.
void ListSubtitleFiles(const std::wstring& media_path, std::vector<std::wstring>& list, std::wstring& current);
// Appends path to the opened list unless it is there already (ignoring case).
void RememberSubtitleFile(const std::wstring& path);
// The current external subtitle (empty when hidden or none).
std::wstring CurrentSubtitleFile();
