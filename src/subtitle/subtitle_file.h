#pragma once
// External subtitle files (ASS/SSA, SRT, WebVTT, MicroDVD and SubViewer) found beside the media,
// in the Subtitles folder or in the default subtitle folder; SRT converted to an ASS script through
// FFmpeg's SubRip decoder, WebVTT and .sub files through libavformat's subtitle demuxers and their
// decoders, any script not already UTF-8 with a byte-order mark copied as UTF-8, and the result
// read (capped, subtitle_text.h) and handed to libass from memory as one whole track.
//
// Threads and locks
//   CSubtitleFile is a renderer of the module list (kind 10, slot 0) and, like every renderer, is
//   used under the module lock (subtitle.h): Feed/Reset/RebuildTrack from the UI thread, Render
//   from the video delivery thread. The module lists (candidates, opened files, current subtitle)
//   have a small lock of their own, taken only inside this file's functions; it is never held
//   while the module lock is taken (module lock -> list lock is the only order).
//   ConvertSubtitleFile, EnsureUtf8Copy and ReadSrtBlock touch no shared state: any thread.
//   Loading for SubmitSubtitle(10, ...) runs on a loader thread of this module: the search, the
//   read, the conversion and libass's parse of the script happen there without the module lock
//   (the libass library lives for the whole run, so a parse never races its release); the
//   finished track is installed under the module lock. A newer request, a hide (Reset) or a
//   shutdown makes a load still running count for nothing. Lock order: module lock -> loader
//   lock -> list lock.
//
// Converted and copied scripts go to a private folder of the program, the Temp folder's
// "Subtitles/" (mode 0700), never to a shared folder; they are removed when the media closes
// (ShutdownSubtitles) and at the program's start (RemoveConvertedSubtitlesAtStart). A target that would be the source file
// itself gets a ".utf8" infix instead, so no file is ever truncated into its own copy.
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

    // Sets the prepared result of a search (see PrepareExternalSubtitle) under the module lock,
    // reading the track there.
    void Apply(const std::wstring& chosen, const std::string& track_path, const std::string& encoding);
    // Installs a track the loader parsed (owned from now on; may be null when the script could
    // not be read). Module lock held.
    void Install(const std::wstring& chosen, const std::string& track_path, const std::string& encoding,
                 ASS_Track* track);
    // Frees the track (the library it belongs to is about to be released).
    void DropTrack();

    ASS_Track* Track() const { return track_; }
    const std::string& TrackFilePath() const { return track_file_path_; }
    // Whether the loaded script is drawn with its own styles and positions now: an ASS/SSA file
    // (not one converted from another format) while the user's style is not applied to styled
    // subtitles too.
    bool KeepsOwnStyle() const;

private:
    // The two log lines of a (re)read track, and the style applied to it (none while the script
    // keeps its own).
    void LogTrackLoaded();

    ASS_Track* track_ = nullptr;
    std::string track_file_path_;  // UTF-8 path of the UTF-8 script libass reads
    bool styled_file_ = false;     // the chosen file is an ASS/SSA script
    bool track_restyled_ = false;  // the user's style was applied to track_
};

// The outcome of searching for and preparing an external subtitle (no lock held).
struct PreparedSubtitle {
    bool chosen = false;     // false: nothing matched; nothing changes
    std::wstring subtitle;   // the chosen subtitle file
    std::string track_path;  // UTF-8 path of the script to read (empty when unconvertible)
    std::string encoding;    // encoding the subtitle file was read in
};
// The choice for path, then ConvertSubtitleFile and EnsureUtf8Copy, with the encoding remembered
// for the chosen file. A subtitle file path (IsSubtitleFilePath) is itself the choice; a media
// path is searched (replacing the candidate list) and takes the file chosen for it earlier in the
// run while that is still listed, else ChooseSubtitleFile's. default_folder: the setting
// "settings::default_subtitle_path" as the caller read it (the loader thread never reads the
// settings store).
PreparedSubtitle PrepareExternalSubtitle(const std::wstring& path, const std::wstring& default_folder);
PreparedSubtitle PrepareExternalSubtitle(const std::wstring& path);

// Candidate choice by extension (ignoring case), first match in this order: ass, ssa, srt, vtt,
// sub; empty when none.
std::wstring ChooseSubtitleFile(const std::vector<std::wstring>& candidates);

// SRT -> converted ASS script in the private folder (UTF-8 with mark, the header above, one
// "Dialogue: 0,Start,End,Text" line per block); WebVTT (.vtt), MicroDVD and SubViewer (.sub) ->
// the same form through libavformat's demuxers; ASS/SSA -> path unchanged; anything else or a
// failure -> empty. encoding: one to read the file in (empty: detect); used: the one used.
std::wstring ConvertSubtitleFile(const std::wstring& path, const std::string& encoding = {},
                                 std::string* used = nullptr);
// path itself when it begins with EF BB BF; otherwise a UTF-8 copy (with mark, CR LF lines) in the
// private folder; empty when the file does not exist or cannot be copied.
std::wstring EnsureUtf8Copy(const std::wstring& path, const std::string& encoding = {},
                            std::string* used = nullptr);
// Reads a UTF-8 script (capped at kMaxSubtitleFileBytes, regular files only) and parses it with
// libass from memory. Null when it cannot be read or parsed. Any thread (the library is not
// changed).
ASS_Track* ReadTrackFile(ASS_Library* library, const std::string& path);

// Caps on one converted event: its text is cut at kMaxEventBytes (on a character boundary) and
// markup tags ("<...>" and "{...}") beyond kMaxEventTags are dropped, keeping their text. A few
// hundred bytes and tags make any real subtitle; the caps keep a hostile file from growing into
// gigabytes inside the decoder and libass.
inline constexpr std::size_t kMaxEventBytes = 4096;
inline constexpr int kMaxEventTags = 64;
// Applies the two caps to one event's text (UTF-8). Pure; any thread.
std::string LimitEventText(const std::string& text);

// The private folder of converted scripts ("<Temp>/Subtitles/", made 0700 when missing).
std::wstring ConvertedSubtitleFolder();
// Removes every file of that folder.
void RemoveConvertedSubtitles();
// What an earlier run left there goes: RemoveConvertedSubtitles on the loader thread, ahead of any
// load asked for after this call. Called once by the program's start-up, after the single-instance
// guard is ours (a second start must not touch the running player's files). Any thread.
void RemoveConvertedSubtitlesAtStart();
// Starts loading the external subtitle for a media or subtitle path on the loader thread (the
// default subtitle folder setting is read here, on the caller's thread). UI thread.
void StartExternalSubtitleLoad(const std::wstring& path);
// Waits until the loader thread has finished every load asked for so far (tests, and the
// at-exit teardown). Must not be called with the module lock held.
void WaitForSubtitleLoads();
// Makes loads still running count for nothing (hide, shutdown). Module lock held.
void CancelSubtitleLoads();
// Stops and joins the loader thread (at exit, before libass is released).
void StopSubtitleLoader();
// The encoding the current external subtitle was read in (empty when none).
std::string CurrentSubtitleEncoding();
// Reads the current external subtitle again in encoding (remembered for that file; empty forgets
// the choice and detects again). UI thread; the load runs on the loader thread.
void ChooseSubtitleEncoding(const std::string& encoding);
// One SRT block: skips blank lines, drops the number line, then collects trimmed lines each
// followed by "\n" up to a blank line or the end. False at the end of the file.
bool ReadSrtBlock(CStdioFileEx& reader, std::wstring& block);
// Cuts a converted dialogue line just before its first "</font>" and ends it with "\r\n";
// a line without the tag is returned unchanged.
std::string CutAtFontClose(const std::string& line);
// Parses an SRT timing line "HH:MM:SS,mmm --> HH:MM:SS,mmm" (a '.' also accepted; coordinates
// after it ignored). False when it is not one.
bool ParseSrtTiming(const std::wstring& line, std::int64_t& start_ms, std::int64_t& end_ms);

// The candidate list for media_path followed by the opened list, and the current subtitle. The
// candidates are those the last search for media_path found (the loader searched them when the
// media loaded); the folders are walked here only when no search for media_path has been made.
// Makes media_path the media a subtitle chosen now is remembered for.
void ListSubtitleFiles(const std::wstring& media_path, std::vector<std::wstring>& list, std::wstring& current);
// Walks the folders for media_path's candidates again on the loader thread, so a file added since
// the last search shows in the next listing. UI thread (reads the settings store).
void RefreshSubtitleFiles(const std::wstring& media_path);
// The media closed: a subtitle loaded from now on is chosen for no media until the next one.
void ForgetSubtitleMedia();
// Whether path names a subtitle file by its extension (ass, ssa, srt, vtt, sub; any case).
bool IsSubtitleFilePath(const std::wstring& path);
// Appends path to the opened list unless it is there already (ignoring case).
void RememberSubtitleFile(const std::wstring& path);
// The current external subtitle (empty when hidden or none).
std::wstring CurrentSubtitleFile();
