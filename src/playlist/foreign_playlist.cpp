/*
 * Turns M3U and PLS bytes into playlist entries, and entries back into M3U8 text. A read takes the
 * whole file into memory, picks a parser by extension and appends what the parser found. Both
 * parsers cut the bytes into lines, trim them and hand each item name to Resolve, which decides
 * whether it becomes an entry and what location it gets. The lines are views into the caller's
 * bytes, so those must stay alive and unchanged during a parse. Writing builds the complete text
 * first and replaces the target file afterwards.
 */
#include "playlist/foreign_playlist.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include "app/file_path.h"
#include "app/ini_document.h"
#include "app/logger.h"
#include "app/misc_func.h"
#include "app/regular_file.h"
#include "app/safe_file.h"
#include "playlist/playlist_file.h"

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values, so each byte goes through unsigned char first; a
    // plain char above 0x7F may be negative.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Only the text is lowered, so the prefix has to be passed in lower case or it can never match.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == prefix;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Splits into lines (LF, a CR before it dropped), the UTF-8 mark at the start dropped.
std::vector<std::string_view> Lines(std::string_view bytes) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    // A line end closes a line rather than opening another: "a\n" gives one line, "a\n\nb" gives
    // three with an empty one in the middle.
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        // A last line without LF runs to the end of the bytes; pos then passes the size and the
        // loop stops.
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

// Where a name in a list points, or nothing (logged) when it is not one the player opens.
bool Resolve(std::string_view name, const std::wstring& folder, std::wstring& location) {
    name = Trim(name);
    if (name.empty()) return false;
    // A NUL would end the name early wherever it is used as a C string, and the entry could then
    // point at a different file.
    if (name.find('\0') != std::string_view::npos) {
        Print(LogSite("ReadForeignPlaylist", LogLevel::Error), "Playlist entry holding a NUL left out");
        return false;
    }
    // Must come before the "://" test below, which would refuse these URLs too.
    if (StartsWithNoCase(name, "http://") || StartsWithNoCase(name, "https://")) {
        location = FromAnsi(name);
        return true;
    }
    if (StartsWithNoCase(name, "file:")) {
        location = FileUriToPath(FromFsPath(std::string(name)));
        if (!location.empty()) return true;
        Print(LogSite("ReadForeignPlaylist", LogLevel::Error), "Playlist entry with a file URI that names no local file left out: %s",
              std::string(name).c_str());
        return false;
    }
    const std::size_t colon = name.find("://");
    if (colon != std::string_view::npos && name.find('/') > colon) {
        Print(LogSite("ReadForeignPlaylist", LogLevel::Error), "Playlist entry of a scheme the player does not open left out: %s",
              std::string(name).c_str());
        return false;
    }
    const std::wstring path = FromFsPath(std::string(name));
    // With folder "/m/", "a.mp3" becomes "/m/a.mp3". The two are simply joined; ".." parts are not
    // resolved here.
    location = path[0] == L'/' ? path : folder + path;
    return true;
}

std::wstring FolderOf(const std::wstring& path) {
    // The slash is kept so that a name can be appended directly: "/m/list.m3u" gives "/m/". A path
    // without a slash gives an empty folder, and relative names then stay relative.
    const std::size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// A local path whose first or last character is a blank would lose it (lines are trimmed when
// read): such a path is written as a "file:" URI, which keeps every byte.
std::string LineFor(const std::string& location) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // URLs and relative names do not start with '/' and come back unchanged.
    if (location.empty() || location[0] != '/' || (!blank(location.front()) && !blank(location.back()))) return location;
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : location) {
        if (c <= ' ' || c == '%' || c == '#' || c == '?' || c >= 0x7F) {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        } else {
            uri += static_cast<char>(c);
        }
    }
    return uri;
}

// The explicit length 3 keeps the NUL in the search set; without it the literal would stop after
// "\n\r".
bool FitsOnOneLine(const std::string& text) { return text.find_first_of(std::string("\n\r\0", 3)) == std::string::npos; }

}  // namespace

bool IsForeignPlaylistPath(const std::wstring& path) {
    const std::wstring ext = CFilePath(path).Extension();
    return CompareNoCase(ext, L"m3u") == 0 || CompareNoCase(ext, L"m3u8") == 0 || CompareNoCase(ext, L"pls") == 0;
}

bool IsM3uPath(const std::wstring& path) {
    const std::wstring ext = CFilePath(path).Extension();
    return CompareNoCase(ext, L"m3u") == 0 || CompareNoCase(ext, L"m3u8") == 0;
}

std::vector<PlaylistEntry> ParseM3u(std::string_view bytes, const std::wstring& folder) {
    std::vector<PlaylistEntry> entries;
    // Holds the title from the last #EXTINF line until the next item line uses it up; blank lines
    // and other comments in between do not clear it.
    std::wstring title;
    for (std::string_view line : Lines(bytes)) {
        // The limit counts accepted entries, so comments and refused names do not use it up.
        if (entries.size() >= kMaxPlaylistRows) break;
        std::string_view text = Trim(line);
        if (text.empty()) continue;
        if (text[0] == '#') {
            if (StartsWithNoCase(text, "#extinf:")) {
                // Only the first comma separates, so "#EXTINF:12,A, B" gives "A, B". A line
                // without a comma drops a title still pending.
                const std::size_t comma = text.find(',');
                title = comma == std::string_view::npos ? std::wstring() : FromAnsi(Trim(text.substr(comma + 1)));
            }
            continue;
        }
        PlaylistEntry entry;
        if (Resolve(text, folder, entry.location)) {
            entry.title = std::move(title);
            entries.push_back(std::move(entry));
        }
        // Also runs when the name was refused, so its title does not slip to the next item, and it
        // gives the moved-from string a known value.
        title.clear();
    }
    return entries;
}

std::vector<PlaylistEntry> ParsePls(std::string_view bytes, const std::wstring& folder) {
    // The ordered map sorts items by N and lets FileN and TitleN arrive in either order; a
    // repeated key overwrites the earlier value.
    std::map<long, std::pair<std::string, std::wstring>> items;  // N -> (file, title)
    bool inPlaylist = false;
    for (std::string_view line : Lines(bytes)) {
        std::string_view text = Trim(line);
        if (text.empty() || text[0] == ';' || text[0] == '#') continue;
        if (text[0] == '[') {
            // Any other section header switches reading off until a "[playlist]" header turns it
            // on again.
            inPlaylist = Lower(text) == "[playlist]";
            continue;
        }
        if (!inPlaylist) continue;
        const std::size_t eq = text.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string key = Lower(Trim(text.substr(0, eq)));
        const std::string_view value = Trim(text.substr(eq + 1));
        bool isFile = key.rfind("file", 0) == 0, isTitle = key.rfind("title", 0) == 0;
        if (!isFile && !isTitle) continue;
        const std::string digits = key.substr(isFile ? 4 : 5);
        // Nine digits reach at most 999999999, which fits a 32-bit long, so strtol cannot
        // overflow. Keys such as "NumberOfEntries" were dropped above. "File01" and "File1" both
        // give 1 and share an item.
        if (digits.empty() || digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const long n = std::strtol(digits.c_str(), nullptr, 10);
        // When the map is full, new numbers are refused but known ones can still be completed, so
        // a TitleN after its FileN is not lost.
        if (items.size() >= kMaxPlaylistRows && items.find(n) == items.end()) continue;
        if (isFile)
            items[n].first = std::string(value);
        else
            items[n].second = FromAnsi(value);
    }
    std::vector<PlaylistEntry> entries;
    for (auto& [n, item] : items) {
        PlaylistEntry entry;
        // A number that has only a title names nothing to play and is dropped without a log line.
        if (item.first.empty() || !Resolve(item.first, folder, entry.location)) continue;
        entry.title = std::move(item.second);
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool ReadForeignPlaylist(const std::wstring& path, std::vector<PlaylistEntry>& entries) {
    std::string bytes, why;
    const RegularFileResult read = ReadRegularFile(ToFsPath(path), kMaxPlaylistFileBytes, bytes, &why);
    if (read != RegularFileResult::Ok) {
        // A missing file is reported by the return value alone; other failures are logged as well.
        if (read != RegularFileResult::NotFound)
            Print(LogSite("ReadForeignPlaylist", LogLevel::Error), "Playlist file not read (%s): %s", why.c_str(),
                  ToThreadAnsi(path).c_str());
        return false;
    }
    const std::wstring folder = FolderOf(path);
    // Every extension other than m3u and m3u8 is parsed as PLS.
    std::vector<PlaylistEntry> found = IsM3uPath(path) ? ParseM3u(bytes, folder) : ParsePls(bytes, folder);
    // Entries already in the vector stay in front. A readable file without usable items still
    // returns true.
    entries.insert(entries.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return true;
}

std::string SerializeM3u8(const std::vector<PlaylistEntry>& entries) {
    std::string out = "#EXTM3U\n";
    for (const PlaylistEntry& entry : entries) {
        const std::string location = ToThreadAnsi(entry.location);
        // Checked before the title is written, since a title without its location would be taken
        // by the next item on reading. An empty location is left out here too.
        if (location.empty() || !FitsOnOneLine(location)) {
            Print(LogSite("SerializeM3u8", LogLevel::Error), "A name holding a line break cannot be an M3U line; left out: %s",
                  location.c_str());
            continue;
        }
        if (!entry.title.empty()) {
            const std::string title = ToThreadAnsi(entry.title);
            if (FitsOnOneLine(title))
                out += "#EXTINF:-1," + title + "\n";
            else
                Print(LogSite("SerializeM3u8", LogLevel::Error), "Title holding a line break not written: %s",
                      location.c_str());
        }
        out += LineFor(location);
        out += '\n';
    }
    return out;
}

bool WriteM3u8File(const std::wstring& path, const std::vector<PlaylistEntry>& entries) {
    // Entries left out while serializing do not make this fail; false means that the file itself
    // was not replaced.
    if (ReplaceFileContents(ToFsPath(path), SerializeM3u8(entries))) return true;
    Print(LogSite("WriteM3u8File", LogLevel::Error), "Cannot write playlist file: %s", ToThreadAnsi(path).c_str());
    return false;
}
