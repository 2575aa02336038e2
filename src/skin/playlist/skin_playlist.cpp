/*
 * Supplies the list with the hooks for its clip records, and sorts by ordering a snapshot of the
 * rows and handing the list the resulting order, so no record is copied.
 */
#include "skin/playlist/skin_playlist.h"

#include <string>
#include <vector>

#include "playback/clip_info.h"

namespace {
bool IsFailed(const CClipInfo* clip) { return clip->loadFailed != 0; }
void Free(CClipInfo* clip) { delete clip; }
std::wstring FailReason(const CClipInfo* clip) { return clip->failReason; }
}  // namespace

CSkinPlaylist::CSkinPlaylist() { SetRecordHooks(ListRecordHooks{&IsFailed, &Free, &FailReason}); }

void CSkinPlaylist::Sort(int key) {
    const int count = CSkinList::GetCount();
    if (count == 0) return;
    // An empty list has already returned, so sorting it leaves order_ untouched.
    const bool ascending = order_.Begin(key);
    // Titles are computed once per row rather than once per comparison.
    struct Entry {
        int row;
        const CClipInfo* clip;
        std::wstring title;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
        const CClipInfo* clip = CSkinList::GetItemData(row);
        // Rows without a record, and sorts by another key, get an empty title that is not
        // compared.
        entries.push_back({row, clip, key == kSortByTitle && clip ? DisplayTitle(*clip) : std::wstring()});
    }
    MergeSortRows(entries, [key, ascending](const Entry& a, const Entry& b) {
        int r;
        if (key == kSortByTitle)
            r = (a.clip && b.clip) ? CompareTitleText(a.title, b.title) : 0;
        else
            r = ComparePlaylistRecords(a.clip, b.clip, key);
        // Negating the result reverses the order but keeps equal rows at 0.
        return ascending ? r : -r;
    });
    std::vector<int> order;
    order.reserve(entries.size());
    // Position is the new row and value the old one: if the second of two rows sorts first, order
    // is {1, 0}.
    for (const Entry& e : entries) order.push_back(e.row);
    View().ApplyRowOrder(order);
    CSkinList::EnsureVisible(CSkinList::GetActive());
}
