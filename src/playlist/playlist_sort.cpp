/*
 * Supplies the three-way comparison of two records and the direction of a sort; the row ordering
 * itself is done by the merge sort template in the header. ComparePlaylistRecords answers in
 * ascending sense only, so the caller applies the direction that Begin returned.
 */
#include "playlist/playlist_sort.h"

#include <QChar>
#include <cstdint>
#include <cstdlib>

#include "app/file_path.h"
#include "playback/clip_info.h"

std::wstring DisplayTitle(const CClipInfo& clip) {
    if (!clip.title.empty()) return clip.title;
    return CFilePath(clip.path).FileName();
}

int CompareTitleText(const std::wstring& a, const std::wstring& b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        wchar_t ca = a[i], cb = b[i];
        if (ca == cb) continue;
        // Qt's Unicode tables: independent of the process locale (towlower maps only ASCII in "C").
        char32_t la = QChar::toLower(static_cast<char32_t>(ca)), lb = QChar::toLower(static_cast<char32_t>(cb));
        if (la != lb) return la < lb ? -1 : 1;
    }
    // Reached when the common part is equal ignoring case; the shorter text then goes first, so
    // "abc" precedes "ABCD" and equals "ABC".
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

namespace {

template <class T>
int Three(T a, T b) {
    // Compared rather than subtracted, since an unsigned 64-bit difference would wrap and not fit
    // an int.
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

int ComparePlaylistRecords(const CClipInfo* a, const CClipInfo* b, int key) {
    if (!a || !b) return 0;
    switch (key) {
        case kSortByTitle: return CompareTitleText(DisplayTitle(*a), DisplayTitle(*b));
        case kSortByFileSize: return Three<std::uint64_t>(a->fileSize, b->fileSize);
        case kSortByCreateTime:
            return Three<std::uint64_t>(static_cast<std::uint64_t>(a->creationTime),
                                        static_cast<std::uint64_t>(b->creationTime));
        case kSortByLastAccessTime:
            return Three<std::uint64_t>(static_cast<std::uint64_t>(a->lastAccessTime),
                                        static_cast<std::uint64_t>(b->lastAccessTime));
        case kSortByAddTime: return Three<std::uint32_t>(a->addTime, b->addTime);
        case kSortShuffle: return std::rand() % 3 - 1;
        default: return 0;
    }
}

bool CPlaylistSortOrder::Begin(int key) {
    // Call once per sort, as each call may flip the direction: title, title, size gives true,
    // false, true.
    if (key != lastKey_)
        ascending_ = true;
    else
        ascending_ = !ascending_;
    lastKey_ = key;
    return ascending_;
}
