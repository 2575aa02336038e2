#pragma once
// The media record of one playlist item.
//
// Ownership: created by the control center when an item is added, owned by its playlist row (the
// list control frees it with the row). The engine fills most of it at every graph build; it keeps
// no pointer to the record after Load returns, except as the argument of the "Loaded" /
// "LoadFailed" event raised from inside Load.
// Threads: user-interface thread only; no lock.
#include <cstdint>
#include <string>
#include <vector>

#include "playback/chapter_list.h"

class CClipInfo {
public:
    CClipInfo() = default;
    explicit CClipInfo(std::wstring filePath) : path(std::move(filePath)) {}
    virtual ~CClipInfo() = default;
    CClipInfo(const CClipInfo&) = default;
    CClipInfo& operator=(const CClipInfo&) = default;

    // Reads size, creation time and last-access time of the file at `path` from the file system.
    // File times are nanoseconds since the Unix epoch: creation is the birth time when the file
    // system reports one, else the modification time; last access is atime. Returns false (and
    // leaves the three fields as they were) when the attributes cannot be read. The path is used
    // exactly as written (case is never changed).
    bool ReadFileAttributes();

    // The system's millisecond time (CLOCK_MONOTONIC in ms, wrapping at 2^32) for `addTime`.
    static std::uint32_t SystemMilliseconds();

    std::int32_t width = 0;  // native video size reported by the graph
    std::int32_t height = 0;
    // The size the picture is shown at: the native size times the pixel aspect ratio, sides
    // swapped for a quarter turn (0 x 0 without video). Placement and "fit_to_source" use it.
    std::int32_t displayWidth = 0;
    std::int32_t displayHeight = 0;
    // The display size, or the native size when no display size is known.
    std::int32_t ShownWidth() const { return displayWidth > 0 && displayHeight > 0 ? displayWidth : width; }
    std::int32_t ShownHeight() const { return displayWidth > 0 && displayHeight > 0 ? displayHeight : height; }
    std::uint64_t fileSize = 0;
    std::int64_t creationTime = 0;    // ns since the epoch
    std::uint32_t addTime = 0;        // SystemMilliseconds() when the item was added
    std::int64_t lastAccessTime = 0;  // ns since the epoch
    double duration = 0.0;            // seconds
    int loadFailed = 0;               // 1 after a failed Load, 0 after a successful one
    // Why the last load failed, in the user's words ("Cannot open: invalid data"); empty after a
    // successful load. The playlist row's tooltip and the on-screen message show it.
    std::wstring failReason;
    // A failed load: the flag and its reason. Whoever fails an item (the engine, a failed address
    // load) calls this; the row turns red and tells why at its next repaint.
    void MarkLoadFailed(std::wstring reason) {
        loadFailed = 1;
        failReason = std::move(reason);
    }
    void MarkLoaded() {
        loadFailed = 0;
        failReason.clear();
    }
    int noVideo = 0;                  // 1 when the graph reports a width or height of 0
    int canSeekAbsolute = 0;
    int canSeekForward = 0;
    int canSeekBackward = 0;
    std::wstring path;   // opened exactly as written
    std::wstring title;  // display title
    std::wstring author;
    std::wstring rights;
    std::wstring reserved;  // kept empty
    // The container's chapters in time order, copied at every load (empty without any).
    std::vector<ClipChapter> chapters;
};
