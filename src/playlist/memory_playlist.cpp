/*
 * Keeps playlist rows in a vector, each with two text cells, a selection mark and an owned record.
 * Setting a record hands it to the row, while the delete operations let go of it without freeing
 * it, so the caller must already have dealt with it. Sorting moves whole rows and follows the
 * active record to its new place; inserting and deleting leave the active index at its old number.
 */
#include "playlist/memory_playlist.h"

#include <utility>

#include "events/event_names.h"
#include "playback/clip_info.h"

CMemoryPlaylist::~CMemoryPlaylist() = default;  // rows free their records

void CMemoryPlaylist::SetActive(int index) {
    // An invalid index such as -1 is stored too and means that no row is active; the visible row
    // then keeps its last valid value.
    active_ = index;
    if (Valid(index)) visibleRow_ = index;
}

void CMemoryPlaylist::EnsureVisible(int index) {
    if (Valid(index)) visibleRow_ = index;
}

std::wstring CMemoryPlaylist::GetItemText(int index) { return GetCellText(index, 0); }

std::wstring CMemoryPlaylist::GetCellText(int index, int column) const {
    if (!Valid(index) || column < 0 || column > 1) return std::wstring();
    return rows_[static_cast<std::size_t>(index)].cells[column];
}

CClipInfo* CMemoryPlaylist::GetItemData(int index) {
    if (!Valid(index)) return nullptr;
    return rows_[static_cast<std::size_t>(index)].clip.get();
}

int CMemoryPlaylist::InsertItem(int index, const std::wstring& text) {
    // Like the list view: an index past the end appends.
    if (index < 0 || index > static_cast<int>(rows_.size())) index = static_cast<int>(rows_.size());
    Row row;
    row.cells[0] = text;
    // Rows from index on move down by one, so row numbers held by callers from before the call may
    // now mean another row.
    rows_.insert(rows_.begin() + index, std::move(row));
    return index;
}

void CMemoryPlaylist::SetItemText(int index, int column, const std::wstring& text) {
    if (!Valid(index) || column < 0 || column > 1) return;
    rows_[static_cast<std::size_t>(index)].cells[column] = text;
}

void CMemoryPlaylist::SetItemData(int index, CClipInfo* clip) {
    if (!Valid(index)) return;
    auto& slot = rows_[static_cast<std::size_t>(index)].clip;
    // Resetting to the pointer already held would free the record and leave the row pointing at
    // it.
    if (slot.get() == clip) return;
    // A row owns one record: the one it held before goes when a new one is set.
    slot.reset(clip);
}

void CMemoryPlaylist::DeleteItem(int index) {
    if (!Valid(index)) return;
    // The delete operations remove rows only: whoever removes rows has freed (or taken) the record.
    rows_[static_cast<std::size_t>(index)].clip.release();
    rows_.erase(rows_.begin() + index);
}

void CMemoryPlaylist::DeleteAllItems() {
    // Without the release, clear() would destroy the pointers and free records that the caller has
    // already freed or taken.
    for (auto& row : rows_) row.clip.release();
    rows_.clear();
}

bool CMemoryPlaylist::IsSelected(int index) { return Valid(index) && rows_[static_cast<std::size_t>(index)].selected; }

void CMemoryPlaylist::SetSelected(int index, bool selected) {
    if (Valid(index)) rows_[static_cast<std::size_t>(index)].selected = selected;
}

void CMemoryPlaylist::DeleteSelected() {
    // Rows that stay are moved over in their old order; erasing them one by one would shift the
    // rest each time.
    std::vector<Row> kept;
    kept.reserve(rows_.size());
    for (auto& row : rows_) {
        if (row.selected)
            row.clip.release();
        else
            kept.push_back(std::move(row));
    }
    rows_ = std::move(kept);
}

// Rows without a record are not counted, so an empty list also gives true.
bool CMemoryPlaylist::AllFailed() {
    for (const auto& row : rows_)
        if (row.clip && !row.clip->loadFailed) return false;
    return true;
}

void CMemoryPlaylist::Sort(int key) {
    // Returns before order_ is touched, so sorting an empty list does not change the sort key.
    if (rows_.empty()) return;
    // The active row is remembered by its record, because its index means another row after the
    // sort.
    const CClipInfo* activeClip = Valid(active_) ? rows_[static_cast<std::size_t>(active_)].clip.get() : nullptr;
    const bool ascending = order_.Begin(key);
    // Titles are computed once per row rather than once per comparison.
    struct Entry {
        // Points into rows_, which must not grow or shrink until the rows have been moved out
        // below.
        Row* row;
        std::wstring title;
    };
    std::vector<Entry> entries;
    entries.reserve(rows_.size());
    for (auto& row : rows_)
        entries.push_back({&row, key == kSortByTitle && row.clip ? DisplayTitle(*row.clip) : std::wstring()});
    MergeSortRows(entries, [&](const Entry& a, const Entry& b) {
        // In a title sort, a pair in which either row lacks a record compares as equal. Negating 0
        // keeps ties as ties in descending order.
        int r;
        if (key == kSortByTitle)
            r = (a.row->clip && b.row->clip) ? CompareTitleText(a.title, b.title) : 0;
        else
            r = ComparePlaylistRecords(a.row->clip.get(), b.row->clip.get(), key);
        return ascending ? r : -r;
    });
    std::vector<Row> sorted;
    sorted.reserve(rows_.size());
    // Moving a row moves only the pointer to its record, so the search for activeClip below still
    // finds the same address.
    for (auto& e : entries) sorted.push_back(std::move(*e.row));
    rows_ = std::move(sorted);
    if (activeClip) {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].clip.get() == activeClip) {
                SetActive(static_cast<int>(i));
                break;
            }
    }
    EnsureVisible(active_);
}

void CMemoryPlaylist::AdjustColumns() {
    column1Width_ = 40;
    // With the default 300 wide and 20 rows per page, 20 rows give 260 and 21 rows give 300 - 40 -
    // 18 = 242.
    column0Width_ = clientWidth_ - 40 - (static_cast<int>(rows_.size()) > rowsPerPage_ ? 18 : 0);
}

void CMemoryPlaylist::SetViewGeometry(int clientWidth, int rowsPerPage) {
    // The column widths keep their old values until AdjustColumns runs again.
    clientWidth_ = clientWidth;
    rowsPerPage_ = rowsPerPage;
}

// Only raises the event; active_ is not set here, so a listener decides what follows.
void CMemoryPlaylist::ActivateRow(int index) { Notify(event_names::kListItemActived, index, 0); }
