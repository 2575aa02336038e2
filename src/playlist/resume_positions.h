#pragma once
// Where the user left each file, so that loading it again continues there. A file is known by its
// path, its size and its modification time together: a file replaced under the same name (a new
// download, an edited recording) starts from its beginning.
//
// The rules. A position is kept only when it is worth coming back to: at least kMinimumPosition
// in, and, when the duration is known, before the last kEndShare of it; a file left earlier or
// later (or that ended) is forgotten, so it starts from its beginning next time. At most
// kMaxEntries files are kept: remembering one more forgets the one left longest ago.
//
// The audio and subtitle delays the user set for a file are kept with its position: a file with
// a delay is remembered even when it has no position worth resuming (then its position is 0), and
// ending it or starting it from its beginning forgets only the position. Each delay is within
// kMaxDelay either way.
//
// The state file ("resume_positions" in the state folder) is text, UTF-8: a first line
// "TVX resume positions 1", then one line per file, oldest first:
//   <position, 100-ns units> TAB <size> TAB <mtime, ns since the epoch> TAB <path>
// or, for a file with a delay that is not 0, two more fields before the path:
//   <position> TAB <size> TAB <mtime> TAB <audio delay> TAB <subtitle delay> TAB <path>
// (delays in 100-ns units, signed), so a file without delays is written as before and the older
// form is read as a file without delays. The path is the file-system bytes with "\" written
// "\\", a newline "\n", a tab "\t" and a carriage return "\r", so every name stays one line and
// the number of tabs tells the two forms apart. Lines that do not parse strictly (a number with a
// sign or space where none belongs, a delay beyond kMaxDelay, another count of fields) are
// skipped; the file is read through the bounded reader (a FIFO or a huge file planted there is
// refused).
//
// Ownership: CResumePositions is plain data owned by whoever uses it. CResumeWriter owns one
// worker thread that writes the given bytes through a temporary file and a rename (fsync
// included), so the user-interface thread never waits on the disk; only the latest bytes asked
// for are written, earlier ones still waiting are dropped. Its destructor writes what waits.
// Threads: CResumePositions on one thread at a time (the user-interface thread in the player);
// CResumeWriter::Write from any one thread, its worker under its own mutex.
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/hresult.h"

struct ResumeKey {
    std::string fsPath;       // the path as the file system spells it
    std::uint64_t size = 0;   // bytes
    std::int64_t mtimeNs = 0; // modification time, ns since the epoch
    bool operator==(const ResumeKey&) const = default;
    // The key of the file at fsPath now (stat, links followed); none when it is not a regular file.
    // An http(s) address is its own key, with size and time 0.
    static std::optional<ResumeKey> Of(const std::string& fsPath);
};

// The delays kept for a file (100-ns units): positive audio delay plays the sound later than the
// picture, positive subtitle delay shows the subtitles later.
struct ResumeDelays {
    REFERENCE_TIME audio = 0;
    REFERENCE_TIME subtitle = 0;
    bool Any() const { return audio != 0 || subtitle != 0; }
    bool operator==(const ResumeDelays&) const = default;
};

class CResumePositions {
public:
    static constexpr std::size_t kMaxEntries = 1000;
    static constexpr REFERENCE_TIME kMaxDelay = 600 * UNITS;
    static constexpr REFERENCE_TIME kMinimumPosition = 10 * UNITS;
    static constexpr int kEndSharePercent = 5;
    static constexpr std::size_t kMaxFileBytes = 4u << 20;

    // True when a file left at position of duration (0 or less: unknown) is worth resuming.
    static bool WorthResuming(REFERENCE_TIME position, REFERENCE_TIME duration);

    // The position to continue from, when the file is known with one.
    std::optional<REFERENCE_TIME> Find(const ResumeKey& key) const;
    // The delays kept for the file (both 0 when it is unknown).
    ResumeDelays FindDelays(const ResumeKey& key) const;
    // Remembers the position (as the newest entry) when it is worth resuming, else forgets it
    // (the file stays known while it has delays). True when anything changed.
    bool Remember(const ResumeKey& key, REFERENCE_TIME position, REFERENCE_TIME duration);
    // Remembers the delays (as the newest entry; each clamped to kMaxDelay); delays of 0 on a file
    // without a position forget it. True when anything changed.
    bool RememberDelays(const ResumeKey& key, ResumeDelays delays);
    // Forgets the file, its delays too. True when the file was known.
    bool Forget(const ResumeKey& key);
    // Forgets the position only (the file ended, or starts again from its beginning); the file
    // stays known while it has delays. True when anything changed.
    bool ForgetPosition(const ResumeKey& key);
    std::size_t Count() const { return order_.size(); }

    // The state file's text, and reading it back (replaces what is held; false when the first
    // line is not the format's).
    std::string Serialize() const;
    bool Parse(const std::string& text);
    // Parse of the file, read through the bounded reader; false (nothing held) when it is
    // missing, not a regular file, too large or not of the format.
    bool Load(const std::string& fsFile);

private:
    struct Entry {
        ResumeKey key;
        REFERENCE_TIME position = 0;  // 0: none, only delays kept
        ResumeDelays delays;
    };
    struct KeyHash {
        std::size_t operator()(const ResumeKey& k) const;
    };
    using Order = std::list<Entry>;
    // Makes (key, position, delays) the newest entry, or forgets the key when it holds neither.
    void Insert(const ResumeKey& key, REFERENCE_TIME position, ResumeDelays delays);
    Order order_;  // oldest first
    std::unordered_map<ResumeKey, Order::iterator, KeyHash> index_;
};

class CResumeWriter {
public:
    explicit CResumeWriter(std::string fsFile);
    ~CResumeWriter();
    CResumeWriter(const CResumeWriter&) = delete;
    CResumeWriter& operator=(const CResumeWriter&) = delete;
    // Hands the bytes to the worker and returns at once.
    void Write(std::string bytes);
    // Waits until nothing waits and nothing is being written (tests; the end of the program).
    void Flush();
    // Writes that failed so far.
    int Failures() const;

private:
    void Run();
    const std::string file_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<std::string> waiting_;
    bool writing_ = false;
    bool stop_ = false;
    int failures_ = 0;
    std::thread worker_;
};
