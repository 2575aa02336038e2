/*
 * Fills in the file facts of a media record through statx and supplies the millisecond clock for
 * its add time.
 */
#include "playback/clip_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include "app/file_path.h"

namespace {
std::int64_t ToNanoseconds(std::int64_t sec, std::int64_t nsec) { return sec * 1000000000LL + nsec; }
}  // namespace

bool CClipInfo::ReadFileAttributes() {
    if (path.empty()) return false;
    const std::string fsPath = ToFsPath(path);
    struct statx sx {};
    if (statx(AT_FDCWD, fsPath.c_str(), AT_STATX_SYNC_AS_STAT, STATX_SIZE | STATX_BTIME | STATX_MTIME | STATX_ATIME,
              &sx) != 0)
        return false;
    // The mask tells which fields the file system really filled in. Members are assigned only
    // after this last check, so a false return changes none of them.
    if (!(sx.stx_mask & STATX_SIZE)) return false;
    fileSize = sx.stx_size;
    if (sx.stx_mask & STATX_BTIME)
        creationTime = ToNanoseconds(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
    else
        creationTime = ToNanoseconds(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    lastAccessTime = ToNanoseconds(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    return true;
}

std::uint32_t CClipInfo::SystemMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms =
        static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    // Keeps the low 32 bits: 4294967297 ms becomes 1. Unsigned subtraction of two such values
    // still gives the right interval across one wrap.
    return static_cast<std::uint32_t>(ms);
}
