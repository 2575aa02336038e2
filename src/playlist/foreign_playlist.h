#pragma once
// Playlists written by other programs: M3U (".m3u", ".m3u8") and PLS (".pls"), read into entries
// (where the item is, and the title the list gives it), and M3U8 written for them. The player's
// own ".mpl" format is playlist_file.h and stays as it is. Pure functions over files and bytes;
// any thread.
//
// Reading. A line (M3U) or a FileN= value (PLS) names an item: an absolute path is kept as it is;
// a relative one counts from the list's folder; a "file:" URI becomes the path it names; an
// http or https URL is kept as it is (streams). Anything else (another scheme, a line holding a
// NUL) is left out with a log line. Names are file-system bytes: a local path is taken byte for
// byte (FromFsPath), so a name that is not UTF-8 still names its file; titles are text (UTF-8,
// invalid bytes as Windows-1252). M3U: "#EXTINF:<seconds>,<title>" gives the title of the item
// on the next line; other "#" lines are skipped; a UTF-8 mark and CR before LF are dropped. PLS:
// the "[playlist]" section's FileN and TitleN keys (any case), items in the order of N.
// The file is read through the bounded reader (kMaxPlaylistFileBytes, a FIFO or device refused)
// and at most kMaxPlaylistRows entries are taken.
//
// Writing M3U8: "#EXTM3U", then for each entry "#EXTINF:-1,<title>" (when it has one) and its
// location, UTF-8 (a local path as its file-system bytes; one that begins or ends with a blank,
// which a reader would trim, as a "file:" URI), LF line ends, through a temporary file and a
// rename. A location or title holding a line break cannot be written: the entry is left out
// (location) or written without its title, with a log line.
#include <string>
#include <string_view>
#include <vector>

struct PlaylistEntry {
    std::wstring location;  // a path or an http(s) URL
    std::wstring title;     // empty when the list gives none
    bool operator==(const PlaylistEntry&) const = default;
};

// True for ".m3u", ".m3u8" and ".pls" (any case).
bool IsForeignPlaylistPath(const std::wstring& path);
// True for the extension M3U8 is written for (".m3u8" or ".m3u", any case).
bool IsM3uPath(const std::wstring& path);

// Entries of an M3U or PLS list from its bytes; `folder` (with a trailing "/") is where relative
// names count from. `pls` chooses the format.
std::vector<PlaylistEntry> ParseM3u(std::string_view bytes, const std::wstring& folder);
std::vector<PlaylistEntry> ParsePls(std::string_view bytes, const std::wstring& folder);

// Reads the list (format by extension) and appends its entries; false (nothing appended) when the
// file cannot be read (missing, not a regular file, too large).
bool ReadForeignPlaylist(const std::wstring& path, std::vector<PlaylistEntry>& entries);

std::string SerializeM3u8(const std::vector<PlaylistEntry>& entries);
bool WriteM3u8File(const std::wstring& path, const std::vector<PlaylistEntry>& entries);
