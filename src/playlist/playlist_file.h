#pragma once
// The ".mpl" playlist file and the file-dialog filter strings. Pure functions over files and
// strings; any thread (the player calls them on the user-interface thread).
//
// Format: UTF-16LE with the mark FF FE, one line per row, in row order: the full path of the row's
// media file followed by CR LF. Nothing else is stored. Reading accepts that form and 8-bit text
// (UTF-8, invalid bytes as Windows-1252) for files written by hand or by other players; a CR at the
// end of a line is dropped and every line, an empty one included, becomes a row. A line break
// after the last line does not start a further row.
//
// Names that are not plain text. A file-name byte that is not UTF-8 travels in the wide path as
// U+DC80..U+DCFF (FromFsPath) and is written as that unpaired surrogate, so it reads back as the
// same bytes. A path holding a line feed (or a NUL) cannot be one line of the file: such a row is
// left out of the file with a log line, so a row never splits into two. A carriage return inside
// a name survives (only the one before the line feed is dropped).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Bytes of a playlist file holding these paths (mark, then "%s\r\n" per path); a path that
// cannot be one line is left out and logged.
std::string SerializePlaylist(const std::vector<std::wstring>& paths);
// Limits of what one playlist file may bring: a file named by outside input could be any size.
// 16 MiB holds about 100 000 rows of ordinary paths; a larger file is not read at all, and rows
// past the row limit are dropped.
inline constexpr std::size_t kMaxPlaylistFileBytes = 16u << 20;
inline constexpr std::size_t kMaxPlaylistRows = 100000;

struct PlaylistParseReport {
    std::size_t refusedRows = 0;    // rows holding a NUL (no file name can), left out
    std::size_t rowsBeyondCap = 0;  // rows past kMaxPlaylistRows, left out
};
// Rows of a playlist file from its bytes (see the format above), at most kMaxPlaylistRows.
PlaylistParseReport ParsePlaylist(std::string_view bytes, std::vector<std::wstring>& paths);

// Reads the file (a regular file of at most kMaxPlaylistFileBytes, opened so that a FIFO or a
// device cannot block) and appends its rows to paths; rows left out are logged. False (and
// nothing appended) when the file cannot be opened or read, is not a regular file or is too large.
bool ReadPlaylistFile(const std::wstring& path, std::vector<std::wstring>& paths);
// Writes the rows to a new file beside the target and renames it over the target
// (ReplaceFileContents): a failed or interrupted save leaves the previous file whole. False when
// the file cannot be written whole (the folder must exist; callers create it).
bool WritePlaylistFile(const std::wstring& path, const std::vector<std::wstring>& paths);

// True when the path's extension is "mpl", compared ignoring case.
bool IsPlaylistPath(const std::wstring& path);
// True for every playlist the player reads: ".mpl" and the lists of other programs (".m3u",
// ".m3u8", ".pls"; foreign_playlist.h), any case.
bool IsAnyPlaylistPath(const std::wstring& path);

// File-dialog filters: "description|" followed by "*.ext;" for every extension of a
// space-separated list, then "|". A dialog's filter string is the concatenation of its filters.
namespace playlist_filters {
extern const wchar_t* const kVideoExtensions;
extern const wchar_t* const kAudioExtensions;
extern const wchar_t* const kPlaylistExtensions;
extern const wchar_t* const kSubtitleExtensions;

std::wstring BuildFilter(const std::wstring& description, const std::wstring& extensions);
// "All Media" (video then audio), "All Video", "All Audio".
std::wstring MediaFilters();
// "Playlists": every list the player reads (.mpl, .m3u, .m3u8, .pls).
std::wstring PlaylistFilters();
// What "Save Playlist As" offers: "Playlists" (.mpl), then "M3U8 Playlists" (.m3u8).
std::wstring SavePlaylistFilters();
// "Subtitles".
std::wstring SubtitleFilters();
// "All File(*.*)" from the one-entry list "*".
std::wstring EverythingFilter();

// One Qt name filter per filter of a filter string, "description (*.a *.b)", for QFileDialog.
// Qt matches these patterns case-sensitively on Linux, so each extension is offered in lower and
// upper case as well ("*.mkv *.MKV") to keep the extension test case-blind, as it is everywhere
// else in the player.
std::vector<std::wstring> ToQtNameFilters(const std::wstring& filterString);
}  // namespace playlist_filters
