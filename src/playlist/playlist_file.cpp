/*
 * Converts playlists between a list of paths and file bytes, recognizes playlist files by
 * extension, and builds the filter strings of the file dialogs. Writing goes through
 * SerializePlaylist and then replaces the file; reading loads the bytes under a size limit and
 * passes them to ParsePlaylist, which appends to the caller's list and reports the rows it
 * dropped. Rows that cannot be stored or accepted are left out and logged while the rest goes on.
 * The filters start as space-separated extension lists, become "description|patterns|" pairs, and
 * can then be turned into Qt name filters.
 */
#include "playlist/playlist_file.h"

#include <cwctype>

#include "app/file_path.h"
#include "app/logger.h"
#include "app/misc_func.h"
#include "app/network_url.h"
#include "app/regular_file.h"
#include "app/safe_file.h"
#include "app/translation.h"
#include "playlist/foreign_playlist.h"

namespace {

// A row is one line: a line feed would split it and a NUL ends it for every reader.
bool FitsOnOneLine(const std::wstring& path) { return path.find_first_of(std::wstring(L"\n\0", 2)) == std::wstring::npos; }

// The path for a log line: line breaks and NULs shown as \n, \r and \0 so the line stays one.
std::string PrintablePath(const std::wstring& path) {
    // Escapes after the conversion to bytes, one character at a time, so the result holds no NUL
    // and survives being passed as a C string.
    std::string out;
    for (char c : ToThreadAnsi(path)) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    return out;
}

}  // namespace

// Writes the UTF-16LE byte order mark and then one CRLF-ended line per path. A path that does not
// fit on one line is skipped and logged, so the file may hold fewer rows than the list.
std::string SerializePlaylist(const std::vector<std::wstring>& paths) {
    std::string out("\xFF\xFE", 2);
    std::wstring text;
    std::size_t total = 0;
    // Two extra characters per path for its CRLF, so the text grows without reallocating.
    for (const auto& p : paths) total += p.size() + 2;
    text.reserve(total);
    for (const auto& p : paths) {
        if (!FitsOnOneLine(p)) {
            Print(LogSite("SerializePlaylist", LogLevel::Error),
                  "Playlist row left out: its path holds a line break or NUL: %s", PrintablePath(p).c_str());
            continue;
        }
        text += p;
        text += L"\r\n";
    }
    out += ToUtf16Le(text);
    return out;
}

// Appends to paths without clearing it. The byte order mark selects UTF-16LE; without it the bytes
// are read by FromAnsi.
PlaylistParseReport ParsePlaylist(std::string_view bytes, std::vector<std::wstring>& paths) {
    PlaylistParseReport report;
    std::wstring text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        text = FromUtf16Le(bytes.substr(2));
    } else {
        text = FromAnsi(bytes);
        // A UTF-8 mark is not part of the first path (editors on Linux and Windows add one).
        if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
    }
    // kept counts the rows of this call only, so entries already in paths do not use up the limit.
    std::size_t pos = 0, kept = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(L'\n', pos);
        // The last line may lack its line feed and then runs to the end of the text. A final line
        // feed adds no row: "a\r\nb\r\n" gives two.
        std::size_t stop = end == std::wstring::npos ? text.size() : end;
        std::size_t len = stop - pos;
        // Accepts CRLF and bare LF line ends alike; one carriage return before the line feed is
        // dropped.
        if (len > 0 && text[pos + len - 1] == L'\r') --len;
        // The NUL test comes before the limit, so a row with a NUL counts as refused even past the
        // cap. Past the cap the loop goes on, only to count what was left out.
        if (std::wstring_view(text).substr(pos, len).find(L'\0') != std::wstring_view::npos)
            ++report.refusedRows;
        else if (kept >= kMaxPlaylistRows)
            ++report.rowsBeyondCap;
        else {
            // An empty line is kept as an empty path, matching SerializePlaylist, which writes an
            // empty path as an empty line.
            paths.emplace_back(text, pos, len);
            ++kept;
        }
        if (end == std::wstring::npos) break;
        pos = end + 1;
    }
    return report;
}

// False means the file could not be read, and paths is then untouched. Rows left out are logged
// but still give true.
bool ReadPlaylistFile(const std::wstring& path, std::vector<std::wstring>& paths) {
    std::string bytes, why;
    const RegularFileResult read = ReadRegularFile(ToFsPath(path), kMaxPlaylistFileBytes, bytes, &why);
    if (read != RegularFileResult::Ok) {
        // A file that does not exist is reported by the return value alone; other failures are
        // logged with their reason.
        if (read != RegularFileResult::NotFound)
            Print(LogSite("ReadPlaylistFile", LogLevel::Error), "Playlist file not read (%s): %s", why.c_str(),
                  ToThreadAnsi(path).c_str());
        return false;
    }
    const PlaylistParseReport report = ParsePlaylist(bytes, paths);
    if (report.refusedRows > 0)
        Print(LogSite("ReadPlaylistFile", LogLevel::Error), "%zu playlist rows holding a NUL left out: %s",
              report.refusedRows, ToThreadAnsi(path).c_str());
    if (report.rowsBeyondCap > 0)
        Print(LogSite("ReadPlaylistFile", LogLevel::Error), "%zu playlist rows past the limit of %zu left out: %s",
              report.rowsBeyondCap, kMaxPlaylistRows, ToThreadAnsi(path).c_str());
    return true;
}

// The whole content is built before the file is replaced. True tells that the replacement worked,
// not that each path was written, since SerializePlaylist may have skipped some.
bool WritePlaylistFile(const std::wstring& path, const std::vector<std::wstring>& paths) {
    if (ReplaceFileContents(ToFsPath(path), SerializePlaylist(paths))) return true;
    Print(LogSite("WritePlaylistFile", LogLevel::Error), "Cannot write playlist file: %s", ToThreadAnsi(path).c_str());
    return false;
}

bool IsPlaylistPath(const std::wstring& path) {
    std::wstring ext = CFilePath(path).Extension();
    // Checked first, so the three characters below can be indexed; the comparison ignores case, so
    // "MPL" matches too.
    if (ext.size() != 3) return false;
    return std::towlower(ext[0]) == L'm' && std::towlower(ext[1]) == L'p' && std::towlower(ext[2]) == L'l';
}

// An address is never a list to read here: an .m3u8 address is an HLS stream, which plays.
bool IsAnyPlaylistPath(const std::wstring& path) {
    // The address test comes first, so an address is ruled out before its extension is looked at.
    return !IsNetworkUrl(path) && (IsPlaylistPath(path) || IsForeignPlaylistPath(path));
}

namespace playlist_filters {

// Extensions are separated by single spaces for BuildFilter. Each literal that is continued on the
// next line must end with a space, or the neighbours would fuse into one extension.
const wchar_t* const kVideoExtensions =
    L"asf avi au wmv wmp wm rm rmvb ram rv dat dv m1v m2v mpe mpg mpeg mpv2 tp ts tpr mp4 mpeg4 m4v "
    L"3gp 3g2 mov qt flv flac flic swf mkv mts nut nsv vob h261 h263 h264 "
    L"webm m2ts m2t mk3d ogv ogm mxf f4v divx y4m 3gpp wtv hevc h265 ivf";
const wchar_t* const kAudioExtensions =
    L"wma wav mp2 mp3 mpa ra aac ac3 m1a m2a mka ogg "
    L"opus oga m4a m4b aif aiff aifc ape wv amr awb spx dts eac3 mpc tta caf snd w64";
const wchar_t* const kPlaylistExtensions = L"mpl m3u m3u8 pls";
const wchar_t* const kSubtitleExtensions = L"ass srt";

// "ass srt" with the description "Subtitles" gives "Subtitles|*.ass;*.srt;|". The closing bar lets
// several results be joined by plain concatenation.
std::wstring BuildFilter(const std::wstring& description, const std::wstring& extensions) {
    std::wstring filter = description + L"|";
    std::vector<std::wstring> list;
    Split(extensions, L" ", list);
    for (const auto& ext : list) filter += L"*." + ext + L";";
    filter += L"|";
    return filter;
}

std::wstring MediaFilters() {
    // The lists have no space at their ends, so one is put between them; without it the last video
    // and the first audio extension would become one.
    return BuildFilter(TvxTr("PlaylistFilters", "All Media"),
                       std::wstring(kVideoExtensions) + L" " + kAudioExtensions) +
           BuildFilter(TvxTr("PlaylistFilters", "All Video"), kVideoExtensions) +
           BuildFilter(TvxTr("PlaylistFilters", "All Audio"), kAudioExtensions);
}

std::wstring PlaylistFilters() { return BuildFilter(TvxTr("PlaylistFilters", "Playlists"), kPlaylistExtensions); }

std::wstring SavePlaylistFilters() {
    return BuildFilter(TvxTr("PlaylistFilters", "Playlists"), L"mpl") +
           BuildFilter(TvxTr("PlaylistFilters", "M3U8 Playlists"), L"m3u8");
}

std::wstring SubtitleFilters() { return BuildFilter(TvxTr("PlaylistFilters", "Subtitles"), kSubtitleExtensions); }

std::wstring EverythingFilter() { return BuildFilter(TvxTr("PlaylistFilters", "All File(*.*)"), L"*"); }

// Reads the string as pairs of description and patterns: "Subtitles|*.ass;*.srt;|" becomes
// "Subtitles (*.ass *.ASS *.srt *.SRT)". A description without a bar after it ends the loop and is
// dropped.
std::vector<std::wstring> ToQtNameFilters(const std::wstring& filterString) {
    std::vector<std::wstring> out;
    std::size_t pos = 0;
    while (pos < filterString.size()) {
        std::size_t bar1 = filterString.find(L'|', pos);
        if (bar1 == std::wstring::npos) break;
        std::size_t bar2 = filterString.find(L'|', bar1 + 1);
        // The closing bar of the last pair may be missing; its patterns then run to the end of the
        // string.
        if (bar2 == std::wstring::npos) bar2 = filterString.size();
        std::wstring description = filterString.substr(pos, bar1 - pos);
        std::vector<std::wstring> patterns;
        Split(filterString.substr(bar1 + 1, bar2 - bar1 - 1), L";", patterns);
        std::wstring joined;
        for (const auto& p : patterns) {
            std::wstring lower = p, upper = p;
            for (auto& c : lower) c = static_cast<wchar_t>(std::towlower(c));
            for (auto& c : upper) c = static_cast<wchar_t>(std::towupper(c));
            // Both spellings are listed so that a case-sensitive match finds "A.MP4" as well as
            // "a.mp4". A pattern without letters, such as "*.*", is the same in both and is listed
            // once.
            for (const std::wstring* v : {&lower, &upper}) {
                if (v == &upper && upper == lower) continue;
                if (!joined.empty()) joined += L' ';
                joined += *v;
            }
        }
        out.push_back(description + L" (" + joined + L")");
        pos = bar2 + 1;
    }
    return out;
}

}  // namespace playlist_filters
