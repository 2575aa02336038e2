// Capped reads, the encoding rule (uchardet + iconv) and the remembered per-file encodings.
#include "subtitle/subtitle_text.h"

#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <uchardet/uchardet.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "app/file_path.h"
#include "app/logger.h"
#include "app/misc_func.h"
#include "app/regular_file.h"

namespace {

// Turns the raw bytes of a subtitle file into wide text and keeps two small state files: the
// encoding chosen for a subtitle path, and whether the user's style also covers styled scripts.
// Decoding goes from sure evidence to guesses: byte-order mark, requested encoding, strict UTF-8,
// detection, then a fixed fallback. State is read from disk on first use, kept in memory under one
// lock, and written back whole through a temporary file. Decoding does not use that lock.
thread_local bool t_invalid_utf8 = false;
// The decoder's callback has no room for a result of its own, so the flag carries it. It is per
// thread because files may be decoded on several threads at once.
char32_t MarkInvalid(unsigned char) {
    t_invalid_utf8 = true;
    return U'\uFFFD';
}

// The flag must be cleared before the decode, or an earlier bad file would condemn this one. On
// false, text still holds the decode with U+FFFD in place of bad bytes, so the caller must not use
// it.
bool IsValidUtf8(std::string_view bytes, std::wstring& text) {
    t_invalid_utf8 = false;
    text = DecodeUtf8(bytes, MarkInvalid);
    return !t_invalid_utf8;
}

// Changes ASCII letters alone, independent of the locale, so encoding names compare the same
// everywhere.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// bytes in `encoding` -> wide text through iconv. False when iconv does not know the encoding or
// the bytes are not valid in it (nothing is guessed then).
bool ConvertWithIconv(std::string_view bytes, const std::string& encoding, std::wstring& text) {
    iconv_t cd = iconv_open("UTF-8", encoding.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string out;
    // Four bytes per input byte plus 16 is enough for most input: 100 bytes get 416. The loop
    // below handles the rest.
    out.resize(bytes.size() * 4 + 16);
    char* in_ptr = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    char* out_ptr = out.data();
    std::size_t out_left = out.size();
    bool ok = true;
    while (in_left > 0) {
        if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) {
                // Resizing may move the buffer, so the write position is kept as an offset and
                // rebuilt. With 400 of 416 bytes used, the buffer grows to 832 and 432 are left.
                // iconv has already advanced in_ptr past what it converted, so the next round
                // carries on from there.
                const std::size_t used = static_cast<std::size_t>(out_ptr - out.data());
                out.resize(out.size() * 2);
                out_ptr = out.data() + used;
                out_left = out.size() - used;
                continue;
            }
            // Any other error, such as an invalid sequence or a character cut off at the end,
            // rejects the whole conversion, so the caller can try the next encoding.
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    if (!ok) return false;
    out.resize(static_cast<std::size_t>(out_ptr - out.data()));
    text = FromAnsi(out);
    return true;
}

// Returns the upper-case name of the likely encoding, or an empty string when uchardet fails or
// reaches no verdict.
std::string Detect(std::string_view bytes) {
    uchardet_t detector = uchardet_new();
    if (detector == nullptr) return {};
    // The start of a file says enough; a 64 MiB file need not be scanned whole.
    constexpr std::size_t kSample = 1u << 20;
    std::string charset;
    if (uchardet_handle_data(detector, bytes.data(), std::min(bytes.size(), kSample)) == 0) {
        // The verdict is available after data_end, and its string belongs to the detector, so it
        // is copied before the detector is deleted.
        uchardet_data_end(detector);
        const char* found = uchardet_get_charset(detector);
        if (found != nullptr) charset = Upper(found);
    }
    uchardet_delete(detector);
    // ISO-8859-1 as labelled on the web and in subtitle files is nearly always Windows-1252,
    // which gives 0x80-0x9F their printable meaning instead of control codes.
    if (charset == "ISO-8859-1") charset = "WINDOWS-1252";
    return charset;
}

// ---- remembered encodings ----

std::mutex g_state_lock;
// Guarded by g_state_lock, like g_remembered and g_apply_style_to_styled.
bool g_state_loaded = false;
std::map<std::wstring, std::string> g_remembered;  // path -> encoding

// A relative XDG_STATE_HOME is ignored in favour of ~/.local/state. Trailing slashes are dropped
// before the program's folder is added: "/data/state//" gives "/data/state/TVX/".
std::string StateFolder() {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr ? home : "") + "/.local/state";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/TVX/";
}

// Creates the folder (and missing parents) for the user alone.
bool EnsurePrivateFolder(const std::string& folder) {
    std::string partial;
    // Makes each prefix in turn, starting past the leading slash: for "/a/b/" these are "/a",
    // "/a/b" and "/a/b/". A folder already there is no error. Parents that exist keep their mode;
    // the chmod below touches just the last folder.
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        partial = folder.substr(0, at);
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    ::chmod(folder.c_str(), 0700);
    return true;
}

void LoadStateLocked() {
    if (g_state_loaded) return;
    // Set before the read, so a missing or unreadable file counts as an empty list and is not
    // tried again at every lookup.
    g_state_loaded = true;
    g_remembered.clear();
    std::string bytes;
    // A state file is small; a huge one is not ours to read.
    if (ReadRegularFile(SubtitleEncodingStateFile(), 1u << 20, bytes) != RegularFileResult::Ok) return;
    std::size_t from = 0;
    while (from < bytes.size()) {
        std::size_t end = bytes.find('\n', from);
        if (end == std::string::npos) end = bytes.size();
        const std::string line = bytes.substr(from, end - from);
        from = end + 1;
        const std::size_t tab = line.find('\t');
        // A line is encoding, tab, path. The first tab splits it, so a path may itself contain
        // tabs. Lines without a tab, or with either part empty, are skipped; for a repeated path
        // the last line wins.
        if (tab == std::string::npos || tab == 0 || tab + 1 >= line.size()) continue;
        g_remembered[FromFsPath(line.substr(tab + 1))] = line.substr(0, tab);
    }
}

// Writes a state file whole: a new file of the user's alone (0600), renamed over the old one.
bool WriteStateFile(const std::string& target, const std::string& bytes) {
    // The temporary file lies beside the target, so the rename stays on one file system and
    // replaces the old file in one step. Readers see the old content or the new, not a
    // half-written file.
    std::string temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());  // mode 0600
    if (fd < 0) return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // close comes first in the expression so that the descriptor is closed even after a failed
    // write. A short write also counts as failure; the old file then stays as it was.
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// The caller holds g_state_lock and has called LoadStateLocked. The file is rewritten from the
// map, so saving before loading would lose the entries on disk.
bool SaveStateLocked() {
    const std::string folder = StateFolder();
    if (!EnsurePrivateFolder(folder)) return false;
    std::string bytes;
    for (const auto& [path, encoding] : g_remembered) {
        const std::string fs = ToFsPath(path);
        if (fs.find('\n') != std::string::npos) continue;  // a name with a newline cannot be a line
        bytes += encoding + "\t" + fs + "\n";
    }
    return WriteStateFile(SubtitleEncodingStateFile(), bytes);
}

// The user's "Apply my style to styled subtitles too" (off until chosen); -1: not read yet.
int g_apply_style_to_styled = -1;

}  // namespace

// On failure the reason is logged and bytes is left empty, whatever part had been read.
bool ReadSubtitleBytes(const std::wstring& path, std::string& bytes) {
    bytes.clear();
    std::string why;
    const RegularFileResult result = ReadRegularFile(ToFsPath(path), kMaxSubtitleFileBytes, bytes, &why);
    if (result == RegularFileResult::Ok) return true;
    const char* reason = result == RegularFileResult::NotRegular ? "not a regular file"
                         : result == RegularFileResult::TooLarge ? "larger than the subtitle cap"
                         : result == RegularFileResult::NotFound ? "not found"
                                                                 : "unreadable";
    Print(LogSite("ReadSubtitleBytes", LogLevel::Error), "Subtitle file skipped (%s%s%s): %s", reason,
          why.empty() ? "" : ", ", why.c_str(), ToThreadAnsi(path).c_str());
    bytes.clear();
    return false;
}

// encoding reports what was really used, which may differ from forced. A byte-order mark outranks
// forced, because it identifies the file's encoding directly; the mark itself is left out of the
// text.
std::wstring DecodeSubtitleBytes(std::string_view bytes, const std::string& forced, std::string& encoding) {
    std::wstring text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        encoding = "UTF-16LE";
        return FromUtf16Le(bytes.substr(2));
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        encoding = "UTF-8";
        return FromAnsi(bytes.substr(3));
    }
    // A forced encoding that iconv does not know, or in which the bytes are invalid, is passed
    // over and detection goes on as if none had been given.
    if (!forced.empty() && ConvertWithIconv(bytes, forced, text)) {
        encoding = Upper(forced);
        return text;
    }
    // Tried before detection because text in a legacy 8-bit encoding seldom happens to be valid
    // UTF-8. Plain ASCII passes here too and is reported as UTF-8.
    if (IsValidUtf8(bytes, text)) {
        encoding = "UTF-8";
        return text;
    }
    const std::string guess = Detect(bytes);
    // The strict check above has already failed, so a guess of ASCII or UTF-8 cannot be right and
    // is skipped.
    if (!guess.empty() && guess != "ASCII" && guess != "UTF-8" && ConvertWithIconv(bytes, guess, text)) {
        encoding = guess;
        return text;
    }
    encoding = "WINDOWS-1252";
    return FromAnsi(bytes);
}

// Names are in upper case, the form DecodeSubtitleBytes reports, so the two can be compared
// directly. The list is built once and the reference stays valid for the run.
const std::vector<std::string>& SubtitleEncodingChoices() {
    static const std::vector<std::string> kChoices = {
        "UTF-8",        "WINDOWS-1250", "WINDOWS-1251", "WINDOWS-1252", "WINDOWS-1253", "WINDOWS-1254",
        "WINDOWS-1256", "ISO-8859-2",   "ISO-8859-5",   "ISO-8859-7",   "ISO-8859-9",   "ISO-8859-15",
        "SHIFT_JIS",    "EUC-KR",       "GB18030",      "BIG5",
    };
    return kChoices;
}

// The path must match exactly, case included. An empty result means no choice is remembered, which
// DecodeSubtitleBytes takes as a request to detect.
std::string RememberedSubtitleEncoding(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(g_state_lock);
    LoadStateLocked();
    const auto found = g_remembered.find(path);
    return found != g_remembered.end() ? found->second : std::string();
}

// An empty encoding forgets the path. The map changes before the save, so a choice that cannot be
// written still holds until the state is reloaded; the return value tells whether it reached the
// disk.
bool RememberSubtitleEncoding(const std::wstring& path, const std::string& encoding) {
    std::lock_guard<std::mutex> lock(g_state_lock);
    LoadStateLocked();
    if (encoding.empty())
        g_remembered.erase(path);
    else
        g_remembered[path] = encoding;
    const bool saved = SaveStateLocked();
    if (!saved)
        Print(LogSite("RememberSubtitleEncoding", LogLevel::Error), "Cannot save %s",
              SubtitleEncodingStateFile().c_str());
    return saved;
}

std::string SubtitleEncodingStateFile() { return StateFolder() + "subtitle_encodings"; }

// Drops the copy in memory, unsaved choices included; the next lookup reads the file again.
void ReloadSubtitleEncodingState() {
    std::lock_guard<std::mutex> lock(g_state_lock);
    g_state_loaded = false;
    g_remembered.clear();
}

std::string SubtitleOptionsStateFile() { return StateFolder() + "subtitle_options"; }

// Reads the file on the first call and answers from memory afterwards. A missing, oversized or
// unreadable file means off.
bool ApplyStyleToStyledSubtitles() {
    std::lock_guard<std::mutex> lock(g_state_lock);
    if (g_apply_style_to_styled < 0) {
        std::string bytes;
        const bool read = ReadRegularFile(SubtitleOptionsStateFile(), 4096, bytes) == RegularFileResult::Ok;
        g_apply_style_to_styled = read && bytes.find("apply_style_to_styled=1") != std::string::npos ? 1 : 0;
    }
    return g_apply_style_to_styled == 1;
}

bool SetApplyStyleToStyledSubtitles(bool on) {
    std::lock_guard<std::mutex> lock(g_state_lock);
    g_apply_style_to_styled = on ? 1 : 0;
    // The folder must exist before the temporary file can be created in it. The new value already
    // applies in memory, even if this save fails.
    const bool saved = EnsurePrivateFolder(StateFolder()) &&
                       WriteStateFile(SubtitleOptionsStateFile(), on ? "apply_style_to_styled=1\n" : "apply_style_to_styled=0\n");
    if (!saved)
        Print(LogSite("SetApplyStyleToStyledSubtitles", LogLevel::Error), "Cannot save %s",
              SubtitleOptionsStateFile().c_str());
    return saved;
}

// Back to "not read yet", so the next ApplyStyleToStyledSubtitles call goes to the file.
void ReloadSubtitleOptionsState() {
    std::lock_guard<std::mutex> lock(g_state_lock);
    g_apply_style_to_styled = -1;
}
