#pragma once
// Sorting of playlist rows by a key, shared by every IPlaylistAdapter implementation.
//
// The keys are the command numbers of the "Playlist Sort" menu. Direction: a key that differs from
// the key of the previous sort sorts ascending; the same key again reverses the previous direction.
// Comparisons of two rows' records by key:
//   kSortByTitle           display titles compared ignoring case
//   kSortByFileSize, kSortByCreateTime, kSortByLastAccessTime   the field as unsigned 64-bit
//   kSortByAddTime         the add time as unsigned 32-bit
//   kSortShuffle           a random answer (rand() % 3 - 1) drawn afresh for each comparison
//   any other key          equal
// A comparison with a missing record gives equal; descending negates every answer.
//
// The rows are ordered by a bottom-up merge sort of our own: it is stable and its running time and
// memory are bounded whatever the comparison answers, which the shuffle key needs (std::sort may
// read out of bounds when the comparison is inconsistent).
//
// Any thread; no shared state apart from rand() for the shuffle key (user-interface thread).
#include <cstddef>
#include <string>
#include <vector>

class CClipInfo;

enum PlaylistSortKey : int {
    kSortByTitle = 15054,
    kSortByFileSize = 15055,
    kSortByAddTime = 15057,
    kSortByLastAccessTime = 15058,
    kSortByCreateTime = 15059,
    kSortShuffle = 15060,
};

// Title shown for a record: its title when not empty, else the file name with extension of its path.
std::wstring DisplayTitle(const CClipInfo& clip);

// Titles compared ignoring case (lower-cased code points, in the manner of _wcsicmp).
int CompareTitleText(const std::wstring& a, const std::wstring& b);

// <0, 0, >0 in ascending order.
int ComparePlaylistRecords(const CClipInfo* a, const CClipInfo* b, int key);

// Remembers the last key and direction of one list.
class CPlaylistSortOrder {
public:
    // Direction of a sort by `key` (true: ascending); records the key and direction.
    bool Begin(int key);
    int LastKey() const { return lastKey_; }
    bool Ascending() const { return ascending_; }

private:
    int lastKey_ = 0;
    bool ascending_ = false;  // so that the first sort by key 0 (the default) flips to ascending
};

// Stable merge sort of items by a three-way comparison cmp(a, b) (<0 when a goes first). Bounded
// work for any comparison answers.
template <class T, class Compare>
void MergeSortRows(std::vector<T>& items, Compare cmp) {
    const std::size_t n = items.size();
    if (n < 2) return;
    std::vector<T> buffer(n);
    std::vector<T>* from = &items;
    std::vector<T>* to = &buffer;
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            std::size_t mid = lo + width < n ? lo + width : n;
            std::size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                // Take from the right run only when it is strictly smaller: keeps equal rows in order.
                if (cmp((*from)[j], (*from)[i]) < 0)
                    (*to)[k++] = std::move((*from)[j++]);
                else
                    (*to)[k++] = std::move((*from)[i++]);
            }
            while (i < mid) (*to)[k++] = std::move((*from)[i++]);
            while (j < hi) (*to)[k++] = std::move((*from)[j++]);
        }
        std::swap(from, to);
    }
    if (from != &items) items = std::move(*from);
}
