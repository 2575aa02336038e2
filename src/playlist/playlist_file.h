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
// Weak spot of the format: a path that itself contains a line break cannot be represented; it is
// written as it is and reads back as two rows.
#include <string>
#include <string_view>
#include <vector>

// Bytes of a playlist file holding these paths (mark, then "%s\r\n" per path).
std::string SerializePlaylist(const std::vector<std::wstring>& paths);
// Rows of a playlist file from its bytes (see the format above).
void ParsePlaylist(std::string_view bytes, std::vector<std::wstring>& paths);

// Reads the file and appends its rows to paths. False (and nothing appended) when the file cannot
// be opened or read.
bool ReadPlaylistFile(const std::wstring& path, std::vector<std::wstring>& paths);
// Writes the rows to a new file beside the target and renames it over the target
// (ReplaceFileContents): a failed or interrupted save leaves the previous file whole. False when
// the file cannot be written whole (the folder must exist; callers create it).
bool WritePlaylistFile(const std::wstring& path, const std::vector<std::wstring>& paths);

// True when the path's extension is "mpl", compared ignoring case.
bool IsPlaylistPath(const std::wstring& path);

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
// "Playlists".
std::wstring PlaylistFilters();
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
