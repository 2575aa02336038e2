/*
 * Remembers a playback position and audio and subtitle delays for each file, and keeps them in a
 * text file. Entries sit in a list from the least to the most recently set, while a hash index
 * maps each key to its list position; both must change together. Serialize and Parse convert the
 * list to and from text. CResumeWriter puts such text on disk from its own thread, so the thread
 * handing it over does not wait for the file.
 */
#include "playlist/resume_positions.h"

#include "app/file_path.h"
#include "app/network_url.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <functional>

#include "app/logger.h"
#include "app/regular_file.h"
#include "app/safe_file.h"

namespace {

// Parse compares the first line with this exactly, so changing the text makes existing files
// unreadable.
constexpr char kHeader[] = "TVX resume positions 1";

// Tab and line feed separate fields and entries in the file, so they must not appear raw in a
// path. The backslash is doubled so that a name holding a real backslash followed by n does not
// come back as a line feed.
std::string Escape(const std::string& raw) {
    std::string out;
    out.reserve(raw.size());
    for (char c : raw) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash at the very end has nothing to escape, so the whole text is refused, as it
        // is for an unknown escape.
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            default: return std::nullopt;
        }
    }
    return out;
}

template <typename T>
bool ParseNumber(std::string_view text, T& value) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole field must be the number: "12x" stops early and is refused, and a value too large
    // for T fails through ec.
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<ResumeKey> ResumeKey::Of(const std::string& fsPath) {
    // An address has no size or time to read: it is known by itself (nothing is asked of the
    // network here).
    if (IsNetworkUrl(FromFsPath(fsPath))) return ResumeKey{fsPath, 0, 0};
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file gets a key, while a folder or a
    // missing file gets none.
    if (fsPath.empty() || ::stat(fsPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    ResumeKey key;
    key.fsPath = fsPath;
    key.size = static_cast<std::uint64_t>(st.st_size);
    // Whole seconds and the remainder are joined in nanoseconds: 2 s and 5 ns give 2000000005. A
    // file rewritten later has another time, so its old entry no longer matches.
    key.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return key;
}

std::size_t CResumePositions::KeyHash::operator()(const ResumeKey& k) const {
    std::size_t h = std::hash<std::string>()(k.fsPath);
    // Mixing in shifted copies of the earlier hash makes the result depend on the order of the
    // fields.
    h ^= std::hash<std::uint64_t>()(k.size) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<std::int64_t>()(k.mtimeNs) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

bool CResumePositions::WorthResuming(REFERENCE_TIME position, REFERENCE_TIME duration) {
    if (position < kMinimumPosition) return false;
    // With an unknown length only the minimum position counts. Otherwise, at a share of 5, a
    // duration of 1000 gives a limit of 950: 949 is kept and 950 is not.
    if (duration <= 0) return true;
    // Left in the last 5 %: as good as ended.
    return position < duration - duration * kEndSharePercent / 100;
}

std::optional<REFERENCE_TIME> CResumePositions::Find(const ResumeKey& key) const {
    auto it = index_.find(key);
    // An entry may exist for its delays alone, with position 0; that counts as no position.
    if (it == index_.end() || it->second->position <= 0) return std::nullopt;
    return it->second->position;
}

ResumeDelays CResumePositions::FindDelays(const ResumeKey& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? ResumeDelays{} : it->second->delays;
}

// Replaces an entry by removing it and adding it at the back, as the newest. With neither a
// position nor a delay the key just disappears. The key is still read after the old entry is
// erased, so it must not refer to a key stored in the list.
void CResumePositions::Insert(const ResumeKey& key, REFERENCE_TIME position, ResumeDelays delays) {
    if (auto it = index_.find(key); it != index_.end()) {
        order_.erase(it->second);
        index_.erase(it);
    }
    if (position <= 0 && !delays.Any()) return;
    order_.push_back(Entry{key, position, delays});
    index_[key] = std::prev(order_.end());
    while (order_.size() > kMaxEntries) {
        // The index goes first because the key it is looked up by lives in the list entry.
        index_.erase(order_.front().key);
        order_.pop_front();
    }
}

// The result tells whether anything changed and so needs saving. A position too early or too near
// the end clears the stored one but keeps the delays.
bool CResumePositions::Remember(const ResumeKey& key, REFERENCE_TIME position, REFERENCE_TIME duration) {
    if (!WorthResuming(position, duration)) return ForgetPosition(key);
    auto it = index_.find(key);
    // The same position on an older entry still goes on to Insert, since moving it to the back
    // protects it from being dropped first.
    if (it != index_.end() && it->second->position == position && std::next(it->second) == order_.end()) return false;
    Insert(key, position, it != index_.end() ? it->second->delays : ResumeDelays{});
    return true;
}

bool CResumePositions::RememberDelays(const ResumeKey& key, ResumeDelays delays) {
    delays.audio = std::clamp(delays.audio, -kMaxDelay, kMaxDelay);
    delays.subtitle = std::clamp(delays.subtitle, -kMaxDelay, kMaxDelay);
    auto it = index_.find(key);
    if (it == index_.end() && !delays.Any()) return false;
    if (it != index_.end() && it->second->delays == delays && std::next(it->second) == order_.end()) return false;
    // Position 0 stands for none. Setting both delays to zero keeps an entry that has a position
    // and removes one that does not.
    Insert(key, it != index_.end() ? it->second->position : 0, delays);
    return true;
}

bool CResumePositions::Forget(const ResumeKey& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    order_.erase(it->second);
    index_.erase(it);
    return true;
}

bool CResumePositions::ForgetPosition(const ResumeKey& key) {
    auto it = index_.find(key);
    if (it == index_.end() || it->second->position <= 0) return false;
    if (!it->second->delays.Any()) return Forget(key);
    it->second->position = 0;  // its place in the order stays: nothing new was set
    return true;
}

std::string CResumePositions::Serialize() const {
    std::string out = kHeader;
    out += '\n';
    // Written oldest first, so that Parse, inserting line by line, rebuilds the same order.
    for (const Entry& e : order_) {
        out += std::to_string(e.position);
        out += '\t';
        out += std::to_string(e.key.size);
        out += '\t';
        out += std::to_string(e.key.mtimeNs);
        out += '\t';
        // Both delays are written or neither, which gives Parse either 3 or 5 fields before the
        // path.
        if (e.delays.Any()) {
            out += std::to_string(e.delays.audio);
            out += '\t';
            out += std::to_string(e.delays.subtitle);
            out += '\t';
        }
        out += Escape(e.key.fsPath);
        out += '\n';
    }
    return out;
}

// The old contents are dropped before the header is checked, so a refused text leaves the store
// empty. A bad line is skipped by itself and the rest is still read.
bool CResumePositions::Parse(const std::string& text) {
    order_.clear();
    index_.clear();
    std::string_view rest(text);
    auto nextLine = [&rest]() {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        return line;
    };
    if (nextLine() != kHeader) return false;
    while (!rest.empty()) {
        std::string_view line = nextLine();
        // Position, size, time, [audio delay, subtitle delay,] path: a path never holds a tab of
        // its own (it is escaped), so the tabs tell the two forms apart.
        std::string_view fields[6];
        std::size_t count = 0;
        for (;;) {
            const std::size_t tab = line.find('\t');
            // Stops after 5 fields, leaving the remainder in line as the path. For 50, 1000, 7,
            // /a.mkv the count is 3 and line is "/a.mkv"; a tab still left after 5 fields rejects
            // the entry.
            if (count == 5 || tab == std::string_view::npos) break;
            fields[count++] = line.substr(0, tab);
            line = line.substr(tab + 1);
        }
        if ((count != 3 && count != 5) || line.find('\t') != std::string_view::npos) continue;
        ResumeKey key;
        REFERENCE_TIME position = 0;
        ResumeDelays delays;
        if (!ParseNumber(fields[0], position) || !ParseNumber(fields[1], key.size) ||
            !ParseNumber(fields[2], key.mtimeNs) || position < 0)
            continue;
        // A delay out of range drops the whole line here, whereas RememberDelays clamps it.
        if (count == 5 && (!ParseNumber(fields[3], delays.audio) || !ParseNumber(fields[4], delays.subtitle) ||
                           delays.audio < -kMaxDelay || delays.audio > kMaxDelay || delays.subtitle < -kMaxDelay ||
                           delays.subtitle > kMaxDelay))
            continue;
        std::optional<std::string> path = Unescape(line);
        // A NUL would cut the path short when passed as a C string, so it would name another file.
        if (!path || path->empty() || path->find('\0') != std::string::npos) continue;
        key.fsPath = std::move(*path);
        // Insert also applies the entry limit and lets the later of two lines with the same key
        // win.
        Insert(key, position, delays);
    }
    return true;
}

bool CResumePositions::Load(const std::string& fsFile) {
    std::string text, why;
    const RegularFileResult r = ReadRegularFile(fsFile, kMaxFileBytes, text, &why);
    if (r != RegularFileResult::Ok) {
        order_.clear();
        index_.clear();
        // A file that does not exist yet is no error and is not logged, though the result is still
        // false.
        if (r != RegularFileResult::NotFound)
            Print(LogSite("CResumePositions::Load", LogLevel::Error), "Resume positions not read (%s): %s",
                  why.c_str(), fsFile.c_str());
        return false;
    }
    if (!Parse(text)) {
        Print(LogSite("CResumePositions::Load", LogLevel::Error), "Resume positions file not understood: %s",
              fsFile.c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

CResumeWriter::CResumeWriter(std::string fsFile) : file_(std::move(fsFile)), worker_([this] { Run(); }) {}

// Bytes still waiting are written before the join returns, because Run checks for them before it
// stops.
CResumeWriter::~CResumeWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

// Only the newest text is kept: if three calls arrive during one slow write, just the third is
// written next.
void CResumeWriter::Write(std::string bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_ = std::move(bytes);
    }
    wake_.notify_all();
}

void CResumeWriter::Flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Both conditions are needed, since waiting_ is already empty while its bytes are being
    // written. A failed write ends the wait too; Failures tells of it.
    idle_.wait(lock, [this] { return !waiting_ && !writing_; });
}

int CResumeWriter::Failures() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
}

void CResumeWriter::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || waiting_; });
        if (!waiting_) return;  // stopped with nothing left to write
        std::string bytes = std::move(*waiting_);
        waiting_.reset();
        // Set under the same lock that emptied waiting_, so Flush cannot find both clear before
        // the file is done.
        writing_ = true;
        // The lock is released during the file work, so Write can hand over newer bytes meanwhile.
        lock.unlock();
        const bool ok = ReplaceFileContents(file_, bytes);
        if (!ok)
            Print(LogSite("CResumeWriter", LogLevel::Error), "Cannot write the resume positions: %s", file_.c_str());
        lock.lock();
        writing_ = false;
        if (!ok) ++failures_;
        idle_.notify_all();
    }
}
